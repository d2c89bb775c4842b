// MapGisColorLib's operations as the other colour-library files meet them: the bodies
// by which a lookup recognises an operation as the module's own (kit::Through), HEX's
// computation run in the place of its call, and the class's own record layout.
#pragma once

#include "colour_library.hpp"
#include "core/kit.hpp"
#include "record_binding.hpp"

namespace velmor::mapgis {

Ref colour_cmyk_body(kit::Call& call);
Ref colour_rgb_body(kit::Call& call);
Ref colour_hex_body(kit::Call& call);

// HEX's computation on `library` for the exact int `number`, as its call runs it.
Ref colour_hex_answer(PyObject* library, PyObject* number, PyObject* fallback);

// The names of the class's attributes and operations that its files read.
struct ColourNames {
    PyObject* count = kit::interned("count");
    PyObject* block = kit::interned("_MapGisColorLib__ColorBuffer");
    PyObject* head = kit::interned("_MapGisColorLib__PcolorLibHead");
    PyObject* body = kit::interned("_MapGisColorLib__PcolorLibBody");
    PyObject* cmyk = kit::interned("CMYK");
    PyObject* rgb = kit::interned("RGB");
    PyObject* hex = kit::interned("HEX");
    PyObject* defaults = kit::interned("__defaults__");
};
extern kit::Prepared<const ColourNames> colour_names;

// "#RRGGBB" as a text object.
inline Ref html_colour_text(const std::array<char, 7>& text) {
    return Ref::check(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
}

namespace colour {

// The record layout the class holds as __PcolorLibBody.
inline const OwnLayout& own_body() {
    static const OwnLayout layout(record_layout);
    return layout;
}

}  // namespace colour

}  // namespace velmor::mapgis
