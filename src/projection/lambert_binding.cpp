// Projection.lambert: the table row and the step from interpreter values to the plain
// computation in lambert.cpp. A failure inside one of the ellipsoid functions gets
// the traceback entries of the functions it passed through, as a script's local
// functions would leave them.
#include "conic_binding.hpp"
#include "projection_binding.hpp"
#include "lambert.hpp"
#include "lambert_ellipsoid.hpp"
#include "operations.hpp"

namespace velmor::projection {

namespace {

using namespace conic_binding;
namespace lf = lambert_functions;

constexpr const char* doc =
    "Lambert 等角圆锥投影（双标准纬线，椭球公式）正反算。\n"
    "\n"
    "同时给出 longitude 与 latitude 时做正算，否则同时给出 x 与 y 时做反算。\n"
    "投影原点 (centralMeridian, originLatitude) 投影为 (0.0, 0.0)，无假东偏与假北偏，单位为米。\n"
    "\n"
    ":param longitude: 正算输入的经度（十进制度）\n"
    ":param latitude: 正算输入的纬度（十进制度）\n"
    ":param centralMeridian: 中央经线（十进制度）\n"
    ":param originLatitude: 原点纬度（十进制度）\n"
    ":param parallel1: 第一标准纬线（十进制度）\n"
    ":param parallel2: 第二标准纬线（十进制度）\n"
    ":param x: 反算输入的东向坐标（米）\n"
    ":param y: 反算输入的北向坐标（米）\n"
    ":param crs: 坐标系在 datum 表中的键\n"
    ":return: 正算返回 (x, y)（米）；反算返回 (经度, 纬度)（十进制度）";

Ref project(kit::Call& call) {
    const ConeParameters parameters = cone_parameters(call);
    Ref record = checked_record(call, parameters);
    const double a = record_real(record.get(), "a");
    const double f = record_real(record.get(), "f");
    const LambertCone cone = lambert_cone(parameters, a, f);

    if (!call.is_none(Longitude) && !call.is_none(Latitude)) {
        const auto p = lambert_forward(cone, float_value(call, Longitude), float_value(call, Latitude));
        return kit::tuple({kit::real(p.x), kit::real(p.y)});
    }
    if (!call.is_none(X) && !call.is_none(Y)) {
        const auto g = lambert_inverse(cone, float_value(call, X), float_value(call, Y));
        return kit::tuple({kit::real(g.longitude), kit::real(g.latitude)});
    }
    kit::raise_exception("Invalid parameter.");
}

Ref lambert(kit::Call& call) {
    try {
        return project(call);
    } catch (const lf::FunctionFailure& failure) {
        try {
            kit::raise_failure(failure);
        } catch (const PythonError&) {
            for (int i = 0; i < failure.depth; ++i) kit::add_traceback(lf::traceback_name(failure.chain[i]));
            throw;
        }
    }
}

}  // namespace

kit::Operation lambert_operation() {
    return {"lambert", kit::Kind::ClassMethod, conic_binding::parameters(), "tuple", doc, lambert};
}

}  // namespace velmor::projection
