// The float arithmetic and `math` functions the projections are written in, failing
// where the interpreter's would.
//
// Most of them are the shared ones of core/interpreter_math.hpp. Added here are the
// two the projection formulas need beyond those: the `math` module's pow(), which
// (unlike the ** operator) answers 0.0 raised to a negative power with ValueError
// "math domain error" and an overflow with OverflowError "math range error", and its
// floor(), which refuses infinities and NaN because its result is an integer.
#pragma once

#include <cmath>

#include "core/failure.hpp"
#include "core/interpreter_math.hpp"

namespace velmor::projection::checked {

using pymath::asin;
using pymath::atan;
using pymath::atan2;
using pymath::cos;
using pymath::degrees;
using pymath::log;
using pymath::radians;
using pymath::sin;
using pymath::sqrt;
using pymath::tan;

inline double div(double x, double y) { return pymath::divide(x, y); }

// math.pow(x, y): special values as C99 has them; for finite operands a NaN result
// (negative base, fractional exponent) and 0 raised to a negative power are domain
// errors, any other infinity is an overflow. The exponent is hidden from the
// optimiser, which would otherwise turn pow(x, 2.0) into x * x: glibc's pow rounds
// about one square in a thousand differently.
inline double pow(double x, double y) {
    y = pymath::detail::opaque(y);
    if (!std::isfinite(x) || !std::isfinite(y)) return std::pow(x, y);
    const double r = std::pow(x, y);
    if (std::isnan(r)) pymath::domain_error();
    if (std::isinf(r)) {
        if (x == 0.0) pymath::domain_error();
        pymath::range_error();
    }
    return r;
}

// math.pow(x, 2.0) for a sine or cosine (|x| <= 1, or NaN), without the call where
// its answer is known. Nothing here can overflow and math.pow takes an underflow for
// no error, so the result is the platform pow's; pymath::square gives exactly that
// (x * x wherever pow's error bound proves them equal, pow itself elsewhere) outside
// the underflow range, where pow() answers directly.
inline double pow_square_of_unit(double x) {
    if (std::fabs(x * x) > 0x1p-960) return pymath::square(x);
    return pow(x, 2.0);
}

// math.floor(x) of a float. The value stays a double: every integral double is an
// exact integer.
inline double floor_integer(double x) {
    if (std::isnan(x)) fail(FailureKind::ValueError, "cannot convert float NaN to integer");
    if (std::isinf(x)) fail(FailureKind::OverflowError, "cannot convert float infinity to integer");
    return std::floor(x);
}

}  // namespace velmor::projection::checked
