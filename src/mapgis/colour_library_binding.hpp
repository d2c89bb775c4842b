// What the rest of the module asks of MapGisColorLib beyond its operations: the colour
// texts of a feature iteration (colour_texts.hpp) and where the class looks for its
// file.
#pragma once

#include "colour_texts.hpp"
#include "core/kit.hpp"

namespace velmor::mapgis {

// The name MapGisColorLib(given) loads from (`given` None or an exact text): `given`
// itself, or, when it is None or blank, the place the default search finds, as text
// (None when it finds none). The search only tests two fixed places for existence.
Ref colour_library_name(PyObject* given);

}  // namespace velmor::mapgis
