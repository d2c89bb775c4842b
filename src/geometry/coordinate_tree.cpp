/*
 * Turns a TokenTree of ordinate tokens into either the exact JSON array text it stands for or a
 * Coordinates of parsed numbers, and supplies the number helpers both paths need. json_text copies
 * tokens verbatim and builds the nesting from the vertex, line and polygon end tables through the
 * two joining helpers. read_numbers reads each token with read_json_number and keeps the end
 * tables aligned with the new numbers. read_real resolves decimal text that std::from_chars cannot
 * represent, and same_text compares numbers as their repr text would. The templates are
 * instantiated for char8_t and char32_t text only.
 */
#include "coordinate_tree.hpp"
#include "number_reading.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

namespace velmor::geometry {
namespace {

// Writes vertices [first_vertex, end_vertex) with no outer brackets; the caller adds them. Vertex
// v owns tokens from vertex_ends[v-1] (0 for v == 0) up to vertex_ends[v]. For example, tokens
// "1","2","3","4" with vertex_ends {2,4} give "[1,2],[3,4]".
template <class Char>
void append_joined_vertices(std::basic_string<Char>& out, const TokenTree& tree, std::basic_string_view<Char> text,
                            std::uint32_t first_vertex, std::uint32_t end_vertex) {
    for (std::uint32_t v = first_vertex; v < end_vertex; ++v) {
        if (v != first_vertex) out += Char(',');
        out += Char('[');
        const std::uint32_t first_token = v == 0 ? 0 : tree.vertex_ends[v - 1];
        for (std::uint32_t t = first_token; t < tree.vertex_ends[v]; ++t) {
            if (t != first_token) out += Char(',');
            out += tree.tokens[t].of(text);
        }
        out += Char(']');
    }
}

// The same join one level up: line l owns vertices from line_ends[l-1] (0 for l == 0) up to
// line_ends[l], each written in its own brackets.
template <class Char>
void append_joined_lines(std::basic_string<Char>& out, const TokenTree& tree, std::basic_string_view<Char> text,
                         std::uint32_t first_line, std::uint32_t end_line) {
    for (std::uint32_t l = first_line; l < end_line; ++l) {
        if (l != first_line) out += Char(',');
        out += Char('[');
        append_joined_vertices(out, tree, text, l == 0 ? 0 : tree.line_ends[l - 1], tree.line_ends[l]);
        out += Char(']');
    }
}

}  // namespace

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
    // With no point, every digit read lies before the point.
    if (integer_digits < 0) integer_digits = digit_index;
    long long exponent = 0;
    if (p < last) {
        ++p;
        bool exponent_negative = false;
        if (*p == '+' || *p == '-') exponent_negative = *p++ == '-';
        // Clamping at 2**40 keeps a very long exponent from overflowing long long, and a clamped
        // value still decides overflow or underflow.
        for (; p < last; ++p) exponent = std::min<long long>(exponent * 10 + (*p - '0'), 1LL << 40);
        if (exponent_negative) exponent = -exponent;
    }
    // The decimal exponent of the leading digit decides the case. For "1e400": leading 0, integer
    // digits 1, exponent 400, so 1-1-0+400 > 0 gives infinity. For "0.001e-400": leading 3,
    // integer digits 1, so 1-1-3-400 < 0 gives zero.
    const bool overflow = leading_index >= 0 && integer_digits - 1 - leading_index + exponent > 0;
    (void)end;
    const double magnitude = overflow ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -magnitude : magnitude;
}

