// Integer constants shared by value.
//
// A parameter default and a table key made from the same number are then the very
// same object, so that a dictionary lookup by the default is answered by the identity
// test of the lookup instead of a comparison of two int objects (say a `crs` default
// of 2000 and the key 2000 of a reference-system table).
#pragma once

#include "ref.hpp"

namespace velmor::kit {

// The one int object of `value` in this process, made on first request and kept for
// the life of the process in the module state, as the interned literals are. Throws PythonError when it
// cannot be made.
PyObject* shared_integer(long long value);

}  // namespace velmor::kit
