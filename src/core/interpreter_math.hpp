// The interpreter's float arithmetic and `math` functions, in plain C++.
//
// The formulas of this module are pinned to the last bit and to the exceptions that
// the interpreter's arithmetic raises, so they go through these functions instead of
// the bare libm calls:
// - `math` functions follow CPython's math_1/math_2 rules: a NaN from a non-NaN
//   argument or an infinity from a finite one is ValueError "math domain error"
//   (OverflowError "math range error" for exp), and atan2 has CPython's own special
//   cases for infinities and zeros;
// - `x ** y` follows float_pow: its special cases, then the platform's pow(). The
//   compiler turns pow(x, 2.0) into x * x, which differs from glibc's pow in about one
//   case in a thousand, so the exponent is hidden from the optimiser;
// - `/`, `%` and `//` raise ZeroDivisionError as float_div, float_rem and
//   float_floor_div do, and `%`/`//` round toward negative infinity as they do.
// With the same libm as the interpreter, every result is the interpreter's bit for bit.
#pragma once

#include <cerrno>
#include <cmath>

#include "failure.hpp"

namespace velmor::pymath {

inline constexpr double pi = 3.141592653589793;
// math.radians and math.degrees multiply by these two constants.
inline constexpr double deg_to_rad = pi / 180.0;
inline constexpr double rad_to_deg = 180.0 / pi;

[[noreturn]] inline void domain_error() { fail(FailureKind::ValueError, "math domain error"); }
[[noreturn]] inline void range_error() { fail(FailureKind::OverflowError, "math range error"); }

inline double radians(double x) { return x * deg_to_rad; }
inline double degrees(double x) { return x * rad_to_deg; }

namespace detail {
// math_1: a singularity is a domain error unless the function can overflow.
inline double checked(double x, double r, bool can_overflow) {
    if (std::isnan(r) && !std::isnan(x)) domain_error();
    if (std::isinf(r) && std::isfinite(x)) {
        if (can_overflow) range_error();
        domain_error();
    }
    return r;
}
// Keeps the optimiser from seeing a constant argument (see pow above).
inline double opaque(double v) {
    __asm__("" : "+m"(v));
    return v;
}
}  // namespace detail

inline double sin(double x) { return detail::checked(x, std::sin(x), false); }
inline double cos(double x) { return detail::checked(x, std::cos(x), false); }
inline double tan(double x) { return detail::checked(x, std::tan(x), false); }
inline double asin(double x) { return detail::checked(x, std::asin(x), false); }
inline double atan(double x) { return detail::checked(x, std::atan(x), false); }
inline double sqrt(double x) { return detail::checked(x, std::sqrt(x), false); }
inline double exp(double x) { return detail::checked(x, std::exp(x), true); }

// math.log of a float: zero and negative numbers are domain errors.
inline double log(double x) {
    if (std::isfinite(x)) {
        if (x > 0.0) return std::log(x);
        domain_error();
    }
    if (std::isnan(x) || x > 0.0) return x;
    domain_error();
}

// math.atan2 with CPython's special cases.
inline double atan2(double y, double x) {
    if (std::isnan(x) || std::isnan(y)) return NAN;
    if (std::isinf(y)) {
        if (std::isinf(x)) return std::copysign(std::copysign(1.0, x) == 1.0 ? 0.25 * pi : 0.75 * pi, y);
        return std::copysign(0.5 * pi, y);
    }
    if (std::isinf(x) || y == 0.0) return std::copysign(std::copysign(1.0, x) == 1.0 ? 0.0 : pi, y);
    return std::atan2(y, x);
}

// x ** y for two floats (float_pow), for the real results the formulas here need:
// a negative base with a fractional exponent (a complex number there) is refused.
inline double power(double x, double y) {
    if (y == 0.0) return 1.0;
    if (std::isnan(x)) return x;
    if (std::isnan(y)) return x == 1.0 ? 1.0 : y;
    const bool y_odd_integer = std::fmod(std::fabs(y), 2.0) == 1.0;
    if (std::isinf(y)) {
        const double ax = std::fabs(x);
        if (ax == 1.0) return 1.0;
        if ((y > 0.0) == (ax > 1.0)) return std::fabs(y);
        return 0.0;
    }
    if (std::isinf(x)) {
        if (y > 0.0) return y_odd_integer ? x : std::fabs(x);
        return y_odd_integer ? std::copysign(0.0, x) : 0.0;
    }
    if (x == 0.0) {
        if (y < 0.0) fail(FailureKind::ZeroDivisionError, "0.0 cannot be raised to a negative power");
        return y_odd_integer ? x : 0.0;
    }
    bool negate = false;
    if (x < 0.0) {
        if (y != std::floor(y)) fail(FailureKind::ValueError, "math domain error");
        x = -x;
        negate = y_odd_integer;
    }
    if (x == 1.0) return negate ? -1.0 : 1.0;
    errno = 0;
    double r = std::pow(x, y);
    if (errno == 0 && std::isinf(r)) errno = ERANGE;
    else if (errno == ERANGE && r == 0.0) errno = 0;
    if (negate) r = -r;
    if (errno != 0) {
        if (errno == ERANGE) fail(FailureKind::OverflowError, "(34, 'Numerical result out of range')");
        fail(FailureKind::ValueError, "math domain error");
    }
    return r;
}

// x ** 2, through the platform's pow() as the interpreter computes it.
inline double square(double x) { return power(x, detail::opaque(2.0)); }

// a / b for floats.
inline double divide(double a, double b) {
    if (b == 0.0) fail(FailureKind::ZeroDivisionError, "float division by zero");
    return a / b;
}

// a % b for floats: the remainder takes the sign of the divisor.
inline double modulo(double a, double b) {
    if (b == 0.0) fail(FailureKind::ZeroDivisionError, "float modulo by zero");
    double mod = std::fmod(a, b);
    if (mod != 0.0) {
        if ((b < 0) != (mod < 0)) mod += b;
    } else {
        mod = std::copysign(0.0, b);
    }
    return mod;
}

// a // b for floats: the floor of the quotient, snapped to the nearest integral value.
inline double floor_divide(double a, double b) {
    if (b == 0.0) fail(FailureKind::ZeroDivisionError, "float floor division by zero");
    double mod = std::fmod(a, b);
    double div = (a - mod) / b;
    if (mod != 0.0 && (b < 0) != (mod < 0)) div -= 1.0;
    if (div != 0.0) {
        double floordiv = std::floor(div);
        if (div - floordiv > 0.5) floordiv += 1.0;
        return floordiv;
    }
    return std::copysign(0.0, a / b);
}

}  // namespace velmor::pymath
