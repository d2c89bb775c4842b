// repr() of a float, with a quick road for the usual coordinate values.
#pragma once

#include <cstddef>

namespace velmor::geometry {

// The text float.__repr__ gives (shortest round-trip digits, always a point or an
// exponent, nan, inf), written at `out` (room for 32 characters); answers the end.
// Values of at most 15 significant digits and a decimal exponent from -4 to 15 (the
// run of coordinates read from text) take a quick road; all others are written by
// velmor::write_float_repr.
char* write_float_text(double x, char* out);

}  // namespace velmor::geometry
