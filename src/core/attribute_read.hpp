// Reading attributes as getattr reads them, and knowing when that ran no code of a
// script.
//
// For an object whose class reads attributes the generic way (no __getattribute__ or
// __getattr__ of a script, metaclass `type`), `object.name` looks first along the
// class's method resolution order: an entry there that is a descriptor decides (data
// descriptors before the instance, the others after it); otherwise the instance's own
// attributes hold the value, and failing that the class's entry is the value itself.
// What the class's namespaces answer is a kept answer resting on the class's version
// tag (kit::KeptForClass, kept_answer.hpp), in a table of 1024; the instance's own
// attributes are looked in at every read, as the generic lookup looks. That read runs
// no code of a script when the class's entry is no descriptor and the instance's
// attributes are keyed by exact texts only (then the lookup compares texts). Any other
// read is the general path: getattr itself, which counts as code run.
#pragma once

#include "ref.hpp"

namespace velmor::kit {

// The entry `name` of a class's own namespace or of its bases' (in method resolution
// order), without descriptor binding: what the attribute lookup of a class whose
// metaclass is exactly `type` starts from. Empty when nothing is found, and whenever
// the metaclass is not `type` (the caller then takes the general path). Only for names
// that `type` itself does not define.
Ref class_entry(PyObject* cls, PyObject* name);

// Whether the objects of `type` have their attributes read the generic way under the
// metaclass `type`, so that class_entry answers for their class.
inline bool generic_lookup(PyTypeObject* type) {
    return type->tp_getattro == PyObject_GenericGetAttr && Py_IS_TYPE(reinterpret_cast<PyObject*>(type), &PyType_Type);
}

// The value the instance's own attributes hold for `name`, looked up as the generic
// lookup looks it up (empty when they hold none, or the object keeps none). Looking
// makes the object's __dict__ exist, as reading `object.__dict__` does.
Ref own_attribute(PyObject* object, PyObject* name);
// The same, only where that runs no code of a script: false, having looked up nothing,
// when the lookup might compare a key of a script.
bool own_attribute_plainly(PyObject* object, PyObject* name, Ref& value);

// `object.<name>` as getattr gives it (`name` an exact text).
Ref read_attribute(PyObject* object, PyObject* name);

// The same read, made only where it runs no code of a script: false, with nothing read
// (and nothing a script could tell), when it would run some, or when nothing holds the
// name (the general path raises the error).
bool read_plainly(PyObject* object, PyObject* name, Ref& value);

}  // namespace velmor::kit
