#include "class_entry_cache.hpp"

#include <array>
#include <cstdint>

namespace velmor::kit::detail {
namespace {

struct Slot {
    unsigned int version = 0;  // 0: empty (a valid tag is never 0)
    PyTypeObject* type = nullptr;
    // Held, so that its address cannot come back as another name's while remembered.
    Ref name;
    PyObject* found = nullptr;
};

// Direct-mapped, as the interpreter's own: a collision replaces the older entry.
// Never destroyed: the held names would outlive the interpreter at exit.
std::array<Slot, 256>& slots() {
    static auto& table = *new std::array<Slot, 256>;
    return table;
}

Slot& slot_for(unsigned int version, PyObject* name) {
    const auto key = (static_cast<std::uintptr_t>(version) * 0x9E3779B1u) ^ (reinterpret_cast<std::uintptr_t>(name) >> 4);
    return slots()[key % slots().size()];
}

}  // namespace

std::optional<PyObject*> remembered_class_entry(PyTypeObject* type, PyObject* name) {
    const unsigned int version = type->tp_version_tag;
    if (version == 0) return std::nullopt;
    const Slot& slot = slot_for(version, name);
    if (slot.version != version || slot.type != type || slot.name.get() != name) return std::nullopt;
    return slot.found;
}

unsigned int class_version(PyTypeObject* type) {
    if (PyUnstable_Type_AssignVersionTag(type) == 0) return 0;
    return type->tp_version_tag;
}

void remember_class_entry(PyTypeObject* type, unsigned int version, PyObject* name, PyObject* found) {
    // A lookup that ran code (a key's __eq__) which modified the type is not kept.
    if (version == 0 || type->tp_version_tag != version) return;
    slot_for(version, name) = Slot{version, type, Ref::borrow(name), found};
}

}  // namespace velmor::kit::detail
