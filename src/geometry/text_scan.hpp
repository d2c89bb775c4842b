// Character classes and small scanning steps shared by the geometry text readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/unicode_classes.hpp"

namespace velmor::geometry::scan {

// `\s` of the interpreter's text patterns (= str.isspace).
inline bool is_space(char32_t c) {
    // ASCII white space: \t \n \v \f \r, the separators \x1c-\x1f and the blank.
    constexpr std::uint64_t ascii_spaces = 0x100000000ULL | 0xF0003E00ULL;
    if (c < 64) return (ascii_spaces >> c) & 1U;
    if (c < 0x80) return false;
    return unicode::is_space(c);
}

inline bool is_paren(char32_t c) { return c == U'(' || c == U')'; }

// The first position at or after `i` whose character is not white space.
inline std::size_t skip_spaces(std::u32string_view text, std::size_t i) {
    while (i < text.size() && is_space(text[i])) ++i;
    return i;
}

// The first position at or after `i` holding a parenthesis, or text.size().
inline std::size_t next_paren(std::u32string_view text, std::size_t i) {
    while (i < text.size() && !is_paren(text[i])) ++i;
    return i;
}

}  // namespace velmor::geometry::scan
