// Floats as the interpreter writes and rounds them, in plain C++.
//
// Messages and texts of this module show floats exactly as the interpreter's repr()
// does (shortest text that reads back to the same double, always with a point or an
// exponent), and round to a number of decimals exactly as its round(x, n) does
// (correctly rounded, ties to even on the exact binary value).
#pragma once

#include <cstddef>
#include <string>

#include "few_place_text.hpp"

namespace velmor {

namespace float_text_detail {
// The writers below for the values the few-place method does not take.
char* write_float_repr_rest(double x, char* out);
char* write_float_repr_pair_rest(double x, char between, double y, char* out);
}  // namespace float_text_detail

// repr(x) of the interpreter: "0.1", "1e-05", "1e+16", "-0.0", "nan", "inf".
std::string float_repr(double x);

// The same text written at `out`, which has room for float_repr_capacity characters
// (all of which may be written: what lies after the returned end is scratch); returns
// the end of the text. No allocation, for writers of large outputs.
inline constexpr std::size_t float_repr_capacity = 48;
inline char* write_float_repr(double x, char* out) {
    if (char* end = float_text_detail::few_place_repr(x, out)) [[likely]]
        return end;
    return float_text_detail::write_float_repr_rest(x, out);
}

// repr(x), the character `between`, repr(y), at `out` with room for 2 *
// float_repr_capacity characters: the same text, faster than two calls, for writers
// of coordinate pairs (the work on the two numbers overlaps).
inline char* write_float_repr_pair(double x, char between, double y, char* out) {
    if (char* end = float_text_detail::few_place_repr(x, out)) [[likely]] {
        *end++ = between;
        return write_float_repr(y, end);
    }
    return float_text_detail::write_float_repr_pair_rest(x, between, y, out);
}

// round(x, ndigits) of the interpreter for ndigits >= 0. Throws Failure(OverflowError)
// where the interpreter does ("rounded value too large to represent").
double round_to_digits(double x, long long ndigits);

}  // namespace velmor
