// Gauss-Krüger (gauss_kruger.cpp) with the interpreter's arithmetic on the semi-major
// axis. The forward projection meets it only in its last products; the inverse carries
// it through the footpoint iteration, whose latitude then has the axis's type, and
// through the series in y / N.
#include <numbers>

#include "checked_math.hpp"
#include "formulas_by_interpreter.hpp"

namespace velmor::projection::by_interpreter {

using namespace kit::arithmetic;

namespace {

constexpr double pi = std::numbers::pi;

// (cartesianX, cartesianY) as a * (...) and a * (...) / n, the northing first.
struct Plane {
    Number easting;
    Number northing;
};

// sin(k * latitude) or cos(k * latitude): the multiple is the interpreter's product.
double sine_of_multiple(long long k, const Number& latitude) {
    return checked::sin(math_argument(multiply(integer(k), latitude)));
}
double cosine_of_multiple(long long k, const Number& latitude) {
    return checked::cos(math_argument(multiply(integer(k), latitude)));
}

// a1 * bf - b1 * sin(2 * bf) + c1 * sin(4 * bf) - d1 * sin(6 * bf) + e1 * sin(8 * bf) -
// f1 * sin(10 * bf) + g1 * sin(12 * bf)
Number arc_series(const GaussKrugerSeries& s, const Number& bf) {
    Number arc = multiply(real(s.a1), bf);
    arc = subtract(arc, real(s.b1 * sine_of_multiple(2, bf)));
    arc = add(arc, real(s.c1 * sine_of_multiple(4, bf)));
    arc = subtract(arc, real(s.d1 * sine_of_multiple(6, bf)));
    arc = add(arc, real(s.e1 * sine_of_multiple(8, bf)));
    arc = subtract(arc, real(s.f1 * sine_of_multiple(10, bf)));
    return add(arc, real(s.g1 * sine_of_multiple(12, bf)));
}

// a1 - (2 * b1) * cos(2 * bf) + (4 * c1) * cos(4 * bf) - ... + (12 * g1) * cos(12 * bf):
// floats once the multiples' cosines are taken.
double arc_slope(const GaussKrugerSeries& s, const Number& bf) {
    double slope = s.a1 - (2 * s.b1) * cosine_of_multiple(2, bf);
    slope = slope + (4 * s.c1) * cosine_of_multiple(4, bf);
    slope = slope - (6 * s.d1) * cosine_of_multiple(6, bf);
    slope = slope + (8 * s.e1) * cosine_of_multiple(8, bf);
    slope = slope - (10 * s.f1) * cosine_of_multiple(10, bf);
    return slope + (12 * s.g1) * cosine_of_multiple(12, bf);
}

// head - (first) * yn2 / d1 + (second) * yn2 * yn2 / d2, the two polynomials in t2 and
// yy already floats: 1 - (...) * yn2 / 6 + (...) * yn2 * yn2 / 120 and its kin.
Number series_in_yn2(double first, long long d1, double second, long long d2, const Number& yn2) {
    Number term = multiply(real(first), yn2);
    term = true_divide(term, integer(d1));
    Number sum = subtract(integer(1), term);
    Number next = multiply(real(second), yn2);
    next = multiply(next, yn2);
    next = true_divide(next, integer(d2));
    return add(sum, next);
}

// x * 180 / pi
Number to_degrees(const Number& x) {
    const Number scaled = multiply(x, integer(180));
    return true_divide(scaled, real(pi));
}

}  // namespace

Ref gauss_kruger_forward(const GaussKrugerSeries& s, const Number& a, double central_meridian,
                         bool meridian_derived, double longitude, double latitude) {
    const GaussKrugerTerms terms =
        gauss_kruger_forward_terms(s, central_meridian, meridian_derived, longitude, latitude);
    const Number cartesian_x = multiply(a, real(terms.northing_factor));
    Number cartesian_y = multiply(a, real(terms.easting_factor));
    cartesian_y = true_divide(cartesian_y, real(terms.w));
    // zone * 1000000.0 + 500000.0 + cartesianY
    const Number easting = add(real(terms.zone * 1000000.0 + 500000.0), cartesian_y);
    return kit::tuple({easting.to_object(), cartesian_x.to_object()});
}

Ref gauss_kruger_inverse(const GaussKrugerSeries& s, const Number& a, std::optional<double> central_meridian,
                         double x, double y_given) {
    const GaussKrugerInverseStart start = gauss_kruger_inverse_start(central_meridian, y_given);
    const double y = start.y;

    // a0 = a * (1 - e12); b0 = x / (a * (1 - e12)) * a1
    const Number a0 = multiply(a, real(1 - s.e12));
    Number b0 = multiply(a, real(1 - s.e12));
    b0 = true_divide(real(x), b0);
    b0 = multiply(b0, real(s.a1));
    Number bf = real(0.0);
    const double delta = 2.777777777777778e-09 * pi / 180;
    // The distance is tested before the count of passes, as the native iteration does.
    for (int pass = 0;; ++pass) {
        const Number gap = absolute(subtract(bf, b0));
        if (!greater(gap, real(delta)) || pass >= gauss_kruger_footpoint_passes) break;
        bf = b0;
        const Number fb = multiply(a0, arc_series(s, bf));
        const Number fb1 = multiply(a0, real(arc_slope(s, bf)));
        // b0 = bf + (x - fb) / fb1
        Number step = subtract(real(x), fb);
        step = true_divide(step, fb1);
        b0 = add(bf, step);
    }

    const double sinbf = checked::sin(math_argument(bf));
    const double sqrtsinbf2 = checked::sqrt(1 - s.e12 * sinbf * sinbf);
    const Number n = true_divide(a, real(sqrtsinbf2));
    const double t = checked::tan(math_argument(bf));
    const double t2 = t * t;
    const double t4 = t2 * t2;
    const double cosbf = checked::cos(math_argument(bf));
    const double yy = s.e22 * cosbf * cosbf;
    const Number yn = true_divide(real(y), n);
    const Number yn2 = multiply(yn, yn);

    // centralMeridian + yn * (1 - (1 + 2 * t2 + yy) * yn2 / 6 + (5 + 28 * t2 + 24 * t4 +
    // 6 * yy + 8 * yy * t2) * yn2 * yn2 / 120) / cosbf * 180 / pi
    Number longitude =
        series_in_yn2(1 + 2 * t2 + yy, 6, 5 + 28 * t2 + 24 * t4 + 6 * yy + 8 * yy * t2, 120, yn2);
    longitude = multiply(yn, longitude);
    longitude = true_divide(longitude, real(cosbf));
    longitude = to_degrees(longitude);
    longitude = add(real(start.central_meridian), longitude);

    // (bf - t / (2 * a0 / pow(sqrtsinbf2, 3)) * y * yn * (1 - (5 + 3 * t2 + yy - 9 * yy * t2) *
    // yn2 / 12 + (61 + 90 * t2 + 45 * t4) * yn2 * yn2 / 360)) * 180 / pi
    Number radius = multiply(integer(2), a0);
    radius = true_divide(radius, real(checked::pow(sqrtsinbf2, 3)));
    Number correction = true_divide(real(t), radius);
    correction = multiply(correction, real(y));
    correction = multiply(correction, yn);
    correction = multiply(
        correction, series_in_yn2(5 + 3 * t2 + yy - 9 * yy * t2, 12, 61 + 90 * t2 + 45 * t4, 360, yn2));
    const Number latitude = to_degrees(subtract(bf, correction));
    return kit::tuple({longitude.to_object(), latitude.to_object()});
}

}  // namespace velmor::projection::by_interpreter
