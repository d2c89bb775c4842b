// Interpreter objects made on first request and kept for the life of the process,
// found by a 64-bit key (a literal's address, an integer's value).
//
// Constant-initialised, so that it works at any moment, before the module executes
// too; never destroyed, since the objects would outlive the interpreter at exit. A
// look-up hands out the object, never a place in the table: the table may grow whenever
// an object is kept.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <cstdint>

namespace velmor::kit {

class KeptObjects {
public:
    // The object kept for `key`, or nullptr.
    PyObject* find(std::uint64_t key) const noexcept {
        if (slots_ == nullptr) return nullptr;
        for (std::size_t i = first_slot(key);; i = (i + 1) & (capacity_ - 1)) {
            if (slots_[i].object == nullptr) return nullptr;
            if (slots_[i].key == key) return slots_[i].object;
        }
    }

    // Keeps `made` (a new reference, which the table takes over) for `key` and answers
    // the object kept for it: `made`, or the one kept before for the same key (then
    // `made` is let go of).
    PyObject* keep(std::uint64_t key, PyObject* made);

private:
    struct Slot {
        std::uint64_t key = 0;
        PyObject* object = nullptr;  // nullptr: a free slot
    };

    std::size_t first_slot(std::uint64_t key) const noexcept {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - capacity_bits_));
    }
    void grow();

    Slot* slots_ = nullptr;
    std::size_t capacity_ = 0;  // a power of two, at most half of it used
    int capacity_bits_ = 0;
    std::size_t count_ = 0;
};

}  // namespace velmor::kit
