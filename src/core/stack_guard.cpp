/*
 * Reads the running thread's stack through pthread once per thread and stores it in last_stack, so
 * that the inline check in the header answers later checks on this stack itself without the
 * thread-local lookup.
 */
#include "stack_guard.hpp"

#include <pthread.h>

#include <algorithm>

namespace velmor {
namespace detail {
namespace {

// This thread's stack; all zero when the system cannot tell.
StackBounds find_bounds() noexcept {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return {};
    void* low = nullptr;
    std::size_t size = 0;
    const int status = pthread_attr_getstack(&attributes, &low, &size);
    pthread_attr_destroy(&attributes);
    // All-zero bounds give a limit of 0, so the check then never reports exhaustion.
    if (status != 0 || low == nullptr) return {};
    const auto base = reinterpret_cast<std::uintptr_t>(low);
    // An 8 MiB stack keeps 256 KiB; a 512 KiB stack keeps a quarter, 128 KiB.
    const std::size_t margin = std::min<std::size_t>(size / 4, 256 * 1024);
    return {base, base + size, base + margin};
}

}  // namespace

StackBounds last_stack;

bool stack_nearly_exhausted_elsewhere(std::uintptr_t frame) noexcept {
    thread_local const StackBounds bounds = find_bounds();
    last_stack = bounds;
    return frame < bounds.limit;
}

}  // namespace detail
}  // namespace velmor
