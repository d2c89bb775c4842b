// The operations of MapGisFile defined outside its class file: the feature iteration
// and the GeoJSON export. The class lists them after getCapabilities, in this order.
#pragma once

#include "core/kit.hpp"

namespace velmor::mapgis {

kit::Operation get_feature_operation();
kit::Operation save_as_geojson_operation();

}  // namespace velmor::mapgis
