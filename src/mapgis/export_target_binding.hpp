// The output files the GeoJSON export refuses.
#pragma once

#include "core/kit.hpp"

namespace velmor::mapgis {

// Raises the plain Exception of the GIS classes, before anything is opened, when
// `file_name` (the output of reader.saveAsGeoJson) names the same file as one the
// export reads: the reader's vector file or the colour library its feature iteration
// loads. Opening the output empties it, so the export would destroy its own input.
void refuse_output_onto_input(PyObject* reader, PyObject* file_name);

}  // namespace velmor::mapgis
