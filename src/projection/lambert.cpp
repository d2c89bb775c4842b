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


#include "checked_math.hpp"
#include "lambert_ellipsoid.hpp"

namespace velmor::projection {

namespace m = checked;
namespace lf = lambert_functions;

LambertCone lambert_cone(const ConeParameters& p, double a, double f) {
    const double es = 2 * f - f * f;
    return lambert_cone_of(p, m::sqrt(es), [es] { return es; }, [a] { return a; });
}

PlanePoint lambert_forward(const LambertCone& k, double longitude, double latitude) {
    return lambert_forward_of(k, longitude, latitude, [&k] { return k.a; });
}

GeographicPoint lambert_inverse(const LambertCone& k, double x, double y) {
    const double dx = x - lambert_false_east;
    const double dy = k.rF - (y - lambert_false_north);
    const double theta_i = m::atan(m::div(dx, dy));
    const double s = k.n > 0 ? 1.0 : -1.0;
    const double r_i = s * m::sqrt(dx * dx + dy * dy);
    const double t_i = m::pow(m::div(r_i, k.a * k.F), m::div(1.0, k.n));
    return {m::degrees(m::div(theta_i, k.n) + m::radians(k.central_meridian)),
            m::degrees(lf::solve_phi(t_i, k.e, 0.0))};
}

}  // namespace velmor::projection
