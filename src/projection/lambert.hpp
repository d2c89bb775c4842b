// Lambert conformal conic projection on the ellipsoid, forward and inverse.
#pragma once

#include "conic_parameters.hpp"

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

// (x, y) in metres back to (longitude, latitude) in degrees; the longitude is not
// brought back into ±180, and the cone's apex has no inverse (ZeroDivisionError).
GeographicPoint lambert_inverse(const LambertCone& cone, double x, double y);

}  // namespace velmor::projection
