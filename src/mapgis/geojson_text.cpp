#include "geojson_text.hpp"

#include "core/shortest_double.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace velmor::mapgis::geojson {

using velmor::ShortestDecimal;
using velmor::shortest_decimal;

void TextBuffer::grow(std::size_t n) {
    std::size_t capacity = std::max<std::size_t>(capacity_ * 2, 1 << 16);
    while (capacity - size_ < n) capacity *= 2;
    std::unique_ptr<char[]> bigger(new char[capacity]);
    if (size_ != 0) std::memcpy(bigger.get(), data_.get(), size_);
    data_ = std::move(bigger);
    capacity_ = capacity;
}

void TextBuffer::drop_front(std::size_t count) {
    count = std::min(count, size_);
    std::memmove(data_.get(), data_.get() + count, size_ - count);
    size_ -= count;
}

void TextBuffer::shrink_to(std::size_t keep) {
    if (capacity_ <= keep || size_ > keep) return;
    std::unique_ptr<char[]> smaller(new char[keep]);
    if (size_ != 0) std::memcpy(smaller.get(), data_.get(), size_);
    data_ = std::move(smaller);
    capacity_ = keep;
}

namespace {

constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

}  // namespace

char* write_json_float(char* out, double x) {
    if (std::isnan(x)) return std::copy_n("NaN", 3, out);
    if (std::isinf(x)) return x > 0 ? std::copy_n("Infinity", 8, out) : std::copy_n("-Infinity", 9, out);

    if (std::signbit(x)) *out++ = '-';
    if (x == 0) return std::copy_n("0.0", 3, out);
    // The shortest digits that read back to x (those repr writes), then repr's layout.
    const ShortestDecimal d = shortest_decimal(x);
    // The digits, two at a time from the right, ending at digits + 20.
    char digits[24];
    char* const end = digits + 20;
    char* first = end;
    std::uint64_t v = d.digits;
    while (v >= 100) {
        first -= 2;
        std::memcpy(first, digit_pairs + 2 * (v % 100), 2);
        v /= 100;
    }
    if (v >= 10) {
        first -= 2;
        std::memcpy(first, digit_pairs + 2 * v, 2);
    } else {
        *--first = static_cast<char>('0' + v);
    }
    const int count = static_cast<int>(end - first);
    // value = 0.digits * 10**point
    const int point = count + d.exponent;
    const int exponent = point - 1;

    if (point <= -4 || point > 16) {
        *out++ = first[0];
        if (count > 1) {
            *out++ = '.';
            out = std::copy_n(first + 1, count - 1, out);
        }
        *out++ = 'e';
        *out++ = exponent < 0 ? '-' : '+';
        const int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10) *out++ = '0';
        return std::to_chars(out, out + 4, magnitude).ptr;
    }
    if (point <= 0) {
        *out++ = '0';
        *out++ = '.';
        out = std::fill_n(out, -point, '0');
        return std::copy_n(first, count, out);
    }
    if (point < count) {
        out = std::copy_n(first, point, out);
        *out++ = '.';
        return std::copy_n(first + point, count - point, out);
    }
    out = std::copy_n(first, count, out);
    out = std::fill_n(out, point - count, '0');
    *out++ = '.';
    *out++ = '0';
    return out;
}

char* write_json_integer(char* out, std::int64_t v) { return std::to_chars(out, out + 24, v).ptr; }

void put_float(TextBuffer& out, double x) { out.advance_to(write_json_float(out.room(max_float_text), x)); }

void put_integer(TextBuffer& out, std::int64_t v) { out.advance_to(write_json_integer(out.room(24), v)); }

namespace {

// For each byte: 0 to copy it, else the letter of its short escape, or 'u' for \u00XX.
constexpr std::array<char, 256> escape_table = [] {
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

}  // namespace

void put_string(TextBuffer& out, std::string_view utf8) {
    // At most six characters per byte (\u00XX), plus the quotes.
    char* w = out.room(utf8.size() * 6 + 2);
    *w++ = '"';
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        const auto* run = p;
        while (p < end && escape_table[*p] == 0) ++p;
        if (p != run) {
            std::memcpy(w, run, static_cast<std::size_t>(p - run));
            w += p - run;
        }
        if (p == end) break;
        const char e = escape_table[*p];
        *w++ = '\\';
        if (e == 'u') {
            static constexpr char hex[] = "0123456789abcdef";
            *w++ = 'u';
            *w++ = '0';
            *w++ = '0';
            *w++ = hex[*p >> 4];
            *w++ = hex[*p & 0xF];
        } else {
            *w++ = e;
        }
        ++p;
    }
    *w++ = '"';
    out.advance_to(w);
}

namespace {

// "[x, y]" at w; room for 2 * max_float_text + 4.
char* write_pair(char* w, const features::Vertex& v) {
    *w++ = '[';
    w = write_json_float(w, v.x);
    *w++ = ',';
    *w++ = ' ';
    w = write_json_float(w, v.y);
    *w++ = ']';
    return w;
}

constexpr std::size_t pair_room = 2 * max_float_text + 6;

}  // namespace

void put_point(TextBuffer& out, const features::Vertex& v) { out.advance_to(write_pair(out.room(pair_room), v)); }

void put_vertices(TextBuffer& out, std::span<const features::Vertex> vertices) {
    out.put('[');
    // In batches, so that the room check is not paid per vertex.
    constexpr std::size_t batch = 256;
    for (std::size_t at = 0; at < vertices.size(); at += batch) {
        const std::size_t n = std::min(batch, vertices.size() - at);
        char* w = out.room(n * (pair_room + 2));
        for (std::size_t k = 0; k < n; ++k) {
            if (at + k != 0) {
                *w++ = ',';
                *w++ = ' ';
            }
            w = write_pair(w, vertices[at + k]);
        }
        out.advance_to(w);
    }
    out.put(']');
}

void put_rings(TextBuffer& out, const features::Rings& rings) {
    out.put('[');
    for (std::size_t k = 0; k < rings.count(); ++k) {
        if (k != 0) out.put(", ");
        put_vertices(out, rings.ring(k));
    }
    out.put(']');
}

}  // namespace velmor::mapgis::geojson
