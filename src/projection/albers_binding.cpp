// Projection.albers: the table row and the step from interpreter values to the plain
// computation in albers.cpp.
#include "albers.hpp"
#include "conic_binding.hpp"
#include "formulas_by_interpreter.hpp"
#include "projection_binding.hpp"
#include "operations.hpp"

namespace velmor::projection {

namespace {

using namespace conic_binding;

constexpr const char* doc =
    "Albers 等积圆锥投影（双标准纬线，以参考椭球长半轴为半径的球面公式）正反算。\n"
    "\n"
    "同时给出 longitude 与 latitude 时做正算，否则同时给出 x 与 y 时做反算。\n"
    "投影原点 (centralMeridian, originLatitude) 投影为 (0.0, 0.0)，无假东偏与假北偏。\n"
    "\n"
    CONIC_PARAMETER_DOC;

// Builds the cone once from the checked parameters, then reads the record's semi-major axis a to
// choose between two computations.
Ref albers(kit::Call& call) {
    const ConeParameters parameters = cone_parameters(call);
    Ref record = checked_record(call, parameters);
    const Ref a = kit::get_attr(record.get(), names->a);
    // Opposite parallels raise ZeroDivisionError here, before either path runs.
    const AlbersCone cone = albers_cone(parameters);

    // When native_number gives a double for a, bounded by exact_integer_limit, the plain double
    // formulas of albers.cpp run; the lambdas hold cone and radius by reference, so project must
    // call them before returning.
    if (const std::optional<double> radius = native_number(a.get(), exact_integer_limit)) {
        return conic_binding::project(
            call, [&](double lon, double lat) { return result_of(albers_forward(cone, *radius, lon, lat)); },
            [&](double x, double y) { return result_of(albers_inverse(cone, *radius, x, y)); });
    }
    // Otherwise a stays an interpreter number and the by_interpreter formulas compute with it.
    const kit::Number radius = kit::Number::of(a);
    return conic_binding::project(
        call, [&](double lon, double lat) { return by_interpreter::albers_forward(cone, radius, lon, lat); },
        [&](double x, double y) { return by_interpreter::albers_inverse(cone, radius, x, y); });
}

}  // namespace

kit::Operation albers_operation() {
    return {"albers", kit::Kind::ClassMethod, conic_binding::parameters(), "tuple", doc, albers};
}

}  // namespace velmor::projection
