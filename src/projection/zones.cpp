#include "zones.hpp"

#include <cmath>
#include <string>

#include "core/failure.hpp"
#include "core/float_text.hpp"

namespace velmor::projection {

void fail_longitude_out_of_range(double longitude) {
    fail("Invalid [longitude: " + float_repr(longitude) +
         "] parameter. Should be between -180 and +180.");
}

void fail_zone_out_of_range(std::string_view zone_text, bool three_degree) {
    fail("Invalid [zone: " + std::string(zone_text) + "] parameter. Should be between 1 and " +
         (three_degree ? "120." : "60."));
}

namespace {

// The interpreter's float `%` and `//` for the operands below, without their fmod
// calls (the zone of a longitude is computed on every derived Gauss-Krüger call).

// (longitude + 360) % 360 for a longitude in [-180, 180]: the sum lies in [180, 540],
// where the remainder is the sum itself or the sum less 360, a difference that is
// exact (Sterbenz: the two are within a factor of two). -0.0 and -1e-15 both come out
// non-negative (the latter's sum rounds up to 360.0, so it lands in zone 1).
double circle360_of(double longitude) {
    const double sum = longitude + 360.0;
    return sum >= 360.0 ? sum - 360.0 : sum;
}

// a // b for a positive a and b = 3 or 6, where the interpreter's result is the exact
// floor of a / b. The rounded quotient is never below that floor (rounding is monotonic
// and the integers are doubles) and at most one above it, when a lies just below a
// multiple of b; q * b is exact, so one comparison settles it.
double floor_quotient(double a, double b) {
    double q = std::floor(a / b);
    if (q * b > a) q -= 1.0;
    return q;
}

}  // namespace

long long zone_number(double longitude, bool three_degree) {
    // Written as a negated range so that NaN is refused too.
    if (!(-180.0 <= longitude && longitude <= 180.0)) fail_longitude_out_of_range(longitude);
    const double circle360 = circle360_of(longitude);
    if (three_degree) {
        // Zone 1 also absorbs [0, 1.5): zone n is centred on 3n.
        const long long n = static_cast<long long>(floor_quotient(circle360 + 0.5 * 3, 3.0));
        return n > 1 ? n : 1;
    }
    return static_cast<long long>(floor_quotient(circle360 + 6.0, 6.0));
}

CentralMeridian central_meridian_of_zone(long long zone, bool three_degree) {
    if (three_degree) {
        if (!(1 <= zone && zone <= 120)) fail_zone_out_of_range(std::to_string(zone), true);
        return {true, zone <= 60 ? zone * 3 - 0 : zone * 3 - 360, 0.0};
    }
    if (!(1 <= zone && zone <= 60)) fail_zone_out_of_range(std::to_string(zone), false);
    const double middle = (static_cast<double>(zone) - 0.5) * 6.0;
    return {false, 0, zone <= 30 ? middle - 0.0 : middle - 360.0};
}

}  // namespace velmor::projection
