/*
 * Range checks for the cone parameters and geographic points: each check stops at the first value
 * outside its bound and raises a message quoting that value.
 */
#include "conic_parameters.hpp"

#include <string>

#include "core/failure.hpp"
#include "core/float_text.hpp"

namespace velmor::projection {

namespace {

// Both bounds inclusive; NaN is outside every range.
bool within(double value, double bound) { return -bound <= value && value <= bound; }

void require(double value, double bound, const char* name) {
    if (within(value, bound)) return;
    // Only two bounds are ever passed, 180.0 for meridians and longitudes and 90.0 for the rest,
    // so the range text follows from the bound.
    const char* range = bound == 180.0 ? "-180 and +180" : "-90 and +90";
    fail(std::string("Invalid [") + name + ": " + float_repr(value) +
         "] parameter. Should be between " + range + ".");
}

}  // namespace

void check_cone_parameters(const ConeParameters& cone) {
    require(cone.central_meridian, 180.0, "centralMeridian");
    require(cone.origin_latitude, 90.0, "originLatitude");
    require(cone.parallel1, 90.0, "parallel1");
    require(cone.parallel2, 90.0, "parallel2");
}

void check_geographic_point(double longitude, double latitude) {
    require(longitude, 180.0, "longitude");
    require(latitude, 90.0, "latitude");
}

}  // namespace velmor::projection
