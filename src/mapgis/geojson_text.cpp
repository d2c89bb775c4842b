#include "geojson_text.hpp"

#include <algorithm>
#include <string>

#include "core/json_text.hpp"

namespace velmor::mapgis::geojson {

void TextBuffer::grow(std::size_t n) {
    std::size_t capacity = std::max<std::size_t>(capacity_ * 2, 1 << 16);
    while (capacity - size_ < n) capacity *= 2;
    std::unique_ptr<char[]> bigger(new char[capacity]);
    if (size_ != 0) std::memcpy(bigger.get(), data_.get(), size_);
    data_ = std::move(bigger);
    capacity_ = capacity;
}

void TextBuffer::drop_front(std::size_t count) {
    count = std::min(count, size_);
    std::memmove(data_.get(), data_.get() + count, size_ - count);
    size_ -= count;
}

void TextBuffer::shrink_to(std::size_t keep) {
    if (capacity_ <= keep || size_ > keep) return;
    std::unique_ptr<char[]> smaller(new char[keep]);
    if (size_ != 0) std::memcpy(smaller.get(), data_.get(), size_);
    data_ = std::move(smaller);
    capacity_ = keep;
}

void put_real(TextBuffer& out, double x) { out.advance_to(json::write_real(out.room(json::real_capacity), x)); }

void put_integer(TextBuffer& out, std::int64_t v) {
    out.advance_to(json::write_integer(out.room(json::integer_capacity), v));
}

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

// Separated pairs in batches, so that the room check is not paid per vertex.
constexpr std::size_t batch = 256;

}  // namespace

void put_point(TextBuffer& out, const features::Vertex& v) { out.advance_to(write_pair(out.room(pair_capacity), v)); }

void put_vertices(TextBuffer& out, std::span<const features::Vertex> vertices) {
    out.put('[');
    for (std::size_t at = 0; at < vertices.size(); at += batch) {
        const std::size_t n = std::min(batch, vertices.size() - at);
        char* w = out.room(n * (pair_capacity + 2));
        for (std::size_t k = 0; k < n; ++k) {
            if (at + k != 0) {
                *w++ = ',';
                *w++ = ' ';
            }
            w = write_pair(w, vertices[at + k]);
        }
        out.advance_to(w);
    }
    out.put(']');
}

// ---------------------------------------------------------------------------
// Arcs shared by polygons

namespace {

constexpr std::size_t places = 4096;
constexpr std::size_t most_arc_vertices = 4096;
constexpr std::size_t arena_bytes = std::size_t{4} << 20;
// How many arcs tell whether a file's polygons share them.
constexpr std::uint64_t trial_arcs = 4096;
// A pair's text is copied in one piece of this size: two floats of at most 24
// characters, a comma, a blank and the brackets fit.
constexpr std::size_t pair_copy = 64;
static_assert(pair_copy >= 2 * 24 + 4 && pair_copy <= pair_capacity);

std::size_t place_of(std::int64_t run, std::size_t count) {
    std::uint64_t h = static_cast<std::uint64_t>(run) * 0x9E3779B97F4A7C15ULL ^ count;
    h ^= h >> 29;
    return static_cast<std::size_t>(h % places);
}

}  // namespace

// An arc's remembered bytes, or none.
class ArcTexts::Arc {
public:
    Arc() = default;
    Arc(const unsigned char* bytes, std::size_t count) : bytes_(bytes), count_(count) {}
    explicit operator bool() const { return bytes_ != nullptr; }

    // Copies the text of pair k at w (which has room for pair_copy bytes); returns its end.
    char* put_pair(char* w, std::size_t k) const {
        const std::uint32_t from = k == 0 ? 0 : end_of(k - 1);
        std::memcpy(w, text() + from, pair_copy);
        return w + (end_of(k) - from);
    }

private:
    std::uint32_t end_of(std::size_t k) const {
        std::uint32_t end;
        std::memcpy(&end, bytes_ + count_ * sizeof(features::Vertex) + k * sizeof end, sizeof end);
        return end;
    }
    const char* text() const {
        return reinterpret_cast<const char*>(bytes_ + count_ * (sizeof(features::Vertex) + sizeof(std::uint32_t)));
    }

