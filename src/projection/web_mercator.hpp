// Web Mercator: the spherical Mercator projection on a sphere of radius `a` (the
// semi-major axis of WGS 84 in the class table), without false easting or northing.
#pragma once

namespace velmor::projection {

// (x, y) in metres or (longitude, latitude) in degrees, in the order the operation
// returns them.
struct MercatorPoint {
    double first;
    double second;
};

// Raises the message of a longitude outside [-180, 180], then of a latitude outside
// [-90, 90] (NaN included), as the forward projection checks its point.
void check_web_mercator_point(double longitude, double latitude);

// (longitude, latitude) in degrees -> (x, y) in metres. Checks the longitude, then the
// latitude, both bounds inclusive; a latitude of -90 ends in the logarithm's domain
// error, as the formula has it.
MercatorPoint web_mercator_forward(double a, double longitude, double latitude);

// (x, y) in metres -> (longitude, latitude) in degrees, nothing wrapped or clamped.
MercatorPoint web_mercator_inverse(double a, double x, double y);

}  // namespace velmor::projection
