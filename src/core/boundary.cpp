// The boundary: every C++ failure becomes the pending interpreter exception once.
#include "boundary.hpp"

#include "interpreter_internals.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <typeinfo>

#include "kit_internal.hpp"
#include "stack_guard.hpp"

namespace velmor::kit {
namespace {

PyObject* exception_type(FailureKind kind) {
    switch (kind) {
        case FailureKind::Exception: return PyExc_Exception;
        case FailureKind::TypeError: return PyExc_TypeError;
        case FailureKind::ValueError: return PyExc_ValueError;
        case FailureKind::KeyError: return PyExc_KeyError;
        case FailureKind::IndexError: return PyExc_IndexError;
        case FailureKind::LookupError: return PyExc_LookupError;
        case FailureKind::AttributeError: return PyExc_AttributeError;
        case FailureKind::ZeroDivisionError: return PyExc_ZeroDivisionError;
        case FailureKind::OverflowError: return PyExc_OverflowError;
        case FailureKind::RecursionError: return PyExc_RecursionError;
        case FailureKind::MemoryError: return PyExc_MemoryError;
        case FailureKind::FileNotFoundError: return PyExc_FileNotFoundError;
        case FailureKind::OSError: return PyExc_OSError;
        case FailureKind::RuntimeError: return PyExc_RuntimeError;
        case FailureKind::StructError: return nullptr;
    }
    return PyExc_SystemError;
}

// Sets the exception a Failure names (with nothing pending: set_pending_from_current
// let go of any error before); throws PythonError when even that failed.
void set_failure(const Failure& failure) {
    if (failure.kind == FailureKind::MemoryError && failure.message.empty()) {
        PyErr_NoMemory();
        return;
    }
    if (failure.kind == FailureKind::OSError && failure.error_number != 0) {
        // OSError(errno, strerror) picks the subclass the interpreter picks for errno.
        errno = failure.error_number;
        PyErr_SetFromErrno(PyExc_OSError);
        return;
    }
    PyObject* type = exception_type(failure.kind);
    Ref struct_error;
    if (type == nullptr) {
        struct_error = get_attr(std_module("struct"), "error");
        type = struct_error.get();
    }
    // A message quoting a script's text may hold a lone surrogate of that text in its
    // three-byte form: it reads back as the very character; other bad bytes as U+FFFD.
    const Ref message = text_passing_surrogates(failure.message);
    set_error(type, message.get());
}

std::string demangled(const char* name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && text ? std::string(text.get()) : std::string(name);
}

void set_unexpected(const char* type_name, const char* what) {
    std::string message = "unexpected C++ exception " + demangled(type_name);
    if (what != nullptr) message.append(": ").append(what);
    PyErr_SetString(PyExc_SystemError, message.c_str());
}

}  // namespace

namespace detail {

void set_pending_from_current() noexcept {
    try {
        try {
            throw;
        } catch (const PythonError&) {
            if (!PyErr_Occurred())
                PyErr_SetString(PyExc_SystemError, "operation failed without setting an exception");
        } catch (const Failure& failure) {
            clear_error();
            bool set = true;
            try {
                set_failure(failure);
            } catch (const PythonError&) {
                set = false;
            }
            if (set)
                for (const char* entry : failure.entries) add_traceback(entry);
        } catch (const std::bad_alloc&) {
            clear_error();
            PyErr_NoMemory();
        } catch (const std::exception& error) {
            clear_error();
            set_unexpected(typeid(error).name(), error.what());
        } catch (...) {
            clear_error();
            const std::type_info* type = abi::__cxa_current_exception_type();
            set_unexpected(type != nullptr ? type->name() : "of unknown type", nullptr);
        }
    } catch (...) {
        // Reporting the failure failed (no memory for its text, say).
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "a C++ exception could not be reported");
    }
}

void close_after_error(Step closing) {
    Ref first = Ref::steal(PyErr_GetRaisedException());
    // While the closing step runs, the first error is the exception being handled:
    // the interpreter chains anything raised meanwhile to it.
    Ref handled_before = handled_exception();
    set_handled_exception(first.get());
    const bool closed = boundary([&] { closing(); });
    set_handled_exception(handled_before.get());
    if (closed) restore_error(std::move(first));
    throw PythonError{};
}

void handle_ordinary_error(Step handler) {
    if (!PyErr_ExceptionMatches(PyExc_Exception)) throw PythonError{};
    // Declared first, so let go of last: after the handler, and after the exception
    // handled before it is back in place.
    const Ref caught = Ref::steal(PyErr_GetRaisedException());
    const Ref handled_before = handled_exception();
    set_handled_exception(caught.get());
    const bool handled = boundary([&] { handler(); });
    set_handled_exception(handled_before.get());
    if (!handled) throw PythonError{};
}

}  // namespace detail

void add_traceback(const char* qualname) {
    detail::add_traceback_entry(("src.velmorpy." + std::string(qualname)).c_str());
}

void RecursionGuard::enter_near_the_limit(const char* where) {
    if (remaining_ != nullptr && *remaining_ > 1) {
        --*remaining_;
    } else {
        remaining_ = nullptr;
        if (Py_EnterRecursiveCall(where) != 0) throw PythonError{};
    }
    if (stack_nearly_exhausted()) {
        if (remaining_ != nullptr)
            ++*remaining_;
        else
            Py_LeaveRecursiveCall();
        raise_format(PyExc_RecursionError, "maximum recursion depth exceeded%s", where);
    }
}

}  // namespace velmor::kit
