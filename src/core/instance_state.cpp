/*
 * Records what an object's plain attribute reads depend on, and later checks that it still
 * matches. note() records the object, its class and version tag, and its dictionary with the slot
 * that holds it. For that dictionary it keeps either the dictionary watcher's change count or the
 * values found under each requested name. holds() checks the live object against that record.
 * forget() empties it, so noted() reads false. traverse() shows the held dictionary and values to
 * the collector.
 */
#include "instance_state.hpp"

#include "class_entry_cache.hpp"
#include "dict_watch.hpp"
#include "through.hpp"

namespace velmor::kit {
namespace {

bool has_own_dictionary(PyTypeObject* type) { return type->tp_dictoffset != 0; }

}  // namespace

bool InstanceState::note(PyObject* object, std::initializer_list<PyObject*> names) {
    // Cleared first, so every early false return below leaves nothing noted (version_ 0).
    forget();
    PyTypeObject* type = Py_TYPE(object);
    if (!generic_lookup(type)) return false;
    const unsigned int version = detail::class_version(type);
    if (version == 0) return false;
    Ref dict;
    PyObject* const* slot = nullptr;
    // Stays true for an object with no dictionary of its own; holds() then answers at the null
    // slot and never consults the watcher.
    bool watched = true;
    std::vector<Entry> entries;
    if (has_own_dictionary(type)) {
        dict = Ref::check(PyObject_GenericGetDict(object, nullptr));
        if (!PyDict_CheckExact(dict.get())) return false;
        // The slot stays where it is for the object's life under the same class.
        slot = _PyObject_GetDictPtr(object);
        if (slot == nullptr || *slot != dict.get()) return false;
        // Watching is refused for inline-value classes and for dictionaries with keys other than
        // exact texts. watch_dict itself may also fail. Either way the listed names are looked up
        // and their values kept instead.
        watched = !PyType_HasFeature(type, Py_TPFLAGS_INLINE_VALUES) && text_keys_only(dict.get()) &&
                  watch_dict(dict.get());
        if (!watched) {
            for (PyObject* name : names) {
                PyObject* value = PyDict_GetItemWithError(dict.get(), name);
                if (value == nullptr && PyErr_Occurred()) throw PythonError{};
                // A name the dictionary lacks is kept with an empty value; holds() then requires
                // it still to be absent.
                entries.push_back({Ref::borrow(name), Ref::borrow(value)});
            }
        }
    }
    // A lookup running code of a script could have changed the class.
    if (type->tp_version_tag != version) return false;
    object_ = object;
    type_ = type;
    version_ = version;
    dict_ = std::move(dict);
    dict_slot_ = slot;
    watched_ = watched;
    changes_ = dict_changes();
    entries_ = std::move(entries);
    return true;
}

bool InstanceState::holds(PyObject* object) const {
    if (version_ == 0 || object != object_ || Py_TYPE(object) != type_ || type_->tp_version_tag != version_)
        return false;
    if (dict_slot_ == nullptr) return true;
    // The object may have been given another dictionary (__dict__ assigned), which
    // leaves the noted one unchanged.
    if (*dict_slot_ != dict_.get()) return false;
    // Any difference in the reported change count since noting reads as no longer holding, even a
    // change that touched none of the names.
    if (watched_) return dict_changes() == changes_;
    for (const Entry& entry : entries_) {
        PyObject* value = PyDict_GetItemWithError(dict_.get(), entry.name.get());
        if (value == nullptr && PyErr_Occurred()) throw PythonError{};
        if (value != entry.value.get()) return false;
    }
    // The version is checked again because those lookups may have compared a key of a script,
    // which could have changed the class.
    return type_->tp_version_tag == version_;
}

int InstanceState::traverse(visitproc visit, void* arg) const {
    if (dict_) Py_VISIT(dict_.get());
    for (const Entry& entry : entries_)
        if (entry.value) Py_VISIT(entry.value.get());
    return 0;
}

void InstanceState::forget() {
    object_ = nullptr;
    type_ = nullptr;
    version_ = 0;
    dict_.reset();
    dict_slot_ = nullptr;
    watched_ = false;
    changes_ = 0;
    entries_.clear();
}

}  // namespace velmor::kit
