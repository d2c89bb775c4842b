// What the module reads of the interpreter's internal layouts, all in one place.
//
// Each read is made only when the running interpreter is the very release whose headers
// the module was built with (the layouts are not promised across releases). On any
// other release each answers "not known", and its caller takes the public API, which
// gives the same results, more slowly.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>

namespace velmor::kit::internals {

// The dictionary in which the codec registry keeps what it found, by normalised name
// (borrowed: the interpreter keeps it); nullptr when not known. A name it holds is
// answered from it by the same object, running nothing, while it is unchanged.
PyObject* codec_search_cache();

// Whether the file-system encoding is UTF-8, which writes every code point but a lone
// surrogate without an error handler; false when not known.
bool filesystem_encoding_utf8();

// The address of the static definition a multibyte codec object (the decoder's owner in
// a CJK codec's information) was made for: two objects of the same codec hold the same
// one. Only compared, never followed; nullptr when not known.
const void* multibyte_codec_definition(PyObject* codec);

// CPython's staticmethod and classmethod objects (Objects/funcobject.c of this
// release): their object head, then the callable they wrap.
struct WrapperLayout {
    PyObject_HEAD
    PyObject* callable;
    PyObject* dict;
};

// The callable an exact staticmethod or classmethod object holds now (borrowed); nullptr
// when not known. In line: a remembered class-method entry is looked into on every call
// (kit::OwnEntry).
inline PyObject* wrapped_callable(PyObject* wrapper) {
    if (Py_Version != PY_VERSION_HEX ||
        (!Py_IS_TYPE(wrapper, &PyClassMethod_Type) && !Py_IS_TYPE(wrapper, &PyStaticMethod_Type)) ||
        Py_TYPE(wrapper)->tp_basicsize != static_cast<Py_ssize_t>(sizeof(WrapperLayout)))
        return nullptr;
    return reinterpret_cast<WrapperLayout*>(wrapper)->callable;
}

// The callable a wrapper holds now, for one that wrapped_callable has answered for: it
// stays a wrapper of this layout (neither type admits assigning __class__).
inline PyObject* known_wrapper_callable(PyObject* wrapper) {
    return reinterpret_cast<WrapperLayout*>(wrapper)->callable;
}

// Whether the exact dictionary `dict` shares its keys with a class (a split table, to
// which the interpreter admits exact texts only); false when not known.
bool split_dict(PyObject* dict);

// Whether the exact dictionary `dict` holds exact texts as keys only, so that looking
// an exact text up in it compares texts alone; false when not known. In line: every
// counted dictionary lookup asks it. Reads the kind of its keys table, a byte at a
// fixed place that the internals file checks against the interpreter's own layout.
inline constexpr std::size_t dict_keys_kind_offset = sizeof(Py_ssize_t) + 2;
inline bool text_keys_only(PyObject* dict) {
    if (Py_Version != PY_VERSION_HEX || !PyDict_CheckExact(dict)) return false;
    const auto* keys = reinterpret_cast<const unsigned char*>(reinterpret_cast<PyDictObject*>(dict)->ma_keys);
    return keys[dict_keys_kind_offset] != 0;  // 0: keys of any type
}

// The thread's count of C recursion levels left, which the interpreter's recursion
// guard keeps; nullptr when not known (then Py_EnterRecursiveCall serves). In line: the
// call of every operation asks it.
inline int* c_recursion_remaining(PyThreadState* thread) {
    return Py_Version == PY_VERSION_HEX ? &thread->c_recursion_remaining : nullptr;
}

}  // namespace velmor::kit::internals
