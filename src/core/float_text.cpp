#include "float_text.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>

#include "failure.hpp"
#include "shortest_double.hpp"

namespace velmor {

namespace {

constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

}  // namespace

char* write_float_repr(double x, char* out) {
    if (std::isnan(x)) return std::copy_n("nan", 3, out);
    if (std::isinf(x)) return x > 0 ? std::copy_n("inf", 3, out) : std::copy_n("-inf", 4, out);
    if (std::signbit(x)) *out++ = '-';
    if (x == 0) return std::copy_n("0.0", 3, out);

    // The shortest digits that read back to x, nearest to x, ties to even: those the
    // interpreter's repr writes. Written two at a time from the right.
    const ShortestDecimal d = shortest_decimal(x);
    char digits[24];
    char* const end = digits + 20;
    char* first = end;
    std::uint64_t v = d.digits;
    while (v >= 100) {
        first -= 2;
        std::memcpy(first, digit_pairs + 2 * (v % 100), 2);
        v /= 100;
    }
    if (v >= 10) {
        first -= 2;
        std::memcpy(first, digit_pairs + 2 * v, 2);
    } else {
        *--first = static_cast<char>('0' + v);
    }
    const int count = static_cast<int>(end - first);
    // Position of the decimal point relative to the digits, as the interpreter's dtoa
    // reports it: value = 0.digits * 10**point. repr switches to an exponent outside
    // -4 < point <= 16.
    const int point = count + d.exponent;

    if (point <= -4 || point > 16) {
        *out++ = first[0];
        if (count > 1) {
            *out++ = '.';
            out = std::copy_n(first + 1, count - 1, out);
        }
        const int exponent = point - 1;
        const int magnitude = exponent < 0 ? -exponent : exponent;
        *out++ = 'e';
        *out++ = exponent < 0 ? '-' : '+';
        if (magnitude < 10) *out++ = '0';
        return std::to_chars(out, out + 4, magnitude).ptr;
    }
    if (point <= 0) {
        *out++ = '0';
        *out++ = '.';
        out = std::fill_n(out, -point, '0');
        return std::copy_n(first, count, out);
    }
    if (point < count) {
        out = std::copy_n(first, point, out);
        *out++ = '.';
        return std::copy_n(first + point, count - point, out);
    }
    out = std::copy_n(first, count, out);
    out = std::fill_n(out, point - count, '0');
    *out++ = '.';
    *out++ = '0';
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
