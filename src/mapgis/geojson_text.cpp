#include "geojson_text.hpp"

#include <algorithm>
#include <string>

#include "core/json_pair_list.hpp"
#include "core/json_text.hpp"

namespace velmor::mapgis::geojson {

void put_real(TextBuffer& out, double x) { out.advance_to(json::write_real(out.room(json::real_capacity), x)); }

void put_string(TextBuffer& out, std::string_view utf8) {
    out.advance_to(json::write_string(out.room(json::string_capacity(utf8.size())), utf8));
}

namespace {

// "[x, y]" at w.
constexpr std::size_t pair_capacity = 2 * json::real_capacity + 4;

char* write_pair(char* w, const features::Vertex& v) {
    *w++ = '[';
    w = json::write_real(w, v.x);
    *w++ = ',';
    *w++ = ' ';
    w = json::write_real(w, v.y);
    *w++ = ']';
    return w;
}

using json::listed_pairs_room;
using json::longest_listed_pair;

// The vertices v, v + step, ... (n of them) as listed pairs (json_pair_list.hpp) at w,
// which has room for them; ends as json::write_listed_pairs gives them.
char* write_listed(char* w, const features::Vertex* v, std::ptrdiff_t step, std::size_t n, unsigned char* ends,
                   std::uint32_t offset) {
    static_assert(sizeof(features::Vertex) == 2 * sizeof(double));
    return json::write_listed_pairs(w, reinterpret_cast<const unsigned char*>(v),
                                    step * static_cast<std::ptrdiff_t>(sizeof(features::Vertex)), n, ends, offset);
}

// Listed pairs in batches, so that the room check is not paid per vertex.
constexpr std::size_t batch = 256;

// The vertices first[k] for k = from, from + step, ... (n of them) as listed pairs;
// returns the size of the last one's text.
std::size_t put_listed(TextBuffer& out, const features::Vertex* first, std::size_t from, std::ptrdiff_t step,
                       std::size_t n) {
    std::uint32_t ends[batch];
    std::size_t last = 0;
    for (std::size_t at = 0; at < n; at += batch) {
        const std::size_t m = std::min(batch, n - at);
        const features::Vertex* v = first + from + static_cast<std::ptrdiff_t>(at) * step;
        char* const w = out.room(listed_pairs_room(m));
        out.advance_to(write_listed(w, v, step, m, reinterpret_cast<unsigned char*>(ends), 0));
        last = ends[m - 1] - (m > 1 ? ends[m - 2] : 0);
    }
    return last;
}

// Drops the separator after the last listed pair, if any was written after `opened`.
void end_list(TextBuffer& out, std::size_t opened) {
    if (out.size() != opened) out.truncate(out.size() - 2);
    out.put(']');
}

}  // namespace

void put_point(TextBuffer& out, const features::Vertex& v) { out.advance_to(write_pair(out.room(pair_capacity), v)); }

void put_vertices(TextBuffer& out, std::span<const features::Vertex> vertices) {
    out.put('[');
    const std::size_t opened = out.size();
    (void)put_listed(out, vertices.data(), 0, 1, vertices.size());
    end_list(out, opened);
}

// ---------------------------------------------------------------------------
// Arcs shared by polygons

namespace {

// Places for arcs, two for each value of the hash (so that two arcs whose hashes meet
// do not drive each other out).
constexpr std::size_t place_pairs = 2048;
constexpr std::size_t most_arc_vertices = 4096;
// How many arcs tell whether a file's polygons share them.
constexpr std::uint64_t trial_arcs = 4096;
// A pair's text is copied in pieces of this size (one, or two for a long pair), and
// this many bytes follow an arc's texts, so that the copy of the last stays inside.
constexpr std::size_t copy_piece = 32;
constexpr std::size_t text_slack = 2 * copy_piece;
static_assert(text_slack >= longest_listed_pair);

// The first of the two places of an arc.
std::size_t places_of(std::int64_t run, std::size_t count) {
    std::uint64_t h = static_cast<std::uint64_t>(run) * 0x9E3779B97F4A7C15ULL ^ count;
    h ^= h >> 29;
    return 2 * static_cast<std::size_t>(h % place_pairs);
}

// The parts of an arc's bytes (see ArcTexts::Place).
struct ArcBytes {
    unsigned char* starts;
    char* text;
    ArcBytes(unsigned char* bytes, std::size_t count)
        : starts(bytes + count * sizeof(features::Vertex)),
          text(reinterpret_cast<char*>(starts + (count + 1) * sizeof(std::uint32_t))) {}
    static std::size_t head(std::size_t count) {
        return count * sizeof(features::Vertex) + (count + 1) * sizeof(std::uint32_t);
    }
    std::uint32_t start(std::size_t k) const {
        std::uint32_t v;
        std::memcpy(&v, starts + k * sizeof v, sizeof v);
        return v;
    }
    void set_start(std::size_t k, std::uint32_t v) { std::memcpy(starts + k * sizeof v, &v, sizeof v); }
};

}  // namespace

ArcTexts::ArcTexts() : buffer_(new unsigned char[capacity_]), places_(2 * place_pairs) {}
ArcTexts::~ArcTexts() = default;

void ArcTexts::put_piece(TextBuffer& out, const std::vector<features::Vertex>& store, const features::Piece& piece,
                         const features::Vertex* before) {
    const std::size_t count = piece.end - piece.begin;
    const features::Vertex* const first = store.data() + piece.begin;
    if (remembering_ && count <= most_arc_vertices) {
        Place* const two = &places_[places_of(piece.run, count)];
        ++asked_;
        for (const Place* place = two; place != two + 2; ++place) {
            if (place->run == piece.run && place->count == count && holds(*place) &&
                std::memcmp(bytes_at(place->at), first, count * sizeof(features::Vertex)) == 0) {
                ++found_;
                copy_remembered(out, *place, piece);
                return;
            }
        }
        // Files whose polygons do not share their arcs gain nothing from remembering them.
        if (asked_ != trial_arcs || found_ * 8 >= asked_) {
            // The newest arc first, the one it displaces second.
            two[1] = two[0];
            remember(out, two[0], piece, first, before);
            return;
        }
        remembering_ = false;
    }
    const std::size_t skip = piece.skip_first ? 1 : 0;
    if (piece.reversed) {
        last_pair_ = put_listed(out, first, count - 1 - skip, -1, count - skip);
    } else {
        last_pair_ = put_listed(out, first, skip, 1, count - skip);
    }
}

void ArcTexts::remember(TextBuffer& out, Place& place, const features::Piece& piece, const features::Vertex* first,
                        const features::Vertex* before) {
    const std::size_t count = piece.end - piece.begin;
    // The arc's bytes follow the last arc's, or start the buffer again; never split.
    const std::size_t head = ArcBytes::head(count);
    const std::size_t most = head + count * longest_listed_pair + text_slack;
    std::uint64_t at = (written_ + 7) & ~std::uint64_t{7};
    if (at % capacity_ + most > capacity_) at += capacity_ - at % capacity_;
    unsigned char* const bytes = bytes_at(at);
    std::memcpy(bytes, first, count * sizeof(features::Vertex));
    ArcBytes arc(bytes, count);

    // The texts in walking order, the first one too when the ring leaves it out (the
    // next polygon may need it). That one is mostly the vertex the ring has just
    // written, whose text is copied from there; otherwise it is made in the room the
    // others then fill.
    const features::Vertex* v = piece.reversed ? first + count - 1 : first;
    const std::ptrdiff_t step = piece.reversed ? -1 : 1;
    char* const start = out.room(listed_pairs_room(count));
    std::uint32_t skipped = 0;
    arc.set_start(0, 0);
    if (piece.skip_first) {
        if (before != nullptr && std::memcmp(before, v, sizeof *v) == 0) {
            skipped = static_cast<std::uint32_t>(last_pair_);
            std::memcpy(arc.text, start - last_pair_, text_slack);
        } else {
            skipped = static_cast<std::uint32_t>(write_listed(start, v, step, 1, nullptr, 0) - start);
            std::memcpy(arc.text, start, text_slack);
        }
        arc.set_start(1, skipped);
        v += step;
    }
    const std::size_t first_kept = piece.skip_first ? 1 : 0;
    unsigned char* const ends = arc.starts + (first_kept + 1) * sizeof(std::uint32_t);
    char* const w = write_listed(start, v, step, count - first_kept, ends, skipped);
    std::memcpy(arc.text + skipped, start, static_cast<std::size_t>(w - start));
    out.advance_to(w);
    last_pair_ = arc.start(count) - arc.start(count - 1);

    const std::size_t size = head + skipped + static_cast<std::size_t>(w - start) + text_slack;
    written_ = at + size;
    place = Place{piece.run, count, at, size, piece.reversed};
}

void ArcTexts::copy_remembered(TextBuffer& out, const Place& place, const features::Piece& piece) {
    const std::size_t count = place.count;
    const std::size_t skip = piece.skip_first ? 1 : 0;
    const ArcBytes arc(bytes_at(place.at), count);
    if (piece.reversed == place.reversed) {
        // Walked as the texts were made: the vertices after the skipped one, in one piece.
        const std::uint32_t from = arc.start(skip);
        out.put({arc.text + from, arc.start(count) - from});
        last_pair_ = arc.start(count) - arc.start(count - 1);
        return;
    }
    // Walked the other way: the texts from the last but the skipped one back to the first.
    char* w = out.room(listed_pairs_room(count));
    std::uint32_t end = arc.start(count - skip);
    for (std::size_t k = count - skip; k-- > 0;) {
        const std::uint32_t begin = arc.start(k);
        const char* from = arc.text + begin;
        std::memcpy(w, from, copy_piece);
        if (end - begin > copy_piece) std::memcpy(w + copy_piece, from + copy_piece, copy_piece);
        w += end - begin;
        end = begin;
    }
    out.advance_to(w);
    last_pair_ = arc.start(1);
}

void ArcTexts::put_rings(TextBuffer& out, const features::Rings& rings) {
    const std::vector<features::Vertex>& store = rings.store();
    out.put('[');
    for (std::size_t r = 0; r < rings.count(); ++r) {
        if (r != 0) out.put(", ");
        out.put('[');
        const std::size_t opened = out.size();
        // The vertex written last, whose text is the last listed pair.
        const features::Vertex* before = nullptr;
        for (const features::Piece& piece : rings.ring(r)) {
            if (piece.size() == 0) continue;
            put_piece(out, store, piece, before);
            before = &store[piece.reversed ? piece.begin : piece.end - 1];
        }
        end_list(out, opened);
    }
    out.put(']');
}

}  // namespace velmor::mapgis::geojson
