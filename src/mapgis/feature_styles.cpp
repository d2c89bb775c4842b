/*
 * Builds the constant style tables for MapGIS lines, polygons and the six point kinds; each entry
 * pairs a key position with the place its value comes from. Lines and polygons use literal key
 * positions in the order of line_style_keys and polygon_style_keys. Point kinds use PointKey
 * positions, whose order must match point_style_keys. The helpers field, text and transparent
 * build Record, PointText and Head entries. point_entries holds the point tables in kind order, so
 * point_style can index it by kind.
 */
#include "feature_styles.hpp"

namespace velmor::mapgis::features {
namespace {

namespace pl = vector::polyline;
namespace pg = vector::polygon;
namespace ph = vector::point_head;

// Positions in the point style keys.
enum PointKey : std::uint8_t {
    // The enum's order must match point_style_keys position by position. A key inserted here but
    // not at the same place there moves every later entry onto the wrong key name.
    SubGraph, Height, Width, Angle, LineWidth, LineSubColor, Radius, CircleColor, Flag, StartAngle, EndAngle,
    Text, File, Gap, XGap, YGap, FontChinese, FontEnglish, FontStyle, LayoutHeight, LayoutWidth, Color, Layer,
    Arrangement, Transparent, FillColor
};
// Checks six positions against their key names at compile time, so a reordering that moves one of
// them fails the build; the other twenty positions are not checked.
static_assert(point_style_keys[Transparent] == "transparent" && point_style_keys[FillColor] == "fillColor" &&
              point_style_keys[Text] == "text" && point_style_keys[Color] == "color" &&
              point_style_keys[LayoutWidth] == "layoutWidth" && point_style_keys[CircleColor] == "circleColor");

// The record position is narrowed to one byte by the cast, so it must stay below 256.
constexpr StyleEntry field(std::uint8_t key, std::size_t value, Colour colour = Colour::None) {
    return {key, StyleSource::Record, static_cast<std::uint8_t>(value), colour};
}
// A PointText entry carries value 0 and no colour because its value is the point's text, not a
// record position.
constexpr StyleEntry text(std::uint8_t key) { return {key, StyleSource::PointText, 0, Colour::None}; }
// Every known point kind ends with the head's transparency code.
constexpr StyleEntry transparent{Transparent, StyleSource::Head, ph::Transparent, Colour::None};

// Key positions 0 to 9 follow line_style_keys in order; color is given to HEX with Black as its
// default and subColor with White.
constexpr StyleEntry line_entries[] = {
    field(0, pl::LineNo),        field(1, pl::SubLineNo), field(2, pl::LineType),
    field(3, pl::Width),         field(4, pl::Color, Colour::Black),
    field(5, pl::SubColor, Colour::White),
    field(6, pl::XScale),        field(7, pl::YScale),    field(8, pl::Layer),
    field(9, pl::Transparent)};

// Only fillColor and patternColor are colour numbers, and both default to White.
constexpr StyleEntry polygon_entries[] = {
    field(0, pg::FillColor, Colour::White), field(1, pg::FillPattern), field(2, pg::PatternHeight),
    field(3, pg::PatternWidth),             field(4, pg::LineWidth),
    field(5, pg::PatternColor, Colour::White),
    field(6, pg::Layer),                    field(7, pg::Transparent)};

namespace ps = vector::point_string;
// A string point has twelve entries: the text first, then ten record values, then the head's
// transparency.
constexpr StyleEntry string_entries[] = {
    text(Text),
    field(Height, ps::Height),           field(Width, ps::Width),        field(Gap, ps::Gap),
    field(Angle, ps::Angle),             field(FontChinese, ps::FontChinese),
    field(FontEnglish, ps::FontEnglish), field(FontStyle, ps::FontStyle),
    field(Color, ps::FontColor, Colour::Black),
    field(Layer, ps::Layer),             field(Arrangement, ps::Arrangement),
    transparent};

namespace pm = vector::point_marker;
// A marker point has seven entries; only color is a colour number.
constexpr StyleEntry marker_entries[] = {
    field(SubGraph, pm::Marker), field(Height, pm::Height), field(Width, pm::Width), field(Angle, pm::Angle),
    field(Color, pm::Color, Colour::Black), field(Layer, pm::Layer), transparent};

namespace pc = vector::point_circle;
// Both circleColor and fillColor are colour numbers with Black as their default.
constexpr StyleEntry circle_entries[] = {
    field(Radius, pc::Radius), field(CircleColor, pc::Color, Colour::Black), field(Width, pc::Width),
    field(Flag, pc::Flag),     field(FillColor, pc::FillColor, Colour::Black), field(Layer, pc::Layer),
    transparent};

namespace pa = vector::point_arc;
constexpr StyleEntry arc_entries[] = {
    field(Radius, pa::Radius), field(StartAngle, pa::StartAngle), field(EndAngle, pa::EndAngle),
    field(Width, pa::Width),   field(CircleColor, pa::Color, Colour::Black), field(Layer, pa::Layer),
    transparent};

// The record stores the width first; the style lists the height first.
namespace pi = vector::point_image;
// For an image point, the PointText entry supplies the file under the "file" key.
constexpr StyleEntry image_entries[] = {
    text(File), field(Height, pi::Height), field(Width, pi::Width), field(Angle, pi::Angle), transparent};

namespace pt = vector::point_text;
// A text point has thirteen entries: the text, eleven record values and the transparency. This
// makes it the longest table.
constexpr StyleEntry text_entries[] = {
    text(Text),
    field(Height, pt::Height),             field(Width, pt::Width),           field(Angle, pt::Angle),
    field(XGap, pt::XGap),                 field(YGap, pt::YGap),             field(FontChinese, pt::FontChinese),
    field(FontEnglish, pt::FontEnglish),   field(FontStyle, pt::FontStyle),
    field(LayoutHeight, pt::LayoutHeight), field(LayoutWidth, pt::LayoutWidth),
    field(Arrangement, pt::Arrangement),   transparent};
// Checks only the text table's length, so most_style_entries stays the longest only while every
// other table stays shorter.
static_assert(std::size(text_entries) == most_style_entries);

// The index is the point kind: 0 string, 1 marker, 2 circle, 3 arc, 4 image, 5 text, the same
// order that point_layout uses.
constexpr std::span<const StyleEntry> point_entries[] = {string_entries, marker_entries, circle_entries,
                                                         arc_entries,    image_entries,  text_entries};

}  // namespace

std::span<const StyleEntry> line_style() { return line_entries; }
std::span<const StyleEntry> polygon_style() { return polygon_entries; }
// kind indexes the array directly, so callers must pass a value from 0 to 5.
std::span<const StyleEntry> point_style(int kind) { return point_entries[kind]; }

}  // namespace velmor::mapgis::features
