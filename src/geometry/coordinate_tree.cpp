#include "coordinate_tree.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <algorithm>
#include <limits>

namespace velmor::geometry {
namespace {

bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

void append_joined_vertices(std::u32string& out, const TokenTree& tree, std::u32string_view text,
                            std::uint32_t first_vertex, std::uint32_t end_vertex) {
    for (std::uint32_t v = first_vertex; v < end_vertex; ++v) {
        if (v != first_vertex) out += U',';
        out += U'[';
        const std::uint32_t first_token = v == 0 ? 0 : tree.vertex_ends[v - 1];
        for (std::uint32_t t = first_token; t < tree.vertex_ends[v]; ++t) {
            if (t != first_token) out += U',';
            out += tree.tokens[t].of(text);
        }
        out += U']';
    }
}

void append_joined_lines(std::u32string& out, const TokenTree& tree, std::u32string_view text,
                         std::uint32_t first_line, std::uint32_t end_line) {
    for (std::uint32_t l = first_line; l < end_line; ++l) {
        if (l != first_line) out += U',';
        out += U'[';
        append_joined_vertices(out, tree, text, l == 0 ? 0 : tree.line_ends[l - 1], tree.line_ends[l]);
        out += U']';
    }
}

// A float text of the JSON number grammar (ASCII), correctly rounded like the
// interpreter's float(): beyond the largest double it is infinite, below the smallest
// subnormal it is a signed zero.
double read_real(const char* first, const char* last) {
    double value = 0.0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error == std::errc()) return value;
    // Out of range: decide overflow or underflow from the decimal exponent of the
    // leading non-zero digit (the two cases lie hundreds of decades apart).
    const bool negative = *first == '-';
    const char* p = first + (negative ? 1 : 0);
    long long digit_index = 0;
    long long integer_digits = -1;  // digits before the point, once it is seen
    long long leading_index = -1;   // index of the first non-zero digit
    for (; p < last && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.') {
            integer_digits = digit_index;
            continue;
        }
        if (leading_index < 0 && *p != '0') leading_index = digit_index;
        ++digit_index;
    }
    if (integer_digits < 0) integer_digits = digit_index;
    long long exponent = 0;
    if (p < last) {
        ++p;
        bool exponent_negative = false;
        if (*p == '+' || *p == '-') exponent_negative = *p++ == '-';
        for (; p < last; ++p) exponent = std::min<long long>(exponent * 10 + (*p - '0'), 1LL << 40);
        if (exponent_negative) exponent = -exponent;
    }
    const bool overflow = leading_index >= 0 && integer_digits - 1 - leading_index + exponent > 0;
    (void)end;
    const double magnitude = overflow ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -magnitude : magnitude;
}

}  // namespace

std::u32string json_text(const TokenTree& tree, std::u32string_view text) {
    std::u32string out;
    out.reserve(text.size() + 2 * tree.vertex_ends.size() + 8);
    out += U'[';
    switch (tree.depth) {
        case 1: {
            const std::uint32_t end = tree.vertex_ends.empty() ? 0 : tree.vertex_ends[0];
            for (std::uint32_t t = 0; t < end; ++t) {
                if (t != 0) out += U',';
                out += tree.tokens[t].of(text);
            }
            break;
        }
        case 2:
            append_joined_vertices(out, tree, text, 0, static_cast<std::uint32_t>(tree.vertex_ends.size()));
            break;
        case 3:
            append_joined_lines(out, tree, text, 0, static_cast<std::uint32_t>(tree.line_ends.size()));
            break;
        default:
            for (std::uint32_t p = 0; p < tree.polygon_ends.size(); ++p) {
                if (p != 0) out += U',';
                out += U'[';
                append_joined_lines(out, tree, text, p == 0 ? 0 : tree.polygon_ends[p - 1], tree.polygon_ends[p]);
                out += U']';
            }
            break;
    }
    out += U']';
    return out;
}

bool same_text(const Number& a, const Number& b) {
    if (a.is_integer != b.is_integer) return false;
    if (a.is_integer) return a.integer == b.integer;
    if (std::isnan(a.real) || std::isnan(b.real)) return std::isnan(a.real) && std::isnan(b.real);
    return std::bit_cast<std::uint64_t>(a.real) == std::bit_cast<std::uint64_t>(b.real);
}

