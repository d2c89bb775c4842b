#include "json_pair_list.hpp"

#include <bit>
#include <cstring>

#include "few_place_text.hpp"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(VELMOR_FLOAT_TEXT_NO_SIMD)
#define VELMOR_WIDE_PAIRS 1
#include <immintrin.h>
#endif

namespace velmor::json {
namespace {

using float_text_detail::few_place_digits;
using float_text_detail::few_place_repr;
using float_text_detail::point_layouts;
using float_text_detail::u64;

struct Pair {
    double x, y;
};

Pair pair_at(const unsigned char* p) {
    Pair v;
    std::memcpy(&v.x, p, sizeof v.x);
    std::memcpy(&v.y, p + sizeof v.x, sizeof v.y);
    return v;
}

void record_end(unsigned char* ends, std::size_t k, std::uint32_t end) {
    if (ends != nullptr) std::memcpy(ends + k * sizeof end, &end, sizeof end);
}

// "[x, y], " for any two doubles.
inline char* listed_pair(char* w, Pair v) {
    *w = '[';
    w = write_real(w + 1, v.x);
    std::memcpy(w, ", ", 2);
    w = write_real(w + 2, v.y);
    std::memcpy(w, "], ", 4);
    return w + 3;
}

// The same when both numbers take the few-place method; nullptr otherwise.
inline char* listed_few_place_pair(char* w, Pair v) {
    *w = '[';
    w = few_place_repr(v.x, w + 1);
    if (w == nullptr) [[unlikely]]
        return nullptr;
    std::memcpy(w, ", ", 2);
    w = few_place_repr(v.y, w + 2);
    if (w == nullptr) [[unlikely]]
        return nullptr;
    std::memcpy(w, "], ", 4);
    return w + 3;
}

// Pairs the few-place method takes are written by an inner loop that calls nothing, so
// that the method's constants stay in registers across it; the others leave it for one
// general pair.
char* portable_pairs(char* out, const unsigned char* pairs, std::ptrdiff_t stride, std::size_t n,
                     unsigned char* ends, std::uint32_t offset) {
    const char* const origin = out;
    std::size_t k = 0;
    while (k < n) {
        for (; k < n; ++k, pairs += stride) {
            char* const end = listed_few_place_pair(out, pair_at(pairs));
            if (end == nullptr) break;
            out = end;
            record_end(ends, k, offset + static_cast<std::uint32_t>(out - origin));
        }
        if (k == n) break;
        out = listed_pair(out, pair_at(pairs));
        record_end(ends, k, offset + static_cast<std::uint32_t>(out - origin));
        ++k;
        pairs += stride;
    }
    return out;
}

#if defined(VELMOR_WIDE_PAIRS)

using float_text_detail::first_biased;
using float_text_detail::places_of;

// Pairs of numbers of at least 1 in magnitude that the few-place method takes (the most
// common by far: coordinates) are written with both numbers' steps done at once: the method's
// rounding and check (few_place_text.hpp, few_place_digits) in the two lanes of one
// vector of doubles, the digits (sixteen_digit_vector) x's in the low half of a 256-bit
// vector and y's in the high half, and the point let in (few_place_text) into both.
// Other pairs take listed_pair.
template <bool Record>
__attribute__((target("avx2,bmi,bmi2"), always_inline)) inline char* wide_pairs_of(
    char* out, const unsigned char* pairs, std::ptrdiff_t stride, std::size_t n, unsigned char* ends,
    std::uint32_t offset) {
    // The rows of magnitudes from 1 (e = 0) to below 2^49.
    constexpr u64 first_whole = 1023;
    constexpr u64 whole_rows = static_cast<u64>(float_text_detail::biased_count) - (first_whole - first_biased);
    const auto* const rows = &places_of[first_whole - first_biased];
    __m128i magnitude = _mm_set1_epi64x(0x7FFFFFFFFFFFFFFFLL);
    __m128d two52 = _mm_set1_pd(4503599627370496.0);
    __m256i quarter_magic = _mm256_set1_epi32(static_cast<int>(0xD1B71759));
    __m256i ten_thousand = _mm256_set1_epi32(10000);
    __m256i pair_magic = _mm256_set1_epi16(10486);
    __m256i hundred = _mm256_set1_epi16(100);
    __m256i digit_magic = _mm256_set1_epi16(6554);
    __m256i ten = _mm256_set1_epi16(10);
    __m128i zeros = _mm_set1_epi8('0');
    // Kept in registers across the loop (the compiler would make them again for every
    // pair, and trade the multiplications for shifts and adds).
    __asm__("" : "+x"(magnitude), "+x"(two52), "+x"(quarter_magic), "+x"(ten_thousand), "+x"(pair_magic),
            "+x"(hundred), "+x"(digit_magic), "+x"(ten), "+x"(zeros));
    // Ends are counted from here.
    const auto base = reinterpret_cast<std::uintptr_t>(out) - offset;
    for (std::size_t k = 0; k < n; ++k, pairs += stride) {
        const __m128d xy = _mm_loadu_pd(reinterpret_cast<const double*>(pairs));
        const __m128i bits = _mm_and_si128(_mm_castpd_si128(xy), magnitude);
        const __m128i biased = _mm_srli_epi64(bits, 52);
        const u64 ix = static_cast<u64>(_mm_cvtsi128_si64(biased)) - first_whole;
        const u64 iy = static_cast<u64>(_mm_extract_epi64(biased, 1)) - first_whole;
        char* w;
        if ((ix < whole_rows) & (iy < whole_rows)) [[likely]] {
            const float_text_detail::Places& rx = rows[ix];
            const float_text_detail::Places& ry = rows[iy];
            const __m128d a = _mm_castsi128_pd(bits);
            const __m128d power = _mm_loadh_pd(_mm_load_sd(&rx.power), &ry.power);
            // Rounded to integers by the addition of 2^52; their bits then hold them.
            const __m128d shifted = _mm_add_pd(_mm_mul_pd(a, power), two52);
            const __m128d m = _mm_sub_pd(shifted, two52);
            if (_mm_movemask_pd(_mm_cmpneq_pd(_mm_div_pd(m, power), a)) == 0) [[likely]] {
                const __m128i digits = _mm_sub_epi64(_mm_castpd_si128(shifted), _mm_castpd_si128(two52));
                const auto dx = static_cast<u64>(_mm_cvtsi128_si64(digits));
                const auto dy = static_cast<u64>(_mm_extract_epi64(digits, 1));
                const bool longer_x = dx >= rx.threshold, longer_y = dy >= ry.threshold;
                const u64 ax = dx * (longer_x ? rx.longer_scale : rx.scale);
                const u64 ay = dy * (longer_y ? ry.longer_scale : ry.scale);
                const auto wx = static_cast<unsigned>(rx.whole) + (longer_x ? 1U : 0U);
                const auto wy = static_cast<unsigned>(ry.whole) + (longer_y ? 1U : 0U);
                const u64 hx = ax / 100000000, hy = ay / 100000000;
                const __m256i halves = _mm256_set_epi64x(
                    static_cast<long long>(ay - hy * 100000000), static_cast<long long>(hy),
                    static_cast<long long>(ax - hx * 100000000), static_cast<long long>(hx));
                const __m256i quarter_high = _mm256_srli_epi64(_mm256_mul_epu32(halves, quarter_magic), 45);
                const __m256i quarter_low = _mm256_sub_epi32(halves, _mm256_mul_epu32(quarter_high, ten_thousand));
                const __m256i quarters = _mm256_or_si256(quarter_high, _mm256_slli_epi64(quarter_low, 32));
                const __m256i pair_high = _mm256_srli_epi16(_mm256_mulhi_epu16(quarters, pair_magic), 4);
                const __m256i pair_low = _mm256_sub_epi16(quarters, _mm256_mullo_epi16(pair_high, hundred));
                const __m256i digit_pairs = _mm256_or_si256(pair_high, _mm256_slli_epi32(pair_low, 16));
                const __m256i tens = _mm256_mulhi_epu16(digit_pairs, digit_magic);
                const __m256i ones = _mm256_sub_epi16(digit_pairs, _mm256_mullo_epi16(tens, ten));
                const __m256i values = _mm256_or_si256(tens, _mm256_slli_epi16(ones, 8));
                const auto nonzero = static_cast<std::uint32_t>(
                    _mm256_movemask_epi8(_mm256_cmpgt_epi8(values, _mm256_setzero_si256())));
                const auto* lx = reinterpret_cast<const __m128i*>(&point_layouts[wx]);
                const auto* ly = reinterpret_cast<const __m128i*>(&point_layouts[wy]);
                const __m256i kept = _mm256_and_si256(values, _mm256_loadu2_m128i(ly, lx));
                const __m256i moved =
                    _mm256_and_si256(_mm256_bslli_epi128(values, 1), _mm256_loadu2_m128i(ly + 1, lx + 1));
                const __m256i text =
                    _mm256_or_si256(_mm256_or_si256(kept, moved), _mm256_loadu2_m128i(ly + 2, lx + 2));
                // As few_place_text lays out each number; the signs written whether or
                // not there is one, and kept by stepping past them.
                const auto signs = static_cast<unsigned>(_mm_movemask_pd(xy));
                std::memcpy(out, "[-", 2);
                w = out + 1 + (signs & 1);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(w + 16), zeros);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm256_castsi256_si128(text));
                // Up to the last digit that is not zero, at least one after the point.
                w += 2 + (31 ^ __builtin_clz((nonzero & 0xFFFF) | 1U << wx));
                std::memcpy(w, ", -", 3);
                w += 2 + (signs >> 1);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(w + 16), zeros);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm256_extracti128_si256(text, 1));
                w += 2 + (31 ^ __builtin_clz((nonzero >> 16) | 1U << wy));
                std::memcpy(w, "], ", 4);
                w += 3;
            } else {
                w = listed_pair(out, pair_at(pairs));
            }
        } else {
            w = listed_pair(out, pair_at(pairs));
        }
        out = w;
        if constexpr (Record) {
            const auto end = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(out) - base);
            std::memcpy(ends + k * sizeof end, &end, sizeof end);
        }
    }
    return out;
}

