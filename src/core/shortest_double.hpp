// The shortest decimal that reads back to a double: the digits of the interpreter's
// repr(), computed fast.
//
// Method: Schubfach (R. Giulietti, "The Schubfach way to render doubles", 2020). The
// double c * 2^q is scaled by a 126-bit approximation g of 10^-k (k = floor(q log10 2),
// from a table built once); the scaled value and the two ends of its rounding interval
// are then exact enough (the paper's bound: the rounded products keep their order with
// every decimal candidate) to decide which of the at most four candidates s, s + 1 (and
// with one digit fewer, 10 floor(s / 10) and that plus 10) lies in the interval. The
// result is the shortest decimal in the interval, and among several shortest the one
// nearest to the double, ties to the even one: exactly the digits the interpreter's
// repr() writes (David Gay's dtoa in mode 0 makes the same choice). Ends of the
// interval count when c is even, as round-half-even reading makes them read back.
#pragma once

#include <cstdint>

namespace velmor {

// value = digits * 10^exponent, digits without trailing zeros (1 <= digits < 10^17).
struct ShortestDecimal {
    std::uint64_t digits;
    int exponent;
};

// For a finite, non-zero double; the sign is ignored.
ShortestDecimal shortest_decimal(double x);

// The same decimal with any trailing zeros left in the digits (digits < 10^17, value
// digits * 10^exponent), for writers that drop them while laying out the text.
ShortestDecimal shortest_decimal_with_zeros(double x);

}  // namespace velmor
