// Guarding recursive descents against the end of the thread's stack.
//
// Nested input (lists in lists, parenthesised text, collections in collections) may be
// arbitrarily deep. A descent that recurses once per level must stop with a clean
// RecursionError while enough stack remains to raise and report it, whatever the
// frame sizes of the build (sanitizer builds use several times the stack per frame).
#pragma once

#include <cstddef>
#include <cstdint>

#include "failure.hpp"

namespace velmor {

namespace detail {

// The stack of the thread that checked last (the stack grows downwards on every
// platform this module is built for): its lowest address, one past its highest, and the
// lowest address a frame may have while a safety margin (a quarter of the stack, at most
// 256 KiB) remains below it. Every check runs with the interpreter's lock held, so they
// are never read while another thread writes them; they are used only while the frame
// lies inside them, so a thread reusing an ended thread's id cannot inherit a wrong
// stack. This spares the thread-local lookup (a call, in a module loaded at run time)
// on almost every check, which the call of every operation makes.
struct StackBounds {
    std::uintptr_t low = 0;
    std::uintptr_t high = 0;
    std::uintptr_t limit = 0;
};
extern StackBounds last_stack;

// The check for a frame outside the stack that checked last.
bool stack_nearly_exhausted_elsewhere(std::uintptr_t frame) noexcept;

}  // namespace detail

// Whether the running thread is close to the end of its stack: less than the safety
// margin remains below the caller's frame.
inline bool stack_nearly_exhausted() noexcept {
    // The frame address, not a local's: sanitizers may move locals to a heap stack.
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    const detail::StackBounds& last = detail::last_stack;
    if (last.low <= here && here < last.high) return here < last.limit;
    return detail::stack_nearly_exhausted_elsewhere(here);
}

// One level of a plain C++ recursive descent: throws Failure(RecursionError) when the
// stack is nearly exhausted.
inline void enter_level() {
    if (stack_nearly_exhausted()) fail(FailureKind::RecursionError, "maximum recursion depth exceeded");
}

}  // namespace velmor
