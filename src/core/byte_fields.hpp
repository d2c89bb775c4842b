// Fixed-width byte fields of binary records.
#pragma once

#include <cstring>
#include <string_view>

namespace velmor {

// A zero-padded text field holds its text before the first zero byte; whatever
// follows the zero is padding or stale bytes and never part of the text.
inline std::string_view before_first_zero(std::string_view field) {
    // An empty view may carry no buffer at all, which memchr must not be given.
    if (field.empty()) return field;
    const void* zero = std::memchr(field.data(), 0, field.size());
    if (zero == nullptr) return field;
    return field.substr(0, static_cast<std::size_t>(static_cast<const char*>(zero) - field.data()));
}

}  // namespace velmor
