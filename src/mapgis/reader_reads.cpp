/*
 * Reads attributes of the reader object and keeps each value while no script code has run since it
 * was read. The attributes are the section directory, StyleItems and each record layout; kept()
 * always reads, while peek() reads only where that runs no code and otherwise reports failure.
 * arc_plan builds on peeks of the topology and polyline layouts and the directory to give the
 * starts of the three sections a polygon's arcs come from, and keeps that plan under its own
 * kit::Kept. own_text remembers, by identity, layout texts found to match the class's own, and
 * traverse reports every reference held here to the garbage collector.
 */
#include "reader_reads.hpp"

#include <iterator>

#include "record_binding.hpp"
#include "vector_layout_objects.hpp"

namespace velmor::mapgis {

using features::Value;
using vector::Layout;

// The two attribute names are interned once, so every later read passes the same name objects.
ReaderReads::ReaderReads(PyObject* reader)
    : reader_(reader), directory_name_(kit::interned("_featureDataHeads")), style_items_name_(kit::interned("StyleItems")) {}

// A held value is returned without touching the reader; otherwise the read happens inside a
// started scope, and holds() decides at the next call whether the stored value may be reused.
Ref ReaderReads::kept(KeptRead& read, PyObject* name) {
    if (read.kept.holds()) return read.value;
    // Started before the read so that the read itself falls inside the scope.
    read.kept.start(kit::Kept::Scope::WhileNoCodeRuns);
    Ref value = kit::read_attribute(reader_, name);
    read.value = value;
    read.kept.finish();
    return value;
}

// Unlike kept(), nothing is stored unless the plain read succeeds and finish() confirms the scope,
// so read.value stays untouched when false is returned.
bool ReaderReads::peek(KeptRead& read, PyObject* name, Ref& value) {
    if (read.kept.holds()) {
        value = read.value;
        return true;
    }
    read.kept.start(kit::Kept::Scope::WhileNoCodeRuns);
    // A read that would run code makes read_plainly fail, and the caller falls back to its general
    // route.
    if (!kit::read_plainly(reader_, name, value) || !read.kept.finish()) return false;
    read.value = value;
    return true;
}

// layouts_ is indexed by the Layout enum's value, and stored_name gives the attribute that layout
// lives in.
Ref ReaderReads::layout(Layout which) { return kept(layouts_[static_cast<std::size_t>(which)], vector::stored_name(which)); }

// The fast path takes the first item of an exact 3-tuple in an exact list without running any
// code; any other shape goes through indexing and unpack_exactly, so the result and errors match
// `start, _, _ = directory[entry]`.
Value ReaderReads::section_start(std::size_t entry) {
    const Ref directory = this->directory();
    PyObject* list = directory.get();
    // The directory as the constructor leaves it: a list of 3-tuples.
    if (PyList_CheckExact(list) && entry < static_cast<std::size_t>(PyList_GET_SIZE(list))) {
        PyObject* row = PyList_GET_ITEM(list, static_cast<Py_ssize_t>(entry));
        if (PyTuple_CheckExact(row) && PyTuple_GET_SIZE(row) == 3) return Value::of(Ref::borrow(PyTuple_GET_ITEM(row, 0)));
    }
    // An int index object, so that a directory that is not a list receives in __getitem__ what the
    // interpreter would pass.
    const Ref index = kit::integer(static_cast<long long>(entry));
    const Ref row = kit::get_item(list, index.get());
    return Value::of(unpack_exactly(row.get(), 3)[0]);
}

// Comparing identity first means a text that has already matched costs one pointer comparison; a
// mismatch returns false without clearing the remembered text.
bool ReaderReads::own_text(Layout which, PyObject* text) {
    Ref& known = own_texts_[static_cast<std::size_t>(which)];
    if (text == known.get()) return true;
    if (!vector::own_layout(which).matches(text)) return false;
    known = Ref::borrow(text);
    return true;
}

// An own text gives the own size with no call; any other text goes to layout_size, which calls
// struct.calcsize.
Value ReaderReads::size_of(Layout which, PyObject* text) {
    const OwnLayout& own = vector::own_layout(which);
    if (own_text(which, text)) return Value::of_integer(static_cast<std::int64_t>(own.size()));
    return Value::of(layout_size(text, own));
}

// Null whenever a read would run code, a layout is not the class's own text, or arc_size is not
// exactly the native polyline record size; the caller then reads the arcs by the general route.
const ReaderReads::ArcPlan* ReaderReads::arc_plan(const Value& arc_size) {
    if (plan_kept_.holds()) return &plan_;
    plan_kept_.start(kit::Kept::Scope::WhileNoCodeRuns);
    // Made only of reads that run no code, which nobody can tell were made now rather
    // than by the reading of the arc itself.
    Ref topology, polyline, directory;
    if (!peek(layouts_[static_cast<std::size_t>(Layout::Topology)], vector::stored_name(Layout::Topology), topology) ||
        !peek(layouts_[static_cast<std::size_t>(Layout::Polyline)], vector::stored_name(Layout::Polyline), polyline) ||
        !own_text(Layout::Topology, topology.get()) || !own_text(Layout::Polyline, polyline.get()) ||
        arc_size.kind() != Value::Kind::Integer ||
        arc_size.integer() != static_cast<std::int64_t>(vector::size_of(Layout::Polyline)) ||
        !peek(directory_, directory_name_, directory))
        return nullptr;
    std::int64_t starts[3];
    // Directory entries 3, 0 and 1 give the topology, arc record and vertex section starts, in the
    // order of ArcPlan's fields.
    const std::size_t entries[] = {3, 0, 1};
    PyObject* list = directory.get();
    for (int k = 0; k < 3; ++k) {
        // The directory as the constructor leaves it (section_start).
        if (!PyList_CheckExact(list) || entries[k] >= static_cast<std::size_t>(PyList_GET_SIZE(list))) return nullptr;
        PyObject* row = PyList_GET_ITEM(list, static_cast<Py_ssize_t>(entries[k]));
        if (!PyTuple_CheckExact(row) || PyTuple_GET_SIZE(row) != 3) return nullptr;
        const Value start = Value::of(Ref::borrow(PyTuple_GET_ITEM(row, 0)));
        // A substituted layout may leave a start that is not an int; that case yields null rather
        // than a native plan.
        if (start.kind() != Value::Kind::Integer) return nullptr;
        starts[k] = start.integer();
    }
    // The plan is stored only when finish() confirms that no code ran while it was being built.
    if (!plan_kept_.finish()) return nullptr;
    plan_ = {starts[0], starts[1], starts[2]};
    return &plan_;
}

// Only non-null references are visited; plan_ holds plain integers and needs no visit.
int ReaderReads::traverse(visitproc visit, void* arg) const {
    for (const KeptRead* read : {&directory_, &style_items_})
        if (read->value) Py_VISIT(read->value.get());
    for (const KeptRead& read : layouts_)
        if (read.value) Py_VISIT(read.value.get());
    for (const Ref& text : own_texts_)
        if (text) Py_VISIT(text.get());
    return 0;
}

}  // namespace velmor::mapgis
