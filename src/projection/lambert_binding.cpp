// Projection.lambert: the table row and the step from interpreter values to the plain
// computation in lambert.cpp. A failure inside one of the ellipsoid functions carries
// the traceback entries of the functions it passed through, as a script's local
// functions would leave them; the kit's boundary adds them.
#include "conic_binding.hpp"
#include "formulas_by_interpreter.hpp"
#include "projection_binding.hpp"
#include "lambert.hpp"
#include "lambert_ellipsoid.hpp"
#include "operations.hpp"

namespace velmor::projection {

namespace {

using namespace conic_binding;

constexpr const char* doc =
    "Lambert 等角圆锥投影（双标准纬线，椭球公式）正反算。\n"
    "\n"
    "同时给出 longitude 与 latitude 时做正算，否则同时给出 x 与 y 时做反算。\n"
    "投影原点 (centralMeridian, originLatitude) 投影为 (0.0, 0.0)，无假东偏与假北偏，单位为米。\n"
    "\n"
    CONIC_PARAMETER_DOC;

// The ints of a record the native formulas take: es = 2 * f - f * f is an int for an
// int flattening, exact as a double while |f| <= 2**26.
constexpr long long flattening_integer_limit = 1LL << 26;

Ref lambert_projection(kit::Call& call) {
    const ConeParameters parameters = cone_parameters(call);
    Ref record = checked_record(call, parameters);
    const Ref a_value = kit::get_attr(record.get(), names->a);
    const Ref f_value = kit::get_attr(record.get(), names->f);
    const std::optional<double> a = native_number(a_value.get(), exact_integer_limit);
    const std::optional<double> f = native_number(f_value.get(), flattening_integer_limit);

    if (a && f) {
        const LambertCone cone = lambert_cone(parameters, *a, *f);
        return conic_binding::project(
            call, [&](double lon, double lat) { return result_of(lambert_forward(cone, lon, lat)); },
            [&](double x, double y) { return result_of(lambert_inverse(cone, x, y)); });
    }
    const kit::Number axis = kit::Number::of(a_value);
    const LambertCone cone = by_interpreter::lambert_cone(parameters, axis, kit::Number::of(f_value));
    return conic_binding::project(
        call, [&](double lon, double lat) { return by_interpreter::lambert_forward(cone, axis, lon, lat); },
        [&](double x, double y) { return by_interpreter::lambert_inverse(cone, axis, x, y); });
}

Ref lambert(kit::Call& call) { return lambert_projection(call); }

}  // namespace

kit::Operation lambert_operation() {
    return {"lambert", kit::Kind::ClassMethod, conic_binding::parameters(), "tuple", doc, lambert};
}

}  // namespace velmor::projection
