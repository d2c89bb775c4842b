#include "repeated_vertices.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "coordinate_tree.hpp"
#include "geometry_access.hpp"

namespace velmor::geometry {
namespace {

// ---------------------------------------------------------------------------
// Plain vertices, compared natively

std::optional<Number> plain_number(PyObject* o) {
    if (PyFloat_CheckExact(o)) return Number::of_real(PyFloat_AS_DOUBLE(o));
    if (PyLong_CheckExact(o)) {
        if (const auto v = kit::integer_value(o)) return Number::of_integer(*v);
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

// Lines of plain vertices in an exact list: compared natively and compacted at once.
bool remove_plain_repeats(PyObject* line) {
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
    kit::set_list_slice(line, 0, n, compact.get());
    return true;
}

// ---------------------------------------------------------------------------
// Any other vertices, by their repr texts as the interpreter makes them

// entry[0:2] with the slicing rule of compiled Python: a subscriptable object gets the
// slice object, anything else is "unsliceable".
Ref first_two(PyObject* entry) {
    if (PyList_CheckExact(entry)) return Ref::check(PyList_GetSlice(entry, 0, 2));
    if (PyTuple_CheckExact(entry)) return Ref::check(PyTuple_GetSlice(entry, 0, 2));
    const PyMappingMethods* mapping = Py_TYPE(entry)->tp_as_mapping;
    if (mapping == nullptr || mapping->mp_subscript == nullptr)
        kit::raise_format(PyExc_TypeError, "'%.200s' object is unsliceable", Py_TYPE(entry)->tp_name);
    Ref zero = kit::integer(0);
    Ref two = kit::integer(2);
    Ref slice = Ref::check(PySlice_New(zero.get(), two.get(), Py_None));
    // The object's own subscript, which is all entry[slice] calls once it has one.
    return kit::get_item(entry, slice.get());
}

bool same_repr(PyObject* a, PyObject* b) {
    Ref ra = kit::repr(a);
    Ref rb = kit::repr(b);
    return kit::equals(ra.get(), rb.get());
}

// repr of every entry's [0:2], then deletion from the highest position down.
void remove_repeats_by_repr(PyObject* line) {
    const Py_ssize_t n = kit::length(line);
    std::vector<Py_ssize_t> repeats;
    Ref previous;
    for (Py_ssize_t index = 0; index < n; ++index) {
        Ref entry = item_at(line, index);
        Ref xy = first_two(entry.get());
        Ref text = kit::repr(xy.get());
        if (previous && kit::equals(text.get(), previous.get()))
            repeats.push_back(index);
        else
            previous = text;
    }
    for (auto it = repeats.rbegin(); it != repeats.rend(); ++it) {
        Ref key = kit::integer(*it);
        kit::delete_item(line, key.get());
    }
}

}  // namespace

void remove_repeated_vertices(PyObject* line) {
    if (!remove_plain_repeats(line)) remove_repeats_by_repr(line);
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

}  // namespace velmor::geometry
