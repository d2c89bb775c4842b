// JSON text of GeoJSON features, written straight into a byte buffer.
//
// The text must be byte for byte what the interpreter's json.dumps(obj,
// ensure_ascii=False) writes: members separated by ", ", keys followed by ": ", and the
// scalars as core/json_text.hpp writes them (the one JSON scalar writer of the module).
//
// This is the export's hot path: no allocation per value, no intermediate strings. A
// polygon's rings are written from the pieces of its arcs (polygon_rings.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/json_buffer.hpp"
#include "core/json_text.hpp"
#include "core/work_pacer.hpp"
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

// A line's coordinates: [[x, y], ...]. The lists of vertices tell `pacer` every vertex
// they write (in batches), so that the text of a giant feature can be interrupted part
// way; they leave unfinished text when its check throws.
void put_vertices(TextBuffer& out, std::span<const features::Vertex> vertices, WorkPacer& pacer);

// A polygon's rings, [[[x, y], ...], ...], from the pieces of its arcs.
void put_rings(TextBuffer& out, const features::Rings& rings, WorkPacer& pacer);

}  // namespace velmor::mapgis::geojson
