// Which objects `==` makes equal, where the interpreter's own comparison alone decides.
//
// For the callables a script usually hands over, `a == b` is the interpreter's own code
// and runs nothing of a script's. For those, equality_key gives a key that two objects
// share exactly when `==` makes them equal, so that a table can find an object's equal
// by hashing instead of comparing it with every other:
// - an object whose class keeps object's comparison (functions, partial objects,
//   instances of a script's class that defines no comparison): the object itself;
// - a bound method of a function: its __self__ and its __func__ (a method compares the
//   functions with ==, which for functions is identity, then the __self__ by identity);
// - a built-in method or function: its __self__ and its C function (how the interpreter
//   compares two of them).
// Objects with keys of two kinds are equal only when they are one object (each kind's
// comparison answers NotImplemented for the other, and the interpreter falls back on
// identity), and then they have the same key.
//
// Any other object has no key (`compared()`): an instance of a class with comparison
// methods of its own, a bound method of something that is no function, a
// method-wrapper. `==` between such an object and any other may run a script's code and
// goes through kit::equals, which counts it.
//
// The answer for an object whose class no script can change (the interpreter's own
// classes and every immutable one; nor can such an object get another class) holds for
// the object's life: `lasting`. For an instance of a script's class it holds only while
// no code runs, since a script may give the class a comparison of its own or the object
// another class.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>

namespace velmor::kit {

struct EqualityKey {
    enum class Kind : unsigned char { Compared, Identity, Method, BuiltinMethod };
    Kind kind;
    bool lasting;
    const void* first;   // with `second`, what the comparison compares (a kind's own)
    const void* second;

    bool compared() const noexcept { return kind == Kind::Compared; }
    // Equal keys, for two objects that have keys: `==` makes the objects equal.
    bool same(const EqualityKey& other) const noexcept {
        return kind == other.kind && first == other.first && second == other.second;
    }
    std::uint64_t hash() const noexcept {
        const auto a = reinterpret_cast<std::uintptr_t>(first);
        const auto b = reinterpret_cast<std::uintptr_t>(second);
        std::uint64_t h = a * 0x9E3779B97F4A7C15ull ^ (b + static_cast<std::uint64_t>(kind)) * 0xC2B2AE3D27D4EB4Full;
        return h ^ (h >> 29);
    }
};

namespace detail {
// Whether instances of `type` compare by identity: its comparison is object's (or none).
inline bool compares_by_identity(PyTypeObject* type) noexcept {
    return type->tp_richcompare == nullptr || type->tp_richcompare == PyBaseObject_Type.tp_richcompare;
}
}  // namespace detail

inline EqualityKey equality_key(PyObject* object) noexcept {
    using Kind = EqualityKey::Kind;
    PyTypeObject* type = Py_TYPE(object);
    if (type == &PyFunction_Type) return {Kind::Identity, true, object, nullptr};
    if (type == &PyMethod_Type) {
        PyObject* function = PyMethod_GET_FUNCTION(object);
        if (Py_IS_TYPE(function, &PyFunction_Type)) return {Kind::Method, true, PyMethod_GET_SELF(object), function};
        return {Kind::Compared, true, nullptr, nullptr};
    }
    if (PyCFunction_Check(object)) {
        return {Kind::BuiltinMethod, true, PyCFunction_GET_SELF(object),
                reinterpret_cast<const void*>(PyCFunction_GET_FUNCTION(object))};
    }
    const bool lasting = PyType_HasFeature(type, Py_TPFLAGS_IMMUTABLETYPE);
    if (detail::compares_by_identity(type)) return {Kind::Identity, lasting, object, nullptr};
    return {Kind::Compared, lasting, nullptr, nullptr};
}

}  // namespace velmor::kit
