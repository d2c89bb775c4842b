#include "zones.hpp"

#include <cmath>
#include <string>

#include "core/failure.hpp"
#include "core/float_text.hpp"
#include "core/interpreter_math.hpp"

namespace velmor::projection {

void fail_longitude_out_of_range(double longitude) {
    fail("Invalid [longitude: " + float_repr(longitude) +
         "] parameter. Should be between -180 and +180.");
}

void fail_zone_out_of_range(std::string_view zone_text, bool three_degree) {
    fail("Invalid [zone: " + std::string(zone_text) + "] parameter. Should be between 1 and " +
         (three_degree ? "120." : "60."));
}

long long zone_number(double longitude, bool three_degree) {
    // Written as a negated range so that NaN is refused too.
    if (!(-180.0 <= longitude && longitude <= 180.0)) fail_longitude_out_of_range(longitude);
    // Carried into [0, 360) by the float remainder; -0.0 and -1e-15 both become
    // non-negative here (the latter rounds up to 360.0, hence zone 1 below).
    const double circle360 = pymath::modulo(longitude + 360.0, 360.0);
    if (three_degree) {
        // Zone 1 also absorbs [0, 1.5): zone n is centred on 3n.
        const long long n = static_cast<long long>(pymath::floor_divide(circle360 + 0.5 * 3, 3.0));
        return n > 1 ? n : 1;
    }
    return static_cast<long long>(pymath::floor_divide(circle360 + 6.0, 6.0));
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
