#include "feature_styles.hpp"

namespace velmor::mapgis::features {
namespace {

// Positions in the point style keys.
enum PointKey : std::uint8_t {
    SubGraph, Height, Width, Angle, LineWidth, LineSubColor, Radius, CircleColor, Flag, StartAngle, EndAngle,
    Text, File, Gap, XGap, YGap, FontChinese, FontEnglish, FontStyle, LayoutHeight, LayoutWidth, Color, Layer,
    Arrangement, Transparent, FillColor
};
static_assert(point_style_keys[Transparent] == "transparent" && point_style_keys[FillColor] == "fillColor" &&
              point_style_keys[Text] == "text" && point_style_keys[Color] == "color");

using V = StyleValue;

}  // namespace

Style line_style(const Polyline& l) {
    Style s;
    s.add(0, V::of_integer(l.line_no));
    s.add(1, V::of_integer(l.sub_line_no));
    s.add(2, V::of_integer(l.line_type));
    s.add(3, V::of_real(l.width));
    s.add(4, V::of_colour(l.color, black));
    s.add(5, V::of_colour(l.sub_color, white));
    s.add(6, V::of_real(l.x_scale));
    s.add(7, V::of_real(l.y_scale));
    s.add(8, V::of_integer(l.layer));
    s.add(9, V::of_integer(l.transparent));
    return s;
}

Style polygon_style(const Polygon& p) {
    Style s;
    s.add(0, V::of_colour(p.fill_color, white));
    s.add(1, V::of_integer(p.fill_pattern));
    s.add(2, V::of_real(p.pattern_height));
    s.add(3, V::of_real(p.pattern_width));
    s.add(4, V::of_integer(p.line_width));
    s.add(5, V::of_colour(p.pattern_color, white));
    s.add(6, V::of_integer(p.layer));
    s.add(7, V::of_integer(p.transparent));
    return s;
}

Style point_style(const PointHead& h, const PointBody& b) {
    Style s;
    switch (static_cast<PointKind>(h.kind)) {
        case PointKind::String:
            s.add(Text, V::point_text());
            s.add(Height, V::of_real(b.height));
            s.add(Width, V::of_real(b.width));
            s.add(Gap, V::of_real(b.gap));
            s.add(Angle, V::of_real(b.angle));
            s.add(FontChinese, V::of_integer(b.font_chinese));
            s.add(FontEnglish, V::of_integer(b.font_english));
            s.add(FontStyle, V::of_integer(b.font_style));
            s.add(Color, V::of_colour(b.color, black));
            s.add(Layer, V::of_integer(b.layer));
            s.add(Arrangement, V::of_integer(b.arrangement));
            break;
        case PointKind::Marker:
            s.add(SubGraph, V::of_integer(b.marker));
            s.add(Height, V::of_real(b.height));
            s.add(Width, V::of_real(b.width));
            s.add(Angle, V::of_real(b.angle));
            s.add(Color, V::of_colour(b.color, black));
            s.add(Layer, V::of_integer(b.layer));
            break;
        case PointKind::Circle:
            s.add(Radius, V::of_real(b.radius));
            s.add(CircleColor, V::of_colour(b.color, black));
            s.add(Width, V::of_real(b.width));
            s.add(Flag, V::of_integer(b.circle_flag));
            s.add(FillColor, V::of_colour(b.fill_color, black));
            s.add(Layer, V::of_integer(b.layer));
            break;
        case PointKind::Arc:
            s.add(Radius, V::of_real(b.radius));
            s.add(StartAngle, V::of_real(b.start_angle));
            s.add(EndAngle, V::of_real(b.end_angle));
            s.add(Width, V::of_real(b.width));
            s.add(CircleColor, V::of_colour(b.color, black));
            s.add(Layer, V::of_integer(b.layer));
            break;
        case PointKind::Image:
            // The record stores the width first; the style lists the height first.
            s.add(File, V::point_text());
            s.add(Height, V::of_real(b.height));
            s.add(Width, V::of_real(b.width));
            s.add(Angle, V::of_real(b.angle));
            break;
        case PointKind::Text:
            s.add(Text, V::point_text());
            s.add(Height, V::of_real(b.height));
            s.add(Width, V::of_real(b.width));
            s.add(Angle, V::of_real(b.angle));
            s.add(XGap, V::of_real(b.x_gap));
            s.add(YGap, V::of_real(b.y_gap));
            s.add(FontChinese, V::of_integer(b.font_chinese));
            s.add(FontEnglish, V::of_integer(b.font_english));
            s.add(FontStyle, V::of_integer(b.font_style));
            s.add(LayoutHeight, V::of_real(b.layout_height));
            s.add(LayoutWidth, V::of_real(b.layout_width));
            s.add(Arrangement, V::of_integer(b.arrangement));
            break;
    }
    // Every known kind ends with the head's transparency code.
    if (known_point_kind(h.kind)) s.add(Transparent, V::of_integer(h.transparent));
    return s;
}

}  // namespace velmor::mapgis::features
