#include "float_text.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>

#include "failure.hpp"
#include "few_place_text.hpp"
#include "shortest_double.hpp"

namespace velmor {

namespace {

using float_text_detail::few_place_layout;
using float_text_detail::sixteen_digits;
using float_text_detail::SixteenDigits;
using float_text_detail::store_text;
using float_text_detail::zero_characters;
using u64 = std::uint64_t;
using u128 = unsigned __int128;

constexpr u64 powers_of_ten[] = {1ULL,
                                 10ULL,
                                 100ULL,
                                 1000ULL,
                                 10000ULL,
                                 100000ULL,
                                 1000000ULL,
                                 10000000ULL,
                                 100000000ULL,
                                 1000000000ULL,
                                 10000000000ULL,
                                 100000000000ULL,
                                 1000000000000ULL,
                                 10000000000000ULL,
                                 100000000000000ULL,
                                 1000000000000000ULL,
                                 10000000000000000ULL,
                                 100000000000000000ULL};

// The number of decimal digits of 0 < v < 10^17 (bit width times log10(2), then one
// comparison).
int decimal_length(u64 v) {
    const int t = (std::bit_width(v) * 1233) >> 12;
    return t + 1 - (v < powers_of_ten[t] ? 1 : 0);
}

// 'e', the exponent's sign and its magnitude in at least two digits.
char* exponent_text(char* p, int exponent) {
    const int magnitude = exponent < 0 ? -exponent : exponent;
    p[0] = 'e';
    p[1] = exponent < 0 ? '-' : '+';
    if (magnitude >= 100) {
        p[2] = static_cast<char>('0' + magnitude / 100);
        p[3] = static_cast<char>('0' + magnitude / 10 % 10);
        p[4] = static_cast<char>('0' + magnitude % 10);
        return p + 5;
    }
    p[2] = static_cast<char>('0' + magnitude / 10);
    p[3] = static_cast<char>('0' + magnitude % 10);
    return p + 4;
}

// The text of digits * 10^exponent (10^16 <= digits < 10^17, trailing zeros allowed)
// as repr lays it out. The digits are the first one and a 128-bit word of the other
// sixteen, built in registers; each layout is then a few stores of fixed size, the
// point written between two stores of the same word.
char* seventeen_digit_text(char* out, u64 digits, int exponent) {
    const u64 upper = digits / 100000000;
    const auto first = static_cast<std::uint32_t>(upper / 100000000);
    const SixteenDigits rest = sixteen_digits(upper - first * u64{100000000}, digits % 100000000);
    // Digits up to the last non-zero one.
    const int count = 33 - std::countl_zero(rest.nonzero);
    const char lead = static_cast<char>('0' + first);
    const u128 text = rest.values | zero_characters;
    // Position of the decimal point relative to the digits, as the interpreter's dtoa
    // reports it: value = 0.digits * 10**point. repr switches to an exponent outside
    // -4 < point <= 16.
    const int point = 17 + exponent;
    if (0 < point && point <= 16) {
        // The first `point` digits, the point, the others; when the digits end before
        // the point, the second store brings the zero after it ("100.0").
        out[0] = lead;
        store_text(out + 1, text);
        out[point] = '.';
        store_text(out + point + 1, text >> (8 * (point - 1)));
        return out + 1 + std::max(count, point + 1);
    }
    if (-4 < point && point <= 0) {
        // "0.", up to three zeros, the digits.
        static constexpr char zeros[8] = {'0', '.', '0', '0', '0', '0', '0', '0'};
        std::memcpy(out, zeros, sizeof zeros);
        char* p = out + 2 - point;
        p[0] = lead;
        store_text(p + 1, text);
        return p + count;
    }
    out[0] = lead;
    out[1] = '.';
    store_text(out + 2, text);
    return exponent_text(out + (count > 1 ? count + 1 : 1), point - 1);
}

// The same for any 1 <= digits < 10^17: zeros are appended to make seventeen digits.
// The general method's digits have sixteen or seventeen (at least 2^52 * 3/4), the
// others may have fewer.
char* decimal_text(char* out, u64 digits, int exponent) {
    if (digits < powers_of_ten[15]) {
        const int zeros = 16 - decimal_length(digits);
        digits *= powers_of_ten[zeros];
        exponent -= zeros;
    }
    const bool sixteen = digits < powers_of_ten[16];
    return seventeen_digit_text(out, sixteen ? digits * 10 : digits, exponent - (sixteen ? 1 : 0));
}

}  // namespace

namespace {

// The text of a finite, non-zero x whose shortest decimal is d.
char* finite_text(double x, const FoundDecimal& d, char* out) {
    // The sign is written whether or not there is one, and kept by stepping past it.
    out[0] = '-';
    out += std::signbit(x) ? 1 : 0;
    if (d.few_places)
        if (char* end = few_place_layout(out, d.digits, -d.exponent)) return end;
    return decimal_text(out, d.digits, d.exponent);
}

bool finite_non_zero(double x) { return std::isfinite(x) && x != 0; }

}  // namespace

namespace float_text_detail {

char* write_float_repr_rest(double x, char* out) {
    if (!std::isfinite(x)) {
        if (std::isnan(x)) return std::copy_n("nan", 3, out);
        return x > 0 ? std::copy_n("inf", 3, out) : std::copy_n("-inf", 4, out);
    }
    if (x == 0) return std::copy_n(std::signbit(x) ? "-0.0" : "0.0", std::signbit(x) ? 4 : 3, out);
    // The shortest digits that read back to x, nearest to x, ties to even: those the
    // interpreter's repr writes.
    return finite_text(x, find_shortest_decimal(x), out);
}

char* write_float_repr_pair_rest(double x, char between, double y, char* out) {
    if (!finite_non_zero(x) || !finite_non_zero(y)) {
        out = write_float_repr_rest(x, out);
        *out++ = between;
        return write_float_repr_rest(y, out);
    }
    // Both digit searches first: neither waits for the other's text.
    const FoundDecimal dx = find_shortest_decimal(x);
    const FoundDecimal dy = find_shortest_decimal(y);
    out = finite_text(x, dx, out);
    *out++ = between;
    return finite_text(y, dy, out);
}

}  // namespace float_text_detail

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
