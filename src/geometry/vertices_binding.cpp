// Geometry.swapXY and Geometry.getXY: the vertices of a geometry dictionary, exchanged
// in place or listed as tuples. Every level is walked by plain iteration; members of a
// collection go through swapXY / getXY of the class called through.
#include "geometry_access.hpp"
#include "geometry_binding.hpp"

namespace velmor::geometry {
namespace {

// Every shape that neither branch of swapXY accepts ends here, and so does any unknown kind that
// carries coordinates, in either operation; being noreturn, the switch defaults need no return
// after the call.
[[noreturn]] void refuse(std::string_view text) { kit::raise_exception(text); }

// An exact dict is borrowed, not copied, so swapXY changes the caller's own dictionary and returns
// that same object. Any other value, a dict subclass included, is handed to load_through together
// with the class.
Ref geometry_to_use(PyObject* cls, PyObject* geometry) {
    if (PyDict_CheckExact(geometry)) return Ref::borrow(geometry);
    return load_through(cls, geometry);
}

// ---------------------------------------------------------------------------
// swapXY

Ref swap_xy_body(kit::Call& call);

// vertex[0], vertex[1] = vertex[1], vertex[0]: position 1 read first, then 0; then 0
// written, then 1. Kept out of line: its frame would otherwise burden every usual vertex.
[[gnu::noinline]] void swap_vertex_by_items(PyObject* vertex) {
    Ref zero = kit::integer(0);
    Ref one = kit::integer(1);
    Ref y = kit::get_item(vertex, one.get());
    Ref x = kit::get_item(vertex, zero.get());
    kit::store_item(vertex, zero.get(), y.get());
    kit::store_item(vertex, one.get(), x.get());
}

// The same exchange; an exact list of two or more members has its two places swapped.
void swap_vertex(PyObject* vertex) {
    // Only the two item pointers trade places in the list's array, so no reference counts change.
    // Example: [3, 4, 5] becomes [4, 3, 5], and positions from 2 on (z, m) are left alone. Shorter
    // lists, tuples and other sequences take the item-by-item path.
    if (PyList_CheckExact(vertex) && PyList_GET_SIZE(vertex) >= 2) {
        PyObject** items = PySequence_Fast_ITEMS(vertex);
        std::swap(items[0], items[1]);
        return;
    }
    swap_vertex_by_items(vertex);
}

// One nesting level: a list of vertices, as in a LineString.
void swap_vertices(PyObject* vertices) {
    for_each_item(vertices, [](PyObject* v) { swap_vertex(v); });
}

// Two levels: a list of vertex lists, as in a Polygon's rings.
void swap_lines(PyObject* lines) {
    for_each_item(lines, [](PyObject* line) { swap_vertices(line); });
}

void swap_geometry(PyObject* cls, PyObject* geometry);

// When through.own() holds, the class's swapXY is this same body, so the member is handled by
// direct recursion inside run. Otherwise the member goes to swapXY as the class resolves it, and
// that call's result is dropped: only changes the call makes to the member itself remain.
void swap_member(PyObject* cls, PyObject* member) {
    const kit::Through through(cls, kit::interned("swapXY"), swap_xy_body);
    if (through.own()) {
        through.run([&] {
            Ref g = geometry_to_use(cls, member);
            swap_geometry(cls, g.get());
            return 0;
        });
        return;
    }
    through.call({member});
}

// If the coordinates key is present, every switch case either returns or refuses, so geometries is
// looked at only when coordinates is absent. The kind picks the depth: Point has none, MultiPoint
// and LineString one, MultiLineString and Polygon two, MultiPolygon three.
void swap_geometry(PyObject* cls, PyObject* geometry) {
    Ref type = subscript(geometry, keys->type);
    if (!truth_of(type.get())) refuse(message::invalid_geometry_type);
    if (contains(geometry, keys->coordinates)) {
        Ref coordinates = subscript(geometry, keys->coordinates);
        switch (coordinate_kind(type.get())) {
            case GeometryKind::Point: swap_vertex(coordinates.get()); return;
            case GeometryKind::MultiPoint:
            case GeometryKind::LineString: swap_vertices(coordinates.get()); return;
            case GeometryKind::MultiLineString:
            case GeometryKind::Polygon: swap_lines(coordinates.get()); return;
            case GeometryKind::MultiPolygon:
                for_each_item(coordinates.get(), [](PyObject* polygon) { swap_lines(polygon); });
                return;
            default: refuse(message::invalid_geometry_type);
        }
    }
    if (contains(geometry, keys->geometries)) {
        Ref members = subscript(geometry, keys->geometries);
        if (is_collection_name(type.get()) && PyList_CheckExact(members.get())) {
            for_each_item(members.get(), [&](PyObject* member) { swap_member(cls, member); });
            return;
        }
    }
    refuse(message::invalid_geometry_type);
}

// arg(0) is the class and arg(1) the geometry. The returned Ref is whatever was swapped, which is
// the caller's dict when it was an exact dict.
Ref swap_xy_body(kit::Call& call) {
    Ref geometry = geometry_to_use(call.arg(0), call.arg(1));
    swap_geometry(call.arg(0), geometry.get());
    return geometry;
}

// ---------------------------------------------------------------------------
// getXY

Ref get_xy_body(kit::Call& call);

// The vertex as a tuple: an exact tuple itself, anything else tuple(vertex) (an exact
// list copied as tuple() copies it, without running anything of a script's).
Ref vertex_tuple(PyObject* vertex) {
    if (PyTuple_CheckExact(vertex)) return Ref::borrow(vertex);
    if (PyList_CheckExact(vertex)) return Ref::check(PyList_AsTuple(vertex));
    return kit::sequence_tuple(vertex);
}

// Holds borrowed pointers to the caller's result list and endpoint flag. It lives only for one
// list_geometry call.
class Listing {
public:
    Listing(PyObject* result, PyObject* endpoint) : result_(result), endpoint_(endpoint) {}

