#include "stack_guard.hpp"

#include <pthread.h>

#include <algorithm>
#include <cstdint>

namespace velmor {
namespace {

struct StackBounds {
    std::uintptr_t low = 0;    // lowest address of the stack
    std::uintptr_t high = 0;   // one past the highest
    std::uintptr_t limit = 0;  // low plus the safety margin
};

// This thread's stack (the stack grows downwards on every platform this module is
// built for); all zero when the system cannot tell.
StackBounds find_bounds() noexcept {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return {};
    void* low = nullptr;
    std::size_t size = 0;
    const int status = pthread_attr_getstack(&attributes, &low, &size);
    pthread_attr_destroy(&attributes);
    if (status != 0 || low == nullptr) return {};
    const auto base = reinterpret_cast<std::uintptr_t>(low);
    const std::size_t margin = std::min<std::size_t>(size / 4, 256 * 1024);
    return {base, base + size, base + margin};
}

// The bounds of the thread that checked last. Every check runs with the interpreter's
// lock held, so they are never read while another thread writes them; they are used
// only while the frame lies inside them, so a thread reusing an ended thread's id
// cannot inherit a wrong stack. This spares the thread-local lookup (a call, in a
// module loaded at run time) on almost every check.
StackBounds last_bounds;

std::uintptr_t limit_for(std::uintptr_t frame) noexcept {
    if (last_bounds.low <= frame && frame < last_bounds.high) return last_bounds.limit;
    thread_local const StackBounds bounds = find_bounds();
    last_bounds = bounds;
    return bounds.limit;
}

}  // namespace

bool stack_nearly_exhausted() noexcept {
    // The frame address, not a local's: sanitizers may move locals to a heap stack.
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    return here < limit_for(here);
}

}  // namespace velmor
