// What the feature iteration asks of a colour library object beyond its operations, and
// where MapGisColorLib looks for its file.
#pragma once

#include "core/kit.hpp"

namespace velmor::mapgis {

// Whether HEX asked of `library` runs the module's own computation throughout: HEX, and
// the RGB and CMYK it asks in turn, are the class's own operations bound to the object.
// Its answer for a colour number then depends only on what the object holds and on its
// class, so a caller that alone holds the object may remember answers while the class
// stays unmodified.
bool runs_own_hex(PyObject* library);

// The name MapGisColorLib(given) loads from (`given` None or an exact text): `given`
// itself, or, when it is None or blank, the place the default search finds, as text
// (None when it finds none). The search only tests two fixed places for existence.
Ref colour_library_name(PyObject* given);

}  // namespace velmor::mapgis
