// Geometry.loads: the normalisation over the caller's own lists.
//
// Everything happens in place on the lists given: adjacent vertices whose x and y have
// the same repr text are deleted from lines and rings, open rings get a copy of their
// first vertex appended, and x and y of every vertex become floats. Lists of plain
// vertices (exact lists or tuples of exact floats and machine-size integers) are
// compared natively, which gives the same answer as comparing repr texts and runs no
// interpreter code; anything else is compared by repr exactly as written, entry by
// entry, so that objects with their own repr see the same calls in the same order.
#include <bit>
#include <optional>
#include <vector>

#include "geometry_access.hpp"
#include "geometry_binding.hpp"

namespace velmor::geometry {
namespace {

[[noreturn]] void refuse(std::string_view text) { kit::raise_exception(text); }

// ---------------------------------------------------------------------------
// Plain vertices

std::optional<Number> plain_number(PyObject* o) {
    if (PyFloat_CheckExact(o)) return Number::of_real(PyFloat_AS_DOUBLE(o));
    if (PyLong_CheckExact(o)) {
        int overflow = 0;
        const long long v = PyLong_AsLongLongAndOverflow(o, &overflow);
        if (overflow != 0) return std::nullopt;
        return Number::of_integer(v);
    }
    return std::nullopt;
}

// The items of an exact list or tuple.
struct Items {
    bool is_tuple = false;
    Py_ssize_t size = 0;
    PyObject** items = nullptr;
};

std::optional<Items> items_of(PyObject* o) {
    if (PyList_CheckExact(o)) return Items{false, PyList_GET_SIZE(o), reinterpret_cast<PyListObject*>(o)->ob_item};
    if (PyTuple_CheckExact(o)) return Items{true, PyTuple_GET_SIZE(o), reinterpret_cast<PyTupleObject*>(o)->ob_item};
    return std::nullopt;
}

// A snapshot of the first two members of a plain vertex (its slice [0:2]).
struct PlainXY {
    bool is_tuple = false;
    Py_ssize_t size = 0;
    Number members[2];
};

std::optional<PlainXY> plain_xy(PyObject* o) {
    const auto items = items_of(o);
    if (!items) return std::nullopt;
    PlainXY v;
    v.is_tuple = items->is_tuple;
    v.size = std::min<Py_ssize_t>(items->size, 2);
    for (Py_ssize_t i = 0; i < v.size; ++i) {
        const auto n = plain_number(items->items[i]);
        if (!n) return std::nullopt;
        v.members[i] = *n;
    }
    return v;
}

bool same_plain(const PlainXY& a, const PlainXY& b) {
    if (a.is_tuple != b.is_tuple || a.size != b.size) return false;
    for (Py_ssize_t i = 0; i < a.size; ++i)
        if (!same_text(a.members[i], b.members[i])) return false;
    return true;
}

// Whether two plain vertices (all members) have the same repr; nothing when either is
// not plain.
std::optional<bool> same_plain_vertex(PyObject* a, PyObject* b) {
    const auto ia = items_of(a);
    const auto ib = items_of(b);
    if (!ia || !ib) return std::nullopt;
    bool same = ia->is_tuple == ib->is_tuple && ia->size == ib->size;
    for (Py_ssize_t i = 0; i < ia->size; ++i) {
        const auto na = plain_number(ia->items[i]);
        if (!na) return std::nullopt;
        if (same && i < ib->size) {
            const auto nb = plain_number(ib->items[i]);
            if (!nb) return std::nullopt;
            same = same_text(*na, *nb);
        }
    }
    for (Py_ssize_t i = 0; i < ib->size; ++i)
        if (!plain_number(ib->items[i])) return std::nullopt;
    return same;
}

// ---------------------------------------------------------------------------
// Generic sequence steps, as the interpreter runs line[index], del line[index]...

Ref item_at(PyObject* sequence, Py_ssize_t index) {
    if (PyList_CheckExact(sequence)) {
        if (index < 0) index += PyList_GET_SIZE(sequence);
        if (index < 0 || index >= PyList_GET_SIZE(sequence)) kit::raise(PyExc_IndexError, "list index out of range");
        return Ref::borrow(PyList_GET_ITEM(sequence, index));
    }
    Ref key = kit::integer(index);
    return Ref::check(PyObject_GetItem(sequence, key.get()));
}

// entry[0:2] with the slicing rule of compiled Python: a subscriptable object gets the
// slice object, anything else is "unsliceable".
Ref first_two(PyObject* entry) {
    if (PyList_CheckExact(entry)) return Ref::check(PyList_GetSlice(entry, 0, 2));
    if (PyTuple_CheckExact(entry)) return Ref::check(PyTuple_GetSlice(entry, 0, 2));
    PyMappingMethods* mapping = Py_TYPE(entry)->tp_as_mapping;
    if (mapping == nullptr || mapping->mp_subscript == nullptr) {
        PyErr_Format(PyExc_TypeError, "'%.200s' object is unsliceable", Py_TYPE(entry)->tp_name);
        throw_python_error();
    }
    Ref zero = kit::integer(0);
    Ref two = kit::integer(2);
    Ref slice = Ref::check(PySlice_New(zero.get(), two.get(), Py_None));
    return Ref::check(mapping->mp_subscript(entry, slice.get()));
}

bool same_repr(PyObject* a, PyObject* b) {
    Ref ra = Ref::check(PyObject_Repr(a));
    Ref rb = Ref::check(PyObject_Repr(b));
    return check_status(PyObject_RichCompareBool(ra.get(), rb.get(), Py_EQ)) == 1;
}

// ---------------------------------------------------------------------------
// Duplicate removal

// Lines of plain vertices in an exact list: compared natively and compacted at once.
bool remove_plain_duplicates(PyObject* line) {
    if (!PyList_CheckExact(line)) return false;
    const Py_ssize_t n = PyList_GET_SIZE(line);
    std::vector<PlainXY> xy;
    xy.reserve(static_cast<std::size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
        const auto v = plain_xy(PyList_GET_ITEM(line, i));
        if (!v) return false;
        xy.push_back(*v);
    }
    std::vector<Py_ssize_t> kept;
    kept.reserve(static_cast<std::size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i)
        if (kept.empty() || !same_plain(xy[static_cast<std::size_t>(kept.back())], xy[static_cast<std::size_t>(i)]))
            kept.push_back(i);
    if (static_cast<Py_ssize_t>(kept.size()) == n) return true;
    Ref compact = Ref::check(PyList_New(static_cast<Py_ssize_t>(kept.size())));
    for (std::size_t k = 0; k < kept.size(); ++k)
        PyList_SET_ITEM(compact.get(), static_cast<Py_ssize_t>(k), Py_NewRef(PyList_GET_ITEM(line, kept[k])));
    check_status(PyList_SetSlice(line, 0, n, compact.get()));
    return true;
}

// Anything else, step by step: repr of every entry's [0:2], then deletion from the
// highest position down.
void remove_duplicates_by_repr(PyObject* line) {
    const Py_ssize_t n = PyObject_Size(line);
    if (n < 0) throw_python_error();
    std::vector<Py_ssize_t> overlays;
    Ref previous;
    for (Py_ssize_t index = 0; index < n; ++index) {
        Ref entry = item_at(line, index);
        Ref xy = first_two(entry.get());
        Ref text = Ref::check(PyObject_Repr(xy.get()));
        if (previous && check_status(PyObject_RichCompareBool(text.get(), previous.get(), Py_EQ)) == 1)
            overlays.push_back(index);
        else
            previous = text;
    }
    for (auto it = overlays.rbegin(); it != overlays.rend(); ++it) {
        Ref key = kit::integer(*it);
        check_status(PyObject_DelItem(line, key.get()));
    }
}

void remove_duplicates(PyObject* line) {
    if (!remove_plain_duplicates(line)) remove_duplicates_by_repr(line);
}

Py_ssize_t size_of(PyObject* sequence) {
    const Py_ssize_t n = PyObject_Size(sequence);
    if (n < 0) throw_python_error();
    return n;
}

// ---------------------------------------------------------------------------
// Vertex check

// setPoint: float() of the members at positions 0 and 1, in place.
void set_point(PyObject* vertex) {
    kit::with_entry("Geometry.loads.setPoint", [vertex] {
        const Py_ssize_t length = PyList_GET_SIZE(vertex);
        for (Py_ssize_t index = 0; index < length && index < 2; ++index) {
            if (index >= PyList_GET_SIZE(vertex)) kit::raise(PyExc_IndexError, "list index out of range");
            PyObject* member = PyList_GET_ITEM(vertex, index);
            if (PyFloat_CheckExact(member)) continue;
            Ref held = Ref::borrow(member);
            Ref converted = Ref::check(PyNumber_Float(held.get()));
            if (index >= PyList_GET_SIZE(vertex)) kit::raise(PyExc_IndexError, "list assignment index out of range");
            check_status(PyList_SetItem(vertex, index, converted.release()));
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
    remove_duplicates(line);
    if (size_of(line) < 2) refuse(message::too_few_line_vertices);
    check_vertices(line);
}

bool ring_is_closed(PyObject* ring) {
    if (PyList_CheckExact(ring) && PyList_GET_SIZE(ring) > 0) {
        PyObject* first = PyList_GET_ITEM(ring, 0);
        PyObject* last = PyList_GET_ITEM(ring, PyList_GET_SIZE(ring) - 1);
        if (const auto same = same_plain_vertex(first, last)) return *same;
    }
    Ref first = item_at(ring, 0);
    Ref last = item_at(ring, -1);
    return same_repr(first.get(), last.get());
}

void normalise_ring(PyObject* ring) {
    remove_duplicates(ring);
    if (size_of(ring) <= 2) refuse(message::too_few_ring_vertices);
    if (!ring_is_closed(ring)) {
        Ref first = item_at(ring, 0);
        Ref copy = Ref::check(PySequence_List(first.get()));
        if (PyList_CheckExact(ring)) kit::append(ring, copy);
        else Ref::check(PyObject_CallMethodOneArg(ring, keys->append, copy.get()));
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
        if (check_status(PyObject_RichCompareBool(type, name.get(), Py_EQ)) == 1) return k;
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
                    PyErr_Format(PyExc_TypeError, "Argument 'vertex' has incorrect type (expected list, got %.200s)",
                                 Py_TYPE(list)->tp_name);
                    throw_python_error();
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
    Ref result = kit::new_dict();
    check_status(PyDict_SetItem(result.get(), keys->type, type));
    check_status(PyDict_SetItem(result.get(), keys->coordinates, list));
    return result;
}

// ---------------------------------------------------------------------------
// Lists from coordinates read natively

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

}  // namespace

PyObject* type_name_object(GeometryKind type) { return keys->type_names[static_cast<int>(type)]; }

namespace {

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
        if (kept < longest) check_status(PyList_SetSlice(list.get(), kept, longest, nullptr));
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

Ref geometry_dict(GeometryKind type, const Ref& list) {
    Ref result = kit::new_dict();
    check_status(PyDict_SetItem(result.get(), keys->type, type_name_object(type)));
    check_status(PyDict_SetItem(result.get(), keys->coordinates, list.get()));
    return result;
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
            case GeometryKind::LineString: return geometry_dict(type, build.line(0, vertex_count, false));
            case GeometryKind::MultiLineString: return geometry_dict(type, build.lines(0, line_count, false));
            case GeometryKind::Polygon: return geometry_dict(type, build.lines(0, line_count, true));
            default: return geometry_dict(type, build.polygons());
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
    Ref result = kit::new_dict();
    check_status(PyDict_SetItem(result.get(), keys->type, type_name_object(type)));
    check_status(PyDict_SetItem(result.get(), keys->coordinates, list.get()));
    return result;
}

}  // namespace velmor::geometry
