// The counted calls: every call into the interpreter that can run a script's code.
//
// Binding files call the interpreter through these functions whenever the call may
// reach code of a script: calling, attribute and item access, comparing, hashing,
// formatting, number operations, iterating and converting an object that may be of a
// script's type. Each one decides here whether the call could have run such code, and
// advances the count of code runs (code_runs.hpp) when it could; no caller decides it.
// Every one throws PythonError when the interpreter reports an error.
//
// The decision rests on one rule: an exact built-in value (plain_value below) is
// compared, hashed, converted and formatted by the interpreter's own code alone; an
// exact list or tuple indexed by an exact int gives an item without running any; an
// exact dictionary whose keys are all exact texts is looked into by an exact text, and
// one whose keys are all plain values by a plain value, without comparing anything of
// a script's. Anything else may run a script's code.
//
// Calls that set attributes, call a callable or import always count (attribute_read.hpp
// and helpers in kit.hpp hold the attribute reads and the plain calls).
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "code_runs.hpp"
#include "interpreter_internals.hpp"
#include "literal.hpp"
#include "ref.hpp"

namespace velmor::kit {

// Whether the interpreter's own code alone compares, hashes, converts and formats
// `object`: an exact text, int, float, bool or None. Not bytes: under python -b, bytes
// compared with a text or an int, or made a text by str() or format(), show a
// BytesWarning, and the warnings' display (warnings.showwarning) may be a script's.
inline bool plain_value(PyObject* object) noexcept {
    PyTypeObject* type = Py_TYPE(object);
    return type == &PyUnicode_Type || type == &PyLong_Type || type == &PyFloat_Type || type == &PyBool_Type ||
           object == Py_None;
}

// Whether every key of `dict`, an exact dictionary, is a plain value, so that looking
// a plain value up in it compares plain values only (those whose hash is the key's).
// A kept answer for the dictionary asked last, resting on the reports of the
// dictionary watcher, taken again in line; looked through anew out of line
// (kept_answer.cpp), where a dictionary of more than 64 keys is not.
bool plain_keyed_dict_anew(PyObject* dict) noexcept;
inline bool plain_keyed_dict(PyObject* dict) noexcept {
    const ModuleState& state = module_state();
    if (state.plain_keyed == dict && state.plain_keyed_changes == state.dict_changes) return true;
    return plain_keyed_dict_anew(dict);
}

// Whether looking `key` up in `dict` compares nothing of a script's: an exact text in
// an exact dictionary whose keys are all exact texts, or a plain value in an exact
// dictionary whose keys are all plain values (a table keyed by ints and texts).
inline bool plain_lookup(PyObject* dict, PyObject* key) noexcept {
    if (PyUnicode_CheckExact(key) && internals::text_keys_only(dict)) return true;
    return plain_value(key) && PyDict_CheckExact(dict) && plain_keyed_dict(dict);
}

namespace detail {
// The result of an interpreter call, counted when `counted` says it may have run code.
inline Ref counted_result(PyObject* result, bool counted) {
    if (counted) code_may_have_run();
    return Ref::check(result);
}
inline int counted_status(int status, bool counted) {
    if (counted) code_may_have_run();
    return check_status(status);
}
}  // namespace detail

// ---------------------------------------------------------------------------
// Calling (always counted)

// callable(*args[:nargs], **dict(zip(kwnames, args[nargs:]))), as PyObject_Vectorcall
// takes them (`nargsf` may carry PY_VECTORCALL_ARGUMENTS_OFFSET).
Ref vectorcall(PyObject* callable, PyObject* const* args, std::size_t nargsf, PyObject* kwnames = nullptr);
// args[0].name(*args[1:nargs], ...), as PyObject_VectorcallMethod takes them.
Ref vectorcall_method(PyObject* name, PyObject* const* args, std::size_t nargsf, PyObject* kwnames = nullptr);
// callable(*args, **kwargs): `args` a tuple, `kwargs` a dictionary or nullptr.
Ref call_with_keywords(PyObject* callable, PyObject* args, PyObject* kwargs);
// obj.name(*args) for a name made at run time (the Literal form is in kit.hpp).
Ref call_method(PyObject* obj, PyObject* name, std::initializer_list<PyObject*> args);
// import name
Ref import_module(const char* name);
// getattr(obj, name) where a missing attribute is no error: empty when the read raises
// AttributeError (always counted: a descriptor or __getattr__ may be a script's).
Ref optional_attribute(PyObject* obj, PyObject* name);

// ---------------------------------------------------------------------------
// Items

// container[key]
inline Ref get_item(PyObject* container, PyObject* key) {
    const bool plain = ((PyList_CheckExact(container) || PyTuple_CheckExact(container)) && PyLong_CheckExact(key)) ||
                       (PyDict_CheckExact(container) && plain_lookup(container, key));
    return detail::counted_result(PyObject_GetItem(container, key), !plain);
}
// container[key] = value. Always counted: a value replaced may be let go of for good.
void store_item(PyObject* container, PyObject* key, PyObject* value);
// list[index] = value in an exact list (PyList_SetItem, which takes over `value`).
// Counted unless the item replaced is a plain value, let go of without running anything.
inline void store_list_item(PyObject* list, Py_ssize_t index, Ref value) {
    const bool plain = index >= 0 && index < PyList_GET_SIZE(list) && plain_value(PyList_GET_ITEM(list, index));
    detail::counted_status(PyList_SetItem(list, index, value.release()), !plain);
}
// del container[key] (always counted, for the same reason).
void delete_item(PyObject* container, PyObject* key);
// The value `dict` (an exact dictionary) holds for `key`, or empty.
inline Ref dict_get(PyObject* dict, PyObject* key) {
    PyObject* found = nullptr;
    const bool plain = plain_lookup(dict, key);
    detail::counted_status(PyDict_GetItemRef(dict, key, &found), !plain);
    return Ref::steal(found);
}
// key in dict (an exact dictionary).
inline bool dict_contains(PyObject* dict, PyObject* key) {
    const bool plain = plain_lookup(dict, key);
    return detail::counted_status(PyDict_Contains(dict, key), !plain) != 0;
}
// list[low:high] = items (an exact list; `items` nullptr deletes). Always counted: the
// items replaced may be let go of for good.
void set_list_slice(PyObject* list, Py_ssize_t low, Py_ssize_t high, PyObject* items);
// del list[size:] of an exact list the caller made, whose places from `size` on it never
// filled (a list made at its longest and found shorter): nothing is let go of, so
// nothing is counted.
void cut_unfilled_list(PyObject* list, Py_ssize_t size);

// ---------------------------------------------------------------------------
// Comparing and hashing

// PyObject_RichCompareBool(a, b, op): identity answers == and != first, as it does there.
inline bool compare(PyObject* a, PyObject* b, int op) {
    const bool plain = plain_value(a) && plain_value(b);
    return detail::counted_status(PyObject_RichCompareBool(a, b, op), !plain) != 0;
}
inline bool equals(PyObject* a, PyObject* b) { return compare(a, b, Py_EQ); }
// PyObject_RichCompare(a, b, op): the comparison's own result object.
inline Ref compare_object(PyObject* a, PyObject* b, int op) {
    return detail::counted_result(PyObject_RichCompare(a, b, op), !(plain_value(a) && plain_value(b)));
}
// hash(object)
inline Py_hash_t hash(PyObject* object) {
    const Py_hash_t value = PyObject_Hash(object);
    if (!plain_value(object)) code_may_have_run();
    if (value == -1 && PyErr_Occurred()) throw_python_error();
    return value;
}

// ---------------------------------------------------------------------------
// Texts of objects

// str(object), repr(object), format(object, spec)
inline Ref str(PyObject* object) { return detail::counted_result(PyObject_Str(object), !plain_value(object)); }
inline Ref repr(PyObject* object) { return detail::counted_result(PyObject_Repr(object), !plain_value(object)); }
inline Ref format(PyObject* object, PyObject* spec) {
    return detail::counted_result(PyObject_Format(object, spec), !plain_value(object));
}
// PyUnicode_FromFormat: counted when the format converts an object by str, repr or
// ascii (%S, %R, %A).
Ref format_text(const char* format, ...);
// PyErr_Format with the same rule, then unwinds; counted too where kit::set_error
// counts (an error pending before, a class of a script's).
[[noreturn]] void raise_format(PyObject* type, const char* format, ...);
// text.encode(encoding, errors): the codec is looked up, and may be a script's.
Ref encode(PyObject* text, const char* encoding, const char* errors);
// bytes(data).decode(encoding, errors): the codec is looked up, and may be a script's,
// unless the interpreter decodes `encoding` with one of its own decoders (the UTF-8,
// ASCII and Latin-1 spellings), which read `data` in place, under an error handler they
// apply themselves ("ignore", "replace" or "surrogateescape"; any other, "strict" too,
// is looked up). A codec found through the registry is handed a bytes object of the
// interpreter's, as bytes.decode hands it, never the caller's memory. `encoding` must
// end at its first zero byte.
Ref decode(std::string_view data, const char* encoding, const char* errors);
// os.fsencode as the "O&" converter PyUnicode_FSConverter does it (a path-like object's
// __fspath__ may be a script's).
Ref filesystem_bytes(PyObject* path);
// Whether `object` is bytes-like, as the readers of texts or bytes (re, say) find out:
// by taking its buffer and letting go of it at once, a failure to give one read as "no"
// (its error let go of). A class of a script's gives it through __buffer__ and
// __release_buffer__, so that counts unless `object` is exactly bytes or a bytearray.
bool gives_buffer(PyObject* object);

// A path as open() takes one, made ready for the file system once: what os.fspath gives
// (a path-like object's __fspath__, which may be a script's, called once) and its bytes
// for the file system (a text encoded with the file-system encoding and its error
// handler, which may be a script's). `for_call` is what to hand a call that takes a path
// as open() does, so that nothing of a script's runs again there: the path itself when
// converting it runs no such code (bytes, or a text the UTF-8 file-system encoding
// writes without an error handler), else its bytes.
struct FilesystemPath {
    Ref path;
    Ref bytes;
    Ref for_call;
};
// Nothing for a number, which open() takes for a file descriptor.
std::optional<FilesystemPath> filesystem_path(PyObject* given);
// With the error of a call given `path.for_call` pending: an OSError naming the bytes
// names the path instead, as the same call given the path names it.
void name_path_in_error(const FilesystemPath& path) noexcept;

// ---------------------------------------------------------------------------
// Numbers (counted unless every operand is a plain value)

namespace detail {
inline Ref binary(PyObject* (*operation)(PyObject*, PyObject*), PyObject* a, PyObject* b) {
    return counted_result(operation(a, b), !(plain_value(a) && plain_value(b)));
}
inline Ref unary(PyObject* (*operation)(PyObject*), PyObject* a) {
    return counted_result(operation(a), !plain_value(a));
}
}  // namespace detail

inline Ref add(PyObject* a, PyObject* b) { return detail::binary(PyNumber_Add, a, b); }
inline Ref subtract(PyObject* a, PyObject* b) { return detail::binary(PyNumber_Subtract, a, b); }
inline Ref multiply(PyObject* a, PyObject* b) { return detail::binary(PyNumber_Multiply, a, b); }
inline Ref true_divide(PyObject* a, PyObject* b) { return detail::binary(PyNumber_TrueDivide, a, b); }
inline Ref floor_divide(PyObject* a, PyObject* b) { return detail::binary(PyNumber_FloorDivide, a, b); }
inline Ref bit_or(PyObject* a, PyObject* b) { return detail::binary(PyNumber_Or, a, b); }
// a ** b (the two-argument power, no modulus)
inline Ref power_of(PyObject* a, PyObject* b) {
    return detail::counted_result(PyNumber_Power(a, b, Py_None), !(plain_value(a) && plain_value(b)));
}
inline Ref negative(PyObject* a) { return detail::unary(PyNumber_Negative, a); }
inline Ref absolute(PyObject* a) { return detail::unary(PyNumber_Absolute, a); }
// operator.index(a), int(a), float(a)
inline Ref index(PyObject* a) { return detail::unary(PyNumber_Index, a); }
inline Ref to_int(PyObject* a) { return detail::unary(PyNumber_Long, a); }
inline Ref to_float(PyObject* a) { return detail::unary(PyNumber_Float, a); }

// ---------------------------------------------------------------------------
// Conversions of an object that may be of a script's type

// PyFloat_AsDouble: a float's value, or what __float__ (or __index__) gives.
inline double as_double(PyObject* object) {
    const double value = PyFloat_AsDouble(object);
    if (!PyFloat_Check(object)) code_may_have_run();
    if (value == -1.0 && PyErr_Occurred()) throw_python_error();
    return value;
}
// PyLong_AsLongLongAndOverflow: an int's value (or __index__'s), with `overflow` set to
// its sign when it does not fit.
inline long long as_long_long(PyObject* object, int& overflow) {
    const long long value = PyLong_AsLongLongAndOverflow(object, &overflow);
    if (!PyLong_Check(object)) code_may_have_run();
    if (value == -1 && PyErr_Occurred()) throw_python_error();
    return value;
}
// PyNumber_AsSsize_t(object, overflow_error)
inline Py_ssize_t as_ssize(PyObject* object, PyObject* overflow_error) {
    const Py_ssize_t value = PyNumber_AsSsize_t(object, overflow_error);
    if (!PyLong_Check(object)) code_may_have_run();
    if (value == -1 && PyErr_Occurred()) throw_python_error();
    return value;
}
// bool(object)
inline bool is_true(PyObject* object) {
    return detail::counted_status(PyObject_IsTrue(object), !plain_value(object)) != 0;
}
// len(object)
inline Py_ssize_t length(PyObject* object) {
    const bool plain = plain_value(object) || PyList_CheckExact(object) || PyTuple_CheckExact(object) ||
                       PyDict_CheckExact(object);
    const Py_ssize_t size = PyObject_Size(object);
    if (!plain) code_may_have_run();
    if (size < 0) throw_python_error();
    return size;
}

// ---------------------------------------------------------------------------
// Iterating and sequences

// iter(object)
inline Ref iterate(PyObject* object) {
    const bool plain = PyList_CheckExact(object) || PyTuple_CheckExact(object) || PyDict_CheckExact(object) ||
                       PyUnicode_CheckExact(object) || PyBytes_CheckExact(object);
    return detail::counted_result(PyObject_GetIter(object), !plain);
}
// next(iterator): the next item, or empty at the end. Always counted: an iterator's
// __next__ may be a script's, and the built-in ones may let go of what they held.
Ref next_item(PyObject* iterator);
// tuple(object), list(object): always counted, as iterating is.
Ref sequence_tuple(PyObject* object);
Ref sequence_list(PyObject* object);
// len(sequence) by the sequence protocol (refusing a mapping as len() would not), object[i]
// by the sequence protocol, `item in sequence`, sequence.index(item)
Py_ssize_t sequence_length(PyObject* sequence);
Ref sequence_item(PyObject* sequence, Py_ssize_t i);
bool sequence_contains(PyObject* sequence, PyObject* item);
Py_ssize_t sequence_index(PyObject* sequence, PyObject* item);

}  // namespace velmor::kit
