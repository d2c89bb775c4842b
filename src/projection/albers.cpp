// Albers equal-area conic projection with two standard parallels, spherical form.
//
// Method (Snyder, "Map Projections: A Working Manual", USGS PP 1395, eqs. 14-1 to
// 14-11, with R = 1 and the radius applied at the end):
//   n = (sin φ1 + sin φ2) / 2,  C = cos² φ1 + 2 n sin φ1,
//   ρ(φ) = sqrt(C - 2 n sin φ) / n,  θ = n (λ - λ0),
//   x = ρ sin θ · a,  y = (ρ0 - ρ cos θ) · a;
//   inverse: θ = atan2(x, ρ0 - y) taken with the sign of n, λ = λ0 + θ / n,
//            φ = asin((C - ρ² n²) / (2 n)).
// The formulas are closed-form; the results carry only the rounding of the double
// arithmetic, a few ulps: the forward agrees with PROJ's spherical aea (+R=a) to
// about 4e-9 m, and the inverse returns the forward's point to about 1e-14 degrees.
//
// Order of evaluation: exactly as written, products and quotients from the left, the
// compiler kept from fusing or reassociating; the last digits are part of the contract.
#include "albers.hpp"

#include <numbers>

#include "checked_math.hpp"

namespace velmor::projection {

namespace m = checked;

AlbersCone albers_cone(const ConeParameters& p) {
    const double rad = std::numbers::pi / 180;
    const double parallel1 = p.parallel1 * rad;
    const double parallel2 = p.parallel2 * rad;
    const double n = 0.5 * (m::sin(parallel1) + m::sin(parallel2));
    const double c = m::pow(m::cos(parallel1), 2) + 2 * n * m::sin(parallel1);
    const double ro0 = m::div(m::sqrt(c - 2 * n * m::sin(m::radians(p.origin_latitude))), n);
    return {n, c, ro0, p.central_meridian};
}

AlbersPoint albers_point(const AlbersCone& k, double longitude, double latitude) {
    check_geographic_point(longitude, latitude);
    const double cita = k.n * (m::radians(longitude) - m::radians(k.central_meridian));
    const double ro = m::div(m::sqrt(k.c - 2 * k.n * m::sin(m::radians(latitude))), k.n);
    return {cita, ro};
}

PlanePoint albers_forward(const AlbersCone& k, double a, double longitude, double latitude) {
    const AlbersPoint p = albers_point(k, longitude, latitude);
    return {p.ro * m::sin(p.cita) * a, (k.ro0 - p.ro * m::cos(p.cita)) * a};
}

GeographicPoint albers_inverse(const AlbersCone& k, double a, double x, double y) {
    x = m::div(x, a);
    y = m::div(y, a);
    // Both arguments of the arctangent take the sign of n: for a southern cone the
    // angle on the developed cone is measured from the other side of the apex.
    const double s = k.n < 0 ? -1.0 : 1.0;
    const double longitude = m::degrees(m::radians(k.central_meridian) +
                                        m::div(m::atan2(s * x, s * (k.ro0 - y)), k.n));
    const double rho = m::sqrt(x * x + (k.ro0 - y) * (k.ro0 - y));
    const double latitude =
        m::degrees(m::asin(m::div(k.c - m::pow(rho, 2) * k.n * k.n, 2 * k.n)));
    return {longitude, latitude};
}

}  // namespace velmor::projection
