// The pending error and the exception being handled, set and let go of, counted.
//
// Letting go of an exception may run a script's code: the exception, its arguments or
// the frames of its traceback may be a script's objects with a __del__, or referred to
// weakly with a callback. Setting an error may run some too: a class a script can
// change is called to make the exception (its __init__ may be the script's), and an
// exception given has its __context__ replaced. The interpreter's calls that do either
// (PyErr_Clear, PyErr_SetObject and the rest over a pending error, PyErr_SetHandledException)
// are made here, each counting (code_runs.hpp) when it may have run such code: an
// exception let go of counts as any Ref let go of counts.
#pragma once

#include "ref.hpp"

namespace velmor::kit {

// PyErr_Clear: lets go of the pending error, if any.
void clear_error() noexcept;

// PyErr_SetRaisedException: `error` (an exception, or empty for none) becomes the
// pending error, in the place of any pending before.
void restore_error(Ref error) noexcept;

// Whether raising `type` calls only the interpreter's own code to make the exception:
// the interpreter's own exception classes cannot be changed; a class of a script's (its
// __init__, say) can.
inline bool interpreter_exception_class(PyObject* type) noexcept {
    return PyType_Check(type) && PyType_HasFeature(reinterpret_cast<PyTypeObject*>(type), Py_TPFLAGS_IMMUTABLETYPE);
}

// PyErr_SetObject(type, value): the exception class `type` with `value` (an instance
// of it, or what it is made from) becomes the pending error, in the place of any
// pending before.
void set_error(PyObject* type, PyObject* value) noexcept;

// The same, then unwinds.
[[noreturn]] void raise_object(PyObject* type, PyObject* value);

// PyErr_WriteUnraisable: the pending error shown by sys.unraisablehook (a script's,
// maybe) as raised where `object` was being finalised, and let go of.
void write_unraisable(PyObject* object) noexcept;

// PyErr_GetHandledException: the exception being handled (an except clause's), or
// empty for none.
inline Ref handled_exception() noexcept { return Ref::steal(PyErr_GetHandledException()); }

// PyErr_SetHandledException: `exception` (nullptr: none) becomes the exception being
// handled, which an error raised meanwhile takes as its context; the one it replaces is
// let go of.
void set_handled_exception(PyObject* exception) noexcept;

}  // namespace velmor::kit
