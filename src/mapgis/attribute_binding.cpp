#include "attribute_binding.hpp"

#include <cerrno>
#include <climits>
#include <optional>
#include <string_view>

#include "core/byte_helpers.hpp"

namespace velmor::mapgis {
namespace {

namespace attr = attributes;
using attr::Decoding;

std::string_view chars(std::span<const unsigned char> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

Ref bytes_object(std::span<const unsigned char> bytes) {
    return Ref::check(PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<Py_ssize_t>(bytes.size())));
}

Ref item(PyObject* mapping, kit::Literal key) { return Ref::check(PyObject_GetItem(mapping, kit::interned(key))); }

// The decoding `type_code` chooses: compared with 0, 1, ... 8 as integers, the first
// equal one wins; a code equal to none of them reads as text.
Decoding decoding_of(PyObject* type_code) {
    if (PyLong_CheckExact(type_code)) {
        int overflow = 0;
        const long long code = PyLong_AsLongLongAndOverflow(type_code, &overflow);
        return overflow == 0 ? attr::decoding_of(code) : Decoding::Text;
    }
    for (long long code = 0; code <= 8; ++code) {
        Ref number = kit::integer(code);
        if (check_status(PyObject_RichCompareBool(type_code, number.get(), Py_EQ)) == 1)
            return attr::decoding_of(code);
    }
    return Decoding::Text;
}

// How many bytes file.read(size) asks for, for the stored size of a text field, or
// nothing when the size is negative: the field record stores a signed 16-bit size, and
// a negative one reads nothing rather than the rest of the file. None reads to the end,
// as the file's read does; other values are refused as it refuses them.
std::optional<std::size_t> text_width(PyObject* size) {
    if (size == Py_None) return ByteSource::to_end;
    Ref index;
    if (!PyLong_Check(size)) {
        if (!PyIndex_Check(size)) {
            PyErr_Format(PyExc_TypeError, "argument should be integer or None, not '%.200s'", Py_TYPE(size)->tp_name);
            throw PythonError{};
        }
        index = Ref::check(PyNumber_Index(size));
        size = index.get();
    }
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(size, &overflow);
    if (overflow == 0 && n == -1 && PyErr_Occurred()) throw PythonError{};
    if (overflow < 0 || (overflow == 0 && n < 0)) return std::nullopt;
    if (overflow > 0 || n > PY_SSIZE_T_MAX) kit::raise(PyExc_OverflowError, "cannot fit 'int' into an index-sized integer");
    return static_cast<std::size_t>(n);
}

// self.bytesToStr(field, self.Encoding)
Ref field_text(PyObject* owner, std::span<const unsigned char> bytes) {
    const kit::Through helper(owner, kit::interned("bytesToStr"), base::bytes_to_str_body);
    Ref encoding = kit::get_attr(owner, "Encoding");
    if (helper.own() && PyUnicode_CheckExact(encoding.get()))
        return helper.run([&] { return base::text_of_field(chars(bytes), encoding.get()); });
    Ref data = bytes_object(bytes);
    return helper.call({data.get(), encoding.get()});
}

// self.bytesInteger(field)
Ref field_code(PyObject* owner, std::span<const unsigned char> bytes) {
    const kit::Through helper(owner, kit::interned("bytesInteger"), base::bytes_integer_body);
    if (helper.own()) return helper.run([&] { return base::integer_of_field(chars(bytes)); });
    Ref data = bytes_object(bytes);
    return helper.call({data.get()});
}

// self.bytesInteger(field) != 0
Ref field_truth(PyObject* owner, std::span<const unsigned char> bytes) {
    const kit::Through helper(owner, kit::interned("bytesInteger"), base::bytes_integer_body);
    if (helper.own()) return kit::truth(!bytes.empty() && bytes[0] != 0);
    Ref data = bytes_object(bytes);
    Ref code = helper.call({data.get()});
    Ref zero = kit::integer(0);
    return Ref::check(PyObject_RichCompare(code.get(), zero.get(), Py_NE));
}

// The places to round to, when the native rounding can take them.
std::optional<unsigned> native_places(PyObject* decimal) {
    if (!PyLong_CheckExact(decimal)) return std::nullopt;
    int overflow = 0;
    const long long places = PyLong_AsLongLongAndOverflow(decimal, &overflow);
    if (overflow != 0 || places < 0 || places > attr::max_native_decimal) return std::nullopt;
    return static_cast<unsigned>(places);
}

// float(("{:." + str(decimal) + "f}").format(value)), by the interpreter.
Ref rounded_by_interpreter(double value, PyObject* decimal) {
    Ref places = Ref::check(PyObject_Str(decimal));
    Ref format = Ref::check(PyUnicode_FromFormat("{:.%Uf}", places.get()));
    Ref number = kit::real(value);
    Ref text = kit::call_method(format.get(), "format", {number.get()});
    return Ref::check(PyFloat_FromString(text.get()));
}

}  // namespace

Ref AttributeReader::read(ByteSource& file, std::int64_t position) {
    return kit::with_entry("MapGisFile.getFeature.__GetProperties", [&] { return read_fields(file, position); });
}

Ref AttributeReader::read_fields(ByteSource& file, std::int64_t position) {
    Ref field_struct = kit::get_attr(owner_, "FieldStruct");
    Ref fields = item(field_struct.get(), "fields");
    // The leading byte of the record is not read. A negative position is refused as
    // the file's seek refuses it.
    if (position < -1) fail_os(EINVAL);
    file.seek(static_cast<std::uint64_t>(position) + 1);

    Ref properties = kit::new_dict();
    // for field in fields: a list (what the constructor builds) is walked by index with
    // its length checked at every step, as its iterator does, since the calls below may
    // run a script's code that changes it.
    const bool list = PyList_CheckExact(fields.get());
    Ref it = list ? Ref() : Ref::check(PyObject_GetIter(fields.get()));
    for (Py_ssize_t k = 0;; ++k) {
        Ref field = list ? (k < PyList_GET_SIZE(fields.get()) ? Ref::borrow(PyList_GET_ITEM(fields.get(), k)) : Ref())
                         : Ref::steal(PyIter_Next(it.get()));
        if (!field) break;
        Ref name = item(field.get(), "name");
        Ref type = item(field.get(), "type");
        Ref code = item(field.get(), "typeCode");
        Ref size = item(field.get(), "size");
        Ref length = item(field.get(), "length");
        const Decoding decoding = decoding_of(code.get());
        Ref decimal;
        std::optional<unsigned> places;
        if (attr::has_decimal(decoding)) {
            decimal = item(field.get(), "decimal");
            places = native_places(decimal.get());
        }
        const std::optional<std::size_t> width =
            decoding == Decoding::Text ? text_width(size.get()) : attr::width_of(decoding, 0);
        const std::span<const unsigned char> bytes = width ? file.read(*width) : std::span<const unsigned char>{};

        Ref value;
        switch (decoding) {
            case Decoding::Text: value = field_text(owner_, bytes); break;
            case Decoding::Byte: value = field_code(owner_, bytes); break;
            case Decoding::Truth: value = field_truth(owner_, bytes); break;
            default: {
                const attr::FieldPlan plan{decoding, *width, places.value_or(0)};
                const attr::Value decoded = attr::decode_value(plan, bytes, buffer_);
                if (decoded.kind == attr::Value::Kind::Integer) {
                    value = kit::integer(decoded.integer);
                } else if (decoded.kind == attr::Value::Kind::Real) {
                    value = places ? kit::real(decoded.real) : rounded_by_interpreter(decoded.unrounded, decimal.get());
                } else {
                    value = kit::text(decoded.text);
                }
            }
        }

        Ref entry = kit::new_dict();
        kit::set_item(entry.get(), "type", type);
        kit::set_item(entry.get(), "length", length);
        if (decimal) kit::set_item(entry.get(), "decimal", decimal);
        kit::set_item(entry.get(), "value", value);
        kit::set_item(properties.get(), name.get(), entry);
    }
    if (PyErr_Occurred()) throw PythonError{};
    return properties;
}

void FileObjectSource::seek(std::uint64_t offset) {
    Ref position = Ref::check(PyLong_FromUnsignedLongLong(offset));
    kit::call_method(file_, "seek", {position.get()});
}

std::span<const unsigned char> FileObjectSource::read(std::size_t count) {
    Ref size = count == to_end ? kit::integer(-1) : Ref::check(PyLong_FromSize_t(count));
    last_ = kit::call_method(file_, "read", {size.get()});
    if (!PyBytes_Check(last_.get())) {
        PyErr_Format(PyExc_TypeError, "a bytes-like object is required, not '%.200s'", Py_TYPE(last_.get())->tp_name);
        throw PythonError{};
    }
    return {reinterpret_cast<const unsigned char*>(PyBytes_AS_STRING(last_.get())),
            static_cast<std::size_t>(PyBytes_GET_SIZE(last_.get()))};
}

}  // namespace velmor::mapgis
