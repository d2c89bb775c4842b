// Free coordinate text.
//
// The text is stripped, every stretch of white space and commas (U+002C, U+FF0C) that
// holds a comma becomes one comma, every other white-space stretch one blank, and the
// result is split at runs of commas and white space: so the tokens are simply the
// pieces of the stripped text between maximal runs of separators, and a separator run
// at either end of it gives an empty first or last token.
#include "coordinate_tree.hpp"
#include "number_reading.hpp"
#include "text_reading.hpp"
#include "text_scan.hpp"

namespace velmor::geometry {
namespace {

constexpr char32_t kFullWidthComma = U'\uFF0C';

bool is_separator(char32_t c) { return c == U',' || c == kFullWidthComma || scan::is_space(c); }

template <class Char>
std::vector<Span> free_text_tokens(std::basic_string_view<Char> text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && scan::is_space(text[first])) ++first;
    while (last > first && scan::is_space(text[last - 1])) --last;
    std::vector<Span> tokens;
    std::size_t start = first;
    std::size_t i = first;
    while (i < last) {
        if (!is_separator(text[i])) {
            ++i;
            continue;
        }
        tokens.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(i)});
        while (i < last && is_separator(text[i])) ++i;
        start = i;
    }
    tokens.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(last)});
    return tokens;
}

GeometryKind free_text_type(std::size_t count, TextMode mode) {
    const bool even = count % 2 == 0;
    switch (mode) {
        case TextMode::Detection:
            if (count == 2) return GeometryKind::Point;
            return even && count >= 4 ? GeometryKind::LineString : GeometryKind::None;
        case TextMode::PointFamily:
            if (count == 2) return GeometryKind::Point;
            return even && count >= 4 ? GeometryKind::MultiPoint : GeometryKind::None;
        case TextMode::LineFamily:
            return even && count >= 4 ? GeometryKind::LineString : GeometryKind::None;
        case TextMode::PolygonFamily:
            return even && count >= 6 ? GeometryKind::Polygon : GeometryKind::None;
    }
    return GeometryKind::None;
}

}  // namespace

namespace {

// The usual free text, numbers only, read straight into numbers: the count of numbers
// and their values, or nothing when some token is anything else.
template <class Char>
std::optional<Coordinates> quick_free_text(std::basic_string_view<Char> text) {
    const Char* p = text.data();
    const Char* end = p + text.size();
    while (p < end && scan::is_space(*p)) ++p;
    while (end > p && scan::is_space(end[-1])) --end;
    Coordinates out;
    out.numbers.reserve(text.size() / 8);
    out.known_pairs_of_floats = true;  // while every number is a float: the pairing is by count
    if constexpr (sizeof(Char) == 1) {
        // Usual numbers (quick::read_exactly) each followed by one separator and then
        // not by another, while the text leaves room for the word reads; the general loop
        // below goes on from the next number exactly as if it had read these itself.
        while (end - p >= 18) {
            const Char* const number_end = quick::first_of(p, ',', ' ');
            Number number;
            if (number_end == nullptr || is_separator(number_end[1]) || !quick::read_exactly(p, number_end, number))
                break;
            out.numbers.push_back(number);
            p = number_end + 1;
        }
    }
    while (true) {
        Number number;
        if (!read_plain_number(p, end, number)) return std::nullopt;
        if (number.is_integer) out.known_pairs_of_floats = false;
        out.numbers.push_back(number);
        if (p == end) return out;
        if (!is_separator(*p)) return std::nullopt;
        while (p < end && is_separator(*p)) ++p;
        if (p == end) return std::nullopt;  // a trailing separator: an empty last token
    }
}

}  // namespace

template <class Char>
std::optional<Coordinates> read_free_text_numbers(std::basic_string_view<Char> text, TextMode mode,
                                                  GeometryKind& type) {
    auto quick = quick_free_text(text);
    if (!quick) return std::nullopt;
    const std::size_t count = quick->numbers.size();
    type = free_text_type(count, mode);
    if (type == GeometryKind::None) return quick;
    if (type == GeometryKind::Point) {
        quick->depth = 1;
        quick->vertex_ends.push_back(2);
        return quick;
    }
    quick->depth = 2;
    quick->vertex_ends.reserve(count / 2);
    for (std::size_t i = 2; i <= count; i += 2) quick->vertex_ends.push_back(static_cast<std::uint32_t>(i));
    if (type == GeometryKind::Polygon) {
        quick->depth = 3;
        quick->line_ends.push_back(static_cast<std::uint32_t>(quick->vertex_ends.size()));
    }
    return quick;
}

template <class Char>
TextReading read_free_text(std::basic_string_view<Char> text, TextMode mode) {
    std::vector<Span> tokens = free_text_tokens(text);
    TextReading reading;
    reading.type = free_text_type(tokens.size(), mode);
    if (reading.type == GeometryKind::None) return reading;

    reading.parse.parser = CoordinateParse::Parser::FreeText;
    TokenTree& tree = reading.parse.free_text;
    tree.tokens = std::move(tokens);
    if (reading.type == GeometryKind::Point) {
        tree.depth = 1;
        tree.end_vertex();
        return reading;
    }
    // Tokens pair by position: the vertex texts "[t0,t1]", "[t2,t3]", ...
    tree.vertex_ends.reserve(tree.tokens.size() / 2);
    for (std::size_t i = 2; i <= tree.tokens.size(); i += 2) tree.vertex_ends.push_back(static_cast<std::uint32_t>(i));
    tree.depth = 2;
    if (reading.type == GeometryKind::Polygon) {
        tree.depth = 3;
        tree.end_line();
    }
    return reading;
}

template std::optional<Coordinates> read_free_text_numbers<char8_t>(std::u8string_view, TextMode, GeometryKind&);
template std::optional<Coordinates> read_free_text_numbers<char32_t>(std::u32string_view, TextMode, GeometryKind&);
template TextReading read_free_text<char8_t>(std::u8string_view, TextMode);
template TextReading read_free_text<char32_t>(std::u32string_view, TextMode);

}  // namespace velmor::geometry
