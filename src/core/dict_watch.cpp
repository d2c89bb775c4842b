#include "dict_watch.hpp"

namespace velmor::kit {
namespace {

std::uint64_t changes = 0;

int on_change(PyDict_WatchEvent, PyObject*, PyObject*, PyObject*) {
    ++changes;
    return 0;
}

// The module's watcher, added at the first watch and kept for the life of the process
// (-1: none could be had).
int watcher() {
    static const int id = [] {
        const int added = PyDict_AddWatcher(on_change);
        if (added < 0) PyErr_Clear();
        return added;
    }();
    return id;
}

}  // namespace

bool watch_dict(PyObject* dict) {
    if (!PyDict_CheckExact(dict)) return false;
    const int id = watcher();
    if (id < 0) return false;
    if (PyDict_Watch(id, dict) < 0) {
        PyErr_Clear();
        return false;
    }
    return true;
}

std::uint64_t dict_changes() { return changes; }

bool text_keys_only(PyObject* dict) {
    Py_ssize_t position = 0;
    PyObject* key = nullptr;
    while (PyDict_Next(dict, &position, &key, nullptr))
        if (!PyUnicode_CheckExact(key)) return false;
    return true;
}

}  // namespace velmor::kit
