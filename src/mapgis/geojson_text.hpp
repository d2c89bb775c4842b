// JSON text of GeoJSON features, written straight into a byte buffer.
//
// The text must be byte for byte what the interpreter's json.dumps(obj,
// ensure_ascii=False) writes: members separated by ", ", keys followed by ": ", floats
// as their shortest round-trip text (repr) with NaN, Infinity and -Infinity for the
// non-finite values, integers in plain decimal, and strings with only '"', '\\', the
// five short escapes \b \f \n \r \t and \u00XX (lower-case hex) for the other control
// characters escaped; every other character, 0x7F and non-ASCII included, is written
// as its UTF-8.
//
// This is the export's hot path: no allocation per value, no intermediate strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>

#include "feature_records.hpp"
#include "polygon_rings.hpp"

namespace velmor::mapgis::geojson {

// A growable byte buffer written through raw pointers.
class TextBuffer {
public:
    std::size_t size() const { return size_; }
    const char* data() const { return data_.get(); }
    std::string_view view() const { return {data_.get(), size_}; }
    std::string_view view(std::size_t from) const { return {data_.get() + from, size_ - from}; }
    void clear() { size_ = 0; }
    // Drops everything from `size` on.
    void truncate(std::size_t size) { size_ = size; }
    // Drops the first `count` bytes, keeping the rest at the front.
    void drop_front(std::size_t count);
    // Gives back memory beyond `keep` bytes of capacity once a giant feature is done.
    void shrink_to(std::size_t keep);

    // Room for `n` more bytes; write them at the returned pointer, then advance(n).
    char* room(std::size_t n) {
        if (capacity_ - size_ < n) grow(n);
        return data_.get() + size_;
    }
    void advance(std::size_t n) { size_ += n; }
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

// The longest float text: "-2.2250738585072014e-308" is 24 characters.
inline constexpr std::size_t max_float_text = 32;

// repr(x) for a finite x; NaN "NaN", infinities "Infinity"/"-Infinity" as JSON has them.
// Writes at most max_float_text characters at `out` and returns the end.
char* write_json_float(char* out, double x);
// Plain decimal; at most 20 characters.
char* write_json_integer(char* out, std::int64_t v);

void put_float(TextBuffer& out, double x);
void put_integer(TextBuffer& out, std::int64_t v);
// A JSON string of UTF-8 text, quotes included.
void put_string(TextBuffer& out, std::string_view utf8);

// Geometry coordinates: [x, y]; a line's [[x, y], ...]; a polygon's rings [[...], ...].
void put_point(TextBuffer& out, const features::Vertex& v);
void put_vertices(TextBuffer& out, std::span<const features::Vertex> vertices);
void put_rings(TextBuffer& out, const features::Rings& rings);

}  // namespace velmor::mapgis::geojson
