/*
 * Gives the geometry code one way to read interpreter objects. Item lookup, indexing and
 * membership take a direct path for exact dicts and lists, and use the generic protocol for any
 * other object, so subclasses keep their own behaviour. Type names are matched against the
 * interned names in the loader's keys.
 */
#include "geometry_access.hpp"

#include "geometry_binding.hpp"

namespace velmor::geometry {

// An exact dict is looked up directly, and a missing key raises KeyError carrying the key, as
// geometry[key] would; any other object goes through its own item protocol.
Ref subscript(PyObject* geometry, PyObject* key) {
    if (PyDict_CheckExact(geometry)) {
        Ref value = kit::dict_get(geometry, key);
        if (!value) kit::raise_object(PyExc_KeyError, key);
        return value;
    }
    return kit::get_item(geometry, key);
}

Ref item_at(PyObject* sequence, Py_ssize_t index) {
    if (PyList_CheckExact(sequence)) {
        const Py_ssize_t size = PyList_GET_SIZE(sequence);
        // A negative index counts from the end: -1 on a list of 3 gives 2, while -4 gives -1 and
        // raises IndexError.
        const Py_ssize_t at = index < 0 ? index + size : index;
        if (at < 0 || at >= size) kit::raise(PyExc_IndexError, "list index out of range");
        return Ref::borrow(PyList_GET_ITEM(sequence, at));
    }
    // Any other sequence is indexed with a new integer object, so its own __getitem__ decides the
    // result.
    Ref key = kit::integer(index);
    return kit::get_item(sequence, key.get());
}

bool contains(PyObject* geometry, PyObject* key) {
    // For a dict this tests key membership; for anything else it uses sequence containment ('in').
    if (PyDict_CheckExact(geometry)) return kit::dict_contains(geometry, key);
    return kit::sequence_contains(geometry, key);
}

bool truth_of(PyObject* value) { return kit::is_true(value); }

namespace {

bool equals_name(PyObject* type, GeometryKind kind) {
    PyObject* name = type_name_object(kind);
    // An exact str is compared by content with no __eq__ involved; any other object goes through
    // kit::equals, so its own equality decides.
    if (PyUnicode_CheckExact(type)) return PyUnicode_Compare(type, name) == 0;
    return kit::equals(type, name);
}

}  // namespace

// Tries only the six coordinate-bearing kinds, in order. A GeometryCollection name gives None here
// and is recognised by is_collection_name instead.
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
