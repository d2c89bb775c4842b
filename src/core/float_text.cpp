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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "failure.hpp"
#include "shortest_double.hpp"

namespace velmor {

namespace {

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

// '0' in each byte of a 128-bit word.
constexpr u128 zero_characters = ~u128{0} / 255 * '0';

// The sixteen decimal digits of high * 10^8 + low (high, low < 10^8), leading zeros
// included, as byte values 0..9 in one 128-bit word, the first digit in the lowest
// byte; and how many of them at the end are zeros (16 when all are).
//
// Both halves are split at once in the lanes of one vector where there are vectors, in
// place-value steps: into four-digit quarters (n * 0xD1B71759 >> 45 is n / 10^4 for any
// n < 2^32), two-digit pairs (x * 10486 >> 20 is x / 100 for x < 43700) and digits
// (x * 6554 >> 16 is x / 10 for x < 100); each step's products fit their lanes.
// Elsewhere the same steps run in the lanes of a 64-bit word, one half at a time
// (x * 103 >> 10 is x / 10 for x < 179).
struct SixteenDigits {
    u128 values;
    int trailing_zeros;
};

#if defined(__SSE2__)
SixteenDigits sixteen_digits(u64 high, u64 low) {
    const __m128i n = _mm_set_epi64x(static_cast<long long>(low), static_cast<long long>(high));
    const __m128i quarter_high = _mm_srli_epi64(_mm_mul_epu32(n, _mm_set1_epi32(static_cast<int>(0xD1B71759))), 45);
    const __m128i quarter_low = _mm_sub_epi32(n, _mm_mul_epu32(quarter_high, _mm_set1_epi32(10000)));
    const __m128i quarters = _mm_or_si128(quarter_high, _mm_slli_epi64(quarter_low, 32));
    const __m128i pair_high = _mm_srli_epi16(_mm_mulhi_epu16(quarters, _mm_set1_epi16(10486)), 4);
    // The multipliers of the remainders are hidden from the compiler, which would
    // otherwise trade each one-instruction multiplication for several shifts and adds.
    __m128i hundred = _mm_set1_epi16(100);
    __m128i ten = _mm_set1_epi16(10);
    __asm__("" : "+x"(hundred), "+x"(ten));
    const __m128i pair_low = _mm_sub_epi16(quarters, _mm_mullo_epi16(pair_high, hundred));
    const __m128i pairs = _mm_or_si128(pair_high, _mm_slli_epi32(pair_low, 16));
    const __m128i tens = _mm_mulhi_epu16(pairs, _mm_set1_epi16(6554));
    const __m128i ones = _mm_sub_epi16(pairs, _mm_mullo_epi16(tens, ten));
    const __m128i digits = _mm_or_si128(tens, _mm_slli_epi16(ones, 8));
    const auto first_eight = static_cast<u64>(_mm_cvtsi128_si64(digits));
    const auto last_eight = static_cast<u64>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(digits, digits)));
    // One bit for each non-zero digit.
    const auto nonzero = static_cast<std::uint32_t>(~_mm_movemask_epi8(_mm_cmpeq_epi8(digits, _mm_setzero_si128())) & 0xFFFF);
    return {static_cast<u128>(last_eight) << 64 | first_eight, std::countl_zero(nonzero) - 16};
}
#else
u64 eight_digits(u64 n) {
    u64 x = (n / 10000) | ((n % 10000) << 32);
    u64 y = ((x * 10486) >> 20) & 0x0000007F0000007FULL;
    x = y | ((x - y * 100) << 16);
    y = ((x * 103) >> 10) & 0x000F000F000F000FULL;
    return y | ((x - y * 10) << 8);
}

SixteenDigits sixteen_digits(u64 high, u64 low) {
    const u64 first_eight = eight_digits(high);
    const u64 last_eight = eight_digits(low);
    const int trailing = last_eight != 0 ? std::countl_zero(last_eight) / 8 : 8 + std::countl_zero(first_eight) / 8;
    return {static_cast<u128>(last_eight) << 64 | first_eight, trailing};
}
#endif

// Sixteen characters held in a word, the first in the lowest byte, stored at `at`.
void store_text(char* at, u128 word) {
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap128(word);
    std::memcpy(at, &word, sizeof word);
}

// The text of a value whose shortest decimal has few places (few_place_decimal): its
// digits (at most 10^15, with trailing zeros) stand with `places` of them after the
// point. The sixteen digits are built as one 128-bit word in registers and stored
// whole, the whole part and the fraction each by one store; nothing is read back from
// memory, so no store waits for another. Nothing is written (nullptr) for a value
// below 10^-4, which repr writes with an exponent.
char* few_place_text(char* out, u64 digits, int places) {
    const SixteenDigits sixteen = sixteen_digits(digits / 100000000, digits % 100000000);
    const u128 text = sixteen.values | zero_characters;
    const auto low = static_cast<u64>(sixteen.values);
    const auto high = static_cast<u64>(sixteen.values >> 64);
    const int lead = low != 0 ? std::countr_zero(low) / 8 : 8 + std::countr_zero(high) / 8;
    const int trail = sixteen.trailing_zeros;
    const int point = 16 - places - lead;  // digits before the point
    if (point > 0) {
        // The whole part, then the fraction without its trailing zeros ("0" when it has
        // none); the fraction's store covers what the first wrote past the point.
        store_text(out, text >> (8 * lead));
        out[point] = '.';
        if (places == 0) {
            out[point + 1] = '0';
            return out + point + 2;
        }
        store_text(out + point + 1, text >> (8 * (16 - places)));
        return out + point + 1 + std::max(places - std::min(trail, places), 1);
    }
    if (point <= -4) return nullptr;
    static constexpr char zeros[8] = {'0', '.', '0', '0', '0'};
    std::memcpy(out, zeros, sizeof zeros);
    out += 2 - point;
    store_text(out, text >> (8 * lead));
    return out + 16 - lead - trail;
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
    const int count = 17 - rest.trailing_zeros;  // digits up to the last non-zero one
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
        if (char* end = few_place_text(out, d.digits, -d.exponent)) return end;
    return decimal_text(out, d.digits, d.exponent);
}

bool finite_non_zero(double x) { return std::isfinite(x) && x != 0; }

}  // namespace

char* write_float_repr(double x, char* out) {
    if (!std::isfinite(x)) {
        if (std::isnan(x)) return std::copy_n("nan", 3, out);
        return x > 0 ? std::copy_n("inf", 3, out) : std::copy_n("-inf", 4, out);
    }
    if (x == 0) return std::copy_n(std::signbit(x) ? "-0.0" : "0.0", std::signbit(x) ? 4 : 3, out);
    // The shortest digits that read back to x, nearest to x, ties to even: those the
    // interpreter's repr writes.
    return finite_text(x, find_shortest_decimal(x), out);
}

char* write_float_repr_pair(double x, char between, double y, char* out) {
    if (!finite_non_zero(x) || !finite_non_zero(y)) {
        out = write_float_repr(x, out);
        *out++ = between;
        return write_float_repr(y, out);
    }
    // Both digit searches first: neither waits for the other's text.
    const FoundDecimal dx = find_shortest_decimal(x);
    const FoundDecimal dy = find_shortest_decimal(y);
    out = finite_text(x, dx, out);
    *out++ = between;
    return finite_text(y, dy, out);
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
