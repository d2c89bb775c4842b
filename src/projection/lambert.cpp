// Lambert conformal conic projection with two standard parallels, ellipsoidal form.
//
// Method (Snyder, "Map Projections: A Working Manual", USGS PP 1395, eqs. 15-1 to
// 15-11 and 7-9):
//   n = ln(m1 / m2) / ln(t1 / t2),  F = m1 / (n t1^n),  ρ = a F t^n,
//   θ = n (λ - λ0),  x = ρ sin θ,  y = ρF - ρ cos θ;
//   inverse: θ = atan(x / (ρF - y)), ρ = sign(n) sqrt(x² + (ρF - y)²),
//            t = (ρ / (a F))^(1/n), φ by the fixed-point iteration of eq. 7-9.
// The forward is closed-form and carries only the rounding of the double arithmetic:
// it agrees with PROJ's lcc on the same ellipsoid to about 6e-9 m. The inverse
// latitude stops at a step of 1e-9 rad, so a round trip returns the point to about
// 1e-10 degrees. The one-argument arctangent folds cone angles beyond ±90 degrees by
// 180 degrees, so the inverse recovers the longitude only while |n Δλ| < 90 degrees.
//
// Order of evaluation: exactly as written, products and quotients from the left, the
// compiler kept from fusing or reassociating; the last digits are part of the contract.
#include "lambert.hpp"

#include <numbers>

#include "checked_math.hpp"
#include "lambert_ellipsoid.hpp"

namespace velmor::projection {

namespace m = checked;
namespace lf = lambert_functions;

namespace {

// The projection has no false origin; the offsets stay in the formulas so that they
// read as the textbook ones.
constexpr double false_east = 0.0;
constexpr double false_north = 0.0;

}  // namespace

LambertCone lambert_cone(const ConeParameters& p, double a, double f) {
    const double rad = std::numbers::pi / 180;
    const double parallel1 = p.parallel1 * rad;
    const double parallel2 = p.parallel2 * rad;
    const double es = 2 * f - f * f;
    const double e = m::sqrt(es);
    const double m1 = lf::calc_m(parallel1, es);
    const double m2 = lf::calc_m(parallel2, es);
    const double tF = lf::calc_t(m::radians(p.origin_latitude), e);
    const double t1 = lf::calc_t(parallel1, e);
    const double t2 = lf::calc_t(parallel2, e);
    // Operands in the order the interpreter evaluates them: the first failure wins.
    const double log_m = m::log(m::div(m1, m2));
    const double log_t = m::log(m::div(t1, t2));
    const double n = m::div(log_m, log_t);
    const double F = m::div(m1, n * m::pow(t1, n));
    const double rF = lf::calc_r(a, F, tF, n);
    return {a, e, n, F, rF, p.central_meridian};
}

PlanePoint lambert_forward(const LambertCone& k, double longitude, double latitude) {
    check_geographic_point(longitude, latitude);
    const double t = lf::calc_t(m::radians(latitude), k.e);
    const double r = lf::calc_r(k.a, k.F, t, k.n);
    const double theta = k.n * (m::radians(longitude) - m::radians(k.central_meridian));
    return {false_east + r * m::sin(theta), (false_north + k.rF) - r * m::cos(theta)};
}

GeographicPoint lambert_inverse(const LambertCone& k, double x, double y) {
    const double dx = x - false_east;
    const double dy = k.rF - (y - false_north);
    const double theta_i = m::atan(m::div(dx, dy));
    const double s = k.n > 0 ? 1.0 : -1.0;
    const double r_i = s * m::sqrt(dx * dx + dy * dy);
    const double t_i = m::pow(m::div(r_i, k.a * k.F), m::div(1.0, k.n));
    return {m::degrees(m::div(theta_i, k.n) + m::radians(k.central_meridian)),
            m::degrees(lf::solve_phi(t_i, k.e, 0.0))};
}

}  // namespace velmor::projection
