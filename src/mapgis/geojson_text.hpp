// JSON text of GeoJSON features, written straight into a byte buffer.
//
// The text must be byte for byte what the interpreter's json.dumps(obj,
// ensure_ascii=False) writes: members separated by ", ", keys followed by ": ", and the
// scalars as core/json_text.hpp writes them (the one JSON scalar writer of the module).
//
// This is the export's hot path: no allocation per value, no intermediate strings. A
// polygon's rings are written from the pieces of its arcs (polygon_rings.hpp); the
// text of an arc's vertices is remembered, so that the second polygon along a shared
// arc copies it instead of formatting its numbers again.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "core/json_buffer.hpp"
#include "core/json_text.hpp"
#include "polygon_rings.hpp"
#include "vertex_run.hpp"

namespace velmor::mapgis::geojson {

// The buffer of every JSON writer (core/json_buffer.hpp).
using json::TextBuffer;

void put_real(TextBuffer& out, double x);
inline void put_integer(TextBuffer& out, std::int64_t v) {
    out.advance_to(json::write_integer(out.room(json::integer_capacity), v));
}
// A JSON string of UTF-8 text, quotes included.
void put_string(TextBuffer& out, std::string_view utf8);

// Geometry coordinates: [x, y]; a line's [[x, y], ...].
void put_point(TextBuffer& out, const features::Vertex& v);
void put_vertices(TextBuffer& out, std::span<const features::Vertex> vertices);

// The texts of arcs written lately, for polygons that share them. Kept in one buffer
// of fixed size, used round and round: an arc's vertices and texts are written after
// the last arc's, and an arc whose bytes have been written over since is forgotten; so
// the memory is bounded and nothing is allocated per arc. An arc is recognised by its
// vertex values themselves, never by a number read from the file alone, so what it
// writes is always what formatting would write. When the first few thousand arcs show
// that the polygons do not share them, it stops.
//
// An arc's text is made where the first polygon along it needs it, straight into the
// output in that polygon's walking order, and then copied as a whole: the next polygon
// walking the same way copies a stretch of it, one walking the other way copies it a
// vertex at a time.
class ArcTexts {
public:
    ArcTexts();
    ~ArcTexts();
    ArcTexts(const ArcTexts&) = delete;
    ArcTexts& operator=(const ArcTexts&) = delete;

    // A polygon's rings: [[[x, y], ...], ...].
    void put_rings(TextBuffer& out, const features::Rings& rings);

private:
    // Where an arc's bytes are: its vertices, then where the text of each vertex
    // starts (and where the last one ends), then the texts, in the walking order of
    // the polygon that made them (`reversed` when that walked the arc backwards). `at`
    // counts every byte ever written to the buffer.
    struct Place {
        std::int64_t run = -1;
        std::size_t count = 0;
        std::uint64_t at = 0;
        std::size_t size = 0;
        bool reversed = false;
    };
    // The vertices of a piece of a ring, each followed by ", "; `before` is the vertex
    // the ring wrote last (none at its start).
    void put_piece(TextBuffer& out, const std::vector<features::Vertex>& store, const features::Piece& piece,
                   const features::Vertex* before);
    // Writes the piece's vertices and keeps their texts at `place`.
    void remember(TextBuffer& out, Place& place, const features::Piece& piece, const features::Vertex* first,
                  const features::Vertex* before);
    // Writes the piece's vertices from the remembered texts at `place`.
    void copy_remembered(TextBuffer& out, const Place& place, const features::Piece& piece);
    // The buffer's size, a power of two.
    static constexpr std::size_t capacity_ = std::size_t{4} << 20;
    static_assert(std::has_single_bit(capacity_));
    unsigned char* bytes_at(std::uint64_t at) { return buffer_.get() + (at & (capacity_ - 1)); }
    bool holds(const Place& place) const { return place.count != 0 && written_ - place.at <= capacity_; }

    std::unique_ptr<unsigned char[]> buffer_;
    std::uint64_t written_ = 0;
    std::vector<Place> places_;
    bool remembering_ = true;
    std::uint64_t asked_ = 0;
    std::uint64_t found_ = 0;
    // The size of the text of the vertex written last.
    std::size_t last_pair_ = 0;
};

}  // namespace velmor::mapgis::geojson
