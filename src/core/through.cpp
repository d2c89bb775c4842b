// Finding an operation through an object or class, and recognising the module's own.
#include "through.hpp"

#include <unordered_map>
#include <vector>

#include "kit_internal.hpp"

namespace velmor::kit {
namespace {

struct OwnOperation {
    Ref function;  // the operation object
    Ref stored;    // what its class namespace holds for it
};

// Every operation object made at start-up, by body. The references are kept for the
// life of the process, so an address seen here always means the same object (the
// table is never destroyed: that would outlive the interpreter at exit).
std::unordered_map<Body, std::vector<OwnOperation>>& operations() {
    static auto& table = *new std::unordered_map<Body, std::vector<OwnOperation>>;
    return table;
}

const std::vector<OwnOperation>* operations_of(Body body) {
    auto& table = operations();
    auto found = table.find(body);
    return found != table.end() ? &found->second : nullptr;
}

}  // namespace

namespace detail {

void register_operation(Body body, PyObject* function, PyObject* stored) {
    operations()[body].push_back({Ref::borrow(function), Ref::borrow(stored)});
}

}  // namespace detail

Ref class_entry(PyObject* cls, PyObject* name) {
    if (!PyType_Check(cls) || !Py_IS_TYPE(cls, &PyType_Type)) return {};
    PyObject* mro = reinterpret_cast<PyTypeObject*>(cls)->tp_mro;
    if (mro == nullptr || !PyTuple_Check(mro)) return {};
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(mro); ++i) {
        Ref dict = Ref::check(PyType_GetDict(reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(mro, i))));
        PyObject* value = nullptr;
        if (check_status(PyDict_GetItemRef(dict.get(), name, &value)) == 1) return Ref::steal(value);
    }
    return {};
}

Through::Through(PyObject* receiver, PyObject* name, Body body) {
    const auto* own = operations_of(body);
    if (own != nullptr && PyType_Check(receiver)) {
        // A class: its namespace entry decides, before any binding.
        if (Ref entry = class_entry(receiver, name)) {
            for (const OwnOperation& op : *own) {
                if (entry.get() != op.stored.get()) continue;
                function_ = op.function.get();
                // A class method binds to the class; a static method or a plain
                // function looked up on the class stays unbound.
                bound_ = PyObject_TypeCheck(entry.get(), &PyClassMethod_Type) ? receiver : nullptr;
                return;
            }
        }
    }
    found_ = Ref::check(PyObject_GetAttr(receiver, name));
    if (own == nullptr) return;
    PyObject* candidate = found_.get();
    PyObject* bound = nullptr;
    if (PyMethod_Check(candidate)) {
        bound = PyMethod_GET_SELF(candidate);
        candidate = PyMethod_GET_FUNCTION(candidate);
    }
    for (const OwnOperation& op : *own) {
        if (candidate != op.function.get()) continue;
        function_ = candidate;
        bound_ = bound;
        return;
    }
}

const char* Through::qualname() const { return detail::qualname_of(function_); }

Ref Through::call(std::initializer_list<PyObject*> args, PyObject* kwnames) const {
    const std::span<PyObject* const> arguments(args.begin(), args.size());
    if (own()) return detail::call_function(function_, bound_, arguments, kwnames);
    const std::size_t keywords = kwnames != nullptr ? static_cast<std::size_t>(PyTuple_GET_SIZE(kwnames)) : 0;
    return Ref::check(PyObject_Vectorcall(found_.get(), arguments.data(), arguments.size() - keywords, kwnames));
}

}  // namespace velmor::kit
