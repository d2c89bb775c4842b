// Projection.gaussKruger: the table row and the step from interpreter values to the
// plain computation in gauss_kruger.cpp.
#include <optional>

#include "core/kit.hpp"
#include "formulas_by_interpreter.hpp"
#include "gauss_kruger.hpp"
#include "operations.hpp"
#include "projection_binding.hpp"
#include "zones.hpp"

namespace velmor::projection {

namespace {

enum Arg { Cls, CentralMeridian, X, Y, Longitude, Latitude, Crs };
constexpr kit::Param params[] = {
    {"cls"},
    {"centralMeridian", "float", kit::none_default},
    {"x", "float", kit::none_default},
    {"y", "float", kit::none_default},
    {"longitude", "float", kit::none_default},
    {"latitude", "float", kit::none_default},
    {"crs", "int", kit::integer_default(2000)},
};

constexpr const char* doc =
    "高斯-克吕格投影正反算。\n"
    "\n"
    "同时给出 x 与 y 时做反算（平面坐标转经纬度），否则同时给出 longitude 与 latitude 时做正算。\n"
    "x 为纵坐标（北向），y 为横坐标（东向），其百万位为带号，并含 500000 米假东偏。\n"
    "正算未给中央经线时按 6 度带由经度推算；反算未给中央经线时由 y 的带号推算，\n"
    "带号 30 以内为 6 度带，30 以上为 3 度带。\n"
    "\n"
    ":param centralMeridian: 中央经线（十进制度），None 表示自动推算\n"
    ":param x: 反算输入的纵坐标（米）\n"
    ":param y: 反算输入的横坐标（米），可带带号\n"
    ":param longitude: 正算输入的经度（十进制度）\n"
    ":param latitude: 正算输入的纬度（十进制度）\n"
    ":param crs: 坐标系：1954、1980、1984 或 2000\n"
    ":return: 反算返回 (经度, 纬度)；正算返回 (带号横坐标, 纵坐标)";

// The system constants named by the exact int `crs`; none for any other value, also
// one beyond the range of a machine integer.
const GaussKrugerSeries* series_of(PyObject* crs) {
    int overflow = 0;
    const long long value = kit::as_long_long(crs, overflow);
    return overflow != 0 ? nullptr : gauss_kruger_series(value);
}

// The central meridian of the 6-degree zone of `longitude`, from the class's own
// centralMeridian (a subclass may replace it). Like a typed variable, it must come
// back as a float.
double derived_central_meridian(PyObject* cls, PyObject* longitude) {
    // While the class answers with this module's own centralMeridian and zone (which
    // the former calls), their result is computed here without the two interpreter
    // calls. A longitude out of range makes the two calls, whose error carries the
    // traceback entries of both operations.
    const double lon = PyFloat_AS_DOUBLE(longitude);
    const kit::Through central(cls, names->central_meridian, central_meridian_body);
    if (-180.0 <= lon && lon <= 180.0 && central.own() && kit::Through(cls, names->zone, zone_body).own())
        return central_meridian_of_zone(zone_number(lon, false), false).real;

    Ref result = central.call({longitude, names->six}, names->zone_keywords);
    PyObject* value = result.get();
    if (PyFloat_CheckExact(value)) return PyFloat_AS_DOUBLE(value);
    if (value == Py_None)
        kit::raise(PyExc_TypeError, "'<=' not supported between instances of 'int' and 'NoneType'");
    kit::raise(PyExc_TypeError, std::string("Expected float, got ") + Py_TYPE(value)->tp_name);
}

Ref gauss_kruger(kit::Call& call) {
    const kit::Args<params> args(call);
    PyObject* cls = args.object<Cls>();
    PyObject* crs = args.exact<Crs>();
    const GaussKrugerSeries* series = series_of(crs);
    if (series == nullptr) kit::raise_exception("Invalid [crs] parameter.");
    // cls.datum[crs].a, read afresh on every call: a script may replace the table.
    const Ref a = kit::get_attr(datum_record(cls, crs).get(), names->a);
    const std::optional<double> axis = native_number(a.get(), exact_integer_limit);

    const auto x = args.optional_real<X>(), y = args.optional_real<Y>();
    if (x && y) {
        const auto central_meridian = args.optional_real<CentralMeridian>();
        if (!axis)
            return by_interpreter::gauss_kruger_inverse(*series, kit::Number::of(a), central_meridian, *x, *y);
        const auto g = gauss_kruger_inverse(*series, *axis, central_meridian, *x, *y);
        return float_pair(g.longitude, g.latitude);
    }
    const auto longitude = args.optional_real<Longitude>(), latitude = args.optional_real<Latitude>();
    if (longitude && latitude) {
        const auto given = args.optional_real<CentralMeridian>();
        const double central_meridian =
            given ? *given : derived_central_meridian(cls, args.exact_or_none<Longitude>());
        if (!axis)
            return by_interpreter::gauss_kruger_forward(*series, kit::Number::of(a), central_meridian, !given,
                                                        *longitude, *latitude);
        const auto p = gauss_kruger_forward(*series, *axis, central_meridian, !given, *longitude, *latitude);
        return float_pair(p.easting, p.northing);
    }
    kit::raise_exception("Invalid parameter.");
}

}  // namespace

kit::Operation gauss_kruger_operation() {
    return {"gaussKruger",
            kit::Kind::ClassMethod,
            kit::param_list(params),
            "tuple",
            doc,
            gauss_kruger};
}

}  // namespace velmor::projection
