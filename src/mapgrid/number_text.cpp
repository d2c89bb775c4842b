#include "number_text.hpp"

namespace velmor::mapgrid {

void NumberText::append_any_decimal(long long value, int width) {
    char digits[24];
    int count = 0;
    const bool negative = value < 0;
    const auto bits = static_cast<unsigned long long>(value);
    unsigned long long magnitude = negative ? 0ULL - bits : bits;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    // The fill goes before the sign, as "{:0>Nd}" puts it.
    const int fill = width - count - (negative ? 1 : 0);
    const std::size_t length = static_cast<std::size_t>(count + (negative ? 1 : 0) + (fill > 0 ? fill : 0));
    if (!has_room(length)) {
        for (int i = 0; i < fill; ++i) push_slowly(U'0');
        if (negative) push_slowly(U'-');
        while (count > 0) push_slowly(static_cast<unsigned char>(digits[--count]));
        return;
    }
    char* out = bytes_ + size_;
    for (int i = 0; i < fill; ++i) *out++ = '0';
    if (negative) *out++ = '-';
    while (count > 0) *out++ = digits[--count];
    size_ += length;
}

void NumberText::push_slowly(char32_t c) {
    if (!wide_mode_ && c <= 0xFF && size_ < kCapacity) {
        if (c > 0x7F) latin1_ = true;
        bytes_[size_++] = static_cast<char>(c);
        return;
    }
    if (!wide_mode_) {
        wide_.reserve(size_ + 16);
        for (std::size_t i = 0; i < size_; ++i) wide_ += static_cast<unsigned char>(bytes_[i]);
        wide_mode_ = true;
    }
    wide_ += c;
}

}  // namespace velmor::mapgrid
