// JSON text of interpreter values, as the interpreter's json.dumps(value,
// ensure_ascii=False, ...) writes it, with the layout -- separators and indentation --
// as a parameter: the one writer of JSON text made from interpreter values, for every
// operation whose text is json.dumps's (the GeoJSON export on one line, Geometry.dumps
// indented by four).
//
// Trees of the exact built-in types (dict, list, tuple, str, int, float, True, False,
// None) are written natively, without running any script code. Anything else -- a
// subclass, an object json.dumps would refuse, a dictionary key it would refuse, a text
// with a lone surrogate (which has no UTF-8 but what an error handler of the codec
// registry would make of it), a reference cycle, a nesting deeper than `deepest` or
// than the room left on the thread's stack allows -- makes the native writer give up on
// the whole value, which the caller then hands to the interpreter's own json.dumps
// (dumps_by_interpreter), so that its text and its errors are the interpreter's.
#pragma once

#include <cstddef>
#include <string_view>

#include "json_buffer.hpp"
#include "ref.hpp"

namespace velmor::json {

// How json.dumps lays its text out: its `separators` and its `indent`.
struct Layout {
    std::string_view item_separator;  // after each member and element but the last
    std::string_view key_separator;   // between a key and its value
    // Blanks per nesting level, every member and element on a line of its own; below
    // zero (indent None) the whole text on one line.
    int indent;

    bool indented() const { return indent >= 0; }
};

// json.dumps(value, ensure_ascii=False): one line, ", " and ": ".
inline constexpr Layout one_line{", ", ": ", -1};
// json.dumps(value, ensure_ascii=False, indent=4): "," at line ends, ": ".
inline constexpr Layout indented_by_4{",", ": ", 4};

// Nesting levels the native writer goes down at most; deeper values are the
// interpreter's to write (or to refuse with its RecursionError).
inline constexpr std::size_t deepest = 200;

// Appends the JSON text of `value` written natively; false, with `out` unchanged, when
// the interpreter must write it (see above). Throws PythonError only when the
// interpreter fails where it would fail too (the text of an integer too long for its
// digit limit).
bool write_plain(TextBuffer& out, PyObject* value, const Layout& layout);

// The interpreter's json.dumps(value, ensure_ascii=False), with indent=<the layout's>
// when it is indented: the layouts above are the ones the encoder gives by default
// with their indent, so no other option is named. What it returns, as it returns it (a
// json.dumps a script put in place may return anything).
Ref dumps_by_interpreter(PyObject* value, const Layout& layout);

}  // namespace velmor::json
