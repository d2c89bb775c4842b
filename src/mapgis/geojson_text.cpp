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

using json::listed_pairs_room;

// The vertices v, v + step, ... (n of them) as listed pairs (json_pair_list.hpp) at w,
// which has room for them.
char* write_listed(char* w, const features::Vertex* v, std::ptrdiff_t step, std::size_t n, unsigned char* ends,
                   std::uint32_t offset) {
    static_assert(sizeof(features::Vertex) == 2 * sizeof(double));
    return json::write_listed_pairs(w, reinterpret_cast<const unsigned char*>(v),
                                    step * static_cast<std::ptrdiff_t>(sizeof(features::Vertex)), n, ends, offset);
}

// Listed pairs in batches, so that the room check is not paid per vertex.
constexpr std::size_t batch = 256;

// The vertices first[k] for k = from, from + step, ... (n of them) as listed pairs.
void put_listed(TextBuffer& out, const features::Vertex* first, std::size_t from, std::ptrdiff_t step,
                std::size_t n, WorkPacer& pacer) {
    for (std::size_t at = 0; at < n; at += batch) {
        const std::size_t m = std::min(batch, n - at);
        const features::Vertex* v = first + from + static_cast<std::ptrdiff_t>(at) * step;
        char* const w = out.room(listed_pairs_room(m));
        out.advance_to(write_listed(w, v, step, m, nullptr, 0));
        pacer.did(static_cast<std::int64_t>(m));
    }
}

// Room for a whole geometry of at most `vertices` vertices in `lists` lists at once: a
// giant one would otherwise grow the buffer by copying it, hundreds of megabytes at a
// time, with no check for signals in between.
void make_room(TextBuffer& out, std::size_t vertices, std::size_t lists) {
    out.room(listed_pairs_room(vertices) + 4 * lists);
}

// Drops the separator after the last listed pair, if any was written after `opened`.
void end_list(TextBuffer& out, std::size_t opened) {
    if (out.size() != opened) out.truncate(out.size() - 2);
    out.put(']');
}

}  // namespace

void put_vertices(TextBuffer& out, std::span<const features::Vertex> vertices, WorkPacer& pacer) {
    make_room(out, vertices.size(), 1);
    out.put('[');
    const std::size_t opened = out.size();
    put_listed(out, vertices.data(), 0, 1, vertices.size(), pacer);
    end_list(out, opened);
}

void put_rings(TextBuffer& out, const features::Rings& rings, WorkPacer& pacer) {
    const std::vector<features::Vertex>& store = rings.store();
    make_room(out, store.size(), rings.count() + 1);  // every piece of the store once
    out.put('[');
    for (std::size_t r = 0; r < rings.count(); ++r) {
        if (r != 0) out.put(", ");
        out.put('[');
        const std::size_t opened = out.size();
        for (const features::Piece& piece : rings.ring(r)) {
            const std::size_t count = piece.end - piece.begin;
            const std::size_t skip = piece.skip_first ? 1 : 0;
            if (count <= skip) continue;
            const features::Vertex* const first = store.data() + piece.begin;
            if (piece.reversed) {
                put_listed(out, first, count - 1 - skip, -1, count - skip, pacer);
            } else {
                put_listed(out, first, skip, 1, count - skip, pacer);
            }
        }
        end_list(out, opened);
    }
    out.put(']');
}

}  // namespace velmor::mapgis::geojson
