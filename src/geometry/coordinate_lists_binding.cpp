// Geometry.loads: the geometry dictionaries of coordinates read from text, made without
// the caller's lists in between.
//
// The text readers hand over numbers (coordinate_tree.hpp). Where every vertex is two
// floats, the lines and rings are normalised while their lists are built; otherwise the
// numbers are normalised first (text_normaliser.hpp) and the lists built from the vertex
// order that gives. Either way the lists hold only new exact floats and ints, so nothing
// here runs code of a script's.
#include <bit>
#include <cstdint>

#include "geometry_binding.hpp"

namespace velmor::geometry {
namespace {

Ref number_object(const Number& n, bool as_float) {
    if (as_float || !n.is_integer) return kit::real(n.as_real());
    return kit::integer(n.integer);
}

class ListBuilder {
public:
    ListBuilder(const Coordinates& c, const VertexOrder& order) : c_(c), order_(order) {}

    Ref vertex(std::uint32_t v) const {
        const std::uint32_t first = v == 0 ? 0 : c_.vertex_ends[v - 1];
        const std::uint32_t end = c_.vertex_ends[v];
        Ref list = Ref::check(PyList_New(end - first));
        for (std::uint32_t i = first; i < end; ++i)
            PyList_SET_ITEM(list.get(), i - first, number_object(c_.numbers[i], i - first < 2).release());
        return list;
    }
    // The vertices of order entries [first, end).
    Ref vertices(std::uint32_t first, std::uint32_t end) const {
        Ref list = Ref::check(PyList_New(end - first));
        for (std::uint32_t k = first; k < end; ++k)
            PyList_SET_ITEM(list.get(), k - first, vertex(order_.vertices[k]).release());
        return list;
    }
    Ref lines(std::uint32_t first, std::uint32_t end) const {
        Ref list = Ref::check(PyList_New(end - first));
        for (std::uint32_t l = first; l < end; ++l)
            PyList_SET_ITEM(list.get(), l - first,
                            vertices(l == 0 ? 0 : order_.line_ends[l - 1], order_.line_ends[l]).release());
        return list;
    }
    Ref polygons() const {
        const auto count = static_cast<std::uint32_t>(order_.polygon_ends.size());
        Ref list = Ref::check(PyList_New(count));
        for (std::uint32_t p = 0; p < count; ++p)
            PyList_SET_ITEM(list.get(), p,
                            lines(p == 0 ? 0 : order_.polygon_ends[p - 1], order_.polygon_ends[p]).release());
        return list;
    }

private:
    const Coordinates& c_;
    const VertexOrder& order_;
};

// The lines and rings of coordinates whose every vertex is two floats, normalised while
// they are built: the steps of normalise_text_coordinates in its order (so the same
// first failure), each line's list made at its longest and cut back when a duplicate
// was dropped or no closing vertex was needed.
class PairsBuilder {
public:
    explicit PairsBuilder(const Coordinates& c) : numbers_(c.numbers.data()), c_(c) {}

    Ref line(std::uint32_t first, std::uint32_t last, bool ring) const {
        const auto longest = static_cast<Py_ssize_t>(last - first) + (ring ? 1 : 0);
        Ref list = Ref::check(PyList_New(longest));
        Py_ssize_t kept = 0;
        double x = 0.0, y = 0.0;
        for (std::uint32_t v = first; v < last; ++v) {
            const double vx = numbers_[2 * v].real, vy = numbers_[2 * v + 1].real;
            if (kept > 0 && same_float(vx, x) && same_float(vy, y)) continue;
            PyList_SET_ITEM(list.get(), kept++, pair(vx, vy).release());
            x = vx;
            y = vy;
        }
        if (ring) {
            if (kept <= 2) fail(std::string(message::too_few_ring_vertices));
            const double hx = numbers_[2 * first].real, hy = numbers_[2 * first + 1].real;
            if (!same_float(hx, x) || !same_float(hy, y)) PyList_SET_ITEM(list.get(), kept++, pair(hx, hy).release());
        } else if (kept < 2) {
            fail(std::string(message::too_few_line_vertices));
        }
        if (kept < longest) kit::cut_unfilled_list(list.get(), kept);
        return list;
    }