__attribute__((target("avx2,bmi,bmi2"))) char* wide_pairs(char* out, const unsigned char* pairs,
                                                           std::ptrdiff_t stride, std::size_t n, unsigned char* ends,
                                                           std::uint32_t offset) {
    if (ends == nullptr) return wide_pairs_of<false>(out, pairs, stride, n, ends, offset);
    return wide_pairs_of<true>(out, pairs, stride, n, ends, offset);
}

#endif

ListedPairsWriter best_writer() {
    if (const ListedPairsWriter wide = listed_pairs_detail::wide_writer()) return wide;
    return listed_pairs_detail::portable_writer();
}

}  // namespace

char* write_listed_pairs(char* out, const unsigned char* pairs, std::ptrdiff_t stride, std::size_t n,
                         unsigned char* ends, std::uint32_t offset) {
    static const ListedPairsWriter writer = best_writer();
    return writer(out, pairs, stride, n, ends, offset);
}

namespace listed_pairs_detail {

ListedPairsWriter portable_writer() { return portable_pairs; }

ListedPairsWriter wide_writer() {
#if defined(VELMOR_WIDE_PAIRS)
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2"))
        return wide_pairs;
#endif
    return nullptr;
}

}  // namespace listed_pairs_detail

}  // namespace velmor::json
