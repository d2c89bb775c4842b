// Reading a JSON number where it stands in a text, as the interpreter's JSON reader
// scans and converts it: the loader's hot loop, so everything here is inline.
//
// Method: the digits are gathered into a 64-bit integer (at most 19 of them, so
// exactly). A float whose digits are at most 2^53 and whose power of ten is at most
// 10^22 is then one correctly rounded multiplication or division of two exact doubles
// (Clinger, "How to read floating point numbers accurately", 1990); any other goes to
// std::from_chars, which rounds correctly. Either way the value is the interpreter's
// float() of the text, exactly.
//
// One-byte texts are scanned eight characters a step (SWAR): which bytes are digits is
// found with one addition, and the value of up to eight digits with three
// multiplications (the digits paired, the pairs joined, the quadruples joined).
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "coordinate_tree.hpp"

namespace velmor::geometry {

// std::from_chars of a text of the JSON number grammar (ASCII), correctly rounded like
// the interpreter's float(): beyond the largest double it is infinite, below the
// smallest subnormal a signed zero.
double read_real(const char* first, const char* last);

namespace numbers {

inline bool is_digit(char32_t c) { return c - U'0' < 10U; }

inline constexpr std::uint64_t powers_of_ten[] = {1ULL,      10ULL,      100ULL,      1000ULL,     10000ULL,
                                                  100000ULL, 1000000ULL, 10000000ULL, 100000000ULL};
inline constexpr double exact_powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                          1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A run of decimal digits: how many, and their value while there are at most 19.
struct DigitRun {
    std::size_t count = 0;
    std::uint64_t value = 0;
};

// The value of the first `n` digits (1 <= n <= 8) of a word holding one digit value a
// byte, the first in the lowest byte: the digits are moved to the top (the zeros left
// before them change nothing), then paired, quadrupled and joined.
inline std::uint64_t value_of_digits(std::uint64_t digits, std::size_t n) {
    std::uint64_t v = digits << (64 - 8 * n);
    v = v * 10 + (v >> 8);
    v = (((v & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
         (((v >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
        32;
    return v & 0xFFFFFFFFULL;
}

// The digits at `q` (advanced past them), gathered onto `run`.
template <class Char>
inline void gather_digits(const Char*& q, const Char* end, DigitRun& run) {
    if constexpr (sizeof(Char) == 1) {
        // Which bytes are digits: a digit is at most 9 after taking away '0'; adding
        // 0x76 sets the high bit of every larger byte (a carry out of a byte only
        // reaches bytes after the first non-digit).
        while (end - q >= 8) {
            std::uint64_t word;
            std::memcpy(&word, q, 8);
            if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
            const std::uint64_t digits = word ^ 0x3030303030303030ULL;
            const std::uint64_t others = ((digits + 0x7676767676767676ULL) | digits) & 0x8080808080808080ULL;
            const auto n = others == 0 ? std::size_t{8} : static_cast<std::size_t>(std::countr_zero(others) / 8);
            if (n == 0) return;
            if (run.count + n <= 19) run.value = run.value * powers_of_ten[n] + value_of_digits(digits, n);
            run.count += n;
            q += n;
            if (n < 8) return;
        }
    }
    for (; q < end && is_digit(*q); ++q) {
        if (run.count < 19) run.value = run.value * 10 + static_cast<std::uint64_t>(*q - Char('0'));
        ++run.count;
    }
}

// The usual coordinate, d.d with one to seven digits on either side of the point and no
// exponent, at `q` (after the sign) of a one-byte text with at least 16 characters
// from `q` on: one word for the digits before the point, one for those after. Its
// digits (at most 14) and the power of ten are exact doubles, so one division rounds
// correctly. False for any other shape, which the general reading takes.
template <class Char>
inline bool read_short_decimal(const Char*& q, bool negative, Number& out) {
    const auto load = [](const Char* at) {
        std::uint64_t word;
        std::memcpy(&word, at, 8);
        if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
        return word ^ 0x3030303030303030ULL;
    };
    const auto digit_count = [](std::uint64_t digits) {
        const std::uint64_t others = ((digits + 0x7676767676767676ULL) | digits) & 0x8080808080808080ULL;
        return static_cast<std::size_t>(std::countr_zero(others) / 8);  // 8 when all are digits
    };
    const std::uint64_t whole = load(q);
    const std::size_t n = digit_count(whole);
    // '.' is 0x2E, 0x1E after taking away '0'; a leading zero stands alone.
    if (n - 1 >= 7 || ((whole >> (8 * n)) & 0xFF) != 0x1E || (n > 1 && (whole & 0xFF) == 0)) return false;
    const std::uint64_t fraction = load(q + n + 1);
    const std::size_t m = digit_count(fraction);
    // 'e' and 'E' are 0x55 and 0x75 after taking away '0'.
    if (m - 1 >= 7 || (((fraction >> (8 * m)) & 0xDF) == 0x55)) return false;
    const std::uint64_t digits = value_of_digits(whole, n) * powers_of_ten[m] + value_of_digits(fraction, m);
    const double value = static_cast<double>(digits) / exact_powers[m];
    out = Number::of_real(negative ? -value : value);
    q += n + 1 + m;
    return true;
}

// std::from_chars of the number text [first, last) (ASCII by the grammar).
template <class Char>
double read_real_text(const Char* first, const Char* last) {
    if constexpr (sizeof(Char) == 1) {
        return read_real(reinterpret_cast<const char*>(first), reinterpret_cast<const char*>(last));
    } else {
        std::string ascii(static_cast<std::size_t>(last - first), '\0');
        for (std::size_t k = 0; k < ascii.size(); ++k) ascii[k] = static_cast<char>(first[k]);
        return read_real(ascii.data(), ascii.data() + ascii.size());
    }
}

}  // namespace numbers

// The JSON number -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][-+]?[0-9]+)? starting at `p`, read
// greedily as the interpreter's JSON reader scans it, into `out`, and `p` moved past it.
// False (and `p` unmoved) when none starts there, and for an integer beyond 18 digits
// (the interpreter's reader makes those).
template <class Char>
inline bool read_plain_number(const Char*& p, const Char* end, Number& out) {
    using numbers::is_digit;
    const Char* q = p;
    const bool negative = q < end && *q == Char('-');
    if (negative) ++q;
    if constexpr (sizeof(Char) == 1) {
        if (end - p >= 17 && numbers::read_short_decimal(q, negative, out)) {
            p = q;
            return true;
        }
    }
    if (q == end || !is_digit(*q)) return false;
    const Char* const integer_start = q;
    numbers::DigitRun run;
    numbers::gather_digits(q, end, run);
    if (*integer_start == Char('0') && run.count > 1) {
        // A leading zero is a number of its own: "0" (or "-0"), the integer zero.
        p = integer_start + 1;
        out = Number::of_integer(0);
        return true;
    }
    const std::size_t integer_digits = run.count;
    bool is_float = false;
    if (end - q >= 2 && *q == Char('.') && is_digit(q[1])) {
        ++q;
        numbers::gather_digits(q, end, run);
        is_float = true;
    }
    long long exponent = 0;
    if (q < end && (*q == Char('e') || *q == Char('E'))) {
        const Char* r = q + 1;
        const bool exponent_negative = r < end && *r == Char('-');
        if (r < end && (*r == Char('+') || *r == Char('-'))) ++r;
        if (r < end && is_digit(*r)) {
            for (; r < end && is_digit(*r); ++r)
                exponent = std::min<long long>(exponent * 10 + static_cast<long long>(*r - Char('0')), 1LL << 40);
            if (exponent_negative) exponent = -exponent;
            is_float = true;
            q = r;
        }
    }
    if (!is_float) {
        if (integer_digits > 18) return false;
        const auto value = static_cast<long long>(run.value);
        out = Number::of_integer(negative ? -value : value);
        p = q;
        return true;
    }
    const long long scale = exponent - static_cast<long long>(run.count - integer_digits);
    double value;
    if (run.count <= 19 && run.value <= (std::uint64_t{1} << 53) && scale >= -22 && scale <= 22) {
        const double digits = static_cast<double>(run.value);
        value = scale < 0 ? digits / numbers::exact_powers[-scale] : digits * numbers::exact_powers[scale];
        if (negative) value = -value;
    } else {
        value = numbers::read_real_text(p, q);
    }
    out = Number::of_real(value);
    p = q;
    return true;
}

// Reading usual coordinates one after another. A reader that finds where a number ends
// by reading it waits, number after number, for its digit counts before it can look
// at the next one; here the end of each number is found first (the first separator
// among the next sixteen characters, one short chain), so that the next number can be
// found while this one is still being read.
namespace quick {

inline std::uint64_t word_at(const char8_t* at) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

// High bits of the bytes of `word` equal to `byte` (see scan::detail::bytes_equal).
inline std::uint64_t bytes_equal(std::uint64_t word, unsigned char byte) {
    const std::uint64_t x = word ^ (0x0101010101010101ULL * byte);
    return (x - 0x0101010101010101ULL) & ~x & 0x8080808080808080ULL;
}

// The first of the sixteen characters at `q` that is `a` or `b`, or nullptr.
inline const char8_t* first_of(const char8_t* q, unsigned char a, unsigned char b) {
    const std::uint64_t w0 = word_at(q), w1 = word_at(q + 8);
    const std::uint64_t m0 = bytes_equal(w0, a) | bytes_equal(w0, b);
    const std::uint64_t m1 = bytes_equal(w1, a) | bytes_equal(w1, b);
    if (m0 != 0) return q + std::countr_zero(m0) / 8;
    if (m1 != 0) return q + 8 + std::countr_zero(m1) / 8;
    return nullptr;
}

// Whether [first, last) is exactly a usual coordinate (see read_short_decimal), read
// into `out`. The text has at least 17 characters from `first` on.
inline bool read_exactly(const char8_t* first, const char8_t* last, Number& out) {
    const bool negative = *first == u8'-';
    const char8_t* q = first + (negative ? 1 : 0);
    return numbers::read_short_decimal(q, negative, out) && q == last;
}

}  // namespace quick

}  // namespace velmor::geometry
