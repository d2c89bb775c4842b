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

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string utf8_of(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) append_utf8(out, c);
    return out;
}

}  // namespace velmor::mapgrid
