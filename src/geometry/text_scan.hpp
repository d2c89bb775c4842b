// Character classes and small scanning steps shared by the geometry text readers.
//
// The readers take a text in one of two forms: the code units of a one-byte text as
// they are stored (Latin-1, held as char8_t, the standard's unsigned byte character
// type), or any other text widened to code points (char32_t). Every character compares
// as its code point in both forms.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/unicode_classes.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmor::geometry::scan {

template <class Char>
using Text = std::basic_string_view<Char>;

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
template <class Char>
std::size_t skip_spaces(Text<Char> text, std::size_t i) {
    while (i < text.size() && is_space(text[i])) ++i;
    return i;
}

namespace detail {

constexpr std::uint64_t ones = 0x0101010101010101ULL;
constexpr std::uint64_t highs = 0x8080808080808080ULL;

// The high bit of every byte of `word` equal to `byte`, and maybe of bytes after the
// first such one (a borrow runs upward), never before it.
inline std::uint64_t bytes_equal(std::uint64_t word, unsigned char byte) {
    const std::uint64_t x = word ^ (ones * byte);
    return (x - ones) & ~x & highs;
}

}  // namespace detail

// The first position at or after `i` holding a parenthesis, or text.size(). One-byte
// texts are looked at sixteen characters a step (SSE2, which every x86-64 processor
// has) or eight (SWAR) elsewhere.
template <class Char>
std::size_t next_paren(Text<Char> text, std::size_t i) {
    if constexpr (sizeof(Char) == 1) {
        const Char* const data = text.data();
#if defined(__SSE2__)
        const __m128i open = _mm_set1_epi8('('), close = _mm_set1_epi8(')');
        while (text.size() - i >= 16) {
            const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            const int found =
                _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chars, open), _mm_cmpeq_epi8(chars, close)));
            if (found != 0) return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(found)));
            i += 16;
        }
#endif
        while (text.size() - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, data + i, 8);
            if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
            const std::uint64_t found = detail::bytes_equal(word, '(') | detail::bytes_equal(word, ')');
            if (found != 0) return i + static_cast<std::size_t>(std::countr_zero(found) / 8);
            i += 8;
        }
    }
    while (i < text.size() && !is_paren(text[i])) ++i;
    return i;
}

// Whether [first, last) of the text holds no parenthesis.
template <class Char>
bool no_paren(Text<Char> text, std::size_t first, std::size_t last) {
    if constexpr (sizeof(Char) == 1) {
        const auto* data = reinterpret_cast<const unsigned char*>(text.data());
        return std::memchr(data + first, '(', last - first) == nullptr &&
               std::memchr(data + first, ')', last - first) == nullptr;
    } else {
        for (std::size_t i = first; i < last; ++i)
            if (is_paren(text[i])) return false;
        return true;
    }
}

}  // namespace velmor::geometry::scan