    const unsigned char* bytes_ = nullptr;
    std::size_t count_ = 0;
};

ArcTexts::ArcTexts() : capacity_(arena_bytes), buffer_(new unsigned char[arena_bytes]), places_(places) {}
ArcTexts::~ArcTexts() = default;

ArcTexts::Arc ArcTexts::text_of(const std::vector<features::Vertex>& store, std::size_t begin, std::size_t end,
                                std::int64_t run) {
    const std::size_t count = end - begin;
    if (!remembering_ || count == 0 || count > most_arc_vertices) return {};
    Place& place = places_[place_of(run, count)];
    const features::Vertex* first = store.data() + begin;
    ++asked_;
    if (place.run == run && place.count == count && holds(place) &&
        std::memcmp(bytes_at(place.at), first, count * sizeof(features::Vertex)) == 0) {
        ++found_;
        return Arc(bytes_at(place.at), count);
    }
    // Files whose polygons do not share their arcs gain nothing from remembering them.
    if (asked_ == trial_arcs && found_ * 8 < asked_) {
        remembering_ = false;
        return {};
    }
    // The arc's bytes follow the last arc's, or start the buffer again; never split.
    const std::size_t head = count * (sizeof(features::Vertex) + sizeof(std::uint32_t));
    const std::size_t most = head + count * pair_capacity + pair_copy;
    std::uint64_t at = (written_ + 7) & ~std::uint64_t{7};
    if (at % capacity_ + most > capacity_) at += capacity_ - at % capacity_;
    unsigned char* const bytes = bytes_at(at);
    std::memcpy(bytes, first, count * sizeof(features::Vertex));
    char* const text = reinterpret_cast<char*>(bytes + head);
    char* w = text;
    for (std::size_t k = 0; k < count; ++k) {
        w = write_pair(w, first[k]);
        const auto pair_end = static_cast<std::uint32_t>(w - text);
        std::memcpy(bytes + count * sizeof(features::Vertex) + k * sizeof pair_end, &pair_end, sizeof pair_end);
    }
    std::memset(w, 0, pair_copy);
    const std::size_t size = head + static_cast<std::size_t>(w - text) + pair_copy;
    written_ = at + size;
    place = Place{run, count, at, size};
    return Arc(bytes, count);
}

void ArcTexts::put_rings(TextBuffer& out, const features::Rings& rings) {
    const std::vector<features::Vertex>& store = rings.store();
    out.put('[');
    for (std::size_t r = 0; r < rings.count(); ++r) {
        if (r != 0) out.put(", ");
        out.put('[');
        bool first_vertex = true;
        for (const features::Piece& piece : rings.ring(r)) {
            const std::size_t n = piece.size();
            if (n == 0) continue;
            const Arc arc = text_of(store, piece.begin, piece.end, piece.run);
            // Pair positions within the arc, in walking order.
            const std::size_t stored = piece.end - piece.begin;
            const std::size_t skip = piece.skip_first ? 1 : 0;
            for (std::size_t at = 0; at < n; at += batch) {
                const std::size_t m = std::min(batch, n - at);
                char* w = out.room(m * (pair_capacity + 2));
                for (std::size_t j = at; j < at + m; ++j) {
                    const std::size_t k = piece.reversed ? stored - 1 - (j + skip) : j + skip;
                    if (!first_vertex) {
                        *w++ = ',';
                        *w++ = ' ';
                    }
                    first_vertex = false;
                    if (arc) {
                        w = arc.put_pair(w, k);
                    } else {
                        w = write_pair(w, store[piece.begin + k]);
                    }
                }
                out.advance_to(w);
            }
        }
        out.put(']');
    }
    out.put(']');
}

}  // namespace velmor::mapgis::geojson
