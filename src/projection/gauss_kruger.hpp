// Gauss-Krüger plane coordinates of the national grids, forward and inverse.
#pragma once

#include <optional>

namespace velmor::projection {

// The fixed constants of one reference system: the first and second eccentricity
// squared and the coefficients A, B/2, C/4, D/6, E/8, F/10, G/12 of the meridian arc
// series X(B) = a (1 - e^2) (A B - B/2 sin 2B + C/4 sin 4B - ... + G/12 sin 12B).
struct GaussKrugerSeries {
    double e12, e22;
    double a1, b1, c1, d1, e1, f1, g1;
};

// The constants of the system keyed 1954, 1980, 1984 or 2000; nullptr for any other.
const GaussKrugerSeries* gauss_kruger_series(long long crs);

// Forward result: the easting carrying the zone number in its millions and the
// 500 km false easting, then the northing.
struct GaussKrugerPlane {
    double easting;
    double northing;
};

struct GaussKrugerGeographic {
    double longitude;
    double latitude;
};

// Longitude and latitude to plane coordinates about `central_meridian`. When the
// meridian was derived from the longitude (none given), the longitude difference is
// taken the short way round: at the antimeridian the derived meridian lies on the
// other side of 180 degrees. The easting's zone prefix is the 6-degree zone of the
// longitude, or, for a derived meridian, the zone of that meridian.
GaussKrugerPlane gauss_kruger_forward(const GaussKrugerSeries& series, double a,
                                      double central_meridian, bool meridian_derived,
                                      double longitude, double latitude);

// The forward projection before the semi-major axis enters: the easting's zone
// prefix, the northing per metre of axis, the easting per metre of axis before its
// division by W, and W = sqrt(1 - e^2 sin^2 B). The northing is a * northing_factor,
// the easting from the meridian (a * easting_factor) / w.
struct GaussKrugerTerms {
    double zone;
    double northing_factor;
    double easting_factor;
    double w;
};
GaussKrugerTerms gauss_kruger_forward_terms(const GaussKrugerSeries& series, double central_meridian,
                                            bool meridian_derived, double longitude, double latitude);

// The inverse's central meridian, given or read from the zone number in the millions
// of y, range-checked; and y as the distance from that meridian (zone number and, for
// a positive y, the false easting taken off).
struct GaussKrugerInverseStart {
    double central_meridian;
    double y;
};
GaussKrugerInverseStart gauss_kruger_inverse_start(std::optional<double> central_meridian, double y);

// Plane coordinates (x northing, y easting with or without the zone number) back to
// longitude and latitude. Without a central meridian, the zone number in the millions
// of y names it: 6-degree zones up to 30, 3-degree zones above.
GaussKrugerGeographic gauss_kruger_inverse(const GaussKrugerSeries& series, double a,
                                           std::optional<double> central_meridian,
                                           double x, double y);

// The most Newton passes the footpoint latitude gets. Real coordinates converge in
// about five; past ~1.7e12 m the iterate can alternate between two adjacent doubles
// for ever, since their spacing exceeds the convergence threshold.
inline constexpr int gauss_kruger_footpoint_passes = 50;

}  // namespace velmor::projection
