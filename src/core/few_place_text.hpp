// The text of a double written with few decimal places (a coordinate to the
// millimetre, say), as repr() writes it, in straight-line code that callers inline:
// writers of many numbers (the GeoJSON export, toWkt) then keep its constants in
// registers across their loops and pay no call per number. Every other double -- and
// any this method declines -- goes to the general writer of float_text.cpp, which gives
// the same text for the values this method takes.
//
// Method (shortest_double.hpp, "the few-place method"): for |x| in [2^e, 2^(e+1)) let k be
// the most places with 2^(e+1) 10^k <= 10^15, m = round(fl(|x| 10^k)); if m / 10^k == |x|
// (one correctly rounded division of exact doubles: exactly "m 10^-k reads back as x"),
// m 10^-k without its trailing zeros is the shortest decimal, the one repr writes. The
// method is tried for e in [-27, 48] (0 <= k <= 22, so 10^k is a double exactly), which
// also means x is finite, normal and not zero.
//
// m is below 10^15 (|x| 10^k < 2^(e+1) 10^k <= 10^15, and m = 10^15 would read back as
// 10^(15-k) >= 2^(e+1), outside the binade), so it has at most fifteen digits. Their
// count d is known from the exponent up to one: m lies between m(2^e) = round(2^e 10^k)
// and round(2^(e+1) 10^k) <= 2 m(2^e) + 1, so d is the count of m(2^e), or one more from
// the next power of ten on (a table row per exponent holds both, checked when it is
// built). Multiplied by 10^(16-d), m has its first digit first among sixteen; their
// values are made in the lanes of one SSE2 vector (sixteen_digits), and the text is that
// vector with the point let in after the whole part (a byte shift and two masks), stored
// at once: no shift by a varying count, no second store of the digits.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__) && !defined(VELMOR_FLOAT_TEXT_NO_SIMD)
#define VELMOR_FLOAT_TEXT_SSE2 1
#include <emmintrin.h>
#endif

namespace velmor::float_text_detail {

using u64 = std::uint64_t;
using u128 = unsigned __int128;

// The sixteen decimal digits of high * 10^8 + low (high, low < 10^8), leading zeros
// included, as byte values 0..9 in one 128-bit word, the first digit in the lowest
// byte; and a mask with bit i set when digit i is not zero.
//
// Both halves are split at once in the lanes of one vector where there are vectors, in
// place-value steps: into four-digit quarters (n * 0xD1B71759 >> 45 is n / 10^4 for any
// n < 2^32), two-digit pairs (x * 10486 >> 20 is x / 100 for x < 43700) and digits
// (x * 6554 >> 16 is x / 10 for x < 100); each step's products fit their lanes.
// Elsewhere the same steps run in the lanes of a 64-bit word, one half at a time
// (x * 103 >> 10 is x / 10 for x < 179).
struct SixteenDigits {
    u128 values;
    std::uint32_t nonzero;
};

#if defined(VELMOR_FLOAT_TEXT_SSE2)
inline __m128i sixteen_digit_vector(u64 high, u64 low) {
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
    return _mm_or_si128(tens, _mm_slli_epi16(ones, 8));
}

inline SixteenDigits sixteen_digits(u64 high, u64 low) {
    const __m128i digits = sixteen_digit_vector(high, low);
    const auto first_eight = static_cast<u64>(_mm_cvtsi128_si64(digits));
    const auto last_eight = static_cast<u64>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(digits, digits)));
    const auto nonzero = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(digits, _mm_setzero_si128())));
    return {static_cast<u128>(last_eight) << 64 | first_eight, nonzero};
}
#else
inline u64 eight_digits(u64 n) {
    u64 x = (n / 10000) | ((n % 10000) << 32);
    u64 y = ((x * 10486) >> 20) & 0x0000007F0000007FULL;
    x = y | ((x - y * 100) << 16);
    y = ((x * 103) >> 10) & 0x000F000F000F000FULL;
    return y | ((x - y * 10) << 8);
}

// One bit for each non-zero byte of a word of byte values 0..9.
inline std::uint32_t nonzero_bytes(u64 v) {
    const u64 set = ((v + 0x7F7F7F7F7F7F7F7FULL) & 0x8080808080808080ULL) >> 7;  // 0x80 where a byte is 1..9
    return static_cast<std::uint32_t>((set * 0x0102040810204080ULL) >> 56);
}

