// Remembered class namespace lookups, as the interpreter remembers its own.
//
// Finding a name along a class's method resolution order means a dictionary lookup
// per class until it is found (every class for a name that is absent). The
// interpreter answers its own attribute lookups from a cache keyed by the class's
// version tag, which it renews whenever the class or one of its bases is modified (an
// attribute set or deleted, __bases__ replaced). This is the same cache for the kit's
// class lookups: an entry is valid exactly while that tag is unchanged.
#pragma once

#include <optional>

#include "ref.hpp"

namespace velmor::kit::detail {

// The remembered entry of `name` in `type`'s namespaces: the object found (borrowed:
// the unchanged namespace holds it) or nullptr for a name found nowhere; nothing when
// this lookup is not remembered.
std::optional<PyObject*> remembered_class_entry(PyTypeObject* type, PyObject* name);

// The type's version tag before a lookup, assigned when it has none yet; 0 when the
// type cannot have one (modified too often), and its lookups are not remembered.
unsigned int class_version(PyTypeObject* type);

// Remembers what a lookup of `name` along `type`'s namespaces found (nullptr:
// nothing), when the type is still at `version`, the tag taken before the lookup.
void remember_class_entry(PyTypeObject* type, unsigned int version, PyObject* name, PyObject* found);

}  // namespace velmor::kit::detail
