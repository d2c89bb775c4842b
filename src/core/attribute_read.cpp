#include "attribute_read.hpp"

#include <array>
#include <cstdint>

#include "interpreter_internals.hpp"
#include "kept_answer.hpp"
#include "prepared.hpp"

namespace velmor::kit {
namespace {

bool keyed_by_texts(PyObject* dict) {
    return internals::split_dict(dict) || text_keyed_dict(dict);
}

// What a class's namespaces answered for a name, kept on the class's version tag alone
// (kit::KeptForClass says why that suffices and why the class is not held): the
// interpreter keeps the same answers for its own lookups.
struct Remembered {
    KeptForClass kept;
    // Held, so that its address cannot come back as another name's while remembered.
    Ref name;
    PyObject* found = nullptr;  // borrowed: the unchanged namespace holds it
};

// Two places for each key, the newer first (two lookups made in turn that meet keep
// both).
constexpr int set_bits = 9;
constexpr std::size_t set_count = std::size_t{1} << set_bits;
Prepared<std::array<Remembered, 2 * set_count>> remembered;

// The set of a class and a name: the top bits of their addresses' product with 2^64 over
// the golden ratio, which mixes every bit of both into them.
Remembered* set_for(PyTypeObject* type, PyObject* name) {
    const std::uint64_t key = reinterpret_cast<std::uintptr_t>(type) ^ (reinterpret_cast<std::uintptr_t>(name) << 1);
    return &(*remembered)[2 * static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - set_bits))];
}

// The entry of `name` along the type's method resolution order (borrowed; nullptr for
// none), remembered while the class is unchanged.
PyObject* entry_of(PyTypeObject* type, PyObject* name) {
    Remembered* set = set_for(type, name);
    if (set[0].name.get() == name && set[0].kept.holds(type)) return set[0].found;
    if (set[1].name.get() == name && set[1].kept.holds(type)) return set[1].found;
    KeptForClass kept;
    kept.start(type);
    // Held: a key's __eq__ run by a lookup could replace the class's bases.
    const Ref mro = Ref::borrow(type->tp_mro);
    if (!mro || !PyTuple_Check(mro.get())) return nullptr;
    PyObject* found = nullptr;
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(mro.get()) && found == nullptr; ++i) {
        Ref dict = Ref::check(PyType_GetDict(reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(mro.get(), i))));
        // A key other than an exact text (which only the C API can store there) may
        // run its comparison.
        const bool plain = keyed_by_texts(dict.get());
        PyObject* value = nullptr;
        const int status = PyDict_GetItemRef(dict.get(), name, &value);
        if (!plain) code_may_have_run();
        check_status(status);
        // Borrowed from here on: held by the namespace while nothing changes the class.
        found = Ref::steal(value).get();
    }
    // Kept only when nothing changed the class while it was looked up.
    if (kept.finish(type)) {
        set[1] = std::move(set[0]);
        set[0] = Remembered{kept, Ref::borrow(name), found};
    }
    return found;
}

}  // namespace

bool own_attribute_plainly(PyObject* object, PyObject* name, Ref& value) {
    PyTypeObject* type = Py_TYPE(object);
    if (!PyType_HasFeature(type, Py_TPFLAGS_MANAGED_DICT) && type->tp_dictoffset == 0) return true;
    const Ref dict = Ref::check(PyObject_GenericGetDict(object, nullptr));
    if (!keyed_by_texts(dict.get())) return false;
    PyObject* found = nullptr;
    check_status(PyDict_GetItemRef(dict.get(), name, &found));
    value = Ref::steal(found);
    return true;
}

Ref class_entry(PyObject* cls, PyObject* name) {
    if (!PyType_Check(cls) || !Py_IS_TYPE(cls, &PyType_Type)) return {};
    return Ref::borrow(entry_of(reinterpret_cast<PyTypeObject*>(cls), name));
}

Ref own_attribute(PyObject* object, PyObject* name) {
    Ref value;
    if (own_attribute_plainly(object, name, value)) return value;
    // The general path: the same lookup, which may compare a script's key.
    const Ref dict = Ref::check(PyObject_GenericGetDict(object, nullptr));
    PyObject* found = nullptr;
    const int status = PyDict_GetItemRef(dict.get(), name, &found);
    code_may_have_run();
    check_status(status);
    return Ref::steal(found);
}

bool read_plainly(PyObject* object, PyObject* name, Ref& value) {
    PyTypeObject* type = Py_TYPE(object);
    if (!generic_lookup(type)) return false;
    PyObject* entry = entry_of(type, name);
    if (entry != nullptr && Py_TYPE(entry)->tp_descr_get != nullptr) return false;
    if (!own_attribute_plainly(object, name, value)) return false;
    if (value) return true;
    if (entry == nullptr) return false;
    value = Ref::borrow(entry);
    return true;
}

Ref read_attribute(PyObject* object, PyObject* name) {
    Ref value;
    if (read_plainly(object, name, value)) return value;
    PyObject* found = PyObject_GetAttr(object, name);
    code_may_have_run();
    return Ref::check(found);
}

}  // namespace velmor::kit