inline SixteenDigits sixteen_digits(u64 high, u64 low) {
    const u64 first_eight = eight_digits(high);
    const u64 last_eight = eight_digits(low);
    return {static_cast<u128>(last_eight) << 64 | first_eight,
            nonzero_bytes(first_eight) | nonzero_bytes(last_eight) << 8};
}
#endif

// '0' in each byte of a 128-bit word.
inline constexpr u128 zero_characters = ~u128{0} / 255 * '0';

// Sixteen characters held in a word, the first in the lowest byte, stored at `at`.
inline void store_text(char* at, u128 word) {
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap128(word);
    std::memcpy(at, &word, sizeof word);
}

// How sixteen digits take the point after `whole` of them (1 to 15): the bytes below
// `whole` stay (kept), the others move up one (moved), and `text` brings the point to
// the byte left between and '0' to every other byte, turning digit values into
// characters.
struct PointLayout {
    u128 kept;
    u128 moved;
    u128 text;
};
inline constexpr std::array<PointLayout, 16> point_layouts = [] {
    std::array<PointLayout, 16> t{};
    for (int p = 1; p < 16; ++p) {
        const u128 below = (u128{1} << (8 * p)) - 1;
        const u128 through = p == 15 ? ~u128{0} : (u128{1} << (8 * (p + 1))) - 1;
        t[static_cast<std::size_t>(p)] = {below, ~through,
                                          (zero_characters & ~(u128{0xFF} << (8 * p))) | u128{'.'} << (8 * p)};
    }
    return t;
}();

// The text of `aligned` -- sixteen digits, the first not zero, the last one zero -- with
// the point after `whole` of them (at most 15), and without the zeros that end the
// fraction (one is kept when it has no other digit), at `out`, which has room for 48
// characters (all of which may be written); nullptr for a value below 10^-4, which repr
// writes with an exponent. Nothing is read back from memory.
inline char* few_place_text(char* out, u64 aligned, std::int64_t whole) {
    const u64 high = aligned / 100000000;
    const u64 low = aligned - high * 100000000;
#if defined(VELMOR_FLOAT_TEXT_SSE2)
    const __m128i values = sixteen_digit_vector(high, low);
    // The first digit is not zero, so neither is the mask.
    const auto nonzero = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(values, _mm_setzero_si128())));
    const __m128i zeros = _mm_set1_epi8('0');
    if (whole > 0) [[likely]] {
        const auto* layout = reinterpret_cast<const __m128i*>(&point_layouts[static_cast<std::size_t>(whole)]);
        const __m128i kept = _mm_and_si128(values, _mm_load_si128(layout));
        const __m128i moved = _mm_and_si128(_mm_slli_si128(values, 1), _mm_load_si128(layout + 1));
        const __m128i text = _mm_or_si128(_mm_or_si128(kept, moved), _mm_load_si128(layout + 2));
        // A fifteen-digit whole part puts the fraction's "0" in the seventeenth place.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), zeros);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), text);
        // Up to the last digit that is not zero, and at least one after the point.
        return out + 1 + (32 - __builtin_clz(nonzero | 1U << whole));
    }
    if (whole <= -4) return nullptr;
    // "0.", up to three zeros, the digits.
    static constexpr char leading[8] = {'0', '.', '0', '0', '0', '0', '0', '0'};
    std::memcpy(out, leading, sizeof leading);
    out += 2 - whole;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(values, zeros));
    return out + (32 - __builtin_clz(nonzero));
#else
    const SixteenDigits sixteen = sixteen_digits(high, low);
    if (whole > 0) [[likely]] {
        const PointLayout& layout = point_layouts[static_cast<std::size_t>(whole)];
        store_text(out + 16, zero_characters);
        store_text(out, (sixteen.values & layout.kept) | ((sixteen.values << 8) & layout.moved) | layout.text);
        return out + 1 + (32 - __builtin_clz(sixteen.nonzero | 1U << whole));
    }
    if (whole <= -4) return nullptr;
    static constexpr char leading[8] = {'0', '.', '0', '0', '0', '0', '0', '0'};
    std::memcpy(out, leading, sizeof leading);
    out += 2 - whole;
    store_text(out, sixteen.values | zero_characters);
    return out + (32 - __builtin_clz(sixteen.nonzero));
#endif
}

