// The output of the GeoJSON export, and the output files it refuses.
#pragma once

#include "core/kit.hpp"

namespace velmor::mapgis {

// Raises the plain Exception of the GIS classes, before anything is opened, when
// `file_name` (the output of reader.saveAsGeoJson, `output_bytes` for the file system)
// names the same file as one the export reads: the reader's vector file or the colour
// library its feature iteration loads. Opening the output empties it, so the export
// would destroy its own input.
void refuse_output_onto_input(PyObject* reader, PyObject* file_name, PyObject* output_bytes);

// open(file_name, "w", encoding="utf-8"), after refuse_output_onto_input let it be: the
// text file object the export writes through (by its descriptor) and closes. The name
// is converted for the file system once.
Ref open_export_target(PyObject* reader, PyObject* file_name);

}  // namespace velmor::mapgis
