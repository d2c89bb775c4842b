// Floating-point primitives that fail the way the interpreter's float arithmetic and
// `math` module fail.
//
// The projections evaluate their formulas with the same C library functions the
// interpreter's `math` module calls, so the values agree to the last bit. What the C
// library reports as NaN or infinity where a script would see an exception is turned
// into the same exception here: a zero divisor raises ZeroDivisionError, an argument
// outside a function's domain (the logarithm of 0, the sine of an infinity, the square
// root of a negative number) raises ValueError "math domain error", and a finite
// argument whose result overflows raises OverflowError "math range error". The rules
// follow the interpreter's own wrappers of these functions: an infinite or NaN result
// is an error only when the argument was finite (or not NaN), so NaN and infinities
// given by the caller flow through the formulas as they do in a script.
#pragma once

#include <cmath>
#include <numbers>

#include "core/failure.hpp"

namespace velmor::projection::checked {

[[noreturn]] inline void domain_error() { fail(FailureKind::ValueError, "math domain error"); }
[[noreturn]] inline void range_error() { fail(FailureKind::OverflowError, "math range error"); }

// x / y of two floats.
inline double div(double x, double y) {
    if (y == 0.0) fail(FailureKind::ZeroDivisionError, "float division by zero");
    return x / y;
}

// One-argument functions that cannot overflow: a NaN from a non-NaN argument, or an
// infinity from a finite one, is a domain error.
inline double guarded(double x, double r) {
    if (std::isnan(r) && !std::isnan(x)) domain_error();
    if (std::isinf(r) && std::isfinite(x)) domain_error();
    return r;
}

inline double sin(double x) { return guarded(x, std::sin(x)); }
inline double cos(double x) { return guarded(x, std::cos(x)); }
inline double tan(double x) { return guarded(x, std::tan(x)); }
inline double asin(double x) { return guarded(x, std::asin(x)); }
inline double atan(double x) { return guarded(x, std::atan(x)); }
inline double sqrt(double x) { return guarded(x, std::sqrt(x)); }

// The natural logarithm: 0 and negative arguments (-inf included) are domain errors,
// +inf and NaN pass through.
inline double log(double x) {
    if (std::isnan(x) || x == HUGE_VAL) return x;
    if (x <= 0.0) domain_error();
    return std::log(x);
}

// The two-argument arctangent never fails for float arguments.
inline double atan2(double y, double x) { return std::atan2(y, x); }

// pow(x, y) of the `math` module: special values are settled first as C99 has them;
// for finite operands a NaN result (negative base, fractional exponent) and 0 raised
// to a negative power are domain errors, any other infinity is an overflow.
inline double pow(double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return std::pow(x, y);
    const double r = std::pow(x, y);
    if (std::isnan(r)) domain_error();
    if (std::isinf(r)) {
        if (x == 0.0) domain_error();
        range_error();
    }
    return r;
}

// The `math` module's radians() and degrees(): one multiplication by a constant
// quotient, which is not the same double as multiplying by pi and dividing by 180.
inline constexpr double deg_to_rad = std::numbers::pi / 180.0;
inline constexpr double rad_to_deg = 180.0 / std::numbers::pi;
inline double radians(double x) { return x * deg_to_rad; }
inline double degrees(double x) { return x * rad_to_deg; }

// floor() of the `math` module returns an integer, so it refuses what has none. The
// value stays a double here: every integral double is an exact integer.
inline double floor_integer(double x) {
    if (std::isnan(x)) fail(FailureKind::ValueError, "cannot convert float NaN to integer");
    if (std::isinf(x)) fail(FailureKind::OverflowError, "cannot convert float infinity to integer");
    return std::floor(x);
}

}  // namespace velmor::projection::checked
