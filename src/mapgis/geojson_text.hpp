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

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "polygon_rings.hpp"
#include "vertex_run.hpp"

namespace velmor::mapgis::geojson {

// A growable byte buffer written through raw pointers.
class TextBuffer {
public:
    std::size_t size() const { return size_; }
    const char* data() const { return data_.get(); }
    std::string_view view() const { return {data_.get(), size_}; }
    // Drops everything from `size` on.
    void truncate(std::size_t size) { size_ = size; }
    // Drops the first `count` bytes, keeping the rest at the front.
    void drop_front(std::size_t count);
    // Gives back memory beyond `keep` bytes of capacity once a giant feature is done.
    void shrink_to(std::size_t keep);

    // Room for `n` more bytes; write them at the returned pointer, then advance_to.
    char* room(std::size_t n) {
        if (capacity_ - size_ < n) grow(n);
        return data_.get() + size_;
    }
    void advance_to(const char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }

    void put(char c) { *room(1) = c, ++size_; }
    void put(std::string_view s) {
        std::memcpy(room(s.size()), s.data(), s.size());
        size_ += s.size();
    }

private:
    void grow(std::size_t n);

    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

void put_real(TextBuffer& out, double x);
void put_integer(TextBuffer& out, std::int64_t v);
// A JSON string of UTF-8 text, quotes included.
void put_string(TextBuffer& out, std::string_view utf8);

// Geometry coordinates: [x, y]; a line's [[x, y], ...].
void put_point(TextBuffer& out, const features::Vertex& v);
void put_vertices(TextBuffer& out, std::span<const features::Vertex> vertices);

// The texts of arcs written lately, for polygons that share them. Bounded: a fixed
// number of places, arcs above a size are not kept, and the texts kept never exceed a
// total; an arc is recognised by its vertex values themselves, never by a number read
// from the file alone, so what it writes is always what formatting would write. When
// the first few thousand arcs show that the polygons do not share them, it stops.
class ArcTexts {
public:
    ArcTexts();
    ~ArcTexts();
    ArcTexts(const ArcTexts&) = delete;
    ArcTexts& operator=(const ArcTexts&) = delete;

    // A polygon's rings: [[[x, y], ...], ...].
    void put_rings(TextBuffer& out, const features::Rings& rings);

private:
    struct Arc;
    // The remembered text of the vertices [begin, end) of `store` read from `run`, or
    // nullptr when it is not kept.
    const Arc* text_of(const std::vector<features::Vertex>& store, std::size_t begin, std::size_t end,
                       std::int64_t run);

    std::vector<std::unique_ptr<Arc>> places_;
    std::size_t kept_bytes_ = 0;
    bool remembering_ = true;
    std::uint64_t asked_ = 0;
    std::uint64_t found_ = 0;
};

}  // namespace velmor::mapgis::geojson
