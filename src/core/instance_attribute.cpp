#include "instance_attribute.hpp"

#include "class_entry_cache.hpp"
#include "through.hpp"

namespace velmor::kit {
namespace {

// The failure of the generic lookup when neither the class nor the instance holds the
// name: its message, and the name and object it records for the interpreter's
// suggestions ("Did you mean ...?").
[[noreturn]] void raise_missing(PyObject* object, PyObject* name) {
    PyErr_Format(PyExc_AttributeError, "'%.100s' object has no attribute '%U'", Py_TYPE(object)->tp_name, name);
    Ref error = Ref::steal(PyErr_GetRaisedException());
    check_status(PyObject_SetAttrString(error.get(), "name", name));
    check_status(PyObject_SetAttrString(error.get(), "obj", object));
    PyErr_SetRaisedException(error.release());
    throw_python_error();
}

}  // namespace

Ref instance_entry(PyObject* object, PyObject* name, bool* compared_no_key) {
    PyTypeObject* type = Py_TYPE(object);
    if (compared_no_key != nullptr) *compared_no_key = true;
    if (!PyType_HasFeature(type, Py_TPFLAGS_MANAGED_DICT) && type->tp_dictoffset == 0) return {};
    const Ref dict = Ref::check(PyObject_GenericGetDict(object, nullptr));
    if (compared_no_key != nullptr)
        *compared_no_key = PyDict_CheckExact(dict.get()) && reinterpret_cast<PyDictObject*>(dict.get())->ma_values != nullptr;
    PyObject* value = nullptr;
    check_status(PyDict_GetItemRef(dict.get(), name, &value));
    return Ref::steal(value);
}

bool InstanceAttribute::instance_road(PyTypeObject* type) {
    version_ = 0;
    if (!generic_lookup(type)) return false;
    const unsigned int version = detail::class_version(type);
    const Ref entry = class_entry(reinterpret_cast<PyObject*>(type), name_);
    // Kept only when nothing changed the class while it was looked up.
    if (version == 0 || type->tp_version_tag != version) return false;
    type_ = type;
    version_ = version;
    instance_ = !entry || Py_TYPE(entry.get())->tp_descr_get == nullptr;
    class_value_ = entry.get();
    return instance_;
}

Ref InstanceAttribute::read(PyObject* object, bool* ran_no_code) {
    if (ran_no_code != nullptr) *ran_no_code = false;
    PyTypeObject* type = Py_TYPE(object);
    const bool settled = type == type_ && version_ != 0 && type->tp_version_tag == version_;
    if (type->tp_getattro != PyObject_GenericGetAttr || !(settled ? instance_ : instance_road(type)))
        return Ref::check(PyObject_GetAttr(object, name_));
    // Held across the lookup in the instance's __dict__, as the generic lookup holds
    // what the class answered: a script's key comparison run there may modify the class.
    Ref class_value = Ref::borrow(class_value_);
    // Settling the class's side looked along its namespaces, which may compare a key of
    // a script: only a remembered side is known to have run nothing.
    bool compared_no_key = false;
    Ref value = instance_entry(object, name_, &compared_no_key);
    if (ran_no_code != nullptr) *ran_no_code = settled && compared_no_key;
    if (value) return value;
    if (class_value) return class_value;
    raise_missing(object, name_);
}

}  // namespace velmor::kit
