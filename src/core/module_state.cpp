#include "module_state.hpp"

#include "ref.hpp"

namespace velmor::kit {
namespace {

int on_dict_change(PyDict_WatchEvent, PyObject*, PyObject*, PyObject*) {
    ++module_state().dict_changes;
    return 0;
}

PyObject* kept_text(const char* text) {
    PyObject* object = PyUnicode_InternFromString(text);
    if (object == nullptr) throw_python_error();
    return object;
}

}  // namespace

namespace detail {

void build_module_state() {
    ModuleState& state = module_state();
    if (state.built) return;
    if (state.dict_watcher < 0) {
        // Watching is bounded by the interpreter; with no watcher left nothing is
        // watched, and answers read from dictionaries hold only while no code runs.
        state.dict_watcher = PyDict_AddWatcher(on_dict_change);
        if (state.dict_watcher < 0) PyErr_Clear();
    }
    if (state.codec_lookup == nullptr) {
        Ref codecs = Ref::check(PyImport_ImportModule("_codecs"));
        state.codec_lookup = Ref::check(PyObject_GetAttrString(codecs.get(), "lookup")).release();
    }
    if (state.function_name == nullptr) state.function_name = kept_text("__func__");
    if (state.text_encoding_name == nullptr) state.text_encoding_name = kept_text("_is_text_encoding");
    state.built = true;
}

}  // namespace detail
}  // namespace velmor::kit
