// The style dictionaries of MapGIS features, as plain tables.
//
// Each file kind publishes its list of style keys (the reader's StyleItems). A style
// takes each of its keys from that list by position, at the moment the style is built,
// so a script that replaces the list renames the keys; the tables here therefore name
// positions, not keys. Colour numbers stay numbers here: the binding turns them into
// colour texts through the colour library, in the order the entries are listed, each
// with the default colour its entry names.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "feature_records.hpp"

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

inline constexpr std::string_view black = "#000000";
inline constexpr std::string_view white = "#FFFFFF";

// One value of a style: a number as stored, a colour number to be resolved with its
// default, or the point's text (resolved by the binding, which decodes it).
struct StyleValue {
    enum class Kind : std::uint8_t { Integer, Real, Colour, PointText };
    Kind kind;
    std::int64_t integer = 0;  // Integer, and the colour number of Colour
    double real = 0.0;
    std::string_view default_colour{};

    static StyleValue of_integer(std::int64_t v) { return {Kind::Integer, v}; }
    static StyleValue of_real(double v) { return {Kind::Real, 0, v}; }
    static StyleValue of_colour(std::int64_t number, std::string_view fallback) {
        return {Kind::Colour, number, 0.0, fallback};
    }
    static StyleValue point_text() { return {Kind::PointText}; }
};

// A style entry: the position of its key in StyleItems, and its value.
struct StyleEntry {
    std::uint8_t key;
    StyleValue value;
};

// The longest style (a text point's) has 13 entries.
struct Style {
    std::array<StyleEntry, 13> entries;
    std::size_t size = 0;

    void add(std::uint8_t key, StyleValue value) { entries[size++] = StyleEntry{key, value}; }
    const StyleEntry* begin() const { return entries.data(); }
    const StyleEntry* end() const { return entries.data() + size; }
};

Style line_style(const Polyline& line);
Style polygon_style(const Polygon& polygon);
// The style of a point of a known kind (known_point_kind); unknown kinds have none.
Style point_style(const PointHead& head, const PointBody& body);

}  // namespace velmor::mapgis::features
