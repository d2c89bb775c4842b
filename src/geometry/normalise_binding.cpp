// Geometry.loads: the normalisation over the caller's own lists.
//
// Everything happens in place on the lists given: adjacent vertices whose x and y have
// the same repr text are deleted from lines and rings (repeated_vertices.hpp), open rings
// get a copy of their first vertex appended, and x and y of every vertex become floats.
// The type named decides the nesting walked, after the code has been checked against it.
#include <utility>

#include "geometry_access.hpp"
#include "geometry_binding.hpp"
#include "repeated_vertices.hpp"

namespace velmor::geometry {
namespace {

[[noreturn]] void refuse(std::string_view text) { kit::raise_exception(text); }

// ---------------------------------------------------------------------------
// Vertex check

// float(member). An exact int is converted here as float() converts it (the nearest
// double, OverflowError beyond the doubles), the usual member that is no float.
Ref float_of(PyObject* member) {
    if (PyLong_CheckExact(member)) {
        const double value = PyLong_AsDouble(member);
        if (value == -1.0 && PyErr_Occurred()) throw_python_error();
        return kit::real(value);
    }
    return kit::to_float(member);
}

// setPoint: float() of the members at positions 0 and 1, in place.
void set_point(PyObject* vertex) {
    kit::with_entry("Geometry.loads.setPoint", [vertex] {
        const Py_ssize_t length = PyList_GET_SIZE(vertex);
        for (Py_ssize_t index = 0; index < length && index < 2; ++index) {
            if (index >= PyList_GET_SIZE(vertex)) kit::raise(PyExc_IndexError, "list index out of range");
            PyObject* member = PyList_GET_ITEM(vertex, index);
            if (PyFloat_CheckExact(member)) continue;
            Ref held = Ref::borrow(member);
            Ref converted = float_of(held.get());
            if (index >= PyList_GET_SIZE(vertex)) kit::raise(PyExc_IndexError, "list assignment index out of range");
            kit::store_list_item(vertex, index, std::move(converted));
        }
        return 0;
    });
}

void check_vertex(PyObject* point) {
    if (!PyList_CheckExact(point)) refuse(message::too_few_dimensions);
    set_point(point);
    if (PyList_GET_SIZE(point) < 2) refuse(message::too_few_dimensions);
}

void check_vertices(PyObject* vertices) {
    for_each_item(vertices, [](PyObject* point) { check_vertex(point); });
}

// ---------------------------------------------------------------------------
// Lines and rings

void normalise_line(PyObject* line) {
    remove_repeated_vertices(line);
    if (kit::length(line) < 2) refuse(message::too_few_line_vertices);
    check_vertices(line);
}

void normalise_ring(PyObject* ring) {
    remove_repeated_vertices(ring);
    if (kit::length(ring) <= 2) refuse(message::too_few_ring_vertices);
    if (!ring_is_closed(ring)) {
        Ref first = item_at(ring, 0);
        Ref copy = kit::sequence_list(first.get());
        if (PyList_CheckExact(ring)) kit::append(ring, copy);
        else kit::call_method(ring, keys->append, {copy.get()});
    }
    check_vertices(ring);
}

// ---------------------------------------------------------------------------
// Type and family

GeometryKind kind_of(PyObject* type) {
    static constexpr GeometryKind kinds[] = {GeometryKind::Point,           GeometryKind::MultiPoint,
                                             GeometryKind::LineString,      GeometryKind::MultiLineString,
                                             GeometryKind::Polygon,         GeometryKind::MultiPolygon};
    if (type == Py_None) return GeometryKind::None;
    if (PyUnicode_CheckExact(type)) {
        for (const GeometryKind k : kinds) {
            const std::string_view name = kind_name(k);
            if (PyUnicode_EqualToUTF8AndSize(type, name.data(), static_cast<Py_ssize_t>(name.size())) == 1) return k;
        }
        return GeometryKind::None;
    }
    for (const GeometryKind k : kinds) {
        Ref name = kit::text(kind_name(k));
        if (kit::equals(type, name.get())) return k;
    }
    return GeometryKind::None;
}

}  // namespace

void check_code(GeometryKind kind, const Code& code) {
    using V = Code::Value;
    V own = V::PointFamily;
    const char* choices = "[-1,0]";
    if (kind == GeometryKind::LineString || kind == GeometryKind::MultiLineString) {
        own = V::LineFamily;
        choices = "[-1,1]";
    } else if (kind == GeometryKind::Polygon || kind == GeometryKind::MultiPolygon) {
        own = V::PolygonFamily;
        choices = "[-1,2]";
    }
    if (code.value == V::None || code.value == V::Detect || code.value == own) return;
    refuse("[" + code.text() + "] should be one of " + choices + " in [code] parameter.");
}

Ref normalise(PyObject* type, PyObject* list, const Code& code) {
    const GeometryKind kind = kind_of(type);
    if (kind == GeometryKind::None) refuse(message::invalid_parameter);
    check_code(kind, code);
    switch (kind) {
        case GeometryKind::Point:
            if (!PyList_CheckExact(list)) {
                kit::with_entry("Geometry.loads.setPoint", [list]() -> int {
                    kit::raise_format(PyExc_TypeError, "Argument 'vertex' has incorrect type (expected list, got %.200s)",
                                      Py_TYPE(list)->tp_name);
                });
            }
            set_point(list);
            if (PyList_GET_SIZE(list) < 2) refuse(message::too_few_dimensions);
            break;
        case GeometryKind::MultiPoint:
            check_vertices(list);
            break;
        case GeometryKind::LineString:
            normalise_line(list);
            break;
        case GeometryKind::MultiLineString:
            for_each_item(list, [](PyObject* line) { normalise_line(line); });
            break;
        case GeometryKind::Polygon:
            for_each_item(list, [](PyObject* ring) { normalise_ring(ring); });
            break;
        default:
            for_each_item(list, [](PyObject* polygon) {
                if (!PyList_CheckExact(polygon)) refuse(message::should_be_list);
                for_each_item(polygon, [](PyObject* ring) {
                    if (!PyList_CheckExact(ring)) refuse(message::should_be_list);
                    normalise_ring(ring);
                });
            });
            break;
    }
    return geometry_dict(type, keys->coordinates, list);
}

}  // namespace velmor::geometry
