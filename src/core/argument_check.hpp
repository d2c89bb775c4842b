// The exact-type check of an argument, for functions that check their own arguments.
//
// Operations get their checks from their table rows. A local function of an operation
// (a reader an iteration makes for its own use) that has declared types checks its
// arguments with the same rule and the same message: exactly the declared type, a
// subclass refused with a note saying why.
#pragma once

#include "ref.hpp"

namespace velmor::kit {

// Raises the TypeError refusing `arg` for parameter `param` of declared type `expected`.
[[noreturn]] void raise_argument_type_error(const char* param, PyTypeObject* expected, PyObject* arg);

// Raises that TypeError unless `arg` is exactly of type `expected`.
inline void require_exact_argument(const char* param, PyTypeObject* expected, PyObject* arg) {
    if (Py_TYPE(arg) == expected) return;
    raise_argument_type_error(param, expected, arg);
}

}  // namespace velmor::kit
