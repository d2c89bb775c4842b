// JSON text exactly as the interpreter's json.dumps(..., ensure_ascii=False) writes
// its scalars, in plain C++: the JSON writers (json_writer.hpp for interpreter values,
// the GeoJSON export's for features read from files) build on these, so their text
// cannot differ from the interpreter's. Floats go through the one repr writer of
// float_text.hpp.
//
// Each piece is written at a raw pointer with room for at most the stated number of
// characters, so that writers of large outputs reserve room once for many pieces.
#pragma once

#include <cstddef>
#include <string_view>

#include "float_text.hpp"

namespace velmor::json {

// The most characters write_real and write_integer write.
inline constexpr std::size_t real_capacity = 64;
inline constexpr std::size_t integer_capacity = 24;
// The most characters write_string writes for `size` bytes of UTF-8: six per byte
// (\u00xx), and the quotes.
constexpr std::size_t string_capacity(std::size_t size) { return 6 * size + 2; }

// A text in double quotes: '"' and '\\' and the controls \b \f \n \r \t escaped by
// name, the other characters below U+0020 as \u00xx (lower-case hex), everything else
// (non-ASCII included) as itself. `utf8` is valid UTF-8.
char* write_string(char* out, std::string_view utf8);

// A float as float.__repr__ writes it, but NaN, Infinity and -Infinity for the values
// without a finite text.
char* write_real_rest(char* out, double value);
inline char* write_real(char* out, double value) {
    // Values the few-place method takes are finite (float_text.hpp).
    if (char* end = float_text_detail::few_place_repr(value, out)) [[likely]]
        return end;
    return write_real_rest(out, value);
}

// An integer in decimal; the small ones most files are full of (style numbers, codes)
// inline.
char* write_integer_rest(char* out, long long value);
inline char* write_integer(char* out, long long value) {
    if (static_cast<unsigned long long>(value) < 100) {
        const auto v = static_cast<unsigned>(value);
        if (v < 10) {
            *out = static_cast<char>('0' + v);
            return out + 1;
        }
        out[0] = static_cast<char>('0' + v / 10);
        out[1] = static_cast<char>('0' + v % 10);
        return out + 2;
    }
    return write_integer_rest(out, value);
}

}  // namespace velmor::json
