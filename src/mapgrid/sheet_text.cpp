/*
 * Helpers behind the sheet-number scanners: trimming white space as str.strip does, reading a
 * digit run as an integer, and appending a zero-padded decimal to a text.
 */
#include "sheet_text.hpp"

#include "decimal_text.hpp"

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
    const PaddedDecimal text(value, width);
    out.append(text.view().begin(), text.view().end());
}

}  // namespace velmor::mapgrid
