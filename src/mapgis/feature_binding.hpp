// What the GeoJSON export shares with the feature iteration: the operation's body (to
// recognise it behind a lookup) and the dictionaries a feature's parts become.
#pragma once

#include "core/kit.hpp"
#include "feature_scan.hpp"

namespace velmor::mapgis {

Ref get_feature_body(kit::Call& call);

// The feature dictionary of `parts` (read with the attribute dictionary), in its
// kind's key order. Making its vertex lists, each vertex counts one for `pacer`, whose
// check may run a handler's code in the middle: harmless, since the dictionary is made
// of the parts alone.
Ref feature_dict(const FeatureParts& parts, WorkPacer& pacer);
// The style dictionary of `parts` (which has a style).
Ref style_dict(const FeatureParts& parts);

}  // namespace velmor::mapgis
