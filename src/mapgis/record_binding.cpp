/*
 * Implements the record-reading helpers. OwnLayout parses one own layout text into its fields and
 * size once. Each reading helper first checks whether the layout read from an object is exactly
 * that text, and whether the data fits it. If so it decodes natively; otherwise it calls the
 * interpreter's struct module. unpack_exactly reproduces the interpreter's tuple-unpacking errors,
 * and the file helpers go through os.path, the builtin open and fileno.
 */
#include "record_binding.hpp"

#include <cstring>

namespace velmor::mapgis {

// When scan does not understand the text, fields_ stays empty and size_ stays 0.
OwnLayout::OwnLayout(std::string_view text) : text_(text) {
    auto fields = layout_fields(text);
    auto size = layout_size(text);
    // Own layouts are compile-time texts this decoder understands.
    if (fields) fields_ = std::move(*fields);
    if (size) size_ = *size;
}

// Only an exact str can match, so a str subclass always takes the struct route.
bool OwnLayout::matches(PyObject* layout) const {
    // Own layouts are ASCII: a text that is not is none of them, and is not encoded.
    if (!PyUnicode_CheckExact(layout)) return false;
    const std::optional<std::string_view> ascii = kit::ascii_text(layout);
    return ascii && *ascii == text_;
}

namespace {

// Looked up at every use, as a call of struct.calcsize or struct.unpack would.
Ref struct_function(kit::Literal name) { return kit::get_attr(kit::std_module("struct"), name); }

}  // namespace

// For the own text "<4B2B26s" this answers 4 + 2 + 26 = 32 without calling struct.calcsize.
Ref layout_size(PyObject* layout, const OwnLayout& own) {
    if (own.matches(layout)) return kit::integer(static_cast<long long>(own.size()));
    return kit::call(struct_function("calcsize").get(), {layout});
}

// The final none is reached only for a kind value outside the enum.
Ref field_object(const FieldValue& value) {
    switch (value.kind) {
        case FieldValue::Kind::Bytes:
            // The bytes are copied into a new object because the field's view points into the
            // record's buffer.
            return Ref::check(PyBytes_FromStringAndSize(reinterpret_cast<const char*>(value.bytes.data()),
                                                        static_cast<Py_ssize_t>(value.bytes.size())));
        case FieldValue::Kind::Signed: return kit::integer(value.signed_value);
        case FieldValue::Kind::Unsigned: return kit::unsigned_integer(value.unsigned_value);
        case FieldValue::Kind::Real: return kit::real(value.real);
        case FieldValue::Kind::Truth: return kit::truth(value.truth);
    }
    return kit::none();
}

// The native route needs all four conditions: same text, exact bytes, length equal to the own
// size, and the own field count equal to expected. Otherwise struct.unpack raises its own error
// for a wrong length, and unpack_exactly checks the count.
std::vector<Ref> unpack_record(PyObject* layout, PyObject* data, const OwnLayout& own, std::size_t expected) {
    if (own.matches(layout) && PyBytes_CheckExact(data) &&
        static_cast<std::size_t>(PyBytes_GET_SIZE(data)) == own.size() && own.fields().size() == expected) {
        const std::span<const unsigned char> record(reinterpret_cast<const unsigned char*>(PyBytes_AS_STRING(data)),
                                                    own.size());
        std::vector<Ref> values;
        values.reserve(expected);
        for (const LayoutField& field : own.fields()) values.push_back(field_object(decode_field(field, record)));
        return values;
    }
    // struct.unpack is looked up anew here, so a replaced struct.unpack is the one called.
    Ref values = kit::call(struct_function("unpack").get(), {layout, data});
    return unpack_exactly(values.get(), expected);
}

// An exact tuple or list of the right length is read by borrowing its items, which runs no code.
std::vector<Ref> unpack_exactly(PyObject* iterable, std::size_t expected) {
    std::vector<Ref> items;
    if ((PyTuple_CheckExact(iterable) || PyList_CheckExact(iterable)) &&
        static_cast<std::size_t>(PySequence_Fast_GET_SIZE(iterable)) == expected) {
        items.reserve(expected);
        PyObject** data = PySequence_Fast_ITEMS(iterable);
        for (std::size_t i = 0; i < expected; ++i) items.push_back(Ref::borrow(data[i]));
        return items;
    }
    // Iterating anything else may run its code (the counted calls say when).
    Ref it;
    try {
        it = kit::iterate(iterable);
    } catch (const PythonError&) {
        // The message is replaced only for an object that is neither iterable nor a sequence, so a
        // TypeError raised inside a __iter__ passes unchanged.
        if (PyErr_ExceptionMatches(PyExc_TypeError) && Py_TYPE(iterable)->tp_iter == nullptr &&
            !PySequence_Check(iterable)) {
            kit::raise_format(PyExc_TypeError, "cannot unpack non-iterable %.200s object", Py_TYPE(iterable)->tp_name);
        }
        throw;
    }
    // With expected 3 and an iterator that ends after 2 items, this raises "not enough values to
    // unpack (expected 3, got 2)".
    while (items.size() < expected) {
        Ref item = kit::next_item(it.get());
        if (!item)
            kit::raise_format(PyExc_ValueError, "not enough values to unpack (expected %zu, got %zu)", expected,
                              items.size());
        items.push_back(std::move(item));
    }
    // One further item is requested to detect an excess, and the message carries no count, as the
    // interpreter's does.
    if (kit::next_item(it.get())) kit::raise_format(PyExc_ValueError, "too many values to unpack (expected %zu)", expected);
    return items;
}

bool is_file(PyObject* name) {
    Ref path = kit::get_attr(kit::std_module("os"), "path");
    Ref answer = kit::call_method(path.get(), "isfile", {name});
    return kit::is_true(answer.get());
}

Ref open_for_reading(PyObject* name) {
    return kit::call(kit::builtin("open"), {name, kit::interned("rb")});
}

// A fileno() result beyond the long long range raises OverflowError with the interpreter's
// message.
int file_descriptor(PyObject* file) {
    const Ref descriptor = kit::call_method(file, "fileno", {});
    int overflow = 0;
    const long long fd = kit::as_long_long(descriptor.get(), overflow);
    if (overflow != 0) kit::raise(PyExc_OverflowError, "Python int too large to convert to C long");
    return static_cast<int>(fd);
}

}  // namespace velmor::mapgis
