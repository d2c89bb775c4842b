// Errors raised by the plain C++ computations of every subsystem.
//
// The computations know nothing of the interpreter; they throw a Failure naming the
// interpreter exception a script must see, and the binding kit turns it into that
// exception once, at the boundary of the running operation. A failure that passes
// through one of the local functions an operation creates while it runs (say
// "Projection.lambert.calc_t") collects that function's traceback entry on its way out,
// so the script sees the same traceback a local function of its own would leave.
#pragma once

#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace velmor {

enum class FailureKind {
    Exception,          // the plain Exception the GIS classes raise
    TypeError,
    ValueError,
    KeyError,
    IndexError,
    LookupError,
    AttributeError,
    ZeroDivisionError,
    OverflowError,
    RecursionError,
    MemoryError,
    StructError,        // struct.error, for short or malformed records
    FileNotFoundError,
    OSError,            // with an errno: OSError(errno, strerror(errno))
    RuntimeError,
};

struct Failure : std::exception {
    FailureKind kind;
    std::string message;
    int error_number = 0;  // OSError only
    // Qualified names of the local functions the failure left, innermost first.
    std::vector<const char*> entries;

    Failure(FailureKind k, std::string text) : kind(k), message(std::move(text)) {}
    const char* what() const noexcept override { return message.c_str(); }

    // Records that the failure leaves the local function `qualname` (a literal,
    // e.g. "Projection.lambert.calc_t").
    Failure& passing(const char* qualname) {
        entries.push_back(qualname);
        return *this;
    }
};

[[noreturn]] inline void fail(FailureKind kind, std::string message) {
    throw Failure(kind, std::move(message));
}

// The Exception every GIS class raises with its own message.
[[noreturn]] inline void fail(std::string message) {
    throw Failure(FailureKind::Exception, std::move(message));
}

// The interpreter's OSError for a failed system call: OSError(errno, strerror(errno)).
[[noreturn]] inline void fail_os(int error_number) {
    Failure failure(FailureKind::OSError, std::string());
    failure.error_number = error_number;
    throw failure;
}

// Runs `work` as the local function `qualname`: a failure leaving it records the entry.
template <class Work>
decltype(auto) as_local_function(const char* qualname, Work&& work) {
    try {
        return std::forward<Work>(work)();
    } catch (Failure& failure) {
        failure.passing(qualname);
        throw;
    }
}

}  // namespace velmor
