// Lambert conformal conic projection on the ellipsoid, forward and inverse.
#pragma once

#include <numbers>

#include "checked_math.hpp"
#include "conic_parameters.hpp"
#include "lambert_ellipsoid.hpp"

namespace velmor::projection {

// The cone of one call.
struct LambertCone {
    double a;         // semi-major axis, metres
    double e;         // first eccentricity
    double n;         // cone constant (negative for a cone opening to the north)
    double F;         // cone constant F
    double rF;        // cone radius of the origin latitude, metres
    double central_meridian;  // degrees
};

// The cone of checked parameters on the ellipsoid (a, f). Failures of the ellipsoid
// functions carry the traceback entries of the functions they left; the others, such
// as the ZeroDivisionError of equal or opposite parallels, carry none.
LambertCone lambert_cone(const ConeParameters& cone, double a, double f);

// (longitude, latitude) in degrees to (x, y) in metres; checks the point's range.
PlanePoint lambert_forward(const LambertCone& cone, double longitude, double latitude);

// The cone and the forward projection with the record's fields handed in where the
// formulas take them: `e` the first eccentricity, `es()` the eccentricity squared as
// each call of calc_m takes it, `axis()` the semi-major axis as calc_r takes it. The
// native projection hands its doubles in; the one with the interpreter's arithmetic
// (conic_by_interpreter.cpp) the fields converted as the interpreter converts them,
// at these very moments.
template <class SquaredEccentricity, class Axis>
LambertCone lambert_cone_of(const ConeParameters& p, double e, SquaredEccentricity es, Axis axis) {
    namespace m = checked;
    namespace lf = lambert_functions;
    const double rad = std::numbers::pi / 180;
    const double parallel1 = p.parallel1 * rad;
    const double parallel2 = p.parallel2 * rad;
    const double m1 = lf::calc_m(parallel1, es());
    const double m2 = lf::calc_m(parallel2, es());
    const double tF = lf::calc_t(m::radians(p.origin_latitude), e);
    const double t1 = lf::calc_t(parallel1, e);
    const double t2 = lf::calc_t(parallel2, e);
    // Operands in the order the interpreter evaluates them: the first failure wins.
    const double log_m = m::log(m::div(m1, m2));
    const double log_t = m::log(m::div(t1, t2));
    const double n = m::div(log_m, log_t);
    const double F = m::div(m1, n * m::pow(t1, n));
    const double a = axis();
    const double rF = lf::calc_r(a, F, tF, n);
    return {a, e, n, F, rF, p.central_meridian};
}

// The projection has no false origin; the offsets stay in the formulas so that they
// read as the textbook ones.
inline constexpr double lambert_false_east = 0.0;
inline constexpr double lambert_false_north = 0.0;

template <class Axis>
PlanePoint lambert_forward_of(const LambertCone& k, double longitude, double latitude, Axis axis) {
    namespace m = checked;
    namespace lf = lambert_functions;
    check_geographic_point(longitude, latitude);
    const double t = lf::calc_t(m::radians(latitude), k.e);
    const double r = lf::calc_r(axis(), k.F, t, k.n);
    const double theta = k.n * (m::radians(longitude) - m::radians(k.central_meridian));
    return {lambert_false_east + r * m::sin(theta), (lambert_false_north + k.rF) - r * m::cos(theta)};
}

// (x, y) in metres back to (longitude, latitude) in degrees; the longitude is not
// brought back into ±180, and the cone's apex has no inverse (ZeroDivisionError).
GeographicPoint lambert_inverse(const LambertCone& cone, double x, double y);

}  // namespace velmor::projection
