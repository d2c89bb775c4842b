// What the binding files of Projection share: reading the reference-system table.
#pragma once

#include "core/kit.hpp"

namespace velmor::projection {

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