    Ref lines(std::uint32_t first, std::uint32_t last, bool rings) const {
        Ref list = Ref::check(PyList_New(last - first));
        for (std::uint32_t l = first; l < last; ++l)
            PyList_SET_ITEM(list.get(), l - first, line(line_begin(l), c_.line_ends[l], rings).release());
        return list;
    }

    Ref polygons() const {
        const auto count = static_cast<std::uint32_t>(c_.polygon_ends.size());
        Ref list = Ref::check(PyList_New(count));
        for (std::uint32_t p = 0; p < count; ++p)
            PyList_SET_ITEM(list.get(), p, lines(p == 0 ? 0 : c_.polygon_ends[p - 1], c_.polygon_ends[p], true).release());
        return list;
    }

private:
    // The vertex of the line starting at the first vertex of its line.
    std::uint32_t line_begin(std::uint32_t l) const { return l == 0 ? 0 : c_.line_ends[l - 1]; }

    static bool same_float(double a, double b) {
        return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) || (a != a && b != b);
    }

    static Ref pair(double x, double y) {
        Ref list = Ref::check(PyList_New(2));
        PyObject* ordinate = PyFloat_FromDouble(x);
        if (ordinate == nullptr) throw_python_error();
        PyList_SET_ITEM(list.get(), 0, ordinate);
        ordinate = PyFloat_FromDouble(y);
        if (ordinate == nullptr) throw_python_error();
        PyList_SET_ITEM(list.get(), 1, ordinate);
        return list;
    }

    const Number* numbers_;
    const Coordinates& c_;
};

bool all_pairs_of_floats(const Coordinates& c) {
    if (c.numbers.size() != 2 * c.vertex_ends.size()) return false;
    if (c.known_pairs_of_floats) return true;
    for (std::size_t v = 0; v < c.vertex_ends.size(); ++v)
        if (c.vertex_ends[v] != 2 * (v + 1)) return false;
    for (const Number& n : c.numbers)
        if (n.is_integer) return false;
    return true;
}

Ref geometry_with(GeometryKind type, const Ref& list) {
    return geometry_dict(type_name_object(type), keys->coordinates, list.get());
}

}  // namespace

Ref normalised_geometry_of(GeometryKind type, const Coordinates& coordinates) {
    const bool lines = type == GeometryKind::LineString || type == GeometryKind::MultiLineString ||
                       type == GeometryKind::Polygon || type == GeometryKind::MultiPolygon;
    if (lines && all_pairs_of_floats(coordinates)) {
        const PairsBuilder build(coordinates);
        const auto vertex_count = static_cast<std::uint32_t>(coordinates.vertex_ends.size());
        const auto line_count = static_cast<std::uint32_t>(coordinates.line_ends.size());
        switch (type) {
            case GeometryKind::LineString: return geometry_with(type, build.line(0, vertex_count, false));
            case GeometryKind::MultiLineString: return geometry_with(type, build.lines(0, line_count, false));
            case GeometryKind::Polygon: return geometry_with(type, build.lines(0, line_count, true));
            default: return geometry_with(type, build.polygons());
        }
    }
    const VertexOrder order = normalise_text_coordinates(coordinates, type);
    return geometry_of(type, coordinates, order);
}

Ref geometry_of(GeometryKind type, const Coordinates& coordinates, const VertexOrder& order) {
    const ListBuilder build(coordinates, order);
    Ref list;
    switch (coordinates.depth) {
        case 1: list = build.vertex(0); break;
        case 2: list = build.vertices(0, static_cast<std::uint32_t>(order.vertices.size())); break;
        case 3: list = build.lines(0, static_cast<std::uint32_t>(order.line_ends.size())); break;
        default: list = build.polygons(); break;
    }
    return geometry_with(type, list);
}

}  // namespace velmor::geometry
