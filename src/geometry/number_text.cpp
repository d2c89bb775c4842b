// The float layout follows the interpreter's repr: with the shortest round-trip digits
// d1 d2 ... dn and the decimal point position p (value = 0.d1...dn * 10**p), it writes
// exponent form when p <= -4 or p > 16, else positional form with at least one digit
// after the point. std::to_chars gives the same shortest digits (both pick the digits
// nearest the exact value), only its layout differs.
#include "number_text.hpp"

#include <charconv>
#include <cmath>

namespace velmor::geometry {

void append_float_text(std::string& out, double x) {
    if (std::isnan(x)) {
        out += "nan";
        return;
    }
    if (std::isinf(x)) {
        out += x > 0 ? "inf" : "-inf";
        return;
    }
    char sci[40];
    const auto res = std::to_chars(sci, sci + sizeof sci, x, std::chars_format::scientific);
    const char* p = sci;
    const char* const end = res.ptr;
    if (*p == '-') {
        out += '-';
        ++p;
    }
    char digits[24];
    int ndigits = 0;
    while (p < end && *p != 'e') {
        if (*p != '.') digits[ndigits++] = *p;
        ++p;
    }
    ++p;  // 'e'
    const bool negative_exponent = *p == '-';
    ++p;  // sign
    int exponent = 0;
    for (; p < end; ++p) exponent = exponent * 10 + (*p - '0');
    if (negative_exponent) exponent = -exponent;
    const int point = exponent + 1;

    if (point <= -4 || point > 16) {
        out += digits[0];
        if (ndigits > 1) {
            out += '.';
            out.append(digits + 1, static_cast<std::size_t>(ndigits - 1));
        }
        out += 'e';
        const int e = point - 1;
        out += e < 0 ? '-' : '+';
        const int magnitude = e < 0 ? -e : e;
        if (magnitude < 10) out += '0';
        char exp_text[8];
        const auto r = std::to_chars(exp_text, exp_text + sizeof exp_text, magnitude);
        out.append(exp_text, r.ptr);
    } else if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out.append(digits, static_cast<std::size_t>(ndigits));
    } else if (point < ndigits) {
        out.append(digits, static_cast<std::size_t>(point));
        out += '.';
        out.append(digits + point, static_cast<std::size_t>(ndigits - point));
    } else {
        out.append(digits, static_cast<std::size_t>(ndigits));
        out.append(static_cast<std::size_t>(point - ndigits), '0');
        out += ".0";
    }
}

void append_integer_text(std::string& out, long long v) {
    char text[24];
    const auto r = std::to_chars(text, text + sizeof text, v);
    out.append(text, r.ptr);
}

}  // namespace velmor::geometry
