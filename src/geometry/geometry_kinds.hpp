// The geometry type names and the text modes of the geometry loader.
#pragma once

#include <string_view>

namespace velmor::geometry {

// The geometry types a loaded dictionary can name. `None` stands for "no type found":
// the loader's normalisation refuses it with "Invalid parameter.".
enum class GeometryKind {
    None,
    Point,
    MultiPoint,
    LineString,
    MultiLineString,
    Polygon,
    MultiPolygon,
    GeometryCollection,
};

// The type name written into a geometry dictionary ("Point", ...); empty for None.
std::string_view kind_name(GeometryKind kind);

// How text is read: detection lets the text decide the type; a family mode (chosen by
// the code 0, 1 or 2) reads only the types of its family.
enum class TextMode { Detection, PointFamily, LineFamily, PolygonFamily };

// The messages the loader raises as plain Exception.
namespace message {
inline constexpr std::string_view invalid_parameter = "Invalid parameter.";
inline constexpr std::string_view invalid_coordinates = "Invalid [coordinates] parameter.";
inline constexpr std::string_view invalid_type = "Invalid type in [coordinates] parameter.";
inline constexpr std::string_view invalid_code = "Invalid [code] parameter.";
inline constexpr std::string_view too_few_dimensions =
    "Invalid [coordinates] parameter. Dimension should be greater than 1.";
inline constexpr std::string_view too_few_line_vertices =
    "Invalid [coordinates] parameter. The number of vertices should be greater than 1.";
inline constexpr std::string_view too_few_ring_vertices =
    "Invalid [coordinates] parameter. The number of vertices should be greater than 2.";
inline constexpr std::string_view should_be_list = "Invalid type in [coordinates] parameter. Should be [list]";
inline constexpr std::string_view should_be_dict = "Invalid type in [coordinates] parameter. Should be [dict]";
inline constexpr std::string_view no_coordinates =
    "Invalid [coordinates] parameter. [\"coordinates/geometries\" not found]";
inline constexpr std::string_view invalid_geometry_type = "Invalid geometry type.";
}  // namespace message

}  // namespace velmor::geometry
