// The colour formulas as the interpreter computes them.
//
// A record unpacked through a layout a script set, or a CMYK a script's override
// answered, may hold values the native formulas (colour_library.hpp) do not take
// exactly: ints beyond 2**62, objects of a script's types. Those go through the
// interpreter's own arithmetic, round, min and max, step by step in the formulas'
// order, so that the results and the errors are the interpreter's and a script's
// operators take part.
#pragma once

#include <optional>
#include <vector>

#include "core/kit.hpp"

namespace velmor::mapgis {

// A number the native formulas take exactly as the interpreter would: a float, or an
// int (bool included) within `limit` in magnitude.
std::optional<double> native_colour_number(PyObject* value, double limit);

// (C, M, Y, K) of the fields K, C, M, Y, M100Y100, M25Y100 of a record.
Ref cmyk_by_interpreter(const std::vector<Ref>& fields);

// (R, G, B) of the four percentages (C, M, Y, K) of a colour.
Ref rgb_by_interpreter(const std::vector<Ref>& cmyk);

}  // namespace velmor::mapgis
