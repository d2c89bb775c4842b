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

using u128 = unsigned __int128;

// The eight digits of n < 10^8, leading zeros included, as the bytes of a word in text
// order (the first digit in the lowest byte): n is split into two halves of four
// digits, each half into two pairs, each pair into two digits, with every division by a
// constant done for all parts of the word at once by a multiplication and a shift
// (exact for the ranges involved; checked for every n below 10^8).
std::uint64_t eight_digits(std::uint32_t n) {
    const std::uint64_t halves = (n / 10000) | (static_cast<std::uint64_t>(n % 10000) << 32);
    const std::uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007FULL;
    const std::uint64_t pairs = hundreds | ((halves - hundreds * 100) << 16);
    const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000FULL;
    const std::uint64_t digits = tens | ((pairs - tens * 10) << 8);
    return digits + 0x3030303030303030ULL;
}

// The sixteen digits of v < 10^16, leading zeros included, as the bytes of a 128-bit
// word in text order. Built in registers, so that it is stored whole and never read
// back from memory in pieces.
u128 sixteen_digits(std::uint64_t v) {
    constexpr std::uint64_t e8 = 100000000;
    return (static_cast<u128>(eight_digits(static_cast<std::uint32_t>(v % e8))) << 64) |
           eight_digits(static_cast<std::uint32_t>(v / e8));
}

// How many of the sixteen digit characters of `text` are zeros at its start and at its end.
int leading_zeros(u128 text) {
    const u128 values = text - ~u128{0} / 255 * '0';
    const auto low = static_cast<std::uint64_t>(values);
    return low != 0 ? __builtin_ctzll(low) / 8 : 8 + __builtin_ctzll(static_cast<std::uint64_t>(values >> 64)) / 8;
}

int trailing_zeros(u128 text) {
    const u128 values = text - ~u128{0} / 255 * '0';
    const auto high = static_cast<std::uint64_t>(values >> 64);
    return high != 0 ? __builtin_clzll(high) / 8 : 8 + __builtin_clzll(static_cast<std::uint64_t>(values)) / 8;
}

void store(char* out, u128 text) { std::memcpy(out, &text, sizeof text); }

// The decimal digits of v > 0 before `end`; returns where they begin.
char* digits_before(char* end, std::uint64_t v) {
    do {
        *--end = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    return end;
}

// repr's layout of the digits [first, first + length) with value = 0.<digits> *
// 10**point.
char* laid_out(char* out, const char* first, int length, int point) {
    if (point > 0 && point <= 16) {
        if (point >= length) {
            out = std::copy_n(first, length, out);
            out = std::fill_n(out, point - length, '0');
            return std::copy_n(".0", 2, out);
        }
        out = std::copy_n(first, point, out);
        *out++ = '.';
        return std::copy_n(first + point, length - point, out);
    }
    if (point <= 0 && point > -4) {
        *out++ = '0';
        *out++ = '.';
        out = std::fill_n(out, -point, '0');
        return std::copy_n(first, length, out);
    }
    *out++ = first[0];
    if (length > 1) {
        *out++ = '.';
        out = std::copy_n(first + 1, length - 1, out);
    }
    const int exponent = point - 1;
    const int magnitude = exponent < 0 ? -exponent : exponent;
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    if (magnitude < 10) *out++ = '0';
    return std::to_chars(out, out + 4, magnitude).ptr;
}

// repr of a value whose shortest decimal has few places (few_place_decimal): its digits
// (below 10^16, with trailing zeros) stand with `places` of them after the point.
// Nothing is written when the value is below 10^-4 (repr's exponent form).
char* few_place_text(char* out, std::uint64_t digits, int places) {
    const u128 text = sixteen_digits(digits);
    const int lead = leading_zeros(text);
    const int point = 16 - places - lead;  // digits before the point
    if (point > 0) {
        // The whole part, then the fraction without its trailing zeros ("0" when it has
        // none), each stored whole; the fraction's store covers the whole part's rest.
        store(out, text >> (8 * lead));
        out[point] = '.';
        if (places == 0) {
            out[point + 1] = '0';
            return out + point + 2;
        }
        const int fraction = std::max(places - std::min(trailing_zeros(text), places), 1);
        store(out + point + 1, text >> (8 * (16 - places)));
        return out + point + 1 + fraction;
    }
    if (point <= -4) return nullptr;
    static constexpr char lead_text[8] = {'0', '.', '0', '0', '0'};
    std::memcpy(out, lead_text, sizeof lead_text);
    out += 2 - point;
    store(out, text >> (8 * lead));
    return out + 16 - lead - trailing_zeros(text);
}

}  // namespace

char* write_float_repr(double x, char* out) {
    if (std::isnan(x)) return std::copy_n("nan", 3, out);
    if (std::isinf(x)) return x > 0 ? std::copy_n("inf", 3, out) : std::copy_n("-inf", 4, out);
    if (std::signbit(x)) *out++ = '-';
    if (x == 0) return std::copy_n("0.0", 3, out);

    // The shortest digits that read back as x, laid out as repr lays out the digits the
    // interpreter's dtoa gives.
    if (const auto few = few_place_decimal(x); few && few->digits < 10000000000000000ULL) {
        if (char* end = few_place_text(out, few->digits, -few->exponent)) return end;
    }
    const ShortestDecimal d = shortest_decimal(x);
    char buffer[24];
    char* const end = buffer + sizeof buffer;
    const char* first = digits_before(end, d.digits);
    const int length = static_cast<int>(end - first);
    return laid_out(out, first, length, length + d.exponent);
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
