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
#include "shortest_double.hpp"

namespace velmor {

namespace {

using u64 = std::uint64_t;

// The eight decimal digits of n < 10^8, leading zeros included, one in each byte of a
// word, the first digit in the lowest byte (SWAR: the digits are split in halves,
// quarters and single digits in the lanes of one 64-bit word; x * 10486 >> 20 is
// x / 100 for x < 43700 and x * 103 >> 10 is x / 10 for x < 179, and no lane overflows
// into the next).
u64 eight_digits(u64 n) {
    u64 x = (n / 10000) | ((n % 10000) << 32);
    u64 y = ((x * 10486) >> 20) & 0x0000007F0000007FULL;
    x = y | ((x - y * 100) << 16);
    y = ((x * 103) >> 10) & 0x000F000F000F000FULL;
    return y | ((x - y * 10) << 8);
}

void store_digits(u64 digits, char* out) {
    digits |= 0x3030303030303030ULL;
    if constexpr (std::endian::native == std::endian::big) digits = __builtin_bswap64(digits);
    std::memcpy(out, &digits, 8);
}

// The number of decimal digits of 0 < v < 10^17 (bit width times log10(2), then one
// comparison).
int decimal_length(u64 v) {
    static constexpr u64 powers[] = {1ULL,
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
    const int t = (std::bit_width(v) * 1233) >> 12;
    return t + 1 - (v < powers[t] ? 1 : 0);
}

using u128 = unsigned __int128;

// The text of a value whose shortest decimal has few places (few_place_decimal): its
// digits (at most 10^15, with trailing zeros) stand with `places` of them after the
// point. The sixteen digits are built as one 128-bit word in registers and stored
// whole, the whole part and the fraction each by one store; nothing is read back from
// memory, so no store waits for another. Nothing is written (nullptr) for a value
// below 10^-4, which repr writes with an exponent.
char* few_place_text(char* out, u64 digits, int places) {
    const u128 text = (static_cast<u128>(eight_digits(digits % 100000000)) << 64 | eight_digits(digits / 100000000)) |
                      ~u128{0} / 255 * '0';
    const u128 values = text - ~u128{0} / 255 * '0';
    const auto low = static_cast<u64>(values);
    const auto high = static_cast<u64>(values >> 64);
    const int lead = low != 0 ? std::countr_zero(low) / 8 : 8 + std::countr_zero(high) / 8;
    const int trail = high != 0 ? std::countl_zero(high) / 8 : 8 + std::countl_zero(low) / 8;
    const int point = 16 - places - lead;  // digits before the point
    const auto store = [](char* at, u128 word) { std::memcpy(at, &word, sizeof word); };
    if (point > 0) {
        // The whole part, then the fraction without its trailing zeros ("0" when it has
        // none); the fraction's store covers what the first wrote past the point.
        store(out, text >> (8 * lead));
        out[point] = '.';
        if (places == 0) {
            out[point + 1] = '0';
            return out + point + 2;
        }
        store(out + point + 1, text >> (8 * (16 - places)));
        return out + point + 1 + std::max(places - std::min(trail, places), 1);
    }
    if (point <= -4) return nullptr;
    static constexpr char zeros[8] = {'0', '.', '0', '0', '0'};
    std::memcpy(out, zeros, sizeof zeros);
    out += 2 - point;
    store(out, text >> (8 * lead));
    return out + 16 - lead - trail;
}

}  // namespace

char* write_float_repr(double x, char* out) {
    if (std::isnan(x)) return std::copy_n("nan", 3, out);
    if (std::isinf(x)) return x > 0 ? std::copy_n("inf", 3, out) : std::copy_n("-inf", 4, out);
    if (const auto few = few_place_decimal(x);
        std::endian::native == std::endian::little && few && few->digits < 10000000000000000ULL) {
        char* sign = out;
        if (std::signbit(x)) *sign++ = '-';
        if (char* end = few_place_text(sign, few->digits, -few->exponent)) return end;
    }
    // The text is laid out in a scratch buffer with copies of fixed size (no calls, few
    // branches) and moved to `out` whole: the text is at most 24 characters, and `out`
    // has room for float_repr_capacity.
    char text[64];
    char* p = text;
    if (std::signbit(x)) *p++ = '-';
    if (x == 0) {
        std::memcpy(p, "0.0", 3);
        p += 3;
    } else {
        // The shortest digits that read back to x, nearest to x, ties to even: those
        // the interpreter's repr writes. They are written as 17 characters with leading
        // zeros (and maybe trailing zeros), followed by more zeros.
        const ShortestDecimal d = shortest_decimal_with_zeros(x);
        const u64 high = d.digits / 100000000;
        const u64 middle = eight_digits(high % 100000000);
        const u64 low = eight_digits(d.digits % 100000000);
        char padded[48];
        padded[0] = static_cast<char>('0' + high / 100000000);
        store_digits(middle, padded + 1);
        store_digits(low, padded + 9);
        std::memset(padded + 17, '0', sizeof padded - 17);
        // Trailing zero digits: the highest zero bytes of the last non-zero word (the
        // digits are not all zero, and the first character is then non-zero).
        const int trailing = low != 0      ? std::countl_zero(low) / 8
                             : middle != 0 ? 8 + std::countl_zero(middle) / 8
                                           : 16;
        const int length = decimal_length(d.digits);
        const int count = length - trailing;
        const char* const first = padded + 17 - length;
        // Position of the decimal point relative to the digits, as the interpreter's
        // dtoa reports it: value = 0.digits * 10**point. repr switches to an exponent
        // outside -4 < point <= 16.
        const int point = length + d.exponent;
        if (point <= -4 || point > 16) {
            p[0] = first[0];
            p[1] = '.';
            std::memcpy(p + 2, first + 1, 16);
            p += count > 1 ? count + 1 : 1;
            const int exponent = point - 1;
            const int magnitude = exponent < 0 ? -exponent : exponent;
            p[0] = 'e';
            p[1] = exponent < 0 ? '-' : '+';
            if (magnitude >= 100) {
                p[2] = static_cast<char>('0' + magnitude / 100);
                p[3] = static_cast<char>('0' + magnitude / 10 % 10);
                p[4] = static_cast<char>('0' + magnitude % 10);
                p += 5;
            } else {
                p[2] = static_cast<char>('0' + magnitude / 10);
                p[3] = static_cast<char>('0' + magnitude % 10);
                p += 4;
            }
        } else if (point <= 0) {
            // "0.", up to three zeros, the digits.
            std::memcpy(p, "0.000", 5);
            std::memcpy(p + 2 - point, first, 17);
            p += 2 - point + count;
        } else if (point < count) {
            // The digits with the point after the first `point` of them.
            std::memcpy(p, first, 17);
            p[point] = '.';
            std::memcpy(p + point + 1, first + point, 16);
            p += count + 1;
        } else {
            // The digits, zeros up to the point (the digits' own trailing zeros or the
            // padding), ".0".
            std::memcpy(p, first, 24);
            p[point] = '.';
            p[point + 1] = '0';
            p += point + 2;
        }
    }
    static_assert(float_repr_capacity <= sizeof text);
    std::memcpy(out, text, float_repr_capacity);
    return out + (p - text);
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
