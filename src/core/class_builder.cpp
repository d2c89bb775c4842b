// Classes made as the class statement makes them: a namespace filled in source order,
// then the metaclass of the bases called with (name, bases, namespace).
#include <string>
#include <vector>

#include "kit_internal.hpp"

namespace velmor::kit {
namespace {

// The interpreter's private-name rule: "__x" in class "_C" is stored as "_C__x".
std::string stored_name(const char* class_name, const char* name) {
    const std::string_view n = name;
    if (!n.starts_with("__") || n.ends_with("__") || n.find('.') != std::string_view::npos) return std::string(n);
    std::string_view owner = class_name;
    while (!owner.empty() && owner.front() == '_') owner.remove_prefix(1);
    if (owner.empty()) return std::string(n);
    std::string stored = "_";
    stored.append(owner).append(n);
    return stored;
}

Ref wrap(const Operation& op, Ref function) {
    switch (op.kind) {
        case Kind::Instance: return function;
        case Kind::ClassMethod: return Ref::check(PyClassMethod_New(function.get()));
        case Kind::StaticMethod: return Ref::check(PyStaticMethod_New(function.get()));
    }
    return function;
}

}  // namespace

PyObject* ClassBuild::earlier(const char* name) const {
    const std::string key = stored_name(spec_.name, name);
    // Borrowed: the namespace holds it.
    const Ref value = dict_get(ns_, interned_text(key).get());
    if (!value) raise(PyExc_SystemError, key + " is not defined before it is used");
    return value.get();
}

Ref make_class(const ClassSpec& spec, PyObject* base_override) {
    Ref ns = new_dict();
    set_item(ns.get(), "__module__", text("src.velmorpy"));
    set_item(ns.get(), "__qualname__", text(spec.qualname));
    set_item(ns.get(), "__doc__", spec.doc != nullptr ? text(spec.doc) : none());

    std::vector<Ref> functions;
    ClassBuild build(ns.get(), spec);
    for (const Entry& entry : spec.entries) {
        if (entry.is_operation) {
            const Operation& op = entry.operation;
            Ref function = detail::new_function(op, spec.qualname);
            functions.push_back(function);
            Ref value = wrap(op, function);
            set_item(ns.get(), interned_text(stored_name(spec.name, op.name)).get(), value);
        } else {
            Ref value = entry.attribute.build(build);
            set_item(ns.get(), interned_text(stored_name(spec.name, entry.attribute.name)).get(), value);
        }
    }

    Ref bases;
    if (base_override != nullptr) {
        bases = tuple({Ref::borrow(base_override)});
    } else if (spec.base != nullptr) {
        Ref base = dict_get(PyModule_GetDict(module()), interned_text(spec.base).get());
        if (!base) raise(PyExc_NameError, std::string("name '") + spec.base + "' is not defined");
        bases = tuple({base});
    } else {
        bases = tuple({});
    }
    // The metaclass of the bases: the interpreter's type for every class here.
    PyObject* metaclass = PyTuple_GET_SIZE(bases.get()) > 0
                              ? reinterpret_cast<PyObject*>(Py_TYPE(PyTuple_GET_ITEM(bases.get(), 0)))
                              : reinterpret_cast<PyObject*>(&PyType_Type);
    Ref cls = call(metaclass, {text(spec.name).get(), bases.get(), ns.get()});
    // Constructors resolve their base-constructor call from the class they were
    // defined in, never from the instance's own type.
    for (const Ref& function : functions) detail::set_defining_class(function.get(), cls.get());
    return cls;
}

}  // namespace velmor::kit
