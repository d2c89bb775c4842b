// The GeoJSON export's dictionary-based writer: a feature written as json.dumps writes
// its dictionary, with the properties reduced to their values,
//
//     feature["properties"] = {key: entry["value"] for key, entry in feature["properties"].items()}
//
// Taken for a feature of the scan the native writer cannot write (geojson_feature_writer.hpp),
// whose dictionary is made of its parts in the order feature_keys gives, and on the
// general path for every feature a script's getFeature yields, whatever it holds.
#pragma once

#include "core/kit.hpp"
#include "core/work_pacer.hpp"
#include "feature_parts.hpp"
#include "geojson_text.hpp"

namespace velmor::mapgis::geojson {

// The feature of `parts` (read with the attribute values or dictionary): its dictionary
// made (each vertex counting one for `pacer`), reduced and written.
void put_parts_by_dictionary(TextBuffer& out, FeatureParts& parts, WorkPacer& pacer);

// A feature a script's getFeature yielded: reduced in place, through the object (every
// step counts as code run where it may run some), then written.
void put_reduced_feature(TextBuffer& out, PyObject* feature);

}  // namespace velmor::mapgis::geojson
