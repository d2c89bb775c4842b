// Geodesic distance on an ellipsoid by Vincenty's inverse method.
//
// The computation is split where the caller must read from the reference-system
// table: the flattening before the iteration, the semi-major axis only after it.
#pragma once

namespace velmor::projection {

// atan((1 - f) * tan(radians(latitude))), the reduced latitude in radians.
double reduced_latitude(double f, double latitude_degrees);

// The state of the last pass of the iteration on the auxiliary sphere.
struct VincentyState {
    enum class Outcome { Converged, Coincident, NotConverged } outcome;
    double sin_sigma;
    double cos_sigma;
    double sigma;
    double cos_sq_alpha;
    double cos2_sigma_m;
};

// Iterates the longitude on the auxiliary sphere from `L` (radians) for reduced
// latitudes U1, U2. Coincident when sin(sigma) becomes exactly 0 in a pass;
// NotConverged after the 200th pass (near-antipodal points, NaN coordinates).
VincentyState vincenty_iterate(double f, double U1, double U2, double L);

// The length in metres of a converged geodesic on the ellipsoid (a, f).
double vincenty_length(const VincentyState& state, double f, double a);

}  // namespace velmor::projection
