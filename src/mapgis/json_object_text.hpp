// JSON text of interpreter values, as json.dumps(value, ensure_ascii=False) writes it.
//
// The exact built-in types (dict, list, tuple, str, int, float, True, False, None) are
// written natively, without running any script code. Anything else (a subclass, an
// object json.dumps would refuse, a text the UTF-8 codec cannot encode, a reference
// cycle, a nesting deep enough for the interpreter's recursion limit) is left to the
// interpreter's own json.dumps for the whole value, so its text and its errors are
// the interpreter's.
#pragma once

#include "core/kit.hpp"
#include "geojson_text.hpp"

namespace velmor::mapgis::geojson {

// Appends the JSON text of `value` to `out`.
void put_object(TextBuffer& out, PyObject* value);

// Appends the text of a value written natively, or returns false (with `out`
// unchanged) when it needs the interpreter.
bool put_plain_object(TextBuffer& out, PyObject* value);

// json.dumps(value, ensure_ascii=False) by the interpreter, as a text object.
Ref interpreter_dumps(PyObject* value);

}  // namespace velmor::mapgis::geojson
