// Binding support shared by the MapGIS readers: reading records through the layout
// attribute of the reading class, and the interpreter's file and error handling that
// their Parts prescribe (open, os.path.isfile, with-block closing, guards that swallow
// only ordinary errors).
//
// A layout is always read from the object, since a script may replace it. When it is
// still the class's own text the record is decoded natively (record_layout.hpp);
// otherwise, and for a record of the wrong length, the interpreter's struct module does
// the work and raises its own errors, so the two routes cannot be told apart.
#pragma once

#include <climits>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "core/kit.hpp"
#include "record_layout.hpp"

namespace velmor::mapgis {

// One of a reader class's own record layouts, parsed once.
class OwnLayout {
public:
    explicit OwnLayout(std::string_view text);

    std::string_view text() const { return text_; }
    std::size_t size() const { return size_; }
    const std::vector<LayoutField>& fields() const { return fields_; }
    // Whether `layout` (read from an object) is exactly this text.
    bool matches(PyObject* layout) const;

private:
    std::string_view text_;
    std::size_t size_ = 0;
    std::vector<LayoutField> fields_;
};

// struct.calcsize(layout), without the interpreter when it is the own text.
Ref layout_size(PyObject* layout, const OwnLayout& own);

// a1, ..., an = struct.unpack(layout, data): the values of one record, exactly
// `expected` of them (the interpreter's ValueError otherwise).
std::vector<Ref> unpack_record(PyObject* layout, PyObject* data, const OwnLayout& own, std::size_t expected);

// The interpreter object of one natively decoded field, as struct.unpack makes it.
Ref field_object(const FieldValue& value);

// a1, ..., an = iterable, with the interpreter's errors ("not enough values to unpack
// (expected n, got k)", "too many values to unpack (expected n)", "cannot unpack
// non-iterable X object").
std::vector<Ref> unpack_exactly(PyObject* iterable, std::size_t expected);

// os.path.isfile(name), looked up when called.
bool is_file(PyObject* name);

// open(name, "rb") through the builtin captured at start-up.
Ref open_for_reading(PyObject* name);

// file.fileno() as a descriptor, converted as the interpreter converts an int to a C long.
int file_descriptor(PyObject* file);

// with file: body() -- closes the file on every exit; an error of close after a
// failed body replaces the body's error, with the first as its context, as a with
// block does.
template <class Body>
void with_file(PyObject* file, Body&& body) {
    kit::with_finally(std::forward<Body>(body), [file] { kit::call_method(file, "close", {}); });
}

// for _ in range(count): each() -- for a count read from a file, which may be any value
// a substituted layout yields. More repetitions than any file holds are fine: the
// reads fail at its end first.
template <class Each>
void repeat(PyObject* count, Each&& each) {
    if (PyLong_CheckExact(count)) {
        int overflow = 0;
        long long n = kit::as_long_long(count, overflow);
        if (overflow > 0) n = LLONG_MAX;
        for (long long i = 0; i < n; ++i) each();
        return;
    }
    Ref range = kit::call(kit::builtin("range"), {count});
    Ref it = kit::iterate(range.get());
    while (Ref item = kit::next_item(it.get())) each();
}

// try: body() except Exception: return false. Exceptions outside the Exception family
// (KeyboardInterrupt, SystemExit, ...) propagate.
template <class Body>
bool ordinary_errors_swallowed(Body&& body) {
    return kit::with_ordinary_errors_handled(std::forward<Body>(body), [] {});
}

}  // namespace velmor::mapgis
