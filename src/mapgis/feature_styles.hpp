// The style dictionaries of MapGIS features, as plain tables.
//
// Each file kind publishes its list of style keys (the reader's StyleItems). A style
// takes each of its keys from that list by position, at the moment the style is built,
// so a script that replaces the list renames the keys; the tables here therefore name
// positions, not keys. Each entry takes its value from a value of the kind's record (by
// its position in the record layout, vector_layouts.hpp), from the point's text, or
// from the point head; a colour number goes through the colour library's HEX with the
// default its entry names, in the order the entries are listed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "vector_layouts.hpp"

namespace velmor::mapgis::features {

inline constexpr std::array<std::string_view, 10> line_style_keys{
    "lineNo", "subLineNo", "lineType", "width", "color", "subColor", "xScale", "yScale", "layer", "transparent"};

inline constexpr std::array<std::string_view, 26> point_style_keys{
    "subGraph", "height",    "width",    "angle",       "lineWidth",    "lineSubColor", "radius",
    "circleColor", "flag",   "startAngle", "endAngle",  "text",         "file",         "gap",
    "xGap",     "yGap",      "fontChinese", "fontEnglish", "fontStyle", "layoutHeight", "layoutWidth",
    "color",    "layer",     "arrangement", "transparent", "fillColor"};

inline constexpr std::array<std::string_view, 8> polygon_style_keys{
    "fillColor", "fillPattern", "patternHeight", "patternWidth", "lineWidth", "patternColor", "layer", "transparent"};

enum class StyleSource : std::uint8_t {
    Record,     // a value of the kind's record (the point's sub-record)
    PointText,  // the point's text
    Head,       // a value of the point head
};

enum class Colour : std::uint8_t { None, Black, White };

struct StyleEntry {
    std::uint8_t key;  // position in StyleItems
    StyleSource source;
    std::uint8_t value;  // position in the record layout
    Colour colour;       // not None: the value is a colour number, given to HEX with this default
};

// The longest style (a text point's) has 13 entries.
inline constexpr std::size_t most_style_entries = 13;

std::span<const StyleEntry> line_style();
std::span<const StyleEntry> polygon_style();
// The style of a point of a known kind (0 to 5); unknown kinds have none.
std::span<const StyleEntry> point_style(int kind);

// Point kinds: 0 string, 1 marker, 2 circle, 3 arc, 4 image, 5 text.
// Whether a point of this kind owns a text in the text section (an image point: its file).
constexpr bool point_has_text(int kind) { return kind == 0 || kind == 4 || kind == 5; }
// The sub-record layout of a known kind.
constexpr vector::Layout point_layout(int kind) {
    constexpr vector::Layout layouts[] = {vector::Layout::PointString, vector::Layout::PointMarker,
                                          vector::Layout::PointCircle, vector::Layout::PointArc,
                                          vector::Layout::PointImage,  vector::Layout::PointText};
    return layouts[kind];
}

}  // namespace velmor::mapgis::features
