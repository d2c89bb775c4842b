/*
 * Maps each geometry kind to the type name written into loaded geometry dictionaries.
 */
#include "geometry_kinds.hpp"

namespace velmor::geometry {

std::string_view kind_name(GeometryKind kind) {
    switch (kind) {
        case GeometryKind::Point: return "Point";
        case GeometryKind::MultiPoint: return "MultiPoint";
        case GeometryKind::LineString: return "LineString";
        case GeometryKind::MultiLineString: return "MultiLineString";
        case GeometryKind::Polygon: return "Polygon";
        case GeometryKind::MultiPolygon: return "MultiPolygon";
        case GeometryKind::GeometryCollection: return "GeometryCollection";
        case GeometryKind::None: break;
    }
    // None gives an empty view, and so does any value outside the listed enumerators.
    return {};
}

}  // namespace velmor::geometry
