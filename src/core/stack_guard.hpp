// Guarding recursive descents against the end of the thread's stack.
//
// Nested input (lists in lists, parenthesised text, collections in collections) may be
// arbitrarily deep. A descent that recurses once per level must stop with a clean
// RecursionError while enough stack remains to raise and report it, whatever the
// frame sizes of the build (sanitizer builds use several times the stack per frame).
#pragma once

#include <cstddef>

#include "failure.hpp"

namespace velmor {

// Whether the running thread is close to the end of its stack: less than a safety
// margin (a quarter of the stack, at most 256 KiB) remains below the caller's frame.
bool stack_nearly_exhausted() noexcept;

// One level of a plain C++ recursive descent: throws Failure(RecursionError) when the
// stack is nearly exhausted.
inline void enter_level() {
    if (stack_nearly_exhausted()) fail(FailureKind::RecursionError, "maximum recursion depth exceeded");
}

}  // namespace velmor
