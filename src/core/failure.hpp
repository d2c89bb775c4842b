// Errors raised by the plain C++ computations of every subsystem.
//
// The computations know nothing of the interpreter; they throw a Failure naming the
// interpreter exception a script must see, and the binding kit turns it into that
// exception at the boundary of the operation.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace velmor {

enum class FailureKind {
    Exception,          // the plain Exception the GIS classes raise
    TypeError,
    ValueError,
    KeyError,
    IndexError,
    LookupError,
    ZeroDivisionError,
    OverflowError,
    StructError,        // struct.error, for short or malformed records
    FileNotFoundError,
    RuntimeError,
};

struct Failure : std::exception {
    FailureKind kind;
    std::string message;

    Failure(FailureKind k, std::string text) : kind(k), message(std::move(text)) {}
    const char* what() const noexcept override { return message.c_str(); }
};

[[noreturn]] inline void fail(FailureKind kind, std::string message) {
    throw Failure(kind, std::move(message));
}

// The Exception every GIS class raises with its own message.
[[noreturn]] inline void fail(std::string message) {
    throw Failure(FailureKind::Exception, std::move(message));
}

}  // namespace velmor
