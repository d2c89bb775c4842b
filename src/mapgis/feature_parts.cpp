#include "feature_parts.hpp"

namespace velmor::mapgis {

void FeatureParts::clear() {
    point_kind = x = y = features::Value();
    style.clear();
    properties = Ref();
    values.clear();
    time_stamp = Ref();
}

}  // namespace velmor::mapgis
