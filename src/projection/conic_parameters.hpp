// The cone parameters that the Albers and Lambert projections share, and their
// range checks.
#pragma once

namespace velmor::projection {

// All angles in decimal degrees; the origin projects to (0, 0), there is no false
// easting or northing.
struct ConeParameters {
    double central_meridian = 0.0;
    double origin_latitude = 0.0;
    double parallel1 = 20.0;
    double parallel2 = 50.0;
};

// Raises the message of the first parameter outside its range (NaN included):
// central meridian within ±180, origin latitude and both parallels within ±90.
void check_cone_parameters(const ConeParameters& cone);

// Raises the message of a point outside ±180 in longitude or ±90 in latitude.
void check_geographic_point(double longitude, double latitude);

struct PlanePoint {
    double x;
    double y;
};

struct GeographicPoint {
    double longitude;
    double latitude;
};

}  // namespace velmor::projection
