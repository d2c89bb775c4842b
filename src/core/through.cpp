// Finding an operation through an object or class, and recognising the module's own.
#include "through.hpp"

#include "interpreter_internals.hpp"
#include "kit_internal.hpp"

namespace velmor::kit {

OwnOperation own_operation(PyObject* entry, Body body) {
    if (body == nullptr) return {};
    if (detail::body_of(entry) == body) return {Ref::borrow(entry), Binding::Instance};
    const bool static_method = Py_IS_TYPE(entry, &PyStaticMethod_Type);
    if (!static_method && !Py_IS_TYPE(entry, &PyClassMethod_Type)) return {};
    // The function the wrapper holds now: read in its place where that is known, or
    // through its exact built-in type (a static method's binding answers it as it is, a
    // class method's __func__ member), which runs no code of a script.
    PyObject* held = internals::wrapped_callable(entry);
    Ref function = held != nullptr ? Ref::borrow(held)
                   : Ref::check(static_method ? PyStaticMethod_Type.tp_descr_get(entry, nullptr, nullptr)
                                              : PyObject_GenericGetAttr(entry, module_state().function_name));
    if (detail::body_of(function.get()) != body) return {};
    return {std::move(function), static_method ? Binding::Static : Binding::Class};
}

bool runs_body(PyObject* obj, Body body) { return static_cast<bool>(own_operation(obj, body).function); }

Through::Through(PyObject* receiver, PyObject* name, Body body) {
    if (PyType_Check(receiver) && Py_IS_TYPE(receiver, &PyType_Type)) {
        // A class: its namespace entry decides, before any binding. A class method
        // binds to the class; a static method or a plain function looked up on the
        // class stays unbound.
        if (const Ref entry = class_entry(receiver, name)) {
            OwnOperation own = own_operation(entry.get(), body);
            if (own.function) {
                take(std::move(own), nullptr, receiver);
                return;
            }
        }
    } else if (found_on_instance(receiver, name, body)) {
        return;
    }
    found_ = Ref::steal(PyObject_GetAttr(receiver, name));
    code_may_have_run();
    if (!found_) throw_python_error();
    recognise(body);
}

void Through::take(OwnOperation own, PyObject* instance, PyObject* cls) {
    function_ = std::move(own.function);
    bound_ = own.binding == Binding::Instance ? instance : own.binding == Binding::Class ? cls : nullptr;
}

// An instance whose class reads attributes the generic way: when the class's entry is
// the module's operation (a descriptor that yields to the instance's own attributes),
// the lookup finds it unless the instance's own attributes hold the name.
bool Through::found_on_instance(PyObject* receiver, PyObject* name, Body body) {
    PyTypeObject* type = Py_TYPE(receiver);
    if (!generic_lookup(type)) return false;
    const Ref entry = class_entry(reinterpret_cast<PyObject*>(type), name);
    if (!entry) return false;
    OwnOperation own = own_operation(entry.get(), body);
    if (!own.function) return false;
    if (Ref value = own_attribute(receiver, name)) {
        found_ = std::move(value);
        recognise(body);
        return true;
    }
    take(std::move(own), receiver, reinterpret_cast<PyObject*>(type));
    return true;
}

// Whether what the general lookup found is the module's operation, bare or bound.
void Through::recognise(Body body) {
    PyObject* candidate = found_.get();
    PyObject* bound = nullptr;
    if (PyMethod_Check(candidate)) {
        bound = PyMethod_GET_SELF(candidate);
        candidate = PyMethod_GET_FUNCTION(candidate);
    }
    if (body == nullptr || detail::body_of(candidate) != body) return;
    function_ = Ref::borrow(candidate);
    bound_ = bound;
}

const char* Through::qualname() const { return detail::qualname_of(function_.get()); }

Ref Through::call(std::initializer_list<PyObject*> args, PyObject* kwnames) const {
    const std::span<PyObject* const> arguments(args.begin(), args.size());
    if (own()) return detail::call_function(function_.get(), bound_, arguments, kwnames);
    const std::size_t keywords = kwnames != nullptr ? static_cast<std::size_t>(PyTuple_GET_SIZE(kwnames)) : 0;
    PyObject* result = PyObject_Vectorcall(found_.get(), arguments.data(), arguments.size() - keywords, kwnames);
    code_may_have_run();
    return Ref::check(result);
}

}  // namespace velmor::kit
