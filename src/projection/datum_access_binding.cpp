/*
 * Thin wrappers over the interpreter's object calls, each turning a failed call into a thrown
 * interpreter error.
 */
#include "datum_access_binding.hpp"

#include "core/kit.hpp"

namespace velmor::projection {

Ref class_datum(PyObject* cls) {
    return Ref::check(PyObject_GetAttr(cls, kit::interned("datum")));
}

bool datum_has(PyObject* datum, PyObject* key) {
    return check_status(PySequence_Contains(datum, key)) == 1;
}

Ref datum_record(PyObject* datum, PyObject* key) {
    return Ref::check(PyObject_GetItem(datum, key));
}

double record_number(PyObject* record, const char* field) {
    Ref value = Ref::check(PyObject_GetAttr(record, kit::interned(field)));
    // An exact float is read directly; anything else, such as a float subclass or an int, goes
    // through the general conversion, whose -1.0 means failure only when an error is pending.
    if (PyFloat_CheckExact(value.get())) return PyFloat_AS_DOUBLE(value.get());
    const double converted = PyFloat_AsDouble(value.get());
    if (converted == -1.0 && PyErr_Occurred()) throw_python_error();
    return converted;
}

long long crs_number(PyObject* crs) {
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(crs, &overflow);
    if (value == -1 && PyErr_Occurred()) throw_python_error();
    return overflow != 0 ? 0 : value;
}

}  // namespace velmor::projection
