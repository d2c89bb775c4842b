// A binding file's own state, made when the module executes.
//
// Declared at namespace scope,
//
//     struct Names { PyObject* count = kit::interned("count"); ... };
//     kit::Prepared<const Names> names;
//
// a Prepared enters itself in the kit's list while the shared library is loaded,
// touching nothing of the interpreter (the list's head is constant-initialised, so the
// order in which files are initialised does not matter). When the module executes,
// build_module_state() makes every listed T, default-constructed, in the order they
// were entered, after the standard modules are imported and before any class is made.
// From then on `*names` and `names->count` read it where it lies: a global at a fixed
// place, with no guard and no call.
//
// T's constructor may use the kit's own state (interned literals, shared integers, the
// standard modules and captured builtins) and the pieces declared before it in the same
// file; never a piece of another file, whose turn depends on the link order. A T is
// made once, also when the start-up fails later and is run again (a T whose making
// failed is made then), and never destroyed: the objects it holds would outlive the
// interpreter at exit. A T that is a cache is declared without const and changed in
// place, under the interpreter's lock as everything else.
#pragma once

#include <new>
#include <type_traits>

namespace velmor::kit {
namespace detail {

class PreparedEntry {
public:
    PreparedEntry(const PreparedEntry&) = delete;
    PreparedEntry& operator=(const PreparedEntry&) = delete;

protected:
    explicit PreparedEntry(void (*make)(PreparedEntry&)) noexcept;
    ~PreparedEntry() = default;

private:
    friend void build_prepared();
    void (*make_)(PreparedEntry&);
    PreparedEntry* next_ = nullptr;
    bool made_ = false;
};

// The entries in the order they entered, and where the next one goes.
inline constinit PreparedEntry* first_prepared = nullptr;
inline constinit PreparedEntry** prepared_end = &first_prepared;

inline PreparedEntry::PreparedEntry(void (*make)(PreparedEntry&)) noexcept : make_(make) {
    *prepared_end = this;
    prepared_end = &next_;
}

// Makes every entry not made yet, in order (build_module_state() calls it).
void build_prepared();

}  // namespace detail

template <class T>
class Prepared final : private detail::PreparedEntry {
public:
    Prepared() noexcept : PreparedEntry(&make) {}

    T& operator*() noexcept { return *object(); }
    T* operator->() noexcept { return object(); }

private:
    T* object() noexcept { return std::launder(reinterpret_cast<T*>(storage_)); }

    static void make(PreparedEntry& entry) {
        ::new (static_cast<void*>(static_cast<Prepared&>(entry).storage_)) std::remove_const_t<T>();
    }

    alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace velmor::kit