// The digits of a few-place value (1 to 10^15 - 1, trailing zeros left in) with `places`
// places laid out as repr writes them, at `out` (room for 48 characters); nullptr below
// 10^-4.
inline char* few_place_layout(char* out, u64 digits, int places) {
    int count = 1;
    for (u64 power = 10; power <= digits && count < 16; power *= 10) ++count;
    u64 scale = 1;
    for (int i = count; i < 16; ++i) scale *= 10;
    return few_place_text(out, digits * scale, count - places);
}

// For each biased exponent the method tries (e from -27 to 48) the places k, 10^k, and
// what the digit count d of m gives: m below 10^d (threshold) has d digits, brought to
// sixteen by 10^(16-d) (scale) with d - k before the point (whole); m at or above it
// has one digit more.
inline constexpr int first_biased = 1023 - 27;
inline constexpr int biased_count = 48 + 27 + 1;
struct Places {
    double power;
    u64 threshold;
    u64 scale;
    u64 longer_scale;
    std::int64_t whole;
};

constexpr int decimal_digits(u128 v) {
    int d = 0;
    for (; v != 0; v /= 10) ++d;
    return d;
}

// round(2^e 10^k), ties to even: what the method computes for |x| = 2^e.
constexpr u128 rounded_scaled_power(int e, u128 power) {
    if (e >= 0) return power << e;
    const int s = -e;
    const u128 q = power >> s;
    const u128 r = power & ((u128{1} << s) - 1);
    const u128 half = u128{1} << (s - 1);
    return q + ((r > half || (r == half && (q & 1) != 0)) ? 1 : 0);
}

inline constexpr std::array<Places, biased_count> places_of = [] {
    std::array<Places, biased_count> t{};
    for (int i = 0; i < biased_count; ++i) {
        const int e = first_biased + i - 1023;
        // 15 + floor(-(e + 1) log10 2), as shortest_double.cpp computes it.
        const int k = 15 + static_cast<int>((std::int64_t{-(e + 1)} * 661971961083LL) >> 41);
        double power = 1.0;
        u128 exact = 1;
        for (int j = 0; j < k; ++j) power *= 10.0, exact *= 10;
        const int d = decimal_digits(rounded_scaled_power(e, exact));
        u128 threshold = 1, scale = 1;
        for (int j = 0; j < d; ++j) threshold *= 10;
        for (int j = d; j < 16; ++j) scale *= 10;
        // The largest m of the binade must stay below 10^(d+1), and below 10^15.
        const u128 largest = rounded_scaled_power(e + 1, exact);
        if (d < 1 || d > 15 || largest >= threshold * 10 || largest > 1000000000000000ULL) throw "bad row";
        t[static_cast<std::size_t>(i)] = {power, static_cast<u64>(threshold), static_cast<u64>(scale),
                                          static_cast<u64>(scale / 10), d - k};
    }
    return t;
}();
static_assert(places_of.front().power == 1e22 && places_of.back().power == 1.0);

// The digits of the few-place method for x -- m brought to sixteen digits, the first not zero -- and
// how many of them come before the point, or false.
inline bool few_place_digits(double x, u64& aligned, std::int64_t& whole) {
    const u64 bits = std::bit_cast<u64>(x) & ~(u64{1} << 63);
    const u64 index = (bits >> 52) - first_biased;
    if (index >= biased_count) return false;
    const Places& p = places_of[index];
    const double a = std::bit_cast<double>(bits);
    // Rounded to an integer by the addition of 2^52: exact below 2^52, ties to even.
    constexpr double two52 = 4503599627370496.0;
    const double m = (a * p.power + two52) - two52;
    if (m / p.power != a) return false;
    const auto digits = static_cast<u64>(static_cast<std::int64_t>(m));  // m < 10^15
    const bool longer = digits >= p.threshold;
    aligned = digits * (longer ? p.longer_scale : p.scale);
    whole = p.whole + (longer ? 1 : 0);
    return true;
}

// repr(x) at `out` (room for 48 characters) when x is a value the few-place method takes; nullptr
// otherwise, with `out` scratch.
inline char* few_place_repr(double x, char* out) {
    u64 aligned;
    std::int64_t whole;
    if (!few_place_digits(x, aligned, whole)) [[unlikely]] return nullptr;
    // The sign is written whether or not there is one, and kept by stepping past it.
    out[0] = '-';
    return few_place_text(out + (std::bit_cast<u64>(x) >> 63), aligned, whole);
}

}  // namespace velmor::float_text_detail
