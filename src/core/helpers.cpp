// Small throwing wrappers over the C API for binding files, and the start-up state
// they read: the module, the standard modules it imported and the captured builtins.
#include <map>
#include <string>

#include "kit_internal.hpp"

#include <frameobject.h>  // PyFrame_New, after Python.h

namespace velmor::kit {
namespace {

// Kept for the life of the process: the module exists once per process and these
// objects are reachable from it.
PyObject* held_module = nullptr;
std::map<std::string, PyObject*, std::less<>>& std_modules() {
    static std::map<std::string, PyObject*, std::less<>> table;
    return table;
}
std::map<std::string, PyObject*, std::less<>>& builtins_table() {
    static std::map<std::string, PyObject*, std::less<>> table;
    return table;
}
std::map<const char*, PyObject*>& interned_table() {
    static std::map<const char*, PyObject*> table;
    return table;
}

// The builtins the operations use, fetched once so that later replacement in the
// builtins module changes nothing.
constexpr const char* captured_builtin_names[] = {
    "staticmethod", "TypeError", "print", "open", "super",
    "range", "round", "FileNotFoundError", "zip", "ZeroDivisionError",
};

}  // namespace

[[noreturn]] void raise(PyObject* type, std::string_view message) {
    Ref text_object = Ref::steal(PyUnicode_FromStringAndSize(message.data(), static_cast<Py_ssize_t>(message.size())));
    if (text_object) PyErr_SetObject(type, text_object.get());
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

void set_item(PyObject* dict, Literal key, const Ref& value) {
    check_status(PyDict_SetItem(dict, interned(key), value.get()));
}

std::string_view utf8(PyObject* text_object) {
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(text_object, &size);
    if (data == nullptr) throw_python_error();
    return {data, static_cast<std::size_t>(size)};
}

// Keyed by the literal's address: Literal admits string literals only, whose address
// names one content for the life of the process.
PyObject* interned(Literal literal) {
    auto& table = interned_table();
    auto found = table.find(literal.c_str());
    if (found != table.end()) return found->second;
    PyObject* object = PyUnicode_InternFromString(literal.c_str());
    if (object == nullptr) throw_python_error();
    table.emplace(literal.c_str(), object);
    return object;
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
    PyObject* stack[8];
    stack[0] = obj;
    std::size_t n = 1;
    for (PyObject* a : args) stack[n++] = a;
    PyObject* result = PyObject_VectorcallMethod(interned(name), stack, n | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr);
    code_may_have_run();
    return Ref::check(result);
}

Ref call(PyObject* callable, std::initializer_list<PyObject*> args) {
    PyObject* stack[9];
    std::size_t n = 0;
    for (PyObject* a : args) stack[1 + n++] = a;
    PyObject* result = PyObject_Vectorcall(callable, stack + 1, n | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr);
    code_may_have_run();
    return Ref::check(result);
}

PyObject* module() { return held_module; }

PyObject* std_module(Literal name) {
    auto& table = std_modules();
    auto found = table.find(name.c_str());
    if (found == table.end()) {
        PyErr_Format(PyExc_SystemError, "standard module %s was not imported at start-up", name.c_str());
        throw_python_error();
    }
    return found->second;
}

PyObject* builtin(Literal name) {
    auto& table = builtins_table();
    auto found = table.find(name.c_str());
    if (found == table.end()) {
        PyErr_Format(PyExc_SystemError, "builtin %s was not captured at start-up", name.c_str());
        throw_python_error();
    }
    return found->second;
}

namespace detail {

void hold_module(PyObject* m) { held_module = m; }
void release_module() { held_module = nullptr; }

void capture_builtins(PyObject* builtins_module) {
    auto& table = builtins_table();
    for (const char* name : captured_builtin_names) {
        if (table.count(name)) continue;
        PyObject* object = PyObject_GetAttrString(builtins_module, name);
        if (object == nullptr) throw_python_error();
        table.emplace(name, object);
    }
}

void keep_std_module(const char* name, PyObject* m) {
    auto& table = std_modules();
    auto found = table.find(name);
    if (found != table.end()) Py_XSETREF(found->second, Py_NewRef(m));
    else table.emplace(name, Py_NewRef(m));
}

// A frame named after the operation, so that tracebacks show where the module was.
// Line numbers carry no meaning here.
void add_traceback_entry(const char* qualname) {
    static std::map<std::string, PyObject*, std::less<>> codes;
    PyObject* raised = PyErr_GetRaisedException();
    auto found = codes.find(qualname);
    PyObject* code = nullptr;
    if (found != codes.end()) {
        code = found->second;
    } else {
        code = reinterpret_cast<PyObject*>(PyCode_NewEmpty("velmorpy.py", qualname, 1));
        if (code == nullptr) {
            PyErr_Clear();
            PyErr_SetRaisedException(raised);
            return;
        }
        codes.emplace(qualname, code);
    }
    PyObject* globals = held_module != nullptr ? PyModule_GetDict(held_module) : nullptr;
    Ref empty_globals;
    if (globals == nullptr) {
        empty_globals = Ref::steal(PyDict_New());
        globals = empty_globals.get();
    }
    PyErr_SetRaisedException(raised);
    if (globals == nullptr) return;
    raised = PyErr_GetRaisedException();
    PyFrameObject* frame = PyFrame_New(PyThreadState_Get(), reinterpret_cast<PyCodeObject*>(code), globals, nullptr);
    PyErr_SetRaisedException(raised);
    if (frame == nullptr) return;
    PyTraceBack_Here(frame);
    Ref owned = Ref::steal(reinterpret_cast<PyObject*>(frame));
}

}  // namespace detail
}  // namespace velmor::kit
