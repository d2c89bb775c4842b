// What the binding files of Projection share: reading the reference-system table.
#pragma once

#include "core/kit.hpp"

namespace velmor::projection {

// The names, keywords and numbers the operations hand to the interpreter.
struct Names {
    PyObject* a = kit::interned("a");
    PyObject* f = kit::interned("f");
    PyObject* datum = kit::interned("datum");
    PyObject* zone = kit::interned("zone");
    PyObject* central_meridian = kit::interned("centralMeridian");
    // The keywords of a call zone(longitude=..., zoneCode=...) or the same of
    // centralMeridian.
    PyObject* zone_keywords =
        kit::tuple({Ref::borrow(kit::interned("longitude")), Ref::borrow(kit::interned("zoneCode"))}).release();
    PyObject* six = kit::shared_integer(6);
    // The key of the WGS 84 record, the very object the table is keyed by.
    PyObject* wgs84 = kit::shared_integer(1984);
};
extern kit::Prepared<const Names> names;

// cls.datum[key], looked up on the class an operation was called through, so that a
// script subclass that replaces the table changes the systems its operations use.
// An absent key raises the dictionary's own KeyError.
Ref datum_record(PyObject* cls, PyObject* key);

// A numeric field of a record ("a", "f") as a double: a float or an int, as the
// formulas' float arithmetic would take it.
double record_real(PyObject* record, kit::Literal field);
// The same conversion of a field's value already read.
double real_field(PyObject* value);

}  // namespace velmor::projection
