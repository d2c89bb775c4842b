/*
 * Holds the bodies of the counted calls that are not inline. Most pass the interpreter's result
 * through counted_result or counted_status with "may have run code" set. format_text, raise_format
 * and decode instead decide from the format string, the exception class, or the encoding and error
 * handler, using the helpers below. cut_unfilled_list checks its status without counting.
 */
#include "interpreter_calls.hpp"

#include <cstdarg>
#include <cstring>

#include "pending_error.hpp"

namespace velmor::kit {
namespace {

// Whether a PyUnicode_FromFormat format converts an object by str, repr or ascii.
bool converts_objects(const char* format) {
    // A "%%" moves p onto its second '%', so the next search starts past it. For "%%S", p goes
    // from 0 to 1 and no further '%' is found, so the answer is false.
    for (const char* p = std::strchr(format, '%'); p != nullptr; p = std::strchr(p + 1, '%')) {
        const char* q = p + 1;
        if (*q == '%') {
            p = q;
            continue;
        }
        // Flags, width and precision (either may be "*"), and the size modifiers.
        while (*q != '\0' && std::strchr("-#*0123456789.jlzt", *q) != nullptr) ++q;
        if (*q == 'S' || *q == 'R' || *q == 'A') return true;
    }
    return false;
}

// Whether the interpreter decodes `encoding` (as normalised for the lookup: lower case,
// other characters than letters, digits and dots as "_") with one of its own decoders,
// without the codec registry: then decoding runs no code of a script.
bool decoded_without_registry(std::string_view encoding) {
    char normal[16];
    // Names of 16 characters or more go to the registry; the longest name accepted, "iso_8859_1",
    // has 10.
    if (encoding.size() >= sizeof normal) return false;
    for (std::size_t i = 0; i < encoding.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(encoding[i]);
        // "UTF-8" becomes "utf_8" and "Latin-1" becomes "latin_1", both accepted.
        normal[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a')
                    : ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.') ? static_cast<char>(c)
                                                                                        : '_';
    }
    const std::string_view name(normal, encoding.size());
    for (const char* own : {"utf_8", "utf8", "ascii", "us_ascii", "latin1", "latin_1", "iso_8859_1", "iso8859_1"})
        if (name == own) return true;
    return false;
}

// Whether the interpreter's decoders handle a decoding error under `errors` themselves:
// any other handler, "strict" (the default) included, is looked up in the codec
// registry, where a script may have registered its own under that name.
bool handled_by_decoders(const char* errors) {
    // A null `errors`, meaning "strict", answers false.
    for (const char* own : {"ignore", "replace", "surrogateescape"})
        if (errors != nullptr && std::strcmp(errors, own) == 0) return true;
    return false;
}

}  // namespace

Ref vectorcall(PyObject* callable, PyObject* const* args, std::size_t nargsf, PyObject* kwnames) {
    return detail::counted_result(PyObject_Vectorcall(callable, args, nargsf, kwnames), true);
}

Ref vectorcall_method(PyObject* name, PyObject* const* args, std::size_t nargsf, PyObject* kwnames) {
    return detail::counted_result(PyObject_VectorcallMethod(name, args, nargsf, kwnames), true);
}

Ref call_with_keywords(PyObject* callable, PyObject* args, PyObject* kwargs) {
    return detail::counted_result(PyObject_Call(callable, args, kwargs), true);
}

Ref call_method(PyObject* obj, PyObject* name, std::initializer_list<PyObject*> args) {
    // obj takes stack[0] as the receiver PyObject_VectorcallMethod expects, so n counts it with
    // the arguments.
    PyObject* stack[8];
    std::size_t n = 0;
    stack[n++] = obj;
    for (PyObject* a : args) stack[n++] = a;
    return vectorcall_method(name, stack, n | PY_VECTORCALL_ARGUMENTS_OFFSET);
}

Ref import_module(const char* name) { return detail::counted_result(PyImport_ImportModule(name), true); }

Ref optional_attribute(PyObject* obj, PyObject* name) {
    PyObject* value = nullptr;
    // PyObject_GetOptionalAttr returns 0 and leaves value null for a missing attribute, which
    // gives an empty Ref.
    detail::counted_status(PyObject_GetOptionalAttr(obj, name, &value), true);
    return Ref::steal(value);
}

void store_item(PyObject* container, PyObject* key, PyObject* value) {
    detail::counted_status(PyObject_SetItem(container, key, value), true);
}

void delete_item(PyObject* container, PyObject* key) { detail::counted_status(PyObject_DelItem(container, key), true); }

void set_list_slice(PyObject* list, Py_ssize_t low, Py_ssize_t high, PyObject* items) {
    detail::counted_status(PyList_SetSlice(list, low, high, items), true);
}

void cut_unfilled_list(PyObject* list, Py_ssize_t size) {
    // The slice runs from `size` to the current length; when `size` equals the length nothing is
    // deleted.
    check_status(PyList_SetSlice(list, size, PyList_GET_SIZE(list), nullptr));
}

Ref format_text(const char* format, ...) {
    std::va_list values;
    va_start(values, format);
    PyObject* text = PyUnicode_FromFormatV(format, values);
    va_end(values);
    // "%d items" is not counted; "%R" is, since repr may be a script's.
    return detail::counted_result(text, converts_objects(format));
}

void raise_format(PyObject* type, const char* format, ...) {
    // Any error pending is let go of first, counted as clear_error counts it.
    clear_error();
    std::va_list values;
    va_start(values, format);
    PyErr_FormatV(type, format, values);
    va_end(values);
    // The class is called with the text made, as set_error calls it.
    if (converts_objects(format) || !interpreter_exception_class(type)) code_may_have_run();
    throw_python_error();
}

Ref encode(PyObject* text, const char* encoding, const char* errors) {
    return detail::counted_result(PyUnicode_AsEncodedString(text, encoding, errors), true);
}

Ref decode(std::string_view data, const char* encoding, const char* errors) {
    // With "UTF-8" and "replace" the data is decoded in place and nothing is counted. With
    // `errors` null (strict), the data is copied into bytes and the call is counted.
    if (decoded_without_registry(encoding) && handled_by_decoders(errors))
        return Ref::check(PyUnicode_Decode(data.data(), static_cast<Py_ssize_t>(data.size()), encoding, errors));
    const Ref bytes = Ref::check(PyBytes_FromStringAndSize(data.data(), static_cast<Py_ssize_t>(data.size())));
    return detail::counted_result(
        PyUnicode_Decode(PyBytes_AS_STRING(bytes.get()), PyBytes_GET_SIZE(bytes.get()), encoding, errors), true);
}

Ref filesystem_bytes(PyObject* path) {
    PyObject* converted = nullptr;
    const int status = PyUnicode_FSConverter(path, &converted);
    // Counted before the status is checked, so a failing conversion is counted too.
    code_may_have_run();
    if (status == 0) throw_python_error();
    return Ref::steal(converted);
}

bool gives_buffer(PyObject* object) {
    if (!PyObject_CheckBuffer(object)) return false;
    // Decided before the buffer is taken, from the exact type alone.
    const bool plain = PyBytes_CheckExact(object) || PyByteArray_CheckExact(object);
    Py_buffer view;
    const int status = PyObject_GetBuffer(object, &view, PyBUF_SIMPLE);
    // The buffer is released at once; only whether one could be given is wanted.
    if (status == 0) PyBuffer_Release(&view);
    if (!plain) code_may_have_run();
    if (status == 0) return true;
    // The failure's error is discarded and read as "not bytes-like".
    clear_error();
    return false;
}

Ref next_item(PyObject* iterator) {
    PyObject* item = PyIter_Next(iterator);
    code_may_have_run();
    // At the end PyIter_Next returns null with no error set, which gives an empty Ref.
    if (item == nullptr && PyErr_Occurred()) throw_python_error();
    return Ref::steal(item);
}

Ref sequence_tuple(PyObject* object) { return detail::counted_result(PySequence_Tuple(object), true); }
Ref sequence_list(PyObject* object) { return detail::counted_result(PySequence_List(object), true); }
Py_ssize_t sequence_length(PyObject* sequence) {
    const Py_ssize_t size = PySequence_Size(sequence);
    code_may_have_run();
    // A negative size is the interpreter's error signal.
    if (size < 0) throw_python_error();
    return size;
}
Ref sequence_item(PyObject* sequence, Py_ssize_t i) {
    return detail::counted_result(PySequence_GetItem(sequence, i), true);
}
bool sequence_contains(PyObject* sequence, PyObject* item) {
    return detail::counted_status(PySequence_Contains(sequence, item), true) != 0;
}
Py_ssize_t sequence_index(PyObject* sequence, PyObject* item) {
    const Py_ssize_t place = PySequence_Index(sequence, item);
    code_may_have_run();
    // A negative place means the item was absent or an error was raised; both throw.
    if (place < 0) throw_python_error();
    return place;
}

}  // namespace velmor::kit
