#include "float_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>

#include "failure.hpp"

namespace velmor {

char* write_float_repr(double x, char* out) {
    auto put = [&out](std::string_view text) {
        std::memcpy(out, text.data(), text.size());
        out += text.size();
    };
    if (std::isnan(x)) {
        put("nan");
        return out;
    }
    if (std::isinf(x)) {
        put(x > 0 ? "inf" : "-inf");
        return out;
    }

    // The shortest round-trip digits, as "d.ddde+XX"; both this and the interpreter
    // pick the digits nearest to the exact value when several shortest ones exist.
    char sci[32];
    const auto res = std::to_chars(sci, sci + sizeof sci, x, std::chars_format::scientific);
    const char* p = sci;
    if (*p == '-') {
        *out++ = '-';
        ++p;
    }
    char digits[20];
    int ndigits = 0;
    for (; *p != 'e'; ++p)
        if (*p != '.') digits[ndigits++] = *p;
    ++p;  // past 'e'
    const bool negative_exponent = *p == '-';
    ++p;  // past the sign
    int exponent = 0;
    std::from_chars(p, res.ptr, exponent);
    if (negative_exponent) exponent = -exponent;
    // Position of the decimal point relative to the digits, as the interpreter's
    // dtoa reports it: value = 0.digits * 10**decpt.
    const int decpt = exponent + 1;
    const std::string_view all(digits, static_cast<std::size_t>(ndigits));

    if (decpt <= -4 || decpt > 16) {
        *out++ = digits[0];
        if (ndigits > 1) {
            *out++ = '.';
            put(all.substr(1));
        }
        const int e = decpt - 1;
        const int magnitude = e < 0 ? -e : e;
        *out++ = 'e';
        *out++ = e < 0 ? '-' : '+';
        if (magnitude < 10) *out++ = '0';
        out = std::to_chars(out, out + 4, magnitude).ptr;
    } else if (decpt <= 0) {
        put("0.");
        for (int i = 0; i < -decpt; ++i) *out++ = '0';
        put(all);
    } else if (decpt < ndigits) {
        put(all.substr(0, static_cast<std::size_t>(decpt)));
        *out++ = '.';
        put(all.substr(static_cast<std::size_t>(decpt)));
    } else {
        put(all);
        for (int i = 0; i < decpt - ndigits; ++i) *out++ = '0';
        put(".0");
    }
    return out;
}

std::string float_repr(double x) {
    char buffer[float_repr_capacity];
    return std::string(buffer, write_float_repr(x, buffer));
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
