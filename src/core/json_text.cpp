#include "json_text.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "float_text.hpp"

namespace velmor::json {
namespace {

// For each byte: 0 to copy it, else the letter of its short escape, or 'u' for \u00xx.
constexpr std::array<char, 256> escapes = [] {
    std::array<char, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = 'u';
    t['\b'] = 'b';
    t['\f'] = 'f';
    t['\n'] = 'n';
    t['\r'] = 'r';
    t['\t'] = 't';
    t['"'] = '"';
    t['\\'] = '\\';
    return t;
}();

static_assert(float_repr_capacity <= real_capacity);

// The text with its escapes, a byte at a time.
char* escaped_text(char* out, const unsigned char* p, const unsigned char* end) {
    static constexpr char hex[] = "0123456789abcdef";
    for (; p < end; ++p) {
        const char e = escapes[*p];
        if (e == 0) {
            *out++ = static_cast<char>(*p);
            continue;
        }
        *out++ = '\\';
        if (e == 'u') {
            const char code[] = {'u', '0', '0', hex[*p >> 4], hex[*p & 0xF]};
            out = std::copy_n(code, sizeof code, out);
        } else {
            *out++ = e;
        }
    }
    return out;
}

// A word whose high bit is set in each byte of `w` that needs an escape (below 0x20,
// '"' or '\\'), and possibly in bytes after such a byte; zero when no byte needs one.
// (x - 0x01..01 * c) & ~x & 0x80..80 is not zero exactly when some byte of x is below c.
template <class Word>
Word escape_bits(Word w) {
    constexpr Word ones = static_cast<Word>(~Word{0}) / 255;
    const Word quote = w ^ (ones * '"');
    const Word backslash = w ^ (ones * '\\');
    return (((w - ones * 0x20) & ~w) | ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash)) & (ones * 0x80);
}

template <class Word>
Word load(const unsigned char* p) {
    Word w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

template <class Word>
void store(char* p, Word w) {
    std::memcpy(p, &w, sizeof w);
}

// Copies the n >= sizeof(Word) bytes at p to out a word at a time (the last word
// overlapping the one before), returning whether any of them needs an escape.
template <class Word>
bool copied_plain(char* out, const unsigned char* p, std::size_t n) {
    Word seen = 0;
    std::size_t i = 0;
    for (; i + sizeof(Word) < n; i += sizeof(Word)) {
        const Word w = load<Word>(p + i);
        seen |= escape_bits(w);
        store(out + i, w);
    }
    const Word w = load<Word>(p + n - sizeof(Word));
    seen |= escape_bits(w);
    store(out + n - sizeof(Word), w);
    return seen == 0;
}

}  // namespace

char* write_string(char* out, std::string_view utf8) {
    *out++ = '"';
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    // Most texts need no escape: they are copied in words, checked on the way; the rare
    // others are written again a byte at a time.
    bool plain;
    if (n >= 8) {
        plain = copied_plain<std::uint64_t>(out, p, n);
    } else if (n >= 4) {
        plain = copied_plain<std::uint32_t>(out, p, n);
    } else {
        plain = false;
    }
    out = plain ? out + n : escaped_text(out, p, p + n);
    *out++ = '"';
    return out;
}

char* write_real_rest(char* out, double value) {
    // Zeros first: the commonest values the few-place method does not take (style numbers unset).
    if (value == 0) {
        const bool negative = std::signbit(value);
        std::memcpy(out, negative ? "-0.0" : "0.0", 4);
        return out + (negative ? 4 : 3);
    }
    if (std::isnan(value)) return std::copy_n("NaN", 3, out);
    if (std::isinf(value)) return value > 0 ? std::copy_n("Infinity", 8, out) : std::copy_n("-Infinity", 9, out);
    return float_text_detail::write_float_repr_rest(value, out);
}

char* write_integer_rest(char* out, long long value) {
    static constexpr char pairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    unsigned long long u = static_cast<unsigned long long>(value);
    if (value < 0) {
        *out++ = '-';
        u = 0 - u;
    }
    // floor(log10 u) + 1 from the bit width (t is the count or one more), 1 for 0.
    static constexpr auto powers = [] {
        std::array<unsigned long long, 20> t{};
        unsigned long long v = 1;
        for (auto& power : t) power = v, v *= 10;
        return t;
    }();
    const int t = (std::bit_width(u) * 1233) >> 12;
    const int digits = std::max(t + (u >= powers[static_cast<std::size_t>(t)] ? 1 : 0), 1);
    char* p = out + digits;
    while (u >= 100) {
        const unsigned long long rest = u % 100;
        u /= 100;
        p -= 2;
        std::memcpy(p, pairs + 2 * rest, 2);
    }
    if (u >= 10) {
        std::memcpy(p - 2, pairs + 2 * u, 2);
    } else {
        p[-1] = static_cast<char>('0' + u);
    }
    return out + digits;
}

}  // namespace velmor::json
