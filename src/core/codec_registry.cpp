// Reads the codec cache from the interpreter's state, whose layout only the
// interpreter's internal headers give.
#define Py_BUILD_CORE 1
#include "codec_registry.hpp"

#include "internal/pycore_interp.h"

namespace velmor::kit {

PyObject* codec_search_cache() {
    // The layout compiled in is the running interpreter's only for the same release.
    if (Py_Version != PY_VERSION_HEX) return nullptr;
    PyInterpreterState* interpreter = PyInterpreterState_Get();
    if (!interpreter->codecs.initialized) return nullptr;
    PyObject* cache = interpreter->codecs.search_cache;
    return cache != nullptr && PyDict_CheckExact(cache) ? cache : nullptr;
}

}  // namespace velmor::kit
