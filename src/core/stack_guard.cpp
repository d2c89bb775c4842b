#include "stack_guard.hpp"

#include <pthread.h>

#include <algorithm>
#include <cstdint>

namespace velmor {
namespace {

// The lowest usable address of this thread's stack plus the margin; found once per
// thread (the stack grows downwards on every platform this module is built for).
std::uintptr_t find_limit() noexcept {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
    void* low = nullptr;
    std::size_t size = 0;
    const int status = pthread_attr_getstack(&attributes, &low, &size);
    pthread_attr_destroy(&attributes);
    if (status != 0 || low == nullptr) return 0;
    const std::size_t margin = std::min<std::size_t>(size / 4, 256 * 1024);
    return reinterpret_cast<std::uintptr_t>(low) + margin;
}

}  // namespace

bool stack_nearly_exhausted() noexcept {
    // (Not the initial-exec model: a module loaded at run time may find no room left
    // in the static TLS block.)
    thread_local const std::uintptr_t limit = find_limit();
    // The frame address, not a local's: sanitizers may move locals to a heap stack.
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    return here < limit;
}

}  // namespace velmor
