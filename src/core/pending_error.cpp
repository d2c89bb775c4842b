#include "pending_error.hpp"

namespace velmor::kit {

void clear_error() noexcept {
    // Taken and let go of by a Ref, which counts when that was the last reference.
    const Ref pending = Ref::steal(PyErr_GetRaisedException());
}

void restore_error(Ref error) noexcept {
    clear_error();
    PyErr_SetRaisedException(error.release());
}

void set_error(PyObject* type, PyObject* value) noexcept {
    clear_error();
    // A new value has no context to replace: only a class of a script's, or an exception
    // given, may run code of a script.
    const bool exception_given = value != nullptr && PyExceptionInstance_Check(value);
    PyErr_SetObject(type, value);
    if (!interpreter_exception_class(type) || exception_given) code_may_have_run();
}

void raise_object(PyObject* type, PyObject* value) {
    set_error(type, value);
    throw_python_error();
}

void write_unraisable(PyObject* object) noexcept {
    PyErr_WriteUnraisable(object);
    code_may_have_run();
}

void set_handled_exception(PyObject* exception) noexcept {
    const Ref replaced = Ref::steal(PyErr_GetHandledException());
    PyErr_SetHandledException(exception);
}

}  // namespace velmor::kit
