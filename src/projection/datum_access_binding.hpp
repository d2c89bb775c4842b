// Reading the reference-system table through the class an operation was called on,
// shared by the bindings of the projections: a script subclass that replaces `datum`
// changes the systems its operations use.
#pragma once

#include "core/ref.hpp"

namespace velmor::projection {

// cls.datum, looked up on the class itself.
Ref class_datum(PyObject* cls);

// `key in datum`.
bool datum_has(PyObject* datum, PyObject* key);

// datum[key]; an absent key raises the table's own KeyError.
Ref datum_record(PyObject* datum, PyObject* key);

// A numeric field of a record ("a", "f") as a double, by the interpreter's real-number
// conversion: a float as it is, an int converted.
double record_number(PyObject* record, const char* field);

// The exact int `crs` as a C integer; values beyond its range come back as 0, which
// names no system.
long long crs_number(PyObject* crs);

}  // namespace velmor::projection
