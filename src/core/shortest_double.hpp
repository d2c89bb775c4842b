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
//
// Values written with few decimals (coordinates to the millimetre, say) take a shorter
// method first, the few-place method. For |x| in [2^e, 2^(e+1)) let k be the most places with 2^(e+1) 10^k <=
// 10^15 (0 <= k <= 22, so 10^k is a double exactly) and m = round(fl(|x| 10^k)) (m is
// at most 10^15, so exact). If m / 10^k == |x| -- one correctly rounded division of two
// exact doubles, so exactly "the decimal m 10^-k reads back as x" -- then m 10^-k
// without its trailing zeros is the shortest decimal: the rounding interval of x is at
// most ulp(x) <= 2^(e-52) wide, so scaled by 10^k it is narrower than 1e15 * 2^-53 <
// 0.12 and holds at most one decimal of k places; any shorter decimal that reads back
// is that one with zeros dropped, since appending zeros keeps it in the interval.
// Conversely no such decimal is missed: one in the interval lies within 0.06 of
// |x| 10^k, whose computed product is off by at most half an ulp of a number below
// 10^15 (0.0625), so the rounding finds it. When the check fails the shortest decimal
// has more than k places, and the general method above runs.
#pragma once

#include <cstdint>
#include <optional>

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

// The same, saying whether the few-place method (below) found it: |x| = digits *
// 10^exponent then has -exponent places, and digits <= 10^15. For writers that lay out
// such values their own way.
struct FoundDecimal {
    std::uint64_t digits;
    int exponent;
    bool few_places;
};
FoundDecimal find_shortest_decimal(double x);

// The few-place method alone: for a normal double whose shortest decimal has at most the
// places that method tries, |x| = digits * 10^exponent with digits <= 10^15 (trailing
// zeros left in); nothing otherwise.
std::optional<ShortestDecimal> few_place_decimal(double x);

}  // namespace velmor
