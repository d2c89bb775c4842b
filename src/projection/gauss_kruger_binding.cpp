// Projection.gaussKruger: the table row and the step from interpreter values to the
// plain computation in gauss_kruger.cpp.
#include <optional>

#include "core/kit.hpp"
#include "gauss_kruger.hpp"
#include "operations.hpp"
#include "projection_binding.hpp"
#include "zones.hpp"

namespace velmor::projection {

namespace {

enum Arg { Cls, CentralMeridian, X, Y, Longitude, Latitude, Crs };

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

double float_value(PyObject* exact_float) { return PyFloat_AS_DOUBLE(exact_float); }

// The system constants named by the exact int `crs`; none for any other value, also
// one beyond the range of a machine integer.
const GaussKrugerSeries* series_of(PyObject* crs) {
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(crs, &overflow);
    if (value == -1 && PyErr_Occurred()) throw_python_error();
    return overflow != 0 ? nullptr : gauss_kruger_series(value);
}

// One of this module's own class methods, recognised through a class's attribute
// lookup: a classmethod wrapping an operation object of the same kind as `operation`
// with the given name. Once recognised, the object is kept, so that identity alone
// answers later lookups (a replaced attribute is another object).
class OwnClassMethod {
public:
    explicit OwnClassMethod(const char* name) : name_(kit::interned(name)) {}

    bool found_on(PyObject* cls, PyObject* operation) {
        PyObject* raw = _PyType_Lookup(reinterpret_cast<PyTypeObject*>(cls), name_);
        if (raw == nullptr) return false;
        if (raw == known_) return true;
        if (known_ != nullptr || !PyObject_TypeCheck(raw, &PyClassMethod_Type)) return false;
        Ref function = Ref::check(PyObject_GetAttr(raw, kit::interned("__func__")));
        if (Py_TYPE(function.get()) != Py_TYPE(operation)) return false;
        Ref name = Ref::check(PyObject_GetAttr(function.get(), kit::interned("__name__")));
        if (PyUnicode_Compare(name.get(), name_) != 0) {
            if (PyErr_Occurred()) throw_python_error();
            return false;
        }
        known_ = Ref::borrow(raw).release();  // kept for the life of the process
        return true;
    }

private:
    PyObject* name_;
    PyObject* known_ = nullptr;
};

// The central meridian of the 6-degree zone of `longitude`, from the class's own
// centralMeridian (a subclass may replace it). Like a typed variable, it must come
// back as a float.
double derived_central_meridian(PyObject* cls, PyObject* longitude, PyObject* operation) {
    // While the class answers with this module's own centralMeridian and zone (which
    // the former calls), their result is computed here without the two interpreter
    // calls. A longitude out of range takes the full road, whose error carries the
    // traceback entries of both operations.
    static OwnClassMethod own_central_meridian("centralMeridian"), own_zone("zone");
    const double lon = PyFloat_AS_DOUBLE(longitude);
    if (-180.0 <= lon && lon <= 180.0 && Py_IS_TYPE(cls, &PyType_Type) &&
        own_central_meridian.found_on(cls, operation) && own_zone.found_on(cls, operation))
        return central_meridian_of_zone(zone_number(lon, false), false).real;

    static PyObject* const keywords = [] {
        Ref names = Ref::check(PyTuple_Pack(2, kit::interned("longitude"), kit::interned("zoneCode")));
        return names.release();  // kept for the life of the process, like the interned names
    }();
    static PyObject* const six = kit::integer(6).release();
    static PyObject* const name = kit::interned("centralMeridian");
    PyObject* args[] = {cls, longitude, six};
    Ref result = Ref::check(PyObject_VectorcallMethod(name, args,
                                                      1 | PY_VECTORCALL_ARGUMENTS_OFFSET, keywords));
    PyObject* value = result.get();
    if (PyFloat_CheckExact(value)) return PyFloat_AS_DOUBLE(value);
    if (value == Py_None)
        kit::raise(PyExc_TypeError, "'<=' not supported between instances of 'int' and 'NoneType'");
    kit::raise(PyExc_TypeError, std::string("Expected float, got ") + Py_TYPE(value)->tp_name);
}

// cls.datum[crs].a, read afresh on every call: a script may replace the table.
double semi_major_axis(PyObject* cls, PyObject* crs) {
    static PyObject* const datum_name = kit::interned("datum");
    static PyObject* const a_name = kit::interned("a");
    Ref datum = Ref::check(PyObject_GetAttr(cls, datum_name));
    Ref record = Ref::check(PyObject_GetItem(datum.get(), crs));
    Ref a = Ref::check(PyObject_GetAttr(record.get(), a_name));
    if (PyFloat_CheckExact(a.get())) return PyFloat_AS_DOUBLE(a.get());
    return record_real(record.get(), "a");
}

Ref plane_pair(double first, double second) {
    return Ref::check(PyTuple_Pack(2, kit::real(first).get(), kit::real(second).get()));
}

Ref gauss_kruger(kit::Call& call) {
    PyObject* cls = call.arg(Cls);
    const GaussKrugerSeries* series = series_of(call.arg(Crs));
    if (series == nullptr) kit::raise_exception("Invalid [crs] parameter.");
    const double a = semi_major_axis(cls, call.arg(Crs));

    if (!call.is_none(X) && !call.is_none(Y)) {
        std::optional<double> central_meridian;
        if (!call.is_none(CentralMeridian)) central_meridian = float_value(call.arg(CentralMeridian));
        const auto g = gauss_kruger_inverse(*series, a, central_meridian, float_value(call.arg(X)),
                                            float_value(call.arg(Y)));
        return plane_pair(g.longitude, g.latitude);
    }
    if (!call.is_none(Longitude) && !call.is_none(Latitude)) {
        const bool derived = call.is_none(CentralMeridian);
        const double central_meridian = derived
                                            ? derived_central_meridian(cls, call.arg(Longitude),
                                                                       call.function())
                                            : float_value(call.arg(CentralMeridian));
        const auto p = gauss_kruger_forward(*series, a, central_meridian, derived,
                                            float_value(call.arg(Longitude)),
                                            float_value(call.arg(Latitude)));
        return plane_pair(p.easting, p.northing);
    }
    kit::raise_exception("Invalid parameter.");
}

}  // namespace

kit::Operation gauss_kruger_operation() {
    return {"gaussKruger",
            kit::Kind::ClassMethod,
            {{"cls"},
             {"centralMeridian", "float", kit::none_default},
             {"x", "float", kit::none_default},
             {"y", "float", kit::none_default},
             {"longitude", "float", kit::none_default},
             {"latitude", "float", kit::none_default},
             {"crs", "int", kit::integer_default(2000)}},
            "tuple",
            doc,
            gauss_kruger};
}

}  // namespace velmor::projection