template <class Char>
std::basic_string<Char> json_text(const TokenTree& tree, std::basic_string_view<Char> text) {
    std::basic_string<Char> out;
    // Reserves room for the text plus one bracket and one comma per vertex and a few outer
    // characters.
    out.reserve(text.size() + 2 * tree.vertex_ends.size() + 8);
    out += Char('[');
    switch (tree.depth) {
        case 1: {
            // Depth 1 is a single vertex whose tokens sit directly in the outer brackets; an empty
            // tree gives "[]".
            const std::uint32_t end = tree.vertex_ends.empty() ? 0 : tree.vertex_ends[0];
            for (std::uint32_t t = 0; t < end; ++t) {
                if (t != 0) out += Char(',');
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
        // Depth 4, and any other depth value, is written as polygons of lines.
        default:
            for (std::uint32_t p = 0; p < tree.polygon_ends.size(); ++p) {
                if (p != 0) out += Char(',');
                out += Char('[');
                append_joined_lines(out, tree, text, p == 0 ? 0 : tree.polygon_ends[p - 1], tree.polygon_ends[p]);
                out += Char(']');
            }
            break;
    }
    out += Char(']');
    return out;
}

bool same_text(const Number& a, const Number& b) {
    if (a.is_integer != b.is_integer) return false;
    if (a.is_integer) return a.integer == b.integer;
    // NaNs are compared apart from their bits, since different NaN payloads all read "nan".
    if (std::isnan(a.real) || std::isnan(b.real)) return std::isnan(a.real) && std::isnan(b.real);
    return std::bit_cast<std::uint64_t>(a.real) == std::bit_cast<std::uint64_t>(b.real);
}

template <class Char>
std::optional<Number> read_json_number(std::basic_string_view<Char> token) {
    const std::size_t n = token.size();
    if (n == 0) return std::nullopt;
    // A JSON number always ends in a digit, so a token ending otherwise can only be one of the
    // three words. Each word is matched by widening its ASCII chars to Char.
    if (!numbers::is_digit(token[n - 1])) {
        const auto is = [token](std::string_view word) {
            return token.size() == word.size() && std::equal(word.begin(), word.end(), token.begin(),
                                                             [](char a, Char b) { return Char(a) == b; });
        };
        if (is("NaN")) return Number::of_real(std::numeric_limits<double>::quiet_NaN());
        if (is("Infinity")) return Number::of_real(std::numeric_limits<double>::infinity());
        if (is("-Infinity")) return Number::of_real(-std::numeric_limits<double>::infinity());
        return std::nullopt;
    }
    const Char* p = token.data();
    Number number;
    // The whole token must be consumed: "12a3" stops at 'a', leaves p short of the end and gives
    // nothing.
    if (!read_plain_number(p, token.data() + n, number) || p != token.data() + n) return std::nullopt;
    return number;
}

template <class Char>
std::optional<Coordinates> read_numbers(const TokenTree& tree, std::basic_string_view<Char> text) {
    Coordinates out;
    out.depth = tree.depth;
    out.numbers.reserve(tree.tokens.size());
    out.vertex_ends.reserve(tree.vertex_ends.size());
    std::uint32_t first = 0;
    for (const std::uint32_t end : tree.vertex_ends) {
        // A vertex of exactly one empty token is the empty array and yields no numbers.
        const bool empty_vertex = end == first + 1 && tree.tokens[first].begin == tree.tokens[first].end;
        if (!empty_vertex) {
            for (std::uint32_t t = first; t < end; ++t) {
                const auto number = read_json_number(tree.tokens[t].of(text));
                if (!number) return std::nullopt;
                out.numbers.push_back(*number);
            }
        }
        // Pushing an end even for an empty vertex keeps the vertex count unchanged. That lets
        // line_ends and polygon_ends, which index vertices, be copied as they are. For example,
        // tokens "","1","2" with vertex_ends {1,3} become numbers {1,2} with vertex_ends {0,2}.
        out.vertex_ends.push_back(static_cast<std::uint32_t>(out.numbers.size()));
        first = end;
    }
    out.line_ends = tree.line_ends;
    out.polygon_ends = tree.polygon_ends;
    return out;
}

// Explicit instantiations for the two text widths the readers use.
#define VELMOR_TEXT_FORMS(Char)                                                                                   \
    template std::basic_string<Char> json_text<Char>(const TokenTree&, std::basic_string_view<Char>);             \
    template std::optional<Number> read_json_number<Char>(std::basic_string_view<Char>);                          \
    template std::optional<Coordinates> read_numbers<Char>(const TokenTree&, std::basic_string_view<Char>);
VELMOR_TEXT_FORMS(char8_t)
VELMOR_TEXT_FORMS(char32_t)
#undef VELMOR_TEXT_FORMS

}  // namespace velmor::geometry
