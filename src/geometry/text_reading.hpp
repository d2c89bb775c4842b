// Reading geometry text: which notation a text is in, and the readers of free
// coordinate text and WKT text. Texts come as the code units of a one-byte text
// (char8_t) or widened to code points (char32_t); see text_scan.hpp.
//
// Every reader is a single left-to-right scan (no backtracking), written to accept
// exactly what the loader's regular-expression definitions accept under the
// interpreter's `re`, with the interpreter's Unicode white space; the texts they cut
// out are the texts those definitions capture.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "coordinate_tree.hpp"
#include "geometry_kinds.hpp"

namespace velmor::geometry {

enum class Notation { GeoJson, Wkt, FreeText };

// GeoJSON text holds "[", at least one character and a later "]" anywhere; otherwise
// WKT text holds "(", at least one character and a later ")"; anything else is free
// coordinate text. ("\[[\s\S]+?\]" matches anywhere exactly when some "]" lies at least
// two places after the first "[", whatever stands between.) For texts of any width.
template <class Char>
Notation notation_of(std::basic_string_view<Char> text) {
    const auto pair_with_content = [text](Char open, Char close) {
        const std::size_t first_open = text.find(open);
        if (first_open == std::basic_string_view<Char>::npos) return false;
        const std::size_t last_close = text.rfind(close);
        return last_close != std::basic_string_view<Char>::npos && last_close >= first_open + 2;
    };
    if (pair_with_content(Char('['), Char(']'))) return Notation::GeoJson;
    if (pair_with_content(Char('('), Char(')'))) return Notation::Wkt;
    return Notation::FreeText;
}

// Which coordinate-list parser reads the coordinates of a text, and what it is given.
struct CoordinateParse {
    enum class Parser { None, Point, LineString, Polygon, MultiPolygon, FreeText };
    Parser parser = Parser::None;
    Span span;                   // Point, LineString, Polygon: the text handed to the parser
    std::vector<Span> polygons;  // MultiPolygon: the text of each polygon
    TokenTree free_text;         // FreeText: the tokens, already nested

    // The nesting of the coordinates: 1 a vertex ... 4 a list of polygons.
    int depth() const;
};

// The tokens the parser cuts the text into, nested as its JSON text nests them.
template <class Char>
TokenTree token_tree(const CoordinateParse& parse, std::basic_string_view<Char> text);

// Every ordinate read as a number, or nothing when some token is no plain JSON number
// (the JSON reader then reads the parser's JSON text).
template <class Char>
std::optional<Coordinates> read_coordinates(const CoordinateParse& parse, std::basic_string_view<Char> text);

// What a text reader hands on: a geometry type (None when it found none) with the
// parse of its coordinates, or the texts of the members of a geometry collection.
struct TextReading {
    GeometryKind type = GeometryKind::None;
    CoordinateParse parse;
    bool is_collection = false;
    std::vector<Span> members;
};

// Free coordinate text: numbers separated by white space and commas (ASCII or
// full-width), two per vertex. The count of numbers and the mode decide the type.
template <class Char>
TextReading read_free_text(std::basic_string_view<Char> text, TextMode mode);

// The same for the usual free text (numbers only): its numbers, nested by the type the
// count gives (`type`, None when the count fits no rule), or nothing when some token is
// no plain number, for read_free_text to cut and the JSON reader to read.
template <class Char>
std::optional<Coordinates> read_free_text_numbers(std::basic_string_view<Char> text, TextMode mode,
                                                  GeometryKind& type);

// The matching ")" of every "(" of a text, found in one pass when first asked for and
// shared by the readings of the collection members cut from that text, so that members
// nested in members cost no pass of their own.
template <class Char>
class ParenMatches {
public:
    explicit ParenMatches(std::basic_string_view<Char> whole) : whole_(whole) {}
    // The position of the ")" that closes the "(" at `open` (positions in the whole
    // text), or npos when none does.
    std::size_t close_of(std::size_t open);

private:
    std::basic_string_view<Char> whole_;
    std::vector<std::uint32_t> close_;
};

// WKT text, keyword forms and keyword-less simple forms. `text` lies at `offset` in the
// text `matches` was made for. Throws Failure(Exception) with "Invalid type in
// [coordinates] parameter." or "Invalid [coordinates] parameter.".
template <class Char>
TextReading read_wkt(std::basic_string_view<Char> text, TextMode mode, ParenMatches<Char>& matches,
                     std::size_t offset);

}  // namespace velmor::geometry
