// Web Mercator: the spherical Mercator projection on a sphere of radius `a` (the
// semi-major axis of WGS 84 in the class table), without false easting or northing.
#pragma once

namespace velmor::projection {

struct PlanePoint {
    double first;
    double second;
};

// (longitude, latitude) in degrees -> (x, y) in metres. Checks the longitude, then the
// latitude, both bounds inclusive; a latitude of -90 ends in the logarithm's domain
// error, as the formula has it.
PlanePoint web_mercator_forward(double a, double longitude, double latitude);

// (x, y) in metres -> (longitude, latitude) in degrees, nothing wrapped or clamped.
PlanePoint web_mercator_inverse(double a, double x, double y);

}  // namespace velmor::projection