    void add(PyObject* vertex) { kit::append(result_, vertex_tuple(vertex)); }

    void all(PyObject* vertices) {
        for_each_item(vertices, [this](PyObject* v) { add(v); });
    }

    // Its first and last vertex when `endpoint` holds (asked anew for every line),
    // else all of them.
    void line(PyObject* vertices) {
        // With endpoint true, a line [[0,0],[1,1],[2,2]] adds (0,0) and (2,2). A one-vertex line
        // adds that vertex twice, because items 0 and -1 are the same vertex.
        if (!truth_of(endpoint_)) {
            all(vertices);
            return;
        }
        Ref first = item_at(vertices, 0);
        add(first.get());
        Ref last = item_at(vertices, -1);
        add(last.get());
    }

    void lines(PyObject* lines) {
        for_each_item(lines, [this](PyObject* l) { line(l); });
    }

private:
    PyObject* result_;
    PyObject* endpoint_;
};

void list_geometry(PyObject* cls, PyObject* geometry, PyObject* endpoint, PyObject* result);

// When the class's getXY is not this body, its returned list is walked and each element is
// appended exactly as it came back, with no tuple conversion.
void list_member(PyObject* cls, PyObject* member, PyObject* endpoint, PyObject* result) {
    const kit::Through through(cls, kit::interned("getXY"), get_xy_body);
    if (through.own()) {
        // Appending straight to the outer list is what taking over the member's list
        // element by element gives.
        through.run([&] {
            Ref g = geometry_to_use(cls, member);
            list_geometry(cls, g.get(), endpoint, result);
            return 0;
        });
        return;
    }
    Ref listed = through.call({member, endpoint});
    for_each_item(listed.get(), [result](PyObject* v) { kit::append(result, Ref::borrow(v)); });
}

// Unlike swap_geometry, a falsy type, a missing coordinates key, or geometries that fail the
// collection test add nothing and raise nothing. Point and MultiPoint ignore endpoint.
void list_geometry(PyObject* cls, PyObject* geometry, PyObject* endpoint, PyObject* result) {
    Ref type = subscript(geometry, keys->type);
    if (!truth_of(type.get())) return;
    Listing listing(result, endpoint);
    if (contains(geometry, keys->coordinates)) {
        Ref coordinates = subscript(geometry, keys->coordinates);
        switch (coordinate_kind(type.get())) {
            case GeometryKind::Point: listing.add(coordinates.get()); return;
            case GeometryKind::MultiPoint: listing.all(coordinates.get()); return;
            case GeometryKind::LineString: listing.line(coordinates.get()); return;
            case GeometryKind::MultiLineString:
            case GeometryKind::Polygon: listing.lines(coordinates.get()); return;
            case GeometryKind::MultiPolygon:
                for_each_item(coordinates.get(), [&](PyObject* polygon) { listing.lines(polygon); });
                return;
            default: refuse(message::invalid_geometry_type);
        }
    }
    if (contains(geometry, keys->geometries)) {
        Ref members = subscript(geometry, keys->geometries);
        if (is_collection_name(type.get()) && PyList_CheckExact(members.get()))
            for_each_item(members.get(), [&](PyObject* member) { list_member(cls, member, endpoint, result); });
    }
}

// A fresh list collects everything; arg(2) is endpoint, shared unchanged by every level and every
// member.
Ref get_xy_body(kit::Call& call) {
    Ref result = kit::new_list();
    Ref geometry = geometry_to_use(call.arg(0), call.arg(1));
    list_geometry(call.arg(0), geometry.get(), call.arg(2), result.get());
    return result;
}

}  // namespace

// The parameter list follows the argument order the body reads: cls at arg(0), geometry at arg(1).
kit::Operation swap_xy_operation() {
    return kit::Operation{
        "swapXY",
        kit::Kind::ClassMethod,
        {{"cls"}, {"geometry", "Union[dict, list, str]"}},
        "dict",
        "\n        交换顶点坐标值[x, y, z, m]中的x与y，即由[x, y, z, m]变为[y, x, z, m]。\n"
        "        :param geometry: GeoJSON几何文本、几何字典或坐标列表\n"
        "        :return: GeoJSON几何形式的字典，出错时抛出异常\n        ",
        swap_xy_body};
}

// endpoint defaults to true, so a call that omits it lists only the first and last vertex of each
// line.
kit::Operation get_xy_operation() {
    return kit::Operation{
        "getXY",
        kit::Kind::ClassMethod,
        {{"cls"}, {"geometry", "Union[dict, list, str]"}, {"endpoint", "bool", kit::truth_default(true)}},
        "list",
        "\n        提取几何对象的顶点（或端点）坐标，返回可哈希的坐标元组列表。\n"
        "        :param geometry: GeoJSON几何文本、几何字典或坐标列表\n"
        "        :param endpoint: 是否仅提取端点（仅对线与面几何有效），省略时取默认值：True\n"
        "        :return: 坐标元组列表，出错时抛出异常\n        ",
        get_xy_body};
}

}  // namespace velmor::geometry
