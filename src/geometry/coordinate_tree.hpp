// Coordinate text as the loader reads it: ordinate tokens in nested lists.
//
// The text readers (WKT and free coordinate text) cut a text into ordinate tokens and
// group them into vertices, lines or rings, and polygons. The tokens are then read as
// JSON values: each one is the text of one member of a JSON array whose nesting is the
// tree's. When every token is a plain JSON number the loader builds the lists itself
// (`read_numbers`); otherwise it hands the exact JSON text (`json_text`) to the
// interpreter's JSON reader, so that true/false/null, quoted texts and every error
// message and position come out as that reader makes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::geometry {

// A slice [begin, end) of the text being read.
struct Span {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    std::u32string_view of(std::u32string_view text) const { return text.substr(begin, end - begin); }
};

// depth 1: one vertex; 2: a list of vertices; 3: a list of lines (rings);
// 4: a list of polygons, each a list of rings.
//
// A vertex holds at least one token: the JSON text of a vertex is its tokens joined by
// "," in brackets, so a vertex of one empty token is the empty array "[]".
struct TokenTree {
    int depth = 1;
    std::vector<Span> tokens;
    std::vector<std::uint32_t> vertex_ends;   // per vertex: one past its last token
    std::vector<std::uint32_t> line_ends;     // depth >= 3, per line: one past its last vertex
    std::vector<std::uint32_t> polygon_ends;  // depth 4, per polygon: one past its last line

    void add_token(Span s) { tokens.push_back(s); }
    void end_vertex() { vertex_ends.push_back(static_cast<std::uint32_t>(tokens.size())); }
    void end_line() { line_ends.push_back(static_cast<std::uint32_t>(vertex_ends.size())); }
    void end_polygon() { polygon_ends.push_back(static_cast<std::uint32_t>(line_ends.size())); }
};

// The JSON array text the tree stands for, e.g. "[[1,2],[3,4]]" (tokens verbatim).
std::u32string json_text(const TokenTree& tree, std::u32string_view text);

// A JSON number as the interpreter's JSON reader makes it: an integer when written
// without fraction and exponent, else a float (NaN, Infinity and -Infinity included).
struct Number {
    bool is_integer = false;
    long long integer = 0;
    double real = 0.0;

    static Number of_integer(long long v) { return {true, v, 0.0}; }
    static Number of_real(double v) { return {false, 0, v}; }
    double as_real() const { return is_integer ? static_cast<double>(integer) : real; }
};

// Whether two numbers have the same repr text: integers by value, floats by their
// bits (every NaN reads "nan", while 0.0 and -0.0 differ), an integer never equals a
// float.
bool same_text(const Number& a, const Number& b);

// Reads one whole token as a JSON number. Nothing for anything else, and for integers
// beyond 18 digits (the interpreter's reader takes those, within its digit limit).
std::optional<Number> read_json_number(std::u32string_view token);

// A plain number at `p` (advanced past it): an integer of up to 18 digits or a float
// that needs no more than one rounding step. Nothing for anything else, which the
// caller then reads the slow way.
std::optional<Number> read_plain_number_slowly(const char32_t*& p, const char32_t* end);

inline std::optional<Number> read_plain_number(const char32_t*& p, const char32_t* end) {
    // The common shape in one tight loop: -?digits(.digits)? with at most 19 digits in
    // all and no exponent; a float of at most 2**53 in its digits is one correctly
    // rounded division by an exact power of ten (Clinger's fast path).
    const auto digit = [](char32_t c) { return c - U'0' < 10U; };
    // Two digits a step: the multiply-add chain is what the loop waits for.
    const auto gather = [&digit](const char32_t*& q, const char32_t* end, std::uint64_t mantissa) {
        while (end - q >= 2 && digit(q[0]) && digit(q[1])) {
            mantissa = mantissa * 100 + static_cast<std::uint64_t>((q[0] - U'0') * 10 + (q[1] - U'0'));
            q += 2;
        }
        if (q < end && digit(*q)) mantissa = mantissa * 10 + static_cast<std::uint64_t>(*q++ - U'0');
        return mantissa;
    };
    const char32_t* q = p;
    const bool negative = q < end && *q == U'-';
    if (negative) ++q;
    if (q < end && digit(*q) && !(*q == U'0' && q + 1 < end && digit(q[1]))) {
        std::uint64_t mantissa = 0;
        const char32_t* const digits_start = q;
        mantissa = gather(q, end, mantissa);
        const auto integer_digits = q - digits_start;
        long long fraction_digits = 0;
        const bool is_float = q + 1 < end && *q == U'.' && digit(q[1]);
        if (is_float) {
            const char32_t* const fraction_start = ++q;
            mantissa = gather(q, end, mantissa);
            fraction_digits = q - fraction_start;
        }
        const bool exponent = q < end && (*q == U'e' || *q == U'E');
        if (!exponent && integer_digits + fraction_digits <= 19) {
            if (!is_float && integer_digits <= 18) {
                p = q;
                const auto value = static_cast<long long>(mantissa);
                return Number::of_integer(negative ? -value : value);
            }
            constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
            if (is_float && mantissa <= (std::uint64_t{1} << 53) && fraction_digits <= 22) {
                const double value = static_cast<double>(mantissa) / powers[fraction_digits];
                p = q;
                return Number::of_real(negative ? -value : value);
            }
        }
    }
    return read_plain_number_slowly(p, end);
}

// The tree with numbers in place of tokens; same nesting and index tables.
struct Coordinates {
    int depth = 1;
    std::vector<Number> numbers;
    std::vector<std::uint32_t> vertex_ends;
    std::vector<std::uint32_t> line_ends;
    std::vector<std::uint32_t> polygon_ends;
};

// Every token read as a number (a vertex of one empty token is an empty vertex), or
// nothing when a token is no plain JSON number.
std::optional<Coordinates> read_numbers(const TokenTree& tree, std::u32string_view text);

}  // namespace velmor::geometry