namespace {

// The grammar -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][-+]?[0-9]+)? read greedily from `p`,
// gathering up to 19 significant digits.
struct NumberScan {
    const char32_t* end = nullptr;  // after the number; nullptr when none starts at p
    bool negative = false;
    bool is_float = false;
    bool exact = true;       // every significant digit was gathered
    int integer_digits = 0;
    std::uint64_t mantissa = 0;
    long long scale = 0;     // value = mantissa * 10**scale
};

NumberScan scan_number(const char32_t* p, const char32_t* end) {
    NumberScan r;
    if (p < end && *p == U'-') {
        r.negative = true;
        ++p;
    }
    if (p == end || !is_digit(*p)) return r;
    int digits = 0;
    int point_shift = 0;
    const auto gather = [&](char32_t c) {
        if (digits == 0 && c == U'0') return;
        if (digits < 19) {
            r.mantissa = r.mantissa * 10 + static_cast<std::uint64_t>(c - U'0');
            ++digits;
        } else {
            r.exact = false;
        }
    };
    const char32_t* integer_start = p;
    if (*p == U'0') {
        ++p;
    } else {
        while (p < end && is_digit(*p)) gather(*p++);
    }
    r.integer_digits = static_cast<int>(p - integer_start);
    if (p + 1 < end && *p == U'.' && is_digit(p[1])) {
        ++p;
        while (p < end && is_digit(*p)) {
            if (digits < 19) ++point_shift;
            gather(*p++);
        }
        r.is_float = true;
    }
    if (p < end && (*p == U'e' || *p == U'E')) {
        const char32_t* q = p + 1;
        bool exponent_negative = false;
        if (q < end && (*q == U'+' || *q == U'-')) exponent_negative = *q++ == U'-';
        if (q < end && is_digit(*q)) {
            long long exponent = 0;
            while (q < end && is_digit(*q)) {
                exponent = std::min<long long>(exponent * 10 + static_cast<long long>(*q - U'0'), 1LL << 40);
                ++q;
            }
            r.scale = exponent_negative ? -exponent : exponent;
            r.is_float = true;
            p = q;
        }
    }
    r.scale -= point_shift;
    r.end = p;
    return r;
}

// The number of a scan without reading digits again: integers of up to 18 digits, and
// floats whose gathered digits and power of ten are both exact doubles, so that one
// correctly rounded operation gives the correctly rounded value (Clinger's fast path).
std::optional<Number> quick_value(const NumberScan& r) {
    if (!r.is_float) {
        if (r.integer_digits > 18) return std::nullopt;
        const auto value = static_cast<long long>(r.mantissa);
        return Number::of_integer(r.negative ? -value : value);
    }
    constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (!r.exact || r.mantissa > (std::uint64_t{1} << 53) || r.scale < -22 || r.scale > 22) return std::nullopt;
    double value = static_cast<double>(r.mantissa);
    value = r.scale < 0 ? value / powers[-r.scale] : value * powers[r.scale];
    return Number::of_real(r.negative ? -value : value);
}

}  // namespace

std::optional<Number> read_plain_number_slowly(const char32_t*& p, const char32_t* end) {
    const NumberScan r = scan_number(p, end);
    if (r.end == nullptr) return std::nullopt;
    const auto value = quick_value(r);
    if (value) p = r.end;
    return value;
}

std::optional<Number> read_json_number(std::u32string_view token) {
    const std::size_t n = token.size();
    if (n == 0) return std::nullopt;
    if (!is_digit(token[n - 1])) {
        if (token == U"NaN") return Number::of_real(std::numeric_limits<double>::quiet_NaN());
        if (token == U"Infinity") return Number::of_real(std::numeric_limits<double>::infinity());
        if (token == U"-Infinity") return Number::of_real(-std::numeric_limits<double>::infinity());
        return std::nullopt;
    }
    const NumberScan r = scan_number(token.data(), token.data() + n);
    if (r.end != token.data() + n) return std::nullopt;
    if (const auto value = quick_value(r)) return value;
    if (!r.is_float) return std::nullopt;  // a long integer: the JSON reader makes it
    // ASCII by the grammar.
    std::string ascii(n, '\0');
    for (std::size_t k = 0; k < n; ++k) ascii[k] = static_cast<char>(token[k]);
    return Number::of_real(read_real(ascii.data(), ascii.data() + n));
}

std::optional<Coordinates> read_numbers(const TokenTree& tree, std::u32string_view text) {
    Coordinates out;
    out.depth = tree.depth;
    out.numbers.reserve(tree.tokens.size());
    out.vertex_ends.reserve(tree.vertex_ends.size());
    std::uint32_t first = 0;
    for (const std::uint32_t end : tree.vertex_ends) {
        const bool empty_vertex = end == first + 1 && tree.tokens[first].begin == tree.tokens[first].end;
        if (!empty_vertex) {
            for (std::uint32_t t = first; t < end; ++t) {
                const std::u32string_view token = tree.tokens[t].of(text);
                const char32_t* p = token.data();
                auto number = read_plain_number(p, token.data() + token.size());
                if (!number || p != token.data() + token.size()) number = read_json_number(token);
                if (!number) return std::nullopt;
                out.numbers.push_back(*number);
            }
        }
        out.vertex_ends.push_back(static_cast<std::uint32_t>(out.numbers.size()));
        first = end;
    }
    out.line_ends = tree.line_ends;
    out.polygon_ends = tree.polygon_ends;
    return out;
}

}  // namespace velmor::geometry
