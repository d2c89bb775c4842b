#include "json_text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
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

}  // namespace

char* write_string(char* out, std::string_view utf8) {
    static constexpr char hex[] = "0123456789abcdef";
    *out++ = '"';
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* const end = p + utf8.size();
    while (p < end) {
        const auto* run = p;
        while (p < end && escapes[*p] == 0) ++p;
        out = std::copy(run, p, out);
        if (p == end) break;
        const char e = escapes[*p];
        *out++ = '\\';
        if (e == 'u') {
            const char code[] = {'u', '0', '0', hex[*p >> 4], hex[*p & 0xF]};
            out = std::copy_n(code, sizeof code, out);
        } else {
            *out++ = e;
        }
        ++p;
    }
    *out++ = '"';
    return out;
}

void append_string(std::string& out, std::string_view utf8) {
    const std::size_t at = out.size();
    out.resize(at + string_capacity(utf8.size()));
    out.resize(static_cast<std::size_t>(write_string(out.data() + at, utf8) - out.data()));
}

char* write_real_rest(char* out, double value) {
    if (std::isnan(value)) return std::copy_n("NaN", 3, out);
    if (std::isinf(value)) return value > 0 ? std::copy_n("Infinity", 8, out) : std::copy_n("-Infinity", 9, out);
    return float_text_detail::write_float_repr_rest(value, out);
}

void append_real(std::string& out, double value) {
    char buffer[real_capacity];
    out.append(buffer, write_real(buffer, value));
}

char* write_integer(char* out, long long value) {
    return std::to_chars(out, out + integer_capacity, value).ptr;
}

void append_integer(std::string& out, long long value) {
    char buffer[integer_capacity];
    out.append(buffer, write_integer(buffer, value));
}

}  // namespace velmor::json
