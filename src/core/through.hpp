// Calling an operation through the object or class an operation was called through.
//
// An operation that calls another one as `self.RGB(index)` or `cls.map(...)` lets a
// script's subclass or instance override take part. When the lookup finds the module's
// own operation, its computation may run directly, without the bound method, the
// argument binding and the intermediate interpreter values; it still counts as a call
// (recursion guard) and still leaves that operation's traceback entry when it fails.
//
// The lookup itself is the interpreter's wherever the class's namespaces decide: what
// they answer for a name is remembered while the class's version tag is unchanged. For
// a class (metaclass type) that answer is the result. For an instance whose class reads
// attributes the generic way, an operation of the module found there is a descriptor
// that yields to the instance's own __dict__, which is then looked in once, as the
// generic lookup looks (instance_attribute.hpp): what it holds is what is found, and
// otherwise the operation bound as the lookup would bind it, without making the bound
// method.
#pragma once

#include <initializer_list>
#include <utility>

#include "boundary.hpp"
#include "ref.hpp"

namespace velmor::kit {

class Call;
using Body = Ref (*)(Call&);

// The entry `name` of a class's own namespace or of its bases' (in method resolution
// order), without descriptor binding: what the attribute lookup of a class whose
// metaclass is exactly `type` starts from. Empty when nothing is found, and whenever
// the metaclass is not `type` (the caller then takes the general road). Only for names
// that `type` itself does not define.
Ref class_entry(PyObject* cls, PyObject* name);

// Whether the objects of `type` have their attributes read the generic way (no
// __getattribute__ or __getattr__ of a script) under the metaclass `type`, so that
// class_entry answers for their class.
inline bool generic_lookup(PyTypeObject* type) {
    return type->tp_getattro == PyObject_GenericGetAttr && Py_IS_TYPE(reinterpret_cast<PyObject*>(type), &PyType_Type);
}

// Whether reading `object.name` runs no code of a script: the generic lookup, and no
// descriptor of that name on the class to call.
bool plain_read(PyObject* object, PyObject* name);

// receiver.name, found as attribute access finds it (see above).
class Through {
public:
    Through(PyObject* receiver, PyObject* name, Body body);

    // Whether what was found is the module's operation running `body`.
    bool own() const { return function_ != nullptr; }
    // That operation object (for its declared defaults, say); only when own().
    PyObject* operation() const { return function_; }
    // What the operation was bound to: the instance, or the class of a class method
    // (nullptr for a static method); only when own().
    PyObject* bound_to() const { return bound_; }

    // Runs `compute` in the place of the call of the own operation.
    template <class Compute>
    decltype(auto) run(Compute&& compute) const {
        RecursionGuard guard;
        return with_entry(qualname(), std::forward<Compute>(compute));
    }

    // Calls what was found with these positional arguments and, when `kwnames` is
    // given, keyword arguments after them (vectorcall convention). The own operation
    // is called through its checked call path, with the bound receiver first.
    Ref call(std::initializer_list<PyObject*> args, PyObject* kwnames = nullptr) const;

    // Visits what was found (for the cycle collector of a holder that keeps it).
    int traverse(visitproc visit, void* arg) const {
        if (found_) Py_VISIT(found_.get());
        return 0;
    }

private:
    bool instance_road(PyObject* receiver, PyObject* name, Body body);
    void recognise(Body body);
    const char* qualname() const;

    Ref found_;                    // the attribute as looked up (general road)
    PyObject* function_ = nullptr; // the own operation object
    PyObject* bound_ = nullptr;    // its receiver, kept alive by found_ or the caller
};

}  // namespace velmor::kit
