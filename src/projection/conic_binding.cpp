/*
 * Supplies the conic bindings with their parameter list, reads the four cone parameters from a
 * call, and fetches the reference record only after checking the crs key and then the cone ranges,
 * in that order.
 */
#include "conic_binding.hpp"

#include "projection_binding.hpp"

namespace velmor::projection::conic_binding {

std::vector<kit::Param> parameters() {
    return {{"cls"},
            {"longitude", "float", kit::none_default},
            {"latitude", "float", kit::none_default},
            {"centralMeridian", "float", kit::real_default(0.0)},
            {"originLatitude", "float", kit::real_default(0.0)},
            {"parallel1", "float", kit::real_default(20.0)},
            {"parallel2", "float", kit::real_default(50.0)},
            {"x", "float", kit::none_default},
            {"y", "float", kit::none_default},
            {"crs", "int", kit::integer_default(2000)}};
}

ConeParameters cone_parameters(const kit::Call& call) {
    return {call.real(CentralMeridian), call.real(OriginLatitude), call.real(Parallel1),
            call.real(Parallel2)};
}

Ref checked_record(const kit::Call& call, const ConeParameters& cone) {
    Ref datum = kit::get_attr(call.arg(Cls), "datum");
    // Membership is tested first so that an unknown crs raises this message rather than the
    // table's own lookup error.
    if (!kit::sequence_contains(datum.get(), call.arg(Crs))) kit::raise_exception("Invalid [crs] parameter.");
    check_cone_parameters(cone);
    return kit::get_item(datum.get(), call.arg(Crs));
}

}  // namespace velmor::projection::conic_binding
