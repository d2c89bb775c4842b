// The parts of one feature as the feature scan (feature_scan.hpp) hands them over:
// getFeature makes its dictionary of them (feature_binding.hpp), the GeoJSON export
// writes their text directly (geojson_feature_writer.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "attribute_binding.hpp"
#include "core/kit.hpp"
#include "feature_keys.hpp"
#include "feature_values.hpp"
#include "polygon_rings.hpp"
#include "vertex_run.hpp"

namespace velmor::mapgis {

struct StyleItem {
    Ref key;                // StyleItems[position]
    features::Value value;  // a number as stored, or the text HEX answered, or the point's text
};

struct FeatureParts {
    FileKind kind = FileKind::Line;
    std::int64_t id = 0;
    features::Value point_kind;  // points: the subType
    features::Value x, y;        // points
    std::vector<features::Vertex> line;
    const features::Rings* rings = nullptr;
    bool has_style = false;
    std::vector<StyleItem> style;
    // The attribute dictionary, or with `values_only` the fields' names and values.
    Ref properties;
    AttributeValues values;
    Ref time_stamp;
    // The feature dictionary made of the parts before, while the iteration's own frame
    // would still hold it: until the time stamp of the next feature is read, where the
    // next dictionary takes its place (so that what only it holds is let go of there).
    Ref previous;

    // Drops the interpreter objects of the last feature (not `previous`).
    void clear();
};

// The most vertices the geometry of `parts` holds (each piece of a polygon's rings walks
// a part of the store of its own).
inline std::size_t geometry_vertices(const FeatureParts& parts) {
    switch (parts.kind) {
        case FileKind::Point: return 0;
        case FileKind::Line: return parts.line.size();
        case FileKind::Polygon: return parts.rings->store().size();
    }
    return 0;
}

}  // namespace velmor::mapgis
