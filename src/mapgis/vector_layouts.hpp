// The record layouts of MapGIS point, line and polygon files, in plain C++.
//
// A vector file is a 336-byte file head at offset 0, a section directory of 10-byte
// entries at the offset the head gives, and data sections at the offsets the directory
// gives. Every fixed record is described once, here, by a layout text in the notation
// of the interpreter's struct module; `MapGisFile` keeps the same texts as private class
// attributes in this table's order (the order shows in the class namespace), and sizes
// and value positions are derived from the texts, never written down a second time.
//
// Which section holds what, by file kind (sections not listed are read into the
// directory and never used):
//   section  line file          point file          polygon file
//   0        line records (57)  point slots (93)    arc records (57), slot n = arc n
//   1        vertices           point texts         arc-number lists and arc vertices
//   2        attributes         attributes          -
//   3        -                  -                   topology records (24), n = arc n
//   8        -                  -                   polygon records (40)
//   9        -                  -                   attributes
// Record slot k of a section starts at its DataStart + k * slot size; slot 0 is never
// read. The first byte of a slot is its flag, 1 for a valid record.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "record_layout.hpp"

namespace velmor::mapgis::vector {

// The layouts in the order the class defines them.
enum class Layout : std::size_t {
    FileHead, DataHead, FieldHead, Field, PointHead, PointString, PointMarker, PointCircle,
    PointArc, PointImage, PointText, Polyline, Polygon, Topology, Node,
};

struct LayoutEntry {
    const char* attribute;  // the class attribute as the class body names it
    const char* stored;     // the same under the private-name form scripts see
    std::string_view text;
};

inline constexpr std::array<LayoutEntry, 15> layouts{{
    {"__FeatureFileHead", "_MapGisFile__FeatureFileHead", "<8s3i71s2c16s2c13d1c2d28s6i20s4d"},
    {"__FeatureDataHead", "_MapGisFile__FeatureDataHead", "<2i1h"},
    {"__FeatureFieldHead", "_MapGisFile__FeatureFieldHead", "<2c1h2c6s2i4s128s128s40s2c1h1i1h18s"},
    {"__FeatureField", "_MapGisFile__FeatureField", "<20s1B1i2h1B3c2h2s"},
    {"__FeaturePointHead", "_MapGisFile__FeaturePointHead", "<1B1h1i2d8s1b1B"},
    {"__FeaturePointString", "_MapGisFile__FeaturePointString", "<4f2h2B20s1i4s1i"},
    {"__FeaturePointMarker", "_MapGisFile__FeaturePointMarker", "<1i3f26s1i4s1i"},
    {"__FeaturePointCircle", "_MapGisFile__FeaturePointCircle", "<1d1i1f1B25s1i4s1i"},
    {"__FeaturePointArc", "_MapGisFile__FeaturePointArc", "<1d3f22s1i4s1i"},
    {"__FeaturePointImage", "_MapGisFile__FeaturePointImage", "<2d1f"},
    {"__FeaturePointText", "_MapGisFile__FeaturePointText", "<4f2h1B3f1B8s1i4s1i"},
    {"__FeaturePolyline", "_MapGisFile__FeaturePolyline", "<2B5i1h2B1i1f1B2f3i1h"},
    {"__FeaturePolygon", "_MapGisFile__FeaturePolygon", "<1B3i1h2f1h1i1B1h8s"},
    {"__Topology", "_MapGisFile__Topology", "<4i8s"},
    {"__FeatureNode", "_MapGisFile__FeatureNode", "<2d2h31s"},
}};

constexpr const LayoutEntry& entry(Layout which) { return layouts[static_cast<std::size_t>(which)]; }
constexpr std::size_t size_of(Layout which) { return *layout_size(entry(which).text); }
constexpr std::size_t values_of(Layout which) { return *layout_value_count(entry(which).text); }

// A point record occupies a fixed slot: its head, the sub-record of its kind, and bytes
// nobody reads. This is the one record place whose size is not a layout's size.
inline constexpr std::size_t point_slot_size = 93;

// Value positions of each layout, in unpacking order.
namespace file_head {
enum : std::size_t {
    Identification, FileTypeCode, Start, Heads, UnknownString0, Crs, Units, UnknownString1,
    ProjectionType, EllipsoidCode, West, South, WestX, SouthY, XDenominator, CentralMeridian,
    Unknown0, Unknown1, LatitudeOfOrigin, StandardParallel1, StandardParallel2, FalseEasting,
    FalseNorthing, Unknown2, EllipsoidElevation, ProjectionElevation, UnknownString2, Valid, Total,
    ValidNodes, TotalNodes, ValidPolygons, TotalPolygons, UnknownString3, XMin, YMin, XMax, YMax,
    value_count
};
}
namespace data_head {
enum : std::size_t { DataStart, DataCount, DataEndFlag, value_count };
}
namespace field_head {
enum : std::size_t {
    Flag, FlagCode, Year, Month, Day, Unknown1, FieldSize, Objects, Unknown2, DefaultWorkPath,
    CurrentWorkPath, Unknown3, Unknown4, Unknown5, FieldCount, Records, FieldsLength, Unknown6,
    value_count
};
}
namespace field {
enum : std::size_t {
    Name, FieldType, Offset, FieldSize, Length, Digits, Unknown0, Unknown1, Flag, FieldNo, Unknown2,
    Unknown3, value_count
};
}
namespace point_head {
enum : std::size_t {
    Flag, PointStringCount, PointStringOffset, X, Y, Unknown0, PointType, Transparent, value_count
};
}
namespace point_string {
enum : std::size_t {
    Height, Width, Gap, Angle, FontChinese, FontEnglish, FontStyle, Arrangement, Unknown0,
    FontColor, Unknown1, Layer, value_count
};
}
namespace point_marker {
enum : std::size_t { Marker, Height, Width, Angle, Unknown0, Color, Unknown1, Layer, value_count };
}
namespace point_circle {
enum : std::size_t { Radius, Color, Width, Flag, Unknown0, FillColor, Unknown1, Layer, value_count };
}
namespace point_arc {
enum : std::size_t {
    Radius, StartAngle, EndAngle, Width, Unknown0, Color, Unknown1, Layer, value_count
};
}
namespace point_image {
enum : std::size_t { Width, Height, Angle, value_count };
}
namespace point_text {
enum : std::size_t {
    Height, Width, XGap, Angle, FontChinese, FontEnglish, FontStyle, YGap, LayoutHeight,
    LayoutWidth, Arrangement, Unknown0, Color, Unknown1, Layer, value_count
};
}
namespace polyline {
enum : std::size_t {
    Flag, SubFlag, Unknown0, Unknown1, Vertices, Start, Unknown2, LineNo, SubLineNo, Transparent,
    Color, Width, LineType, XScale, YScale, SubColor, Layer, Unknown3, Unknown4, value_count
};
}
namespace polygon {
enum : std::size_t {
    Flag, Polylines, Start, FillColor, FillPattern, PatternHeight, PatternWidth, LineWidth,
    PatternColor, Transparent, Layer, Remainder, value_count
};
}
namespace topology {
enum : std::size_t { StartVertex, FinishVertex, LeftPolygon, RightPolygon, Unknown0, value_count };
}
namespace node {
enum : std::size_t { X, Y, Unknown0, Unknown1, Unknown2, value_count };
}

static_assert(size_of(Layout::FileHead) == 336 && values_of(Layout::FileHead) == file_head::value_count);
static_assert(size_of(Layout::DataHead) == 10 && values_of(Layout::DataHead) == data_head::value_count);
static_assert(size_of(Layout::FieldHead) == 348 && values_of(Layout::FieldHead) == field_head::value_count);
static_assert(size_of(Layout::Field) == 39 && values_of(Layout::Field) == field::value_count);
static_assert(size_of(Layout::PointHead) == 33 && values_of(Layout::PointHead) == point_head::value_count);
static_assert(size_of(Layout::PointString) == 54 && values_of(Layout::PointString) == point_string::value_count);
static_assert(size_of(Layout::PointMarker) == 54 && values_of(Layout::PointMarker) == point_marker::value_count);
static_assert(size_of(Layout::PointCircle) == 54 && values_of(Layout::PointCircle) == point_circle::value_count);
static_assert(size_of(Layout::PointArc) == 54 && values_of(Layout::PointArc) == point_arc::value_count);
static_assert(size_of(Layout::PointImage) == 20 && values_of(Layout::PointImage) == point_image::value_count);
static_assert(size_of(Layout::PointText) == 54 && values_of(Layout::PointText) == point_text::value_count);
static_assert(size_of(Layout::Polyline) == 57 && values_of(Layout::Polyline) == polyline::value_count);
static_assert(size_of(Layout::Polygon) == 40 && values_of(Layout::Polygon) == polygon::value_count);
static_assert(size_of(Layout::Topology) == 24 && values_of(Layout::Topology) == topology::value_count);
static_assert(size_of(Layout::Node) == 51 && values_of(Layout::Node) == node::value_count);

}  // namespace velmor::mapgis::vector
