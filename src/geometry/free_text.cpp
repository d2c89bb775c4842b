// Free coordinate text.
//
// The text is stripped, every stretch of white space and commas (U+002C, U+FF0C) that
// holds a comma becomes one comma, every other white-space stretch one blank, and the
// result is split at runs of commas and white space: so the tokens are simply the
// pieces of the stripped text between maximal runs of separators, and a separator run
// at either end of it gives an empty first or last token.
#include "coordinate_tree.hpp"
#include "text_reading.hpp"
#include "text_scan.hpp"

namespace velmor::geometry {
namespace {

constexpr char32_t kFullWidthComma = U'\uFF0C';

bool is_separator(char32_t c) { return c == U',' || c == kFullWidthComma || scan::is_space(c); }

std::vector<Span> free_text_tokens(std::u32string_view text) {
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

TextReading read_free_text(std::u32string_view text, TextMode mode) {
    const std::vector<Span> tokens = free_text_tokens(text);
    TextReading reading;
    reading.type = free_text_type(tokens.size(), mode);
    if (reading.type == GeometryKind::None) return reading;

    TokenTree& tree = reading.tree;
    tree.tokens = tokens;
    if (reading.type == GeometryKind::Point) {
        tree.depth = 1;
        tree.end_vertex();
        return reading;
    }
    // Tokens pair by position: the vertex texts "[t0,t1]", "[t2,t3]", ...
    tree.vertex_ends.reserve(tokens.size() / 2);
    for (std::size_t i = 2; i <= tokens.size(); i += 2) tree.vertex_ends.push_back(static_cast<std::uint32_t>(i));
    tree.depth = 2;
    if (reading.type == GeometryKind::Polygon) {
        tree.depth = 3;
        tree.end_line();
    }
    return reading;
}

Notation notation_of(std::u32string_view text) {
    // "\[[\s\S]+?\]" matches anywhere exactly when some "]" lies at least two places
    // after the first "[" (any characters, brackets included, may stand between).
    const auto pair_with_content = [text](char32_t open, char32_t close) {
        const std::size_t first_open = text.find(open);
        if (first_open == std::u32string_view::npos) return false;
        const std::size_t last_close = text.rfind(close);
        return last_close != std::u32string_view::npos && last_close >= first_open + 2;
    };
    if (pair_with_content(U'[', U']')) return Notation::GeoJson;
    if (pair_with_content(U'(', U')')) return Notation::Wkt;
    return Notation::FreeText;
}

}  // namespace velmor::geometry
