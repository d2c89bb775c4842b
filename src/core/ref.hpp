// Owned interpreter references.
//
// Every reference the module keeps or passes around lives in a Ref; nothing outside the
// kit increments or decrements a count by hand. A C API call that answers NULL has set
// an exception: Ref::check turns that into a PythonError, which the kit lets unwind to
// the boundary of the running operation.
//
// Letting go of the last reference to an object may run a script's code (a __del__, a
// weak reference's callback, the same for what a container held): a Ref that does so
// counts it as code run (code_runs.hpp).
#pragma once

#include <utility>

#include "code_runs.hpp"

namespace velmor {

// Thrown when an interpreter exception is already set and the call must unwind.
struct PythonError {};

[[noreturn]] inline void throw_python_error() { throw PythonError{}; }

class Ref {
public:
    Ref() noexcept = default;
    Ref(const Ref& other) noexcept : ptr_(other.ptr_) { Py_XINCREF(ptr_); }
    Ref(Ref&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    ~Ref() { drop(ptr_); }

    Ref& operator=(Ref other) noexcept {
        std::swap(ptr_, other.ptr_);
        return *this;
    }

    // Takes over a new reference (may be NULL).
    static Ref steal(PyObject* p) noexcept { return Ref(p); }
    // Takes over a new reference; NULL means an exception is set.
    static Ref check(PyObject* p) {
        if (p == nullptr) throw_python_error();
        return Ref(p);
    }
    // Adds a reference to a borrowed object (may be NULL).
    static Ref borrow(PyObject* p) noexcept {
        Py_XINCREF(p);
        return Ref(p);
    }

    PyObject* get() const noexcept { return ptr_; }
    // Hands the reference to the caller (for returning to the interpreter).
    PyObject* release() noexcept { return std::exchange(ptr_, nullptr); }
    explicit operator bool() const noexcept { return ptr_ != nullptr; }
    void reset() noexcept { drop(std::exchange(ptr_, nullptr)); }

private:
    explicit Ref(PyObject* p) noexcept : ptr_(p) {}
    // Counted after the object is let go of: a __del__ that calls an operation of the
    // module (which counts on entry) and then changes what an answer kept inside it
    // read must leave the count past that answer.
    static void drop(PyObject* p) noexcept {
        if (p == nullptr) return;
        const bool last = Py_REFCNT(p) == 1 && !kit::freed_quietly(p);
        Py_DECREF(p);
        if (last) kit::code_may_have_run();
    }
    PyObject* ptr_ = nullptr;
};

// Checks the status code of a C API call (-1 means an exception is set).
inline int check_status(int status) {
    if (status < 0) throw_python_error();
    return status;
}

}  // namespace velmor
