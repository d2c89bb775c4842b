// Albers equal-area conic projection on a sphere, forward and inverse.
#pragma once

#include "conic_parameters.hpp"

namespace velmor::projection {

// The cone of one call, on the sphere of radius 1: cone constant n (sign of
// parallel1 + parallel2), the constant C and the radius of the origin parallel.
struct AlbersCone {
    double n;
    double c;
    double ro0;
    double central_meridian;  // degrees
};

// The cone of checked parameters. Opposite parallels give no cone (n = 0) and raise
// ZeroDivisionError.
AlbersCone albers_cone(const ConeParameters& cone);

// Raises the message of a point outside the ranges of longitude and latitude; then
// its angle on the developed cone (cita) and its cone radius (ro), on the unit sphere.
struct AlbersPoint {
    double cita;
    double ro;
};
AlbersPoint albers_point(const AlbersCone& cone, double longitude, double latitude);

// (longitude, latitude) in degrees to (x, y) in metres on the sphere of radius `a` (the
// system's semi-major axis); checks the point's range.
PlanePoint albers_forward(const AlbersCone& cone, double a, double longitude, double latitude);

// (x, y) in metres back to (longitude, latitude) in degrees. The longitude is not
// brought back into ±180; a point too far off the cone has no latitude (ValueError).
GeographicPoint albers_inverse(const AlbersCone& cone, double a, double x, double y);

}  // namespace velmor::projection
