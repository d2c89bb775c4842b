#include "feature_records.hpp"

#include <bit>
#include <cstring>
#include <type_traits>

namespace velmor::mapgis::features {
namespace {

// Where value k (counted from 0 in unpacking order) of a layout starts.
constexpr std::size_t offset_of(std::string_view layout, std::size_t k) {
    std::size_t found = 0, n = 0;
    layout_detail::scan(layout, [&](const LayoutField& f) {
        if (n++ == k) found = f.offset;
    });
    return found;
}

std::uint32_t u32(const unsigned char* p) { return static_cast<std::uint32_t>(read_unsigned(p, 4)); }
std::int32_t i32(const unsigned char* p) { return static_cast<std::int32_t>(u32(p)); }
std::int16_t i16(const unsigned char* p) { return static_cast<std::int16_t>(read_unsigned(p, 2)); }
double f32(const unsigned char* p) { return static_cast<double>(std::bit_cast<float>(u32(p))); }
double f64(const unsigned char* p) { return std::bit_cast<double>(read_unsigned(p, 8)); }

// Value positions in each layout's unpacking order.
namespace polyline {
constexpr std::string_view L = polyline_layout;
enum : std::size_t { Flag, SubFlag, Unknown0, Unknown1, Vertices, Start, Unknown2, LineNo, SubLineNo, Transparent,
                     Color, Width, LineType, XScale, YScale, SubColor, Layer, Unknown3, Unknown4, count };
static_assert(*layout_value_count(L) == count);
}  // namespace polyline

namespace polygon {
constexpr std::string_view L = polygon_layout;
enum : std::size_t { Flag, Polylines, Start, FillColor, FillPattern, PatternHeight, PatternWidth, LineWidth,
                     PatternColor, Transparent, Layer, Remainder, count };
static_assert(*layout_value_count(L) == count);
}  // namespace polygon

namespace topology {
constexpr std::string_view L = topology_layout;
enum : std::size_t { StartVertex, FinishVertex, LeftPolygon, RightPolygon, Others, count };
static_assert(*layout_value_count(L) == count);
}  // namespace topology

namespace head {
constexpr std::string_view L = point_head_layout;
enum : std::size_t { Flag, TextCount, TextOffset, X, Y, Unknown0, Kind, Transparent, count };
static_assert(*layout_value_count(L) == count);
}  // namespace head

namespace string_point {
constexpr std::string_view L = point_string_layout;
enum : std::size_t { Height, Width, Gap, Angle, FontChinese, FontEnglish, FontStyle, Arrangement, Unknown0,
                     FontColor, Unknown1, Layer, count };
static_assert(*layout_value_count(L) == count);
}  // namespace string_point

namespace marker_point {
constexpr std::string_view L = point_marker_layout;
enum : std::size_t { Marker, Height, Width, Angle, Unknown0, Color, Unknown1, Layer, count };
static_assert(*layout_value_count(L) == count);
}  // namespace marker_point

namespace circle_point {
constexpr std::string_view L = point_circle_layout;
enum : std::size_t { Radius, Color, Width, Flag, Unknown0, FillColor, Unknown1, Layer, count };
static_assert(*layout_value_count(L) == count);
}  // namespace circle_point

namespace arc_point {
constexpr std::string_view L = point_arc_layout;
enum : std::size_t { Radius, StartAngle, EndAngle, Width, Unknown0, Color, Unknown1, Layer, count };
static_assert(*layout_value_count(L) == count);
}  // namespace arc_point

namespace image_point {
constexpr std::string_view L = point_image_layout;
enum : std::size_t { Width, Height, Angle, count };
static_assert(*layout_value_count(L) == count);
}  // namespace image_point

namespace text_point {
constexpr std::string_view L = point_text_layout;
enum : std::size_t { Height, Width, XGap, Angle, FontChinese, FontEnglish, FontStyle, YGap, LayoutHeight,
                     LayoutWidth, Arrangement, Unknown0, Color, Unknown1, Layer, count };
static_assert(*layout_value_count(L) == count);
}  // namespace text_point

// The byte of value k of layout L in record p.
#define AT(ns, k) (p + std::integral_constant<std::size_t, offset_of(ns::L, ns::k)>::value)

}  // namespace

Polyline decode_polyline(std::span<const unsigned char> record) {
    const unsigned char* p = record.data();
    return Polyline{
        *AT(polyline, Flag),        i32(AT(polyline, Vertices)),  i32(AT(polyline, Start)),
        i16(AT(polyline, LineNo)),  *AT(polyline, SubLineNo),     *AT(polyline, Transparent),
        i32(AT(polyline, Color)),   f32(AT(polyline, Width)),     *AT(polyline, LineType),
        f32(AT(polyline, XScale)),  f32(AT(polyline, YScale)),    i32(AT(polyline, SubColor)),
        i32(AT(polyline, Layer)),
    };
}

Polygon decode_polygon(std::span<const unsigned char> record) {
    const unsigned char* p = record.data();
    return Polygon{
        *AT(polygon, Flag),
        i32(AT(polygon, Polylines)),
        i32(AT(polygon, Start)),
        i32(AT(polygon, FillColor)),
        i16(AT(polygon, FillPattern)),
        f32(AT(polygon, PatternHeight)),
        f32(AT(polygon, PatternWidth)),
        i16(AT(polygon, LineWidth)),
        i32(AT(polygon, PatternColor)),
        *AT(polygon, Transparent),
        i16(AT(polygon, Layer)),
    };
}

Topology decode_topology(std::span<const unsigned char> record) {
    const unsigned char* p = record.data();
    return Topology{i32(AT(topology, StartVertex)), i32(AT(topology, FinishVertex))};
}

PointHead decode_point_head(std::span<const unsigned char> record) {
    const unsigned char* p = record.data();
    return PointHead{
        *AT(head, Flag),
        i16(AT(head, TextCount)),
        i32(AT(head, TextOffset)),
        f64(AT(head, X)),
        f64(AT(head, Y)),
        static_cast<int>(static_cast<signed char>(*AT(head, Kind))),
        *AT(head, Transparent),
    };
}

PointBody decode_point_body(int kind, std::span<const unsigned char> record) {
    const unsigned char* p = record.data();
    PointBody b;
    switch (static_cast<PointKind>(kind)) {
        case PointKind::String:
            b.height = f32(AT(string_point, Height));
            b.width = f32(AT(string_point, Width));
            b.gap = f32(AT(string_point, Gap));
            b.angle = f32(AT(string_point, Angle));
            b.font_chinese = i16(AT(string_point, FontChinese));
            b.font_english = i16(AT(string_point, FontEnglish));
            b.font_style = *AT(string_point, FontStyle);
            b.arrangement = *AT(string_point, Arrangement);
            b.color = i32(AT(string_point, FontColor));
            b.layer = i32(AT(string_point, Layer));
            break;
        case PointKind::Marker:
            b.marker = i32(AT(marker_point, Marker));
            b.height = f32(AT(marker_point, Height));
            b.width = f32(AT(marker_point, Width));
            b.angle = f32(AT(marker_point, Angle));
            b.color = i32(AT(marker_point, Color));
            b.layer = i32(AT(marker_point, Layer));
            break;
        case PointKind::Circle:
            b.radius = f64(AT(circle_point, Radius));
            b.color = i32(AT(circle_point, Color));
            b.width = f32(AT(circle_point, Width));
            b.circle_flag = *AT(circle_point, Flag);
            b.fill_color = i32(AT(circle_point, FillColor));
            b.layer = i32(AT(circle_point, Layer));
            break;
        case PointKind::Arc:
            b.radius = f64(AT(arc_point, Radius));
            b.start_angle = f32(AT(arc_point, StartAngle));
            b.end_angle = f32(AT(arc_point, EndAngle));
            b.width = f32(AT(arc_point, Width));
            b.color = i32(AT(arc_point, Color));
            b.layer = i32(AT(arc_point, Layer));
            break;
        case PointKind::Image:
            b.width = f64(AT(image_point, Width));
            b.height = f64(AT(image_point, Height));
            b.angle = f32(AT(image_point, Angle));
            break;
        case PointKind::Text:
            b.height = f32(AT(text_point, Height));
            b.width = f32(AT(text_point, Width));
            b.x_gap = f32(AT(text_point, XGap));
            b.angle = f32(AT(text_point, Angle));
            b.font_chinese = i16(AT(text_point, FontChinese));
            b.font_english = i16(AT(text_point, FontEnglish));
            b.font_style = *AT(text_point, FontStyle);
            b.y_gap = f32(AT(text_point, YGap));
            b.layout_height = f32(AT(text_point, LayoutHeight));
            b.layout_width = f32(AT(text_point, LayoutWidth));
            b.arrangement = *AT(text_point, Arrangement);
            break;
    }
    return b;
}

#undef AT

std::int32_t decode_arc_number(const unsigned char* p) { return i32(p); }

Vertex decode_vertex(const unsigned char* p) {
    // "2d": native byte order; memcpy keeps the read unaligned-safe.
    Vertex v;
    std::memcpy(&v.x, p, 8);
    std::memcpy(&v.y, p + 8, 8);
    return v;
}

}  // namespace velmor::mapgis::features
