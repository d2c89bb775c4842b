#include "float_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "failure.hpp"

namespace velmor {

std::string float_repr(double x) {
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";

    // The shortest round-trip digits, as "d.ddde+XX"; both this and the interpreter
    // pick the digits nearest to the exact value when several shortest ones exist.
    char sci[64];
    auto res = std::to_chars(sci, sci + sizeof sci, x, std::chars_format::scientific);
    std::string_view text(sci, static_cast<std::size_t>(res.ptr - sci));

    std::string out;
    if (text.front() == '-') {
        out.push_back('-');
        text.remove_prefix(1);
    }
    const auto e_pos = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e_pos))
        if (c != '.') digits.push_back(c);
    int exponent = 0;
    std::from_chars(text.data() + e_pos + 1 + (text[e_pos + 1] == '+'), text.data() + text.size(),
                    exponent);
    // Position of the decimal point relative to the digits, as the interpreter's
    // dtoa reports it: value = 0.digits * 10**decpt.
    const int decpt = exponent + 1;
    const int ndigits = static_cast<int>(digits.size());

    if (decpt <= -4 || decpt > 16) {
        out += digits[0];
        if (ndigits > 1) {
            out += '.';
            out.append(digits, 1, std::string::npos);
        }
        char exp_text[16];
        const int e = decpt - 1;
        std::snprintf(exp_text, sizeof exp_text, "e%c%02d", e < 0 ? '-' : '+', e < 0 ? -e : e);
        out += exp_text;
    } else if (decpt <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-decpt), '0');
        out += digits;
    } else if (decpt < ndigits) {
        out.append(digits, 0, static_cast<std::size_t>(decpt));
        out += '.';
        out.append(digits, static_cast<std::size_t>(decpt), std::string::npos);
    } else {
        out += digits;
        out.append(static_cast<std::size_t>(decpt - ndigits), '0');
        out += ".0";
    }
    return out;
}

double round_to_digits(double x, long long ndigits) {
    // Beyond these many decimals every double is already exact, as the interpreter
    // reasons: it returns x unchanged.
    constexpr long long most_digits = 323;
    if (ndigits > most_digits || x == 0.0 || !std::isfinite(x)) return x;

    // Fixed notation with that many decimals is the correctly rounded decimal of the
    // exact binary value (ties to even); reading it back rounds correctly again.
    static thread_local char buffer[1200];
    auto res = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed,
                             static_cast<int>(ndigits));
    double rounded = 0.0;
    std::from_chars(buffer, res.ptr, rounded);
    if (std::isinf(rounded)) fail(FailureKind::OverflowError, "rounded value too large to represent");
    return rounded;
}

}  // namespace velmor
