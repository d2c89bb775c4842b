// Calling an operation through the object or class an operation was called through.
//
// An operation that calls another one as `self.RGB(index)` or `cls.map(...)` lets a
// script's subclass or instance override take part. When the lookup finds the module's
// own operation, its computation may run directly, without the bound method, the
// argument binding and the intermediate interpreter values; it still counts as a call
// (recursion guard) and still leaves that operation's traceback entry when it fails.
//
// The lookup is the interpreter's wherever the class's namespaces decide (what they
// hold is remembered by version tag, attribute_read.hpp); for an instance whose class
// reads attributes the generic way, an operation of the module found there is a
// descriptor that yields to the instance's own attributes, which are looked in as the
// generic lookup looks. Whether an entry is the module's own operation is decided at
// the moment of use (own_operation): a static or class method wrapper can be given
// another function in place without any change of its class.
#pragma once

#include <initializer_list>
#include <utility>

#include "attribute_read.hpp"
#include "boundary.hpp"
#include "interpreter_internals.hpp"
#include "ref.hpp"

namespace velmor::kit {

class Call;
using Body = Ref (*)(Call&);

// How an operation found in a class's namespace binds: an instance operation to the
// instance it is read through (to nothing when read through the class), a class method
// to the class, a static method to nothing.
enum class Binding : unsigned char { Instance, Class, Static };

// The module's operation running `body` that a class namespace's entry holds now: the
// operation object itself, or the function a staticmethod or classmethod wrapper holds
// at this moment. Empty when it holds anything else.
struct OwnOperation {
    Ref function;
    Binding binding = Binding::Instance;
};
OwnOperation own_operation(PyObject* entry, Body body);

// Whether `obj` is the module's operation running `body`, bare or in a static or class
// method wrapper (looked into now).
bool runs_body(PyObject* obj, Body body);

// A static or class method entry of a class namespace, remembered by a caller that
// knows the namespace unchanged since (it lends the entry), with the module's operation
// running `body` that it held then, if it did. Whether it runs `body` is asked at every
// use, since a wrapper can be given another function in place. Where what a wrapper
// holds can be read in place, the answer is yes while it holds that very function (kept
// alive here, so that no other object can come to stand at its address), read in line;
// anything else is asked of own_operation.
class OwnEntry {
public:
    OwnEntry() = default;
    OwnEntry(PyObject* entry, Body body) : entry_(entry), body_(body) {
        if (internals::wrapped_callable(entry) != nullptr) function_ = own_operation(entry, body).function;
    }

    bool runs() const {
        if (function_ && internals::known_wrapper_callable(entry_) == function_.get()) return true;
        return entry_ != nullptr && runs_body(entry_, body_);
    }

private:
    PyObject* entry_ = nullptr;
    Body body_ = nullptr;
    Ref function_;
};

// receiver.name, found as attribute access finds it (see above).
class Through {
public:
    Through(PyObject* receiver, PyObject* name, Body body);

    // Whether what was found is the module's operation running `body`.
    bool own() const { return static_cast<bool>(function_); }
    // That operation object (for its declared defaults, say); only when own().
    PyObject* operation() const { return function_.get(); }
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
        if (function_) Py_VISIT(function_.get());
        return 0;
    }

private:
    bool found_on_instance(PyObject* receiver, PyObject* name, Body body);
    void recognise(Body body);
    void take(OwnOperation own, PyObject* instance, PyObject* cls);
    const char* qualname() const;

    Ref found_;     // the attribute as looked up (general path)
    Ref function_;  // the own operation object
    PyObject* bound_ = nullptr;  // its receiver, kept alive by found_ or the caller
};

}  // namespace velmor::kit
