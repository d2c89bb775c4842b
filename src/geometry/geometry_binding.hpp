// What the binding files of Geometry share: the loader's entry points over interpreter
// objects, used by the loader itself, the writers and the vertex operations.
#pragma once

#include <string>

#include "coordinate_tree.hpp"
#include "core/kit.hpp"
#include "geometry_kinds.hpp"
#include "text_normaliser.hpp"

namespace velmor::geometry {

// The `code` of loads: an integer or None (checked on entry), and what it selects.
struct Code {
    enum class Value { None, Detect, PointFamily, LineFamily, PolygonFamily, Other };
    PyObject* object;  // borrowed
    Value value;

    static Code of(PyObject* code);
    static Code detect();  // the default -1
    // The code as "{}".format(code) writes it.
    std::string text() const;
};

// loads(coordinates, code) of the class `cls`, without the argument check.
Ref load(PyObject* cls, PyObject* coordinates, const Code& code);

// cls.loads(value): the module's own computation when `loads` of cls is this module's
// operation, otherwise a call of whatever cls.loads is.
Ref load_through(PyObject* cls, PyObject* value);

// The normalisation: checks the type against the code, normalises `list` (a list or
// None) in place and answers the new dictionary {type, coordinates}.
Ref normalise(PyObject* type, PyObject* list, const Code& code);

// The type name object of a geometry kind.
PyObject* type_name_object(GeometryKind type);

// The new dictionary {"type": type, key: value} that loads answers (`key` is the interned
// "coordinates" or "geometries").
Ref geometry_dict(PyObject* type, PyObject* key, PyObject* value);

// Refuses a code that does not admit the family of `kind`.
void check_code(GeometryKind kind, const Code& code);

// The geometry dictionary of coordinates read and normalised natively, x and y as
// floats.
Ref geometry_of(GeometryKind type, const Coordinates& coordinates, const VertexOrder& order);

// The same for coordinates read natively and not yet normalised: they are normalised
// (normalise_text_coordinates, whose failures it throws) and built.
Ref normalised_geometry_of(GeometryKind type, const Coordinates& coordinates);

// The interned keys and type names, and the default code.
struct Keys {
    Keys();
    PyObject* type = kit::interned("type");
    PyObject* coordinates = kit::interned("coordinates");
    PyObject* geometries = kit::interned("geometries");
    PyObject* loads = kit::interned("loads");
    PyObject* append = kit::interned("append");
    PyObject* type_names[static_cast<int>(GeometryKind::GeometryCollection) + 1] = {};  // by kind
    PyObject* detect_code = kit::shared_integer(-1);
};
extern kit::Prepared<const Keys> keys;

kit::Operation loads_operation();
kit::Operation dumps_operation();
kit::Operation to_wkt_operation();
kit::Operation swap_xy_operation();
kit::Operation get_xy_operation();

}  // namespace velmor::geometry
