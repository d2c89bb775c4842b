// Reading geometry text: which notation a text is in, and the readers of free
// coordinate text and WKT text.
//
// Every reader is a single left-to-right scan (no backtracking), written to accept
// exactly what the loader's regular-expression definitions accept under the
// interpreter's `re`, with the interpreter's Unicode white space; the texts they cut
// out are the texts those definitions capture.
#pragma once

#include <string_view>
#include <vector>

#include "coordinate_tree.hpp"
#include "geometry_kinds.hpp"

namespace velmor::geometry {

enum class Notation { GeoJson, Wkt, FreeText };

// GeoJSON text holds "[", at least one character and a later "]" anywhere; otherwise
// WKT text holds "(", at least one character and a later ")"; anything else is free
// coordinate text.
Notation notation_of(std::u32string_view text);

// What a text reader hands on: a geometry type (None when it found none) with its
// coordinate tokens, or the texts of the members of a geometry collection.
struct TextReading {
    GeometryKind type = GeometryKind::None;
    TokenTree tree;
    bool is_collection = false;
    std::vector<Span> members;
};

// Free coordinate text: numbers separated by white space and commas (ASCII or
// full-width), two per vertex. The count of numbers and the mode decide the type.
TextReading read_free_text(std::u32string_view text, TextMode mode);

// WKT text, keyword forms and keyword-less simple forms. Throws Failure(Exception) with
// "Invalid type in [coordinates] parameter." or "Invalid [coordinates] parameter.".
TextReading read_wkt(std::u32string_view text, TextMode mode);

}  // namespace velmor::geometry
