/*
 * Stores a character the fast paths refused: a Latin-1 byte while room remains, or else code
 * points.
 */
#include "number_text.hpp"

namespace velmor::mapgrid {

void NumberText::push_slowly(char32_t c) {
    if (!wide_mode_ && c <= 0xFF && size_ < kCapacity) {
        if (c > 0x7F) latin1_ = true;
        bytes_[size_++] = static_cast<char>(c);
        return;
    }
    // Widens the stored bytes once, so later characters go straight to wide_.
    if (!wide_mode_) {
        wide_.reserve(size_ + 16);
        for (std::size_t i = 0; i < size_; ++i) wide_ += static_cast<unsigned char>(bytes_[i]);
        wide_mode_ = true;
    }
    wide_ += c;
}

}  // namespace velmor::mapgrid
