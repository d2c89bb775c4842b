// Finding an operation through an object or class, and recognising the module's own.
#include "through.hpp"

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "class_entry_cache.hpp"
#include "instance_attribute.hpp"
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

// Asked on every call through self or cls, so the bodies found are remembered in a
// small direct-mapped table in front of the map (whose bucket division and node chase
// cost as much as the rest of the lookup). The map is node-based and never loses an
// entry, so a remembered list stays valid; a body not found is not remembered, as it
// may be registered later.
const std::vector<OwnOperation>* operations_of(Body body) {
    struct Remembered {
        Body body = nullptr;
        const std::vector<OwnOperation>* operations = nullptr;
    };
    static std::array<Remembered, 64> remembered;
    Remembered& slot = remembered[(reinterpret_cast<std::uintptr_t>(body) >> 4) % remembered.size()];
    if (slot.body == body) return slot.operations;
    auto& table = operations();
    auto found = table.find(body);
    if (found == table.end()) return nullptr;
    slot = {body, &found->second};
    return slot.operations;
}

}  // namespace

namespace detail {

void register_operation(Body body, PyObject* function, PyObject* stored) {
    operations()[body].push_back({Ref::borrow(function), Ref::borrow(stored)});
}

}  // namespace detail

Ref class_entry(PyObject* cls, PyObject* name) {
    if (!PyType_Check(cls) || !Py_IS_TYPE(cls, &PyType_Type)) return {};
    auto* type = reinterpret_cast<PyTypeObject*>(cls);
    if (const auto remembered = detail::remembered_class_entry(type, name)) return Ref::borrow(*remembered);
    // Held: a key's __eq__ run by a lookup could replace the class's bases.
    const Ref mro = Ref::borrow(type->tp_mro);
    if (!mro || !PyTuple_Check(mro.get())) return {};
    const unsigned int version = detail::class_version(type);
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(mro.get()); ++i) {
        Ref dict = Ref::check(PyType_GetDict(reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(mro.get(), i))));
        PyObject* value = nullptr;
        if (check_status(PyDict_GetItemRef(dict.get(), name, &value)) == 1) {
            detail::remember_class_entry(type, version, name, value);
            return Ref::steal(value);
        }
    }
    detail::remember_class_entry(type, version, name, nullptr);
    return {};
}

namespace {

// How the module's operation found in a class's namespace binds: an instance operation
// to the instance it is read through (and to nothing when read through the class), a
// class method to the class, a static method to nothing.
enum class Binding : unsigned char { Instance, Class, Static };

// What a class's namespaces answered for (name, body) while the class's version tag
// was unchanged: the own operation and how it binds, or nothing. Asked on every call
// through cls or self, this spares the class lookup and the search of the registered
// operations.
struct ClassAnswer {
    PyTypeObject* type = nullptr;
    unsigned int version = 0;  // 0: empty
    Ref name;                  // held, so its address cannot name another text meanwhile
    Body body = nullptr;
    PyObject* function = nullptr;  // nullptr: not the module's operation
    Binding binding = Binding::Instance;
};

ClassAnswer& answer_slot(PyTypeObject* type, PyObject* name, Body body) {
    // Never destroyed: the held names would outlive the interpreter at exit.
    static auto& table = *new std::array<ClassAnswer, 128>;
    const auto key = (reinterpret_cast<std::uintptr_t>(type) >> 4) ^ (reinterpret_cast<std::uintptr_t>(name) >> 3) ^
                     (reinterpret_cast<std::uintptr_t>(body) >> 2);
    return table[key % table.size()];
}

// What `type`'s namespaces answer for (name, body), remembered while its version tag
// is unchanged. The type's metaclass is exactly type.
struct Answer {
    PyObject* function = nullptr;  // nullptr: not the module's operation
    Binding binding = Binding::Instance;
};

Answer class_answer(PyTypeObject* type, PyObject* name, Body body) {
    ClassAnswer& remembered = answer_slot(type, name, body);
    const unsigned int version = type->tp_version_tag;
    if (version != 0 && remembered.version == version && remembered.type == type && remembered.name.get() == name &&
        remembered.body == body)
        return {remembered.function, remembered.binding};
    const auto* registered = operations_of(body);
    if (registered == nullptr) return {};
    const unsigned int looked_up = detail::class_version(type);
    const Ref entry = class_entry(reinterpret_cast<PyObject*>(type), name);
    Answer answer;
    for (const OwnOperation& op : *registered) {
        if (!entry || entry.get() != op.stored.get()) continue;
        answer.function = op.function.get();
        if (PyObject_TypeCheck(entry.get(), &PyClassMethod_Type))
            answer.binding = Binding::Class;
        else if (PyObject_TypeCheck(entry.get(), &PyStaticMethod_Type))
            answer.binding = Binding::Static;
        break;
    }
    // Kept only when nothing changed the class while it was looked up.
    if (looked_up != 0 && type->tp_version_tag == looked_up)
        remembered = ClassAnswer{type, looked_up, Ref::borrow(name), body, answer.function, answer.binding};
    return answer;
}

}  // namespace

Through::Through(PyObject* receiver, PyObject* name, Body body) {
    if (PyType_Check(receiver) && Py_IS_TYPE(receiver, &PyType_Type)) {
        // A class: its namespace entry decides, before any binding. A class method
        // binds to the class; a static method or a plain function looked up on the
        // class stays unbound.
        const Answer answer = class_answer(reinterpret_cast<PyTypeObject*>(receiver), name, body);
        if (answer.function != nullptr) {
            function_ = answer.function;
            bound_ = answer.binding == Binding::Class ? receiver : nullptr;
            return;
        }
    } else if (instance_road(receiver, name, body)) {
        return;
    }
    found_ = Ref::check(PyObject_GetAttr(receiver, name));
    recognise(body);
}

// An instance whose class reads attributes the generic way: when the class's entry is
// the module's operation (a descriptor that yields to the instance's own __dict__), the
// lookup finds it unless the instance's __dict__ holds the name, which is looked in as
// the generic lookup looks.
bool plain_read(PyObject* object, PyObject* name) {
    PyTypeObject* type = Py_TYPE(object);
    if (!generic_lookup(type)) return false;
    const Ref entry = class_entry(reinterpret_cast<PyObject*>(type), name);
    return !entry || Py_TYPE(entry.get())->tp_descr_get == nullptr;
}

bool Through::instance_road(PyObject* receiver, PyObject* name, Body body) {
    PyTypeObject* type = Py_TYPE(receiver);
    if (!generic_lookup(type)) return false;
    const Answer answer = class_answer(type, name, body);
    if (answer.function == nullptr) return false;
    if (Ref own = instance_entry(receiver, name)) {
        found_ = std::move(own);
        recognise(body);
        return true;
    }
    function_ = answer.function;  // held by the table of operations
    bound_ = answer.binding == Binding::Instance ? receiver
             : answer.binding == Binding::Class  ? reinterpret_cast<PyObject*>(type)
                                                 : nullptr;
    return true;
}

// Whether what the general lookup found is the module's operation, bare or bound.
void Through::recognise(Body body) {
    const auto* own = operations_of(body);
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
