// JSON text exactly as the interpreter's json.dumps(..., ensure_ascii=False) writes
// its scalars, in plain C++: writers that produce JSON without interpreter objects
// (the GeoJSON export, say) build on these, so their text cannot differ from the
// interpreter's.
#pragma once

#include <string>
#include <string_view>

namespace velmor::json {

// A text in double quotes: '"' and '\\' and the controls \b \f \n \r \t escaped by
// name, the other characters below U+0020 as \u00xx (lower-case hex), everything else
// (non-ASCII included) as itself. `utf8` is valid UTF-8.
void append_string(std::string& out, std::string_view utf8);

// A float as float.__repr__ writes it, but NaN, Infinity and -Infinity for the values
// without a finite text.
void append_real(std::string& out, double value);

void append_integer(std::string& out, long long value);

// true / false / null
inline void append_truth(std::string& out, bool value) { out += value ? "true" : "false"; }
inline void append_null(std::string& out) { out += "null"; }

}  // namespace velmor::json
