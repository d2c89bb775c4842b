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
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "core/json_text.hpp"
#include "polygon_rings.hpp"
#include "vertex_run.hpp"

namespace velmor::mapgis::geojson {

// A growable byte buffer written through raw pointers. It keeps where its text ends and
// where its memory does, so that a writer's room check and advance are a comparison
// and a store.
class TextBuffer {
public:
    std::size_t size() const { return static_cast<std::size_t>(end_ - data_.get()); }
    const char* data() const { return data_.get(); }
    std::string_view view() const { return {data_.get(), size()}; }
    // Drops everything from `size` on.
    void truncate(std::size_t size) { end_ = data_.get() + size; }
    // Drops the first `count` bytes, keeping the rest at the front.
    void drop_front(std::size_t count);
    // Gives back memory beyond `keep` bytes of capacity once a giant feature is done.
    void shrink_to(std::size_t keep);

    // Room for `n` more bytes; write them at the returned pointer, then advance_to.
    char* room(std::size_t n) {
        if (static_cast<std::size_t>(limit_ - end_) < n) grow(n);
        return end_;
    }
    void advance_to(char* end) { end_ = end; }

    void put(char c) { *room(1) = c, ++end_; }
    void put(std::string_view s) {
        if (s.empty()) return;  // an empty buffer's view has no data to copy from
        std::memcpy(room(s.size()), s.data(), s.size());
        end_ += s.size();
    }

private:
    void grow(std::size_t n);
    void replace(std::size_t capacity);

    std::unique_ptr<char[]> data_;
    char* end_ = nullptr;
    char* limit_ = nullptr;
};

void put_real(TextBuffer& out, double x);
inline void put_integer(TextBuffer& out, std::int64_t v) {
    out.advance_to(json::write_integer(out.room(json::integer_capacity), v));
}
// A JSON string of UTF-8 text, quotes included.
void put_string(TextBuffer& out, std::string_view utf8);

// Geometry coordinates: [x, y]; a line's [[x, y], ...].
void put_point(TextBuffer& out, const features::Vertex& v);
void put_vertices(TextBuffer& out, std::span<const features::Vertex> vertices);

// A polygon's rings, [[[x, y], ...], ...], from the pieces of its arcs.
void put_rings(TextBuffer& out, const features::Rings& rings);

}  // namespace velmor::mapgis::geojson
