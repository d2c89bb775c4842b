#include "argument_check.hpp"

namespace velmor::kit {

void set_argument_type_error(const char* param, PyTypeObject* expected, PyObject* arg) {
    Ref got = Ref::steal(PyType_GetName(Py_TYPE(arg)));
    if (!got) return;
    const char* got_text = PyUnicode_AsUTF8(got.get());
    if (got_text == nullptr) return;
    PyErr_Format(PyExc_TypeError, "Argument '%.200s' has incorrect type (expected %.200s, got %.200s)",
                 param, expected->tp_name, got_text);
    if (!PyType_IsSubtype(Py_TYPE(arg), expected)) return;
    // A subclass of the expected type gets a note saying why it is refused.
    Ref exc = Ref::steal(PyErr_GetRaisedException());
    Ref note = Ref::steal(PyUnicode_FromString(
        "These argument type checks are stricter than the interpreter's type-hint conventions and "
        "refuse subclasses of built-in types. Switch off annotation-based typing where subclasses "
        "must be passed."));
    if (note) {
        Ref done = Ref::steal(PyObject_CallMethod(exc.get(), "add_note", "O", note.get()));
        if (!done) return;  // the failure of add_note replaces the refusal
    }
    PyErr_SetRaisedException(exc.release());
}

}  // namespace velmor::kit
