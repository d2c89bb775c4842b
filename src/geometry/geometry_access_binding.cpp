#include "geometry_access.hpp"

#include "geometry_binding.hpp"

namespace velmor::geometry {

Ref subscript(PyObject* geometry, PyObject* key) {
    if (PyDict_CheckExact(geometry)) {
        PyObject* value = nullptr;
        if (check_status(PyDict_GetItemRef(geometry, key, &value)) == 0) {
            PyErr_SetObject(PyExc_KeyError, key);
            throw_python_error();
        }
        return Ref::steal(value);
    }
    return Ref::check(PyObject_GetItem(geometry, key));
}

bool contains(PyObject* geometry, PyObject* key) {
    if (PyDict_CheckExact(geometry)) return check_status(PyDict_Contains(geometry, key)) == 1;
    return check_status(PySequence_Contains(geometry, key)) == 1;
}

bool truth_of(PyObject* value) { return check_status(PyObject_IsTrue(value)) == 1; }

namespace {

bool equals_name(PyObject* type, GeometryKind kind) {
    PyObject* name = type_name_object(kind);
    if (PyUnicode_CheckExact(type)) return PyUnicode_Compare(type, name) == 0;
    return check_status(PyObject_RichCompareBool(type, name, Py_EQ)) == 1;
}

}  // namespace

GeometryKind coordinate_kind(PyObject* type) {
    static constexpr GeometryKind kinds[] = {GeometryKind::Point,           GeometryKind::MultiPoint,
                                             GeometryKind::LineString,      GeometryKind::MultiLineString,
                                             GeometryKind::Polygon,         GeometryKind::MultiPolygon};
    for (const GeometryKind k : kinds)
        if (equals_name(type, k)) return k;
    return GeometryKind::None;
}

bool is_collection_name(PyObject* type) { return equals_name(type, GeometryKind::GeometryCollection); }

}  // namespace velmor::geometry
