// The quick road, and why it gives the shortest digits:
//
// Let x be finite and non-zero, with decimal exponent e (10**e <= |x| < 10**(e+1)), and
// m = round(|x| * 10**(14 - e)), a 15-digit integer. If the shortest digits d that read
// back to x have k <= 15 digits, d * 10**q lies within half an ulp of x (relative error
// below 2**-53 < 1.2e-16), far less than half the spacing of 15-digit numbers (at least
// 5e-16 relative), so m is d followed by zeros; and the product |x| * 10**(14 - e),
// computed with one more rounding (10**(14 - e) is exact for these exponents), stays
// within 0.2 of m. Conversely, if m read back (one correctly rounded division or
// multiplication by an exact power of ten: Clinger's fast path) gives x, then m without
// its trailing zeros is the shortest: a shorter round-trip d would round to m. At 15
// digits or fewer the decimal spacing exceeds two ulps, so at most one candidate of the
// shortest length reads back to x: the digits are unique and so equal repr's. When m
// does not read back to x, the shortest digits are 16 or 17 long and the general
// writer (Ryu, via std::to_chars) takes over.
#include "float_text_fast.hpp"

#include <cmath>
#include <cstdint>
#include <bit>
#include <charconv>
#include <cstring>

#include "core/float_text.hpp"

namespace velmor::geometry {
namespace {

constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// |x| * 10**s for -22 <= s <= 22, one correctly rounded operation.
double scaled(double magnitude, int s) { return s >= 0 ? magnitude * kPowers[s] : magnitude / kPowers[-s]; }

}  // namespace

char* write_float_text(double x, char* out) {
    const double magnitude = std::fabs(x);
    if (!(magnitude >= 1e-4 && magnitude < 1e16)) return write_float_repr(x, out);

    // The decimal exponent: a first guess from the binary exponent (log10(2) ~
    // 78913 / 2**18), corrected against the 15-digit range.
    const int binary_exponent = static_cast<int>((std::bit_cast<std::uint64_t>(magnitude) >> 52) & 0x7FF) - 1023;
    int e = (binary_exponent * 78913) >> 18;
    std::uint64_t m = 0;
    for (int attempt = 0; attempt < 3 && m == 0; ++attempt) {
        if (e < -8 || e > 36) return write_float_repr(x, out);
        const double product = scaled(magnitude, 14 - e);
        if (product >= 999999999999999.5) {
            ++e;
        } else if (product < 99999999999999.5) {
            --e;
        } else {
            m = static_cast<std::uint64_t>(product + 0.5);
        }
    }
    if (m == 0 || e < -4 || e > 15) return write_float_repr(x, out);
    if (m > 999999999999999ULL || scaled(static_cast<double>(m), e - 14) != magnitude) return write_float_repr(x, out);

    // Digits without the trailing zeros (m has at most 14 of them).
    if (m % 100000000 == 0) m /= 100000000;
    if (m % 10000 == 0) m /= 10000;
    if (m % 100 == 0) m /= 100;
    if (m % 10 == 0) m /= 10;
    if (m % 10 == 0) m /= 10;
    char digits[16];
    const int n = static_cast<int>(std::to_chars(digits, digits + sizeof digits, m).ptr - digits);

    if (x < 0) *out++ = '-';
    const int point = e + 1;  // value = 0.digits * 10**point, as repr lays it out
    if (point <= 0) {
        *out++ = '0';
        *out++ = '.';
        for (int i = 0; i < -point; ++i) *out++ = '0';
        std::memcpy(out, digits, static_cast<std::size_t>(n));
        out += n;
    } else if (point < n) {
        std::memcpy(out, digits, static_cast<std::size_t>(point));
        out += point;
        *out++ = '.';
        std::memcpy(out, digits + point, static_cast<std::size_t>(n - point));
        out += n - point;
    } else {
        std::memcpy(out, digits, static_cast<std::size_t>(n));
        out += n;
        for (int i = 0; i < point - n; ++i) *out++ = '0';
        *out++ = '.';
        *out++ = '0';
    }
    return out;
}

}  // namespace velmor::geometry
