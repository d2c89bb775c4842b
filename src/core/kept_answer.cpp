/*
 * Implements the kept-answer rules: start() stamps the code-run count and the dictionary-change
 * count, the rest_on_ calls either record a class tag or drop the answer to "while no code runs",
 * and finish() keeps the answer only if no code ran while it was made. holds() in the header takes
 * the quick path while the count is unchanged and calls still_signalled() otherwise.
 */
#include "kept_answer.hpp"

#include "interpreter_calls.hpp"
#include "pending_error.hpp"

namespace velmor::kit {

// Zeroing runs_ here makes holds() answer false until finish() succeeds, so an answer abandoned
// part way is never reused.
void Kept::start(Scope scope) {
    runs_ = 0;
    started_ = code_runs();
    dict_changes_ = module_state().dict_changes;
    across_ = scope == Scope::WhileSignalsHold;
    classes_ = 0;
}

void Kept::rest_on_class(PyTypeObject* type) {
    if (!across_) return;
    // A third class, or a class that cannot get a version tag, narrows the answer to holding only
    // while no code runs.
    if (classes_ == most_classes || PyUnstable_Type_AssignVersionTag(type) == 0) {
        across_ = false;
        return;
    }
    types_[classes_] = Ref::borrow(reinterpret_cast<PyObject*>(type));
    tags_[classes_] = type->tp_version_tag;
    ++classes_;
}

void Kept::rest_on_dict(PyObject* dict) {
    if (!across_) return;
    if (!text_keyed_dict(dict) || !watch_dict(dict)) across_ = false;
}

bool Kept::finish() {
    // runs_ stays 0 from start(), so nothing is kept.
    if (started_ != code_runs()) return false;
    runs_ = started_;
    // A change reported meanwhile came from the module's own writes.
    if (across_ && dict_changes_ != module_state().dict_changes) across_ = false;
    return true;
}

bool Kept::still_signalled() {
    if (runs_ == 0 || dict_changes_ != module_state().dict_changes) return false;
    for (int i = 0; i < classes_; ++i)
        if (reinterpret_cast<PyTypeObject*>(types_[i].get())->tp_version_tag != tags_[i]) return false;
    // Restamping lets later holds() calls take the quick path until code runs again.
    runs_ = code_runs();
    return true;
}

int Kept::traverse(visitproc visit, void* arg) const {
    for (int i = 0; i < classes_; ++i)
        if (types_[i]) Py_VISIT(types_[i].get());
    return 0;
}

bool text_keyed_dict(PyObject* object) {
    if (!PyDict_CheckExact(object)) return false;
    Py_ssize_t position = 0;
    PyObject* key = nullptr;
    while (PyDict_Next(object, &position, &key, nullptr))
        if (!PyUnicode_CheckExact(key)) return false;
    return true;
}

bool plain_keyed_dict_anew(PyObject* dict) noexcept {
    ModuleState& state = module_state();
    // Dictionaries of more than 64 keys are refused without being examined.
    if (PyDict_GET_SIZE(dict) > 64) return false;
    Py_ssize_t position = 0;
    PyObject* key = nullptr;
    while (PyDict_Next(dict, &position, &key, nullptr))
        if (!plain_value(key)) return false;
    // Watched from now on: any change to it, or its end, moves dict_changes on. Nothing
    // ran between the look through its keys and this.
    if (!watch_dict(dict)) return false;
    state.plain_keyed = dict;
    state.plain_keyed_changes = state.dict_changes;
    return true;
}

bool watch_dict(PyObject* dict) {
    const int watcher = module_state().dict_watcher;
    if (watcher < 0 || !PyDict_CheckExact(dict)) return false;
    if (PyDict_Watch(watcher, dict) < 0) {
        // The interpreter's error is cleared so the caller only sees false.
        clear_error();
        return false;
    }
    return true;
}

}  // namespace velmor::kit
