/*
 * Fills the buffer from its end: digits, then any sign, then zeros up to the width, and view()
 * starts at start_.
 */
#include "decimal_text.hpp"

#include <algorithm>

namespace velmor::mapgrid {

PaddedDecimal::PaddedDecimal(long long value, int width) {
    std::size_t pos = text_.size();
    const bool negative = value < 0;
    const auto bits = static_cast<unsigned long long>(value);
    // Unsigned negation gives the magnitude even of the smallest long long.
    unsigned long long magnitude = negative ? 0ULL - bits : bits;
    do {
        text_[--pos] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) text_[--pos] = '-';
    const std::size_t wanted = static_cast<std::size_t>(std::clamp(width, 0, kMaxWidth));
    while (text_.size() - pos < wanted) text_[--pos] = '0';
    start_ = pos;
}

}  // namespace velmor::mapgrid
