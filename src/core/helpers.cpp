// Small throwing wrappers over the C API for binding files, and the start-up state
// they read: the module, the standard modules it imported and the captured builtins.
#include <cstring>
#include <string>
#include <utility>

#include "kit_internal.hpp"

#include <frameobject.h>  // PyFrame_New, after Python.h

namespace velmor::kit {
namespace {

// The place of `name` in `names` (the kit's lists of standard modules and builtins), or
// -1.
template <std::size_t N>
int place_of(const char* const (&names)[N], const char* name) {
    for (std::size_t i = 0; i < N; ++i)
        if (std::strcmp(names[i], name) == 0) return static_cast<int>(i);
    return -1;
}

// The code object of the traceback entry `qualname`, kept by name once the module state
// is built (before that only a failing start-up asks for one); empty when none could be
// made. Leaves no exception set.
Ref traceback_code(const char* qualname) {
    PyObject* codes = module_state().traceback_codes;
    Ref name;
    if (codes != nullptr) {
        name = Ref::steal(PyUnicode_FromString(qualname));
        PyObject* known = nullptr;
        if (name && PyDict_GetItemRef(codes, name.get(), &known) > 0) return Ref::steal(known);
    }
    Ref code = Ref::steal(reinterpret_cast<PyObject*>(PyCode_NewEmpty("velmorpy.py", qualname, 1)));
    if (code && name) PyDict_SetItem(codes, name.get(), code.get());
    clear_error();
    return code;
}

}  // namespace

[[noreturn]] void raise(PyObject* type, std::string_view message) {
    Ref text_object = Ref::steal(PyUnicode_FromStringAndSize(message.data(), static_cast<Py_ssize_t>(message.size())));
    if (text_object) set_error(type, text_object.get());
    throw_python_error();
}

[[noreturn]] void raise_exception(std::string_view message) { raise(PyExc_Exception, message); }

Ref text(std::string_view utf8_text) {
    return Ref::check(PyUnicode_FromStringAndSize(utf8_text.data(), static_cast<Py_ssize_t>(utf8_text.size())));
}

Ref tuple(std::initializer_list<Ref> items) {
    Ref result = Ref::check(PyTuple_New(static_cast<Py_ssize_t>(items.size())));
    Py_ssize_t i = 0;
    for (const Ref& item : items) PyTuple_SET_ITEM(result.get(), i++, Ref(item).release());
    return result;
}

// Keyed by the literal's address: Literal admits string literals only, whose address
// names one content for the life of the process. The literals are not listed anywhere,
// so each is interned at its first request, which cannot let another thread in between
// the look-up and the keeping: PyUnicode_InternFromString makes a text and enters it in
// the interpreter's table of interned texts, whose keys are exact texts compared
// natively, so it runs no code of a script and never lets go of the interpreter's lock
// (an allocation never runs the collector on this release: a collection falling due is
// only scheduled, and runs at the next evaluation break). Were that ever to change,
// keeping would still hold one object per literal.
PyObject* interned(Literal literal) {
    const auto key = reinterpret_cast<std::uintptr_t>(literal.c_str());
    KeptObjects& table = module_state().interned_literals;
    if (PyObject* known = table.find(key)) return known;
    PyObject* object = PyUnicode_InternFromString(literal.c_str());
    if (object == nullptr) throw_python_error();
    return table.keep(key, object);
}

Ref interned_text(std::string_view utf8_text) {
    PyObject* object = PyUnicode_FromStringAndSize(utf8_text.data(), static_cast<Py_ssize_t>(utf8_text.size()));
    if (object == nullptr) throw_python_error();
    PyUnicode_InternInPlace(&object);
    return Ref::steal(object);
}

Ref get_attr(PyObject* obj, Literal name) { return get_attr(obj, interned(name)); }
Ref get_attr(PyObject* obj, PyObject* name) {
    PyObject* value = PyObject_GetAttr(obj, name);
    code_may_have_run();
    return Ref::check(value);
}
void set_attr(PyObject* obj, Literal name, const Ref& value) { set_attr(obj, interned(name), value); }
void set_attr(PyObject* obj, PyObject* name, const Ref& value) {
    const int status = PyObject_SetAttr(obj, name, value.get());
    code_may_have_run();
    check_status(status);
}

Ref call_method(PyObject* obj, Literal name, std::initializer_list<PyObject*> args) {
    return call_method(obj, interned(name), args);
}

Ref call(PyObject* callable, std::initializer_list<PyObject*> args) {
    PyObject* stack[9];
    std::size_t n = 0;
    for (PyObject* a : args) stack[1 + n++] = a;
    PyObject* result = PyObject_Vectorcall(callable, stack + 1, n | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr);
    code_may_have_run();
    return Ref::check(result);
}

PyObject* module() { return module_state().module; }

PyObject* std_module(Literal name) {
    const int place = place_of(std_module_names, name.c_str());
    PyObject* kept = place < 0 ? nullptr : module_state().std_modules[place];
    if (kept == nullptr)
        raise(PyExc_SystemError, std::string("standard module ") + name.c_str() + " was not imported at start-up");
    return kept;
}

PyObject* builtin(Literal name) {
    const int place = place_of(captured_builtin_names, name.c_str());
    PyObject* kept = place < 0 ? nullptr : module_state().builtins[place];
    if (kept == nullptr)
        raise(PyExc_SystemError, std::string("builtin ") + name.c_str() + " was not captured at start-up");
    return kept;
}

namespace detail {

void hold_module(PyObject* m) { module_state().module = m; }
void release_module() { module_state().module = nullptr; }

void capture_builtins(PyObject* builtins_module) {
    PyObject** kept = module_state().builtins;
    for (std::size_t i = 0; i < std::size(captured_builtin_names); ++i) {
        if (kept[i] != nullptr) continue;
        kept[i] = get_attr(builtins_module, interned_text(captured_builtin_names[i]).get()).release();
    }
}

void keep_std_module(const char* name, PyObject* m) {
    const int place = place_of(std_module_names, name);
    if (place < 0) raise(PyExc_SystemError, std::string("not a standard module of the module: ") + name);
    PyObject*& kept = module_state().std_modules[place];
    const Ref previous = Ref::steal(std::exchange(kept, Ref::borrow(m).release()));
}

// A frame named after the operation, so that tracebacks show where the module was.
// Line numbers carry no meaning here.
void add_traceback_entry(const char* qualname) {
    Ref raised = Ref::steal(PyErr_GetRaisedException());
    const Ref code = traceback_code(qualname);
    if (!code) {
        restore_error(std::move(raised));
        return;
    }
    PyObject* held_module = module_state().module;
    PyObject* globals = held_module != nullptr ? PyModule_GetDict(held_module) : nullptr;
    Ref empty_globals;
    if (globals == nullptr) {
        empty_globals = Ref::steal(PyDict_New());
        globals = empty_globals.get();
    }
    if (globals == nullptr) {
        restore_error(std::move(raised));
        return;
    }
    PyFrameObject* frame =
        PyFrame_New(PyThreadState_Get(), reinterpret_cast<PyCodeObject*>(code.get()), globals, nullptr);
    restore_error(std::move(raised));
    if (frame == nullptr) return;
    PyTraceBack_Here(frame);
    Ref owned = Ref::steal(reinterpret_cast<PyObject*>(frame));
}

}  // namespace detail
}  // namespace velmor::kit
