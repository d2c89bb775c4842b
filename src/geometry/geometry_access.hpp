// Reading a geometry dictionary as the writers and vertex operations read it: by
// subscript and membership, with the generic interpreter operations whenever the value
// is not exactly a dictionary (a script's own `loads` may return anything), and walking
// every level by plain iteration.
#pragma once

#include <string_view>

#include "core/kit.hpp"
#include "geometry_kinds.hpp"

namespace velmor::geometry {

// geometry[key] (KeyError when missing).
Ref subscript(PyObject* geometry, PyObject* key);
// sequence[index] as the interpreter runs it (an exact list read in place).
Ref item_at(PyObject* sequence, Py_ssize_t index);
// key in geometry
bool contains(PyObject* geometry, PyObject* key);
// bool(value)
bool truth_of(PyObject* value);

// Which of the six coordinate types `type` equals (compared as `type == "Point"` is),
// or None.
GeometryKind coordinate_kind(PyObject* type);
// type == "GeometryCollection"
bool is_collection_name(PyObject* type);

// for item in sequence: each(item). Exact lists are walked by index (as their iterator
// walks them); anything else through its iterator.
template <class Each>
void for_each_item(PyObject* sequence, Each&& each) {
    if (PyList_CheckExact(sequence)) {
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(sequence); ++i) {
            Ref item = Ref::borrow(PyList_GET_ITEM(sequence, i));
            each(item.get());
        }
        return;
    }
    if (PyTuple_CheckExact(sequence)) {
        for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(sequence); ++i) each(PyTuple_GET_ITEM(sequence, i));
        return;
    }
    Ref iterator = kit::iterate(sequence);
    while (Ref item = kit::next_item(iterator.get())) each(item.get());
}

}  // namespace velmor::geometry
