// White space and decimal digits as the interpreter classifies them.
//
// The text scanners of this module accept exactly what the interpreter's `re` text
// patterns accept: `\s` is any character for which str.isspace holds (the ideographic
// space and the separators \x1c-\x1f included) and `\d` any decimal digit of general
// category Nd, not only 0-9. float() and int() read those digits too, so the scanners
// translate them to ASCII before reading a number. The tables come from the
// interpreter's own Unicode data (tools/gen_unicode_classes.py).
#pragma once

#include <string>
#include <string_view>

namespace velmor::unicode {

bool is_space(char32_t c);

// The decimal value 0..9 of a decimal digit, or -1 for any other character.
int decimal_value(char32_t c);

inline bool is_decimal(char32_t c) { return decimal_value(c) >= 0; }
inline bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

// The text with every decimal digit replaced by its ASCII digit and every other
// character kept (only ASCII is expected besides digits: signs, points, exponents).
std::string ascii_digits(std::u32string_view text);

}  // namespace velmor::unicode
