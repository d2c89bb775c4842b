// The text of a double written with few decimal places (a coordinate to the
// millimetre, say), as repr() writes it, in straight-line code that callers inline:
// writers of many numbers (the GeoJSON export, toWkt) then keep its constants in
// registers across their loops and pay no call per number. Every other double -- and
// any this road declines -- goes to the general writer of float_text.cpp, which gives
// the same text for the values this road takes.
//
// Method (shortest_double.hpp, "the few-place road"): for |x| in [2^e, 2^(e+1)) let k be
// the most places with 2^(e+1) 10^k <= 10^15, m = round(fl(|x| 10^k)); if m / 10^k == |x|
// (one correctly rounded division of exact doubles: exactly "m 10^-k reads back as x"),
// m 10^-k without its trailing zeros is the shortest decimal, the one repr writes. The
// road is tried for e in [-27, 48] (0 <= k <= 22, so 10^k is a double exactly), which
// also means x is finite, normal and not zero.
//
// The digits of m (at most 10^15, sixteen digits with leading zeros) are made in the
// lanes of one SSE2 vector (sixteen_digits), and the text is laid out by two stores of
// that word: the whole part, then the fraction without its trailing zeros.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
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

#if defined(__SSE2__)
inline SixteenDigits sixteen_digits(u64 high, u64 low) {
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
    const auto nonzero = static_cast<std::uint32_t>(~_mm_movemask_epi8(_mm_cmpeq_epi8(digits, _mm_setzero_si128())) & 0xFFFF);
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
    const u64 set = ((v + 0x7676767676767676ULL) & 0x8080808080808080ULL) >> 7;  // 0x80 where a byte is 1..9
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

// For each biased exponent the road tries (e from -27 to 48): 10^k, k places.
inline constexpr int first_biased = 1023 - 27;
inline constexpr int biased_count = 48 + 27 + 1;
struct Places {
    double power;
    int count;
};
inline constexpr std::array<Places, biased_count> places_of = [] {
    std::array<Places, biased_count> t{};
    for (int i = 0; i < biased_count; ++i) {
        const int e = first_biased + i - 1023;
        // 15 + floor(-(e + 1) log10 2), as shortest_double.cpp computes it.
        const int k = 15 + static_cast<int>((std::int64_t{-(e + 1)} * 661971961083LL) >> 41);
        double power = 1.0;
        for (int j = 0; j < k; ++j) power *= 10.0;
        t[static_cast<std::size_t>(i)] = {power, k};
    }
    return t;
}();
static_assert(places_of.front().count == 22 && places_of.back().count == 0);

// The digits m and places k of the road, or false.
inline bool few_place_digits(double x, u64& digits, int& places) {
    const u64 bits = std::bit_cast<u64>(x);
    const auto index = static_cast<unsigned>(static_cast<int>((bits >> 52) & 0x7FF) - first_biased);
    if (index >= static_cast<unsigned>(biased_count)) return false;
    const Places& p = places_of[index];
    const double a = std::bit_cast<double>(bits & ~(u64{1} << 63));
    // Rounded to an integer by the addition of 2^52: exact below 2^52, ties to even.
    constexpr double two52 = 4503599627370496.0;
    const double m = (a * p.power + two52) - two52;
    if (m / p.power != a) return false;
    digits = static_cast<u64>(static_cast<std::int64_t>(m));  // m < 2^52
    places = p.count;
    return true;
}

// The text of digits * 10^-places (digits from 1 to 10^15, trailing zeros left in) at
// `out`, which has room for 48 characters (all of which may be written); nullptr for a
// value below 10^-4, which repr writes with an exponent. Nothing is read back from
// memory, so no store waits for another.
inline char* few_place_layout(char* out, u64 digits, int places) {
    const u64 high = digits / 100000000;
    const SixteenDigits sixteen = sixteen_digits(high, digits - high * 100000000);
    const u128 text = sixteen.values | zero_characters;
    const int lead = std::countr_zero(sixteen.nonzero);        // zeros before the first digit
    const int trail = std::countl_zero(sixteen.nonzero) - 16;  // zeros after the last one
    const int point = 16 - places - lead;                      // digits before the point
    if (point > 0) [[likely]] {
        // The whole part, then the fraction without its trailing zeros ("0" when it has
        // none); the fraction's store covers what the first wrote past the point.
        store_text(out, text >> (8 * lead));
        out[point] = '.';
        if (places == 0) {
            out[point + 1] = '0';
            return out + point + 2;
        }
        store_text(out + point + 1, text >> (8 * (16 - places)));
        return out + point + 1 + std::max(places - trail, 1);
    }
    if (point <= -4) return nullptr;
    // "0.", up to three zeros, the digits.
    static constexpr char zeros[8] = {'0', '.', '0', '0', '0'};
    std::memcpy(out, zeros, sizeof zeros);
    out += 2 - point;
    store_text(out, text >> (8 * lead));
    return out + 16 - lead - trail;
}

// repr(x) at `out` (room for 48 characters) when x is a value of the road; nullptr
// otherwise, with `out` scratch.
inline char* few_place_repr(double x, char* out) {
    u64 digits;
    int places;
    if (!few_place_digits(x, digits, places)) [[unlikely]] return nullptr;
    // The sign is written whether or not there is one, and kept by stepping past it.
    out[0] = '-';
    return few_place_layout(out + (std::bit_cast<u64>(x) >> 63), digits, places);
}

}  // namespace velmor::float_text_detail
