#include "argument_check.hpp"

#include "kit.hpp"

namespace velmor::kit {

void raise_argument_type_error(const char* param, PyTypeObject* expected, PyObject* arg) {
    const Ref got = Ref::check(PyType_GetName(Py_TYPE(arg)));
    const Ref message = format_text("Argument '%.200s' has incorrect type (expected %.200s, got %.200s)", param,
                                    expected->tp_name, utf8(got.get()).data());
    if (!PyType_IsSubtype(Py_TYPE(arg), expected)) raise_object(PyExc_TypeError, message.get());
    // A subclass of the expected type gets a note saying why it is refused.
    set_error(PyExc_TypeError, message.get());
    Ref exc = Ref::steal(PyErr_GetRaisedException());
    const Ref note = text(
        "These argument type checks are stricter than the interpreter's type-hint conventions and "
        "refuse subclasses of built-in types. Switch off annotation-based typing where subclasses "
        "must be passed.");
    // The failure of add_note replaces the refusal.
    call_method(exc.get(), "add_note", {note.get()});
    restore_error(std::move(exc));
    throw_python_error();
}

}  // namespace velmor::kit
