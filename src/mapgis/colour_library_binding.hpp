// What the feature iteration asks of a colour library object beyond its operations.
#pragma once

#include "core/kit.hpp"

namespace velmor::mapgis {

// Whether HEX asked of `library` runs the module's own computation throughout: HEX, and
// the RGB and CMYK it asks in turn, are the class's own operations bound to the object.
// Its answer for a colour number then depends only on what the object holds and on its
// class, so a caller that alone holds the object may remember answers while the class
// stays unmodified.
bool runs_own_hex(PyObject* library);

}  // namespace velmor::mapgis
