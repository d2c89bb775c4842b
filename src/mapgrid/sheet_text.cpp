#include "sheet_text.hpp"

namespace velmor::mapgrid {

std::u32string_view strip(std::u32string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && is_space(text[begin])) ++begin;
    while (end > begin && is_space(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

long long digits_value(std::u32string_view digits) {
    long long value = 0;
    for (char32_t c : digits) value = value * 10 + decimal_value(c);
    return value;
}

void append_decimal(std::u32string& out, long long value, int width) {
    char32_t digits[24];
    int count = 0;
    const bool negative = value < 0;
    const auto bits = static_cast<unsigned long long>(value);
    unsigned long long magnitude = negative ? 0ULL - bits : bits;
    do {
        digits[count++] = U'0' + static_cast<char32_t>(magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) out += U'-';
    for (int i = count; i < width; ++i) out += U'0';
    while (count > 0) out += digits[--count];
}

}  // namespace velmor::mapgrid
