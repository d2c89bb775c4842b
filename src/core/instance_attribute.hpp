// Reading an instance's attribute again and again, as the generic attribute lookup
// reads it, without the lookup's general road each time.
//
// For an object whose class reads attributes the generic way (no __getattribute__ or
// __getattr__ of a script) `object.name` looks first along the class's method
// resolution order; an entry there that is a descriptor decides (data descriptors
// before the instance, the others after it), otherwise the instance's own __dict__
// holds the value, and failing that the class's entry is the value itself. What the
// class's namespaces answer changes only when the class or a base is modified, which
// renews the class's version tag: so that part is remembered by tag, and only the
// instance's __dict__ is looked in on every read -- the same one lookup the generic road
// makes there, so a script's key in that dictionary runs exactly as it would.
//
// Looking in an instance's __dict__ makes it exist, as `object.__dict__` does; nothing a
// script can see changes.
#pragma once

#include "ref.hpp"

namespace velmor::kit {

// The value the instance's own __dict__ holds for `name` (empty when it holds none, or
// when the object has no __dict__), looked up as the generic attribute lookup looks it up.
// `compared_no_key`, when given, tells whether the lookup certainly compared no key of a
// script: no __dict__, or one that shares its keys with the class (a split table, whose
// keys the interpreter admits only exact texts to).
Ref instance_entry(PyObject* object, PyObject* name, bool* compared_no_key = nullptr);

// `object.<name>` for any object, as getattr gives it, with the class's side remembered
// while its version tag is unchanged. One reader per name (and per place that reads it
// again and again); `name` must be an exact text that lives as long as the reader.
class InstanceAttribute {
public:
    explicit InstanceAttribute(PyObject* name) : name_(name) {}

    // `ran_no_code`, when given, tells whether the read certainly ran no code of a script
    // (the class's side as remembered, no descriptor, and a lookup in the instance's
    // __dict__ that compared no key of a script): reading again before any such code runs
    // would give the same object.
    Ref read(PyObject* object, bool* ran_no_code = nullptr);

private:
    // Settles, for the object's class, whether the read takes the instance road, and
    // remembers it with the class's version tag; false for the general road (another
    // lookup, a metaclass other than type, a descriptor of that name on the class, a
    // class without a version tag).
    bool instance_road(PyTypeObject* type);

    PyObject* name_;
    PyTypeObject* type_ = nullptr;
    unsigned int version_ = 0;  // 0: nothing remembered
    bool instance_ = false;
    // The class's entry when it is a plain value (not a descriptor): what the read gives
    // when the instance holds none. Borrowed: the class's unchanged namespace holds it.
    PyObject* class_value_ = nullptr;
};

}  // namespace velmor::kit
