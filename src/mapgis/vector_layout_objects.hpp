// The record layouts of MapGisFile as the binding files use them: each layout's
// private attribute name (the object a reader looks the layout up by, made when the
// module executes) and
// its own text parsed once, to recognise the class's own layout behind the attribute.
#pragma once

#include "core/kit.hpp"
#include "record_binding.hpp"
#include "vector_layouts.hpp"

namespace velmor::mapgis::vector {

// "_MapGisFile__FeaturePolyline"...: a text kept for the life of the process.
PyObject* stored_name(Layout which);

const OwnLayout& own_layout(Layout which);

}  // namespace velmor::mapgis::vector
