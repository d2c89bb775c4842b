// The feature records of MapGIS vector files, decoded in plain C++.
//
// A line file stores one 57-byte polyline record per slot; a polygon file stores its
// arcs in the same record, a 40-byte polygon record per polygon slot and a 24-byte
// topology record per arc; a point file stores a 93-byte slot per point: a 33-byte
// head, then the sub-record of the point's kind (54 bytes, 20 for an image point).
// Everything is little-endian and packed; single-precision fields are widened to
// double exactly. Only the values the features use are decoded; the offset of each
// comes from the layout text itself, so no offset is written down twice.
//
// A record is decoded from a span that holds at least the record's size; the caller
// turns a shorter span into the short-read error of that record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "record_layout.hpp"

namespace velmor::mapgis::features {

// The layouts the class keeps as its private attributes, in their own notation.
inline constexpr std::string_view polyline_layout = "<2B5i1h2B1i1f1B2f3i1h";
inline constexpr std::string_view polygon_layout = "<1B3i1h2f1h1i1B1h8s";
inline constexpr std::string_view topology_layout = "<4i8s";
inline constexpr std::string_view point_head_layout = "<1B1h1i2d8s1b1B";
inline constexpr std::string_view point_string_layout = "<4f2h2B20s1i4s1i";
inline constexpr std::string_view point_marker_layout = "<1i3f26s1i4s1i";
inline constexpr std::string_view point_circle_layout = "<1d1i1f1B25s1i4s1i";
inline constexpr std::string_view point_arc_layout = "<1d3f22s1i4s1i";
inline constexpr std::string_view point_image_layout = "<2d1f";
inline constexpr std::string_view point_text_layout = "<4f2h1B3f1B8s1i4s1i";

inline constexpr std::size_t polyline_size = *layout_size(polyline_layout);
inline constexpr std::size_t polygon_size = *layout_size(polygon_layout);
inline constexpr std::size_t topology_size = *layout_size(topology_layout);
inline constexpr std::size_t point_head_size = *layout_size(point_head_layout);
inline constexpr std::size_t point_image_size = *layout_size(point_image_layout);
// Every point kind but the image point has a sub-record of this size.
inline constexpr std::size_t point_body_size = *layout_size(point_string_layout);
static_assert(polyline_size == 57 && polygon_size == 40 && topology_size == 24);
static_assert(point_head_size == 33 && point_body_size == 54 && point_image_size == 20);
static_assert(*layout_size(point_marker_layout) == point_body_size && *layout_size(point_circle_layout) == point_body_size &&
              *layout_size(point_arc_layout) == point_body_size && *layout_size(point_text_layout) == point_body_size);

// A point slot has a fixed size, whatever its kind's sub-record takes.
inline constexpr std::size_t point_slot_size = 93;
// A vertex is two doubles; an arc number a 32-bit signed integer.
inline constexpr std::size_t vertex_size = 16;
inline constexpr std::size_t arc_number_size = 4;

// The value of a record's first byte that marks a valid record.
inline constexpr unsigned valid_flag = 1;

struct Polyline {
    unsigned flag;
    std::int32_t vertices;
    std::int32_t start;
    std::int16_t line_no;
    unsigned sub_line_no;
    unsigned transparent;
    std::int32_t color;
    double width;
    unsigned line_type;
    double x_scale;
    double y_scale;
    std::int32_t sub_color;
    std::int32_t layer;
};

struct Polygon {
    unsigned flag;
    std::int32_t polylines;  // the number of arc numbers, plus one
    std::int32_t start;
    std::int32_t fill_color;
    std::int16_t fill_pattern;
    double pattern_height;
    double pattern_width;
    std::int16_t line_width;
    std::int32_t pattern_color;
    unsigned transparent;
    std::int16_t layer;
};

struct Topology {
    std::int32_t start_node;
    std::int32_t finish_node;
};

struct PointHead {
    unsigned flag;
    std::int16_t text_count;
    std::int32_t text_offset;
    double x;
    double y;
    int kind;  // signed: stored bytes 128..255 are negative kinds
    unsigned transparent;
};

enum class PointKind : int { String = 0, Marker = 1, Circle = 2, Arc = 3, Image = 4, Text = 5 };

// Whether a stored kind code is one of the six known kinds.
constexpr bool known_point_kind(int kind) { return kind >= 0 && kind <= 5; }
// Whether a point of this kind owns a text in the text section (an image point: its file).
constexpr bool point_has_text(int kind) { return kind == 0 || kind == 4 || kind == 5; }
// The sub-record size of a known kind.
constexpr std::size_t point_sub_record_size(int kind) { return kind == 4 ? point_image_size : point_body_size; }

// The fields of every sub-record kind; each kind uses its own subset.
struct PointBody {
    double height = 0, width = 0, angle = 0;
    double gap = 0;                          // string
    double x_gap = 0, y_gap = 0;             // text
    double layout_height = 0, layout_width = 0;
    std::int16_t font_chinese = 0, font_english = 0;
    unsigned font_style = 0, arrangement = 0;
    std::int32_t color = 0;                  // font colour, marker colour, circle/arc outline
    std::int32_t fill_color = 0;             // circle
    std::int32_t layer = 0;
    std::int32_t marker = 0;                 // marker symbol number
    double radius = 0, start_angle = 0, end_angle = 0;
    unsigned circle_flag = 0;
};

Polyline decode_polyline(std::span<const unsigned char> record);
Polygon decode_polygon(std::span<const unsigned char> record);
Topology decode_topology(std::span<const unsigned char> record);
PointHead decode_point_head(std::span<const unsigned char> record);
// The sub-record of a known kind; `record` holds point_sub_record_size(kind) bytes.
PointBody decode_point_body(int kind, std::span<const unsigned char> record);

// One little-endian signed 32-bit arc number.
std::int32_t decode_arc_number(const unsigned char* p);

// A vertex as the machine stores two doubles (x86-64: little-endian).
struct Vertex {
    double x;
    double y;
};
Vertex decode_vertex(const unsigned char* p);

}  // namespace velmor::mapgis::features
