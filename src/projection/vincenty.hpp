// Geodesic distance on an ellipsoid by Vincenty's inverse method.
//
// The computation is split where the caller must read from the reference-system
// table: the flattening before the iteration, the semi-major axis only after it.
#pragma once

#include "core/interpreter_math.hpp"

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

// The most passes of the iteration, and the change of lambda below which it stops.
inline constexpr int vincenty_passes = 200;
inline constexpr double vincenty_threshold = 1e-12;

// The sines and cosines of the two reduced latitudes.
struct ReducedLatitudes {
    double sinU1, cosU1, sinU2, cosU2;
};

// The quantities on the auxiliary sphere of one pass, from the sine and cosine of its
// lambda, into `s` (all but the outcome), and sin(alpha) into `sin_alpha`. False, with
// only sin_sigma filled, when sin(sigma) is exactly 0: the positions coincide.
inline bool vincenty_pass(const ReducedLatitudes& u, double sinLambda, double cosLambda, VincentyState& s,
                          double& sin_alpha) {
    using pymath::square;
    s.sin_sigma = pymath::sqrt(square(u.cosU2 * sinLambda) + square(u.cosU1 * u.sinU2 - u.sinU1 * u.cosU2 * cosLambda));
    if (s.sin_sigma == 0.0) return false;
    s.cos_sigma = u.sinU1 * u.sinU2 + u.cosU1 * u.cosU2 * cosLambda;
    s.sigma = pymath::atan2(s.sin_sigma, s.cos_sigma);
    sin_alpha = u.cosU1 * u.cosU2 * sinLambda / s.sin_sigma;
    s.cos_sq_alpha = 1.0 - square(sin_alpha);
    // On an equatorial line cos^2(alpha) is exactly 0 and the term is taken as 0.
    s.cos2_sigma_m = s.cos_sq_alpha == 0.0 ? 0.0 : s.cos_sigma - 2.0 * u.sinU1 * u.sinU2 / s.cos_sq_alpha;
    return true;
}

// Iterates the longitude on the auxiliary sphere from `L` (radians) for reduced
// latitudes U1, U2. Coincident when sin(sigma) becomes exactly 0 in a pass;
// NotConverged after the 200th pass (near-antipodal points, NaN coordinates).
VincentyState vincenty_iterate(double f, double U1, double U2, double L);

// The length in metres of a converged geodesic on the ellipsoid (a, f).
double vincenty_length(const VincentyState& state, double f, double a);

}  // namespace velmor::projection
