// Vincenty's inverse geodesic problem: T. Vincenty, "Direct and inverse solutions of
// geodesics on the ellipsoid with application of nested equations", Survey Review
// XXIII (176), 1975, pp. 88-93 (eqs. 13-18, 3, 4, 6, 19).
//
// Accuracy: the series in uSq are truncated after the u^8 terms, which bounds the error
// at about 0.1 mm on the Earth; measured against GeographicLib (Karney's solution,
// accurate to 15 nm) the differences stay below 2e-6 m for lines under 1000 km and
// below 1e-4 m up to 19,900 km. The iteration stops when lambda changes by less than
// 1e-12 rad between passes and gives up after 200 passes: near-antipodal points, where
// the method does not converge, have no result.
//
// Every expression is evaluated exactly as written (products and quotients from the
// left, squares through pow()) so that the result is the interpreter's to the last bit.
#include "vincenty.hpp"

#include "core/interpreter_math.hpp"

namespace velmor::projection {

double reduced_latitude(double f, double latitude_degrees) {
    return pymath::atan((1.0 - f) * pymath::tan(pymath::radians(latitude_degrees)));
}

VincentyState vincenty_iterate(double f, double U1, double U2, double L) {
    using pymath::square;
    double lambda = L;
    const ReducedLatitudes u{pymath::sin(U1), pymath::cos(U1), pymath::sin(U2), pymath::cos(U2)};

    VincentyState s{};
    for (int pass = 0; pass < vincenty_passes; ++pass) {
        const double sinLambda = pymath::sin(lambda), cosLambda = pymath::cos(lambda);
        double sinAlpha;
        if (!vincenty_pass(u, sinLambda, cosLambda, s, sinAlpha)) {
            s.outcome = VincentyState::Outcome::Coincident;
            return s;
        }
        const double C = f / 16.0 * s.cos_sq_alpha * (4.0 + f * (4.0 - 3.0 * s.cos_sq_alpha));
        const double lambdaPrev = lambda;
        lambda = L + (1.0 - C) * f * sinAlpha *
                         (s.sigma + C * s.sin_sigma *
                                        (s.cos2_sigma_m + C * s.cos_sigma * (-1.0 + 2.0 * square(s.cos2_sigma_m))));
        if (std::fabs(lambda - lambdaPrev) < vincenty_threshold) {
            s.outcome = VincentyState::Outcome::Converged;
            return s;
        }
    }
    s.outcome = VincentyState::Outcome::NotConverged;
    return s;
}

double vincenty_length(const VincentyState& s, double f, double a) {
    using pymath::square;
    const double b = (1.0 - f) * a;
    const double uSq = pymath::divide(s.cos_sq_alpha * (square(a) - square(b)), square(b));
    const double A = 1.0 + uSq / 16384.0 * (4096.0 + uSq * (-768.0 + uSq * (320.0 - 175.0 * uSq)));
    const double B = uSq / 1024.0 * (256.0 + uSq * (-128.0 + uSq * (74.0 - 47.0 * uSq)));
    const double deltaSigma =
        B * s.sin_sigma *
        (s.cos2_sigma_m + B / 4.0 * (s.cos_sigma * (-1.0 + 2.0 * square(s.cos2_sigma_m)) -
                                     B / 6.0 * s.cos2_sigma_m * (-3.0 + 4.0 * square(s.sin_sigma)) *
                                         (-3.0 + 4.0 * square(s.cos2_sigma_m))));
    return b * A * (s.sigma - deltaSigma);
}

}  // namespace velmor::projection
