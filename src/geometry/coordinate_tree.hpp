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
    template <class Char>
    std::basic_string_view<Char> of(std::basic_string_view<Char> text) const {
        return text.substr(begin, end - begin);
    }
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
template <class Char>
std::basic_string<Char> json_text(const TokenTree& tree, std::basic_string_view<Char> text);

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
template <class Char>
std::optional<Number> read_json_number(std::basic_string_view<Char> token);

// The tree with numbers in place of tokens; same nesting and index tables.
struct Coordinates {
    int depth = 1;
    std::vector<Number> numbers;
    std::vector<std::uint32_t> vertex_ends;
    std::vector<std::uint32_t> line_ends;
    std::vector<std::uint32_t> polygon_ends;
    // Set by a reader that saw every vertex be two floats (false: not known).
    bool known_pairs_of_floats = false;
};

// Every token read as a number (a vertex of one empty token is an empty vertex), or
// nothing when a token is no plain JSON number.
template <class Char>
std::optional<Coordinates> read_numbers(const TokenTree& tree, std::basic_string_view<Char> text);

}  // namespace velmor::geometry
