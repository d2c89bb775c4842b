// The coordinate-list parsers of WKT text, as the loader defines them over JSON text:
//
//   getPoint        the text split at white-space runs, one vertex        "[1,2]"
//   getLineString   vertices split at comma runs, each stripped and split  "[[1,2],[3,4]]"
//                   at white-space runs
//   getPolygon      every parenthesised group without inner parentheses is "[[[1,2],...],...]"
//                   a ring, read as getLineString reads its text
//   getMultiPolygon every polygon read as getPolygon reads it
//
// token_tree cuts the text exactly that way (for the JSON text). read_coordinates reads
// the usual text (plain numbers, single blanks or commas between them) in one pass
// straight into numbers, and leaves anything else (empty vertices, blanks that make
// empty tokens, words, long numbers) to the token tree.
#include <algorithm>

#include "number_reading.hpp"
#include "text_reading.hpp"
#include "text_scan.hpp"

namespace velmor::geometry {
namespace {

using scan::is_space;
using scan::Text;

std::uint32_t u32(std::size_t v) { return static_cast<std::uint32_t>(v); }

// ---------------------------------------------------------------------------
// Token trees

// getPoint: split at every white-space run (a run at either end gives an empty token).
template <class Char>
void add_point_vertex(TokenTree& tree, Text<Char> text, std::size_t first, std::size_t last) {
    std::size_t start = first;
    std::size_t i = first;
    while (i < last) {
        if (!is_space(text[i])) {
            ++i;
            continue;
        }
        tree.add_token({u32(start), u32(i)});
        while (i < last && is_space(text[i])) ++i;
        start = i;
    }
    tree.add_token({u32(start), u32(last)});
    tree.end_vertex();
}

// One vertex of a vertex list: stripped, then split at white-space runs; a blank piece
// is the empty vertex "[]".
template <class Char>
void add_list_vertex(TokenTree& tree, Text<Char> text, std::size_t first, std::size_t last) {
    while (first < last && is_space(text[first])) ++first;
    while (last > first && is_space(text[last - 1])) --last;
    if (first == last) {
        tree.add_token({u32(first), u32(first)});
        tree.end_vertex();
        return;
    }
    add_point_vertex(tree, text, first, last);
}

// getLineString: vertices separated by runs of commas.
template <class Char>
void add_line_vertices(TokenTree& tree, Text<Char> text, std::size_t first, std::size_t last) {
    std::size_t start = first;
    std::size_t i = first;
    while (i < last) {
        if (text[i] != U',') {
            ++i;
            continue;
        }
        add_list_vertex(tree, text, start, i);
        while (i < last && text[i] == U',') ++i;
        start = i;
    }
    add_list_vertex(tree, text, start, last);
}

// Every parenthesised group without inner parentheses in [first, last): `each(open,
// close)` with the positions of its parentheses.
template <class Char, class Each>
void for_each_ring(Text<Char> text, std::size_t first, std::size_t last, Each&& each) {
    std::size_t i = first;
    while (i < last) {
        if (text[i] != U'(') {
            ++i;
            continue;
        }
        const std::size_t j = std::min(scan::next_paren(text.substr(0, last), i + 1), last);
        if (j == last) return;
        if (text[j] == U'(') {
            i = j;
            continue;
        }
        each(i, j);
        i = j + 1;
    }
}

// ---------------------------------------------------------------------------
// Numbers in one pass

// The usual vertex list: vertices separated by comma runs, numbers by white space, no
// empty vertex. False for anything else.
template <class Char>
bool lex_line(Text<Char> text, std::size_t first, std::size_t last, Coordinates& out) {
    const Char* p = text.data() + first;
    const Char* const end = text.data() + last;
    if constexpr (sizeof(Char) == 1) {
        // The usual vertex, "x y," with an optional blank before it and usual numbers
        // (quick::read_exactly), whole vertices at a time while the text leaves room
        // for the word reads; anything else, and the last vertices, are left to the
        // general loop below, which starts where these stop (after a comma run) exactly
        // as if it had read them itself.
        while (end - p >= 40) {
            const Char* q = p + (*p == u8' ' ? 1 : 0);
            const Char* const x_end = quick::first_of(q, ' ', ' ');
            if (x_end == nullptr) break;
            const Char* const y_end = quick::first_of(x_end + 1, ',', ',');
            Number x, y;
            if (y_end == nullptr || y_end[1] == u8',' || !quick::read_exactly(q, x_end, x) ||
                !quick::read_exactly(x_end + 1, y_end, y))
                break;
            out.numbers.push_back(x);
            out.numbers.push_back(y);
            out.vertex_ends.push_back(u32(out.numbers.size()));
            p = y_end + 1;
        }
    }
    while (true) {
        while (p < end && is_space(*p)) ++p;
        const std::size_t vertex_start = out.numbers.size();
        while (p < end && *p != U',') {
            Number number;
            if (!read_plain_number(p, end, number)) return false;
            out.numbers.push_back(number);
            if (p < end && *p != U',' && !is_space(*p)) return false;
            while (p < end && is_space(*p)) ++p;
        }
        if (out.numbers.size() == vertex_start) return false;
        const std::size_t count = out.numbers.size() - vertex_start;
        if (count != 2 || out.numbers[vertex_start].is_integer || out.numbers[vertex_start + 1].is_integer)
            out.known_pairs_of_floats = false;
        out.vertex_ends.push_back(u32(out.numbers.size()));
        if (p == end) return true;
        while (p < end && *p == U',') ++p;
        if (p == end) return false;  // a trailing comma: an empty last vertex
    }
}

template <class Char>
bool lex_rings(Text<Char> text, std::size_t first, std::size_t last, Coordinates& out) {
    bool ok = true;
    for_each_ring(text, first, last, [&](std::size_t open, std::size_t close) {
        if (!ok) return;
        ok = lex_line(text, open + 1, close, out);
        out.line_ends.push_back(u32(out.vertex_ends.size()));
    });
    return ok;
}

}  // namespace

int CoordinateParse::depth() const {
    switch (parser) {
        case Parser::Point: return 1;
        case Parser::LineString: return 2;
        case Parser::Polygon: return 3;
        case Parser::MultiPolygon: return 4;
        case Parser::FreeText: return free_text.depth;
        case Parser::None: break;
    }
    return 1;
}

template <class Char>
TokenTree token_tree(const CoordinateParse& parse, Text<Char> text) {
    if (parse.parser == CoordinateParse::Parser::FreeText) return parse.free_text;
    TokenTree tree;
    tree.depth = parse.depth();
    const std::size_t first = parse.span.begin;
    const std::size_t last = parse.span.end;
    const auto add_ring = [&](std::size_t open, std::size_t close) {
        add_line_vertices(tree, text, open + 1, close);
        tree.end_line();
    };
    switch (parse.parser) {
        case CoordinateParse::Parser::Point: add_point_vertex(tree, text, first, last); break;
        case CoordinateParse::Parser::LineString: add_line_vertices(tree, text, first, last); break;
        case CoordinateParse::Parser::Polygon: for_each_ring(text, first, last, add_ring); break;
        case CoordinateParse::Parser::MultiPolygon:
            for (const Span& polygon : parse.polygons) {
                for_each_ring(text, polygon.begin, polygon.end, add_ring);
                tree.end_polygon();
            }
            break;
        default: break;
    }
    return tree;
}

template <class Char>
std::optional<Coordinates> read_coordinates(const CoordinateParse& parse, Text<Char> text) {
    Coordinates out;
    out.depth = parse.depth();
    out.known_pairs_of_floats = true;  // until a vertex says otherwise
    bool quick = false;
    const std::size_t first = parse.span.begin;
    const std::size_t last = parse.span.end;
    switch (parse.parser) {
        case CoordinateParse::Parser::Point:
            // getPoint does not strip: a blank at either end makes an empty token.
            quick = first < last && !is_space(text[first]) && !is_space(text[last - 1]) &&
                    lex_line(text, first, last, out);
            break;
        case CoordinateParse::Parser::LineString:
            out.numbers.reserve((last - first) / 8);
            quick = lex_line(text, first, last, out);
            break;
        case CoordinateParse::Parser::Polygon:
            out.numbers.reserve((last - first) / 8);
            quick = lex_rings(text, first, last, out);
            break;
        case CoordinateParse::Parser::MultiPolygon:
            if (!parse.polygons.empty())
                out.numbers.reserve((parse.polygons.back().end - parse.polygons.front().begin) / 8);
            quick = true;
            for (const Span& polygon : parse.polygons) {
                quick = quick && lex_rings(text, polygon.begin, polygon.end, out);
                out.polygon_ends.push_back(u32(out.line_ends.size()));
            }
            break;
        case CoordinateParse::Parser::FreeText: return read_numbers(parse.free_text, text);
        case CoordinateParse::Parser::None: return std::nullopt;
    }
    if (quick) return out;
    return read_numbers(token_tree(parse, text), text);
}

template TokenTree token_tree<char8_t>(const CoordinateParse&, Text<char8_t>);
template TokenTree token_tree<char32_t>(const CoordinateParse&, Text<char32_t>);
template std::optional<Coordinates> read_coordinates<char8_t>(const CoordinateParse&, Text<char8_t>);
template std::optional<Coordinates> read_coordinates<char32_t>(const CoordinateParse&, Text<char32_t>);

}  // namespace velmor::geometry
