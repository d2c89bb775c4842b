// The one count of the moments at which a script's code may have run.
//
// Every call from the module into the interpreter that can run code of a script
// advances it, after the code may have run: calls, attribute reads and writes that are
// not plain, conversions and comparisons of objects of a script's types, hashing a key
// that is not an exact text, codec searches and the error handlers of the codec
// registry, signal checks, and letting go of the last reference to an object whose
// finalisation may run code (ref.hpp): a value replaced in a dictionary, an error
// cleared or replaced (pending_error.hpp). The native path, which touches exact
// built-in objects only, never does. So an answer made at one count, from reads that
// ran no code, is still what reading again would give while the count is the same
// (kept_answer.hpp).
#pragma once

#include <cstdint>

#include "module_state.hpp"

namespace velmor::kit {

inline std::uint64_t code_runs() noexcept { return module_state().code_runs; }

// Notes that a script's code may have run, or may run before the next read.
inline void code_may_have_run() noexcept { ++module_state().code_runs; }

// Whether letting go of the last reference to `object` can run no code: an exact text,
// integer, float or bytes object holds nothing and cannot be referred to weakly.
inline bool freed_quietly(PyObject* object) noexcept {
    PyTypeObject* type = Py_TYPE(object);
    return type == &PyUnicode_Type || type == &PyLong_Type || type == &PyFloat_Type || type == &PyBytes_Type;
}

}  // namespace velmor::kit
