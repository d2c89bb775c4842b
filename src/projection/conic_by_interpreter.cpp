// The two conic projections (albers.cpp, lambert.cpp) with the interpreter's
// arithmetic on the record's fields. Albers's sphere meets its radius only in the last
// products of the forward projection and the first quotients of the inverse. Lambert's
// ellipsoid functions take their arguments as doubles, converted as the interpreter
// converts them, so the fields enter its cone as floats, all but the axis of the
// inverse's a * F.

#include "checked_math.hpp"
#include "formulas_by_interpreter.hpp"
#include "lambert_ellipsoid.hpp"
#include "projection_binding.hpp"

namespace velmor::projection::by_interpreter {

using namespace kit::arithmetic;
namespace lf = lambert_functions;

Ref albers_forward(const AlbersCone& cone, const Number& a, double longitude, double latitude) {
    const AlbersPoint p = albers_point(cone, longitude, latitude);
    // (ro * sin(cita) * a, (ro0 - ro * cos(cita)) * a)
    const Number x = multiply(real(p.ro * checked::sin(p.cita)), a);
    const Number y = multiply(real(cone.ro0 - p.ro * checked::cos(p.cita)), a);
    return kit::tuple({x.to_object(), y.to_object()});
}

Ref albers_inverse(const AlbersCone& cone, const Number& a, double x_given, double y_given) {
    const Number x = true_divide(real(x_given), a);
    const Number y = true_divide(real(y_given), a);

    // degrees(radians(centralMeridian) + atan2(x, ro0 - y) / n); a southern cone
    // multiplies both arguments by -1.
    const double origin = checked::radians(cone.central_meridian);
    Number along = x;
    if (cone.n < 0) along = multiply(integer(-1), x);
    Number across = subtract(real(cone.ro0), y);
    if (cone.n < 0) across = multiply(integer(-1), across);
    const double along_value = math_argument(along);
    const double across_value = math_argument(across);
    const double longitude =
        checked::degrees(origin + checked::div(checked::atan2(along_value, across_value), cone.n));

    // degrees(asin((c - pow(sqrt(x * x + (ro0 - y) * (ro0 - y)), 2) * n * n) / (2 * n)))
    Number squares = multiply(x, x);
    Number offset = subtract(real(cone.ro0), y);
    offset = multiply(offset, subtract(real(cone.ro0), y));
    squares = add(squares, offset);
    const double rho = checked::sqrt(math_argument(squares));
    const double latitude = checked::degrees(
        checked::asin(checked::div(cone.c - checked::pow(rho, 2) * cone.n * cone.n, 2 * cone.n)));
    return float_pair(longitude, latitude);
}

namespace {

// A value handed to one of the ellipsoid functions, whose parameters take doubles:
// converted on entering the function, so that a failure carries its entry.
double entering(lf::Function function, const Number& value) {
    return kit::with_entry(lf::traceback_name(function), [&] { return math_argument(value); });
}

}  // namespace

LambertCone lambert_cone(const ConeParameters& p, const Number& a, const Number& f) {
    // es = 2 * f - f * f, the first eccentricity squared; _e = sqrt(es)
    const Number twice = multiply(integer(2), f);
    const Number es = subtract(twice, multiply(f, f));
    const double e = checked::sqrt(math_argument(es));
    return lambert_cone_of(
        p, e, [&] { return entering(lf::Function::calc_m, es); }, [&] { return entering(lf::Function::calc_r, a); });
}

Ref lambert_forward(const LambertCone& k, const Number& a, double longitude, double latitude) {
    const PlanePoint p = lambert_forward_of(k, longitude, latitude, [&] { return entering(lf::Function::calc_r, a); });
    return float_pair(p.x, p.y);
}

Ref lambert_inverse(const LambertCone& k, const Number& a, double x, double y) {
    const double dx = x - lambert_false_east;
    const double dy = k.rF - (y - lambert_false_north);
    const double theta_i = checked::atan(checked::div(dx, dy));
    const double s = k.n > 0 ? 1.0 : -1.0;
    const double r_i = s * checked::sqrt(dx * dx + dy * dy);
    // t_i = pow(r_i / (a * _F), 1.0 / _n)
    const Number scale = multiply(a, real(k.F));
    const Number ratio = true_divide(real(r_i), scale);
    const double exponent = checked::div(1.0, k.n);
    const double t_i = checked::pow(math_argument(ratio), exponent);
    const double longitude = checked::degrees(checked::div(theta_i, k.n) + checked::radians(k.central_meridian));
    const double latitude = checked::degrees(lf::solve_phi(t_i, k.e, 0.0));
    return float_pair(longitude, latitude);
}

}  // namespace velmor::projection::by_interpreter
