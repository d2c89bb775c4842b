/*
 * Raises the parameter messages for positions and scales: fail_position picks which range message
 * an out-of-range position gets, and require_scale turns a scale into its kScales index or raises
 * the list of allowed scales.
 */
#include "sheet_position.hpp"

#include <string>

#include "core/failure.hpp"
#include "core/float_text.hpp"
#include "sheet_series.hpp"

namespace velmor::mapgrid {

void fail_position(double longitude, double latitude) {
    // The longitude is tested first, so when both values are out of range only the longitude
    // message is raised; a NaN longitude fails this test too.
    if (!(longitude >= -180.0 && longitude <= 180.0))
        fail("[" + float_repr(longitude) + "] should be between [-180 \uFF5E +180] in [longitude] parameter.");
    fail("[" + float_repr(latitude) + "] should be between [-90 \uFF5E +90] in [latitude] parameter.");
}

int require_scale(std::optional<long long> scale, std::string_view shown) {
    // An empty `scale`, or one with no index, falls through to the message quoting `shown`.
    if (scale)
        if (const auto index = scale_index(*scale)) return *index;
    fail("[" + std::string(shown) +
         "] Should be one of [1000000, 500000, 250000, 200000, 100000, 50000, 25000, 10000, 5000, 2000, 1000, "
         "500] in [scale] parameter.");
}

}  // namespace velmor::mapgrid
