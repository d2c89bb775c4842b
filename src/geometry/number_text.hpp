// Numbers written as the interpreter's str() writes them, appended to a text buffer.
#pragma once

#include <string>

namespace velmor::geometry {

// repr(x): the shortest digits that read back to x, always with a point or an exponent
// ("2.0", "0.1", "1e+16", "1e-05", "-0.0", "nan", "inf").
void append_float_text(std::string& out, double x);

// An integer in plain decimal.
void append_integer_text(std::string& out, long long v);

}  // namespace velmor::geometry
