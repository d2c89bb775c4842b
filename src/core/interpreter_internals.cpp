// The internal headers are the interpreter's own: only this file sees them.
#define Py_BUILD_CORE 1
#include "interpreter_internals.hpp"

#include <cstring>

#include "internal/pycore_dict.h"
#include "internal/pycore_interp.h"

namespace velmor::kit::internals {
namespace {

static_assert(offsetof(PyDictKeysObject, dk_kind) == dict_keys_kind_offset && DICT_KEYS_GENERAL == 0,
              "the kind of a dictionary's keys is read in line at this place");

bool same_release() { return Py_Version == PY_VERSION_HEX; }

// CPython's MultibyteCodecObject: its object head, then the address of the codec's
// static definition (Modules/cjkcodecs/multibytecodec.h of this release).
struct MultibyteCodecLayout {
    PyObject_HEAD
    const void* codec;
    PyObject* cjk_module;
};

}  // namespace

PyObject* codec_search_cache() {
    if (!same_release()) return nullptr;
    PyInterpreterState* interpreter = PyInterpreterState_Get();
    if (!interpreter->codecs.initialized) return nullptr;
    PyObject* cache = interpreter->codecs.search_cache;
    return cache != nullptr && PyDict_CheckExact(cache) ? cache : nullptr;
}

const void* multibyte_codec_definition(PyObject* codec) {
    if (!same_release()) return nullptr;
    PyTypeObject* type = Py_TYPE(codec);
    // The codec module's class cannot be changed; a class of a script's, whatever its
    // name and size, can, and is never read as the codec's layout.
    if (!PyType_HasFeature(type, Py_TPFLAGS_IMMUTABLETYPE) ||
        std::strcmp(type->tp_name, "_multibytecodec.MultibyteCodec") != 0 ||
        type->tp_basicsize != static_cast<Py_ssize_t>(sizeof(MultibyteCodecLayout)) || type->tp_itemsize != 0)
        return nullptr;
    return reinterpret_cast<const MultibyteCodecLayout*>(codec)->codec;
}

bool split_dict(PyObject* dict) {
    return same_release() && PyDict_CheckExact(dict) && reinterpret_cast<PyDictObject*>(dict)->ma_values != nullptr;
}

}  // namespace velmor::kit::internals
