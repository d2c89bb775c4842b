// The formulas are the textbook spherical Mercator (Snyder, "Map Projections - A
// Working Manual", USGS PP 1395, eqs. 7-1, 7-2, 7-4, 7-5), evaluated in the order
// written here: the results are the interpreter's own to the last bit, which also
// fixes the small offsets of its float constants (the equator maps to y = -7.08e-10 m
// because tan of the double nearest pi/4 is 0.9999999999999999).
#include "web_mercator.hpp"

#include "core/failure.hpp"
#include "core/float_text.hpp"
#include "core/interpreter_math.hpp"
#include "zones.hpp"

namespace velmor::projection {

void check_web_mercator_point(double longitude, double latitude) {
    if (!(-180.0 <= longitude && longitude <= 180.0)) fail_longitude_out_of_range(longitude);
    if (!(-90.0 <= latitude && latitude <= 90.0))
        fail("Invalid [latitude: " + float_repr(latitude) + "] parameter. Should be between -90 and +90.");
}

MercatorPoint web_mercator_forward(double a, double longitude, double latitude) {
    check_web_mercator_point(longitude, latitude);
    const double x = pymath::radians(longitude) * a;
    const double y = pymath::log(pymath::tan(pymath::radians(90.0 + latitude) / 2.0)) * a;
    return {x, y};
}

MercatorPoint web_mercator_inverse(double a, double x, double y) {
    const double longitude = pymath::degrees(pymath::divide(x, a));
    const double latitude =
        pymath::degrees(2.0 * pymath::atan(pymath::exp(pymath::divide(y, a))) - pymath::pi / 2.0);
    return {longitude, latitude};
}

}  // namespace velmor::projection
