#include "shortest_double.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <bit>
#include <optional>
#include <vector>

namespace velmor {
namespace {

using u64 = std::uint64_t;
using u128 = unsigned __int128;

constexpr int k_min = -324;
constexpr int k_max = 292;
constexpr int q_min = -1074;
constexpr u64 c_min = u64{1} << 52;
constexpr u64 mask63 = (u64{1} << 63) - 1;

// floor(q log10 2), floor(q log10 2 + log10 3/4) and floor(e log2 10), exact over the
// ranges used here.
constexpr int flog10pow2(int q) { return static_cast<int>((std::int64_t{q} * 661971961083LL) >> 41); }
int flog10_three_quarters_pow2(int q) {
    return static_cast<int>((std::int64_t{q} * 661971961083LL - 274743187321LL) >> 41);
}
int flog2pow10(int e) { return static_cast<int>((std::int64_t{e} * 913124641741LL) >> 38); }

struct Scale {
    u64 g1, g0;  // g = g1 2^63 + g0 = floor(10^-k 2^(125 - flog2pow10(-k))) + 1
};

// Little-endian base-2^32 big integers, only as much as building the table needs.
using Big = std::vector<std::uint32_t>;

void multiply_small(Big& a, std::uint32_t m) {
    u64 carry = 0;
    for (auto& limb : a) {
        const u64 v = u64{limb} * m + carry;
        limb = static_cast<std::uint32_t>(v);
        carry = v >> 32;
    }
    if (carry != 0) a.push_back(static_cast<std::uint32_t>(carry));
}

void divide_small(Big& a, std::uint32_t d) {
    u64 rest = 0;
    for (std::size_t i = a.size(); i-- > 0;) {
        const u64 v = (rest << 32) | a[i];
        a[i] = static_cast<std::uint32_t>(v / d);
        rest = v % d;
    }
    while (!a.empty() && a.back() == 0) a.pop_back();
}

// floor(a / 2^shift), which must fit in 128 bits.
u128 shifted_down(const Big& a, int shift) {
    u128 v = 0;
    for (int bit = 127; bit >= 0; --bit) {
        const std::size_t at = static_cast<std::size_t>(shift + bit);
        const std::size_t limb = at / 32;
        if (limb < a.size() && ((a[limb] >> (at % 32)) & 1u)) v |= u128{1} << bit;
    }
    return v;
}

Scale scale_of(u128 floor_value) {
    const u128 g = floor_value + 1;
    return Scale{static_cast<u64>(g >> 63), static_cast<u64>(g) & mask63};
}

std::array<Scale, k_max - k_min + 1> build_scales() {
    return [] {
        std::array<Scale, k_max - k_min + 1> t{};
        // k <= 0: 10^-k is an integer.
        Big power{1};
        for (int n = 0; n <= -k_min; ++n) {
            const int e = flog2pow10(n);
            u128 v;
            if (e < 125) {
                v = 0;
                for (std::size_t i = power.size(); i-- > 0;) v = (v << 32) | power[i];
                v <<= (125 - e);
            } else {
                v = shifted_down(power, e - 125);
            }
            t[static_cast<std::size_t>(-n - k_min)] = scale_of(v);
            multiply_small(power, 10);
        }
        // k > 0: floor(2^(125 - e) / 10^k) = floor(floor(2^m / 10^k) / 2^(m - 125 + e)).
        constexpr int m = 1500;
        Big quotient(m / 32 + 1, 0);
        quotient.back() = 1u << (m % 32);
        for (int k = 1; k <= k_max; ++k) {
            divide_small(quotient, 10);
            const int e = flog2pow10(-k);
            t[static_cast<std::size_t>(k - k_min)] = scale_of(shifted_down(quotient, m - 125 + e));
        }
        return t;
    }();
}

// Built when the module is loaded, so that a lookup is a plain load.
const std::array<Scale, k_max - k_min + 1> scales = build_scales();

u64 multiply_high(u64 a, u64 b) { return static_cast<u64>((u128{a} * b) >> 64); }

// (g cp) >> 127, with the lowest bit set when any bit shifted out was set.
u64 rop(const Scale& g, u64 cp) {
    const u64 x1 = multiply_high(g.g0, cp);
    const u64 y0 = g.g1 * cp;
    const u64 y1 = multiply_high(g.g1, cp);
    const u64 z = (y0 >> 1) + x1;
    const u64 vbp = y1 + (z >> 63);
    return vbp | (((z & mask63) + mask63) >> 63);
}

ShortestDecimal trimmed(u64 f, int e) {
    // Up to 16 trailing zeros (f < 10^17), in halving steps.
    while (f % 100000000 == 0) {
        f /= 100000000;
        e += 8;
    }
    if (f % 10000 == 0) {
        f /= 10000;
        e += 4;
    }
    if (f % 100 == 0) {
        f /= 100;
        e += 2;
    }
    if (f % 10 == 0) {
        f /= 10;
        e += 1;
    }
    return ShortestDecimal{f, e};
}

ShortestDecimal to_decimal(int q, u64 c, int dk) {
    const u64 out = c & 1;
    const u64 cb = c << 2;
    const u64 cbr = cb + 2;
    u64 cbl;
    int k;
    if (c != c_min || q == q_min) {
        cbl = cb - 2;
        k = flog10pow2(q);
    } else {
        cbl = cb - 1;
        k = flog10_three_quarters_pow2(q);
    }
    const int h = q + flog2pow10(-k) + 2;
    const Scale& g = scales[static_cast<std::size_t>(k - k_min)];
    const u64 vb = rop(g, cb << h);
    const u64 vbl = rop(g, cbl << h);
    const u64 vbr = rop(g, cbr << h);

    // The candidates are all weighed and the choice made without branches: which one
    // wins depends on the digits, which no predictor learns.
    const u64 s = vb >> 2;
    // One digit fewer: the multiples of ten around s.
    const u64 sp10 = 10 * multiply_high(s, 115292150460684698ULL << 4);
    const u64 tp10 = sp10 + 10;
    const bool upin = vbl + out <= sp10 << 2;
    const bool wpin = (tp10 << 2) + out <= vbr;
    // (s is at least 2^52 * 3/4 for a normal double: the shorter candidates have at
    // least two digits.)
    const bool shorter = upin != wpin;
    // Otherwise s or s + 1: the one in the interval (one of them is), or when both
    // are, the nearer, ties to the even one.
    const u64 t = s + 1;
    const bool uin = vbl + out <= s << 2;
    const bool win = (t << 2) + out <= vbr;
    const std::int64_t cmp = static_cast<std::int64_t>(vb - ((s + t) << 1));
    const bool nearer_s = cmp + static_cast<std::int64_t>(s & 1) <= 0;  // cmp < 0, or cmp == 0 for even s
    const bool pick_s = uin & (!win | nearer_s);
    const u64 longer_digits = t - static_cast<u64>(pick_s);
    const u64 shorter_digits = upin ? sp10 : tp10;
    // Chosen by masks: a conditional here would be compiled to a branch.
    const u64 take_shorter = u64{0} - static_cast<u64>(shorter);
    return {(shorter_digits & take_shorter) | (longer_digits & ~take_shorter), k + (shorter ? 0 : dk)};
}

// Out of line: it needs a frame the common case does without.
[[gnu::noinline]] ShortestDecimal subnormal_decimal(double x) {
    char text[64];
    const auto res = std::to_chars(text, text + sizeof text, std::fabs(x), std::chars_format::scientific);
    u64 digits = 0;
    const char* p = text;
    for (; p < res.ptr && *p != 'e'; ++p)
        if (*p != '.') digits = digits * 10 + static_cast<u64>(*p - '0');
    const int point_shift = static_cast<int>(std::count_if(static_cast<const char*>(text), p, [](char c) { return c != '.'; })) - 1;
    int exponent = 0;
    std::from_chars(p + 1 + (p[1] == '+'), res.ptr, exponent);
    return trimmed(digits, exponent - point_shift);
}

// The powers of ten that are doubles exactly.
constexpr std::array<double, 23> exact_powers = [] {
    std::array<double, 23> p{};
    double v = 1.0;
    for (double& power : p) {
        power = v;
        v *= 10.0;
    }
    return p;
}();

// The few-place method (see the header): m = round(|x| 10^k) for the most places k that
// keep |x| 10^k at most 10^15, when m / 10^k reads back as |x|. `biased` is x's biased
// exponent (a normal double).
std::optional<ShortestDecimal> few_place_decimal(double x, int biased) {
    // The most places for a double below 2^(e + 1): the largest k with
    // 2^(e + 1) 10^k <= 10^15, that is 15 + floor(-(e + 1) log10 2).
    const int k = 15 + flog10pow2(-(biased - 1023 + 1));
    if (k < 0 || k >= static_cast<int>(exact_powers.size())) return std::nullopt;
    const double a = std::fabs(x);
    const double power = exact_powers[static_cast<std::size_t>(k)];
    // Rounded to an integer by the addition of 2^52: exact below 2^52, ties to even.
    constexpr double two52 = 4503599627370496.0;
    const double m = (a * power + two52) - two52;
    if (m / power != a) return std::nullopt;
    return ShortestDecimal{static_cast<u64>(m), -k};
}


// The general method for a finite, non-zero double, without the few-place method. Kept
// out of line, so that the few-place method does not pay for the registers it needs.
[[gnu::noinline]] FoundDecimal general_shortest_decimal(double x, int biased) {
    if (biased != 0) {
        const u64 fraction = std::bit_cast<u64>(x) & (c_min - 1);
        const int mq = -q_min + 1 - biased;
        const u64 c = c_min | fraction;
        // Integers below 2^53 are their own shortest decimal.
        if (0 < mq && mq < 53) {
            const u64 f = c >> mq;
            if ((f << mq) == c) return {f, 0, false};
        }
        ShortestDecimal d = to_decimal(-mq, c, 0);
        // The upper candidate can reach 10^17, which is 10^16 with one zero more.
        if (d.digits >= 100000000000000000ULL) {
            d.digits /= 10;
            d.exponent += 1;
        }
        return {d.digits, d.exponent, false};
    }
    // Subnormal values keep so few significant bits that a one-digit decimal can be
    // the shortest, which the two-digit floor of this method does not consider: the
    // standard library's exact shortest conversion handles them.
    const ShortestDecimal d = subnormal_decimal(x);
    return {d.digits, d.exponent, false};
}

}  // namespace

FoundDecimal find_shortest_decimal(double x) {
    const int biased = static_cast<int>((std::bit_cast<u64>(x) >> 52) & 0x7FF);
    if (biased != 0)
        if (const auto few = few_place_decimal(x, biased)) return {few->digits, few->exponent, true};
    return general_shortest_decimal(x, biased);
}

ShortestDecimal shortest_decimal_with_zeros(double x) {
    const FoundDecimal d = find_shortest_decimal(x);
    return {d.digits, d.exponent};
}

std::optional<ShortestDecimal> few_place_decimal(double x) {
    const int biased = static_cast<int>((std::bit_cast<u64>(x) >> 52) & 0x7FF);
    if (biased == 0 || biased == 0x7FF) return std::nullopt;
    return few_place_decimal(x, biased);
}

ShortestDecimal shortest_decimal(double x) {
    const ShortestDecimal d = shortest_decimal_with_zeros(x);
    return trimmed(d.digits, d.exponent);
}

}  // namespace velmor
