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

std::optional<Number> read_json_number(std::u32string_view token) {
    if (token == U"NaN") return Number::of_real(std::numeric_limits<double>::quiet_NaN());
    if (token == U"Infinity") return Number::of_real(std::numeric_limits<double>::infinity());
    if (token == U"-Infinity") return Number::of_real(-std::numeric_limits<double>::infinity());

    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][-+]?[0-9]+)? over the whole token, ASCII only.
    std::size_t i = 0;
    const std::size_t n = token.size();
    if (i < n && token[i] == U'-') ++i;
    if (i == n || !is_digit(token[i])) return std::nullopt;
    const std::size_t integer_start = i;
    if (token[i] == U'0') {
        ++i;
    } else {
        while (i < n && is_digit(token[i])) ++i;
    }
    const std::size_t integer_digits = i - integer_start;
    bool is_float = false;
    if (i < n && token[i] == U'.') {
        ++i;
        if (i == n || !is_digit(token[i])) return std::nullopt;
        while (i < n && is_digit(token[i])) ++i;
        is_float = true;
    }
    if (i < n && (token[i] == U'e' || token[i] == U'E')) {
        ++i;
        if (i < n && (token[i] == U'+' || token[i] == U'-')) ++i;
        if (i == n || !is_digit(token[i])) return std::nullopt;
        while (i < n && is_digit(token[i])) ++i;
        is_float = true;
    }
    if (i != n) return std::nullopt;

    if (!is_float) {
        if (integer_digits > 18) return std::nullopt;
        long long value = 0;
        for (std::size_t k = integer_start; k < n; ++k) value = value * 10 + static_cast<long long>(token[k] - U'0');
        return Number::of_integer(token[0] == U'-' ? -value : value);
    }
    // ASCII by the grammar above.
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
                const auto number = read_json_number(tree.tokens[t].of(text));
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
