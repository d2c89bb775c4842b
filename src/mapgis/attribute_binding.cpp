#include "attribute_binding.hpp"

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include "core/byte_fields.hpp"
#include "core/byte_helpers.hpp"
#include "file_arguments.hpp"
#include "gb2312_text.hpp"
#include "gbk_text.hpp"

namespace velmor::mapgis {
namespace {

namespace attr = attributes;
using attr::Decoding;

constexpr const char* reader_name = "MapGisFile.getFeature.__GetProperties";

// The native decoders of the interpreter's own codecs the reader recognises, in the
// order of its OwnCodecCheck.
using NativeDecoder = void (*)(std::string_view piece, std::string& out);
constexpr NativeDecoder native_decoders[] = {gb2312::append_text, gbk::append_text};

std::string_view chars(std::span<const unsigned char> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

Ref bytes_object(std::span<const unsigned char> bytes) {
    return Ref::check(PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<Py_ssize_t>(bytes.size())));
}

// mapping[key]; a dictionary's own lookup for a plain one (kit::text_keyed_dict), with
// the KeyError its subscript raises.
Ref item(PyObject* mapping, PyObject* key, bool plain) {
    if (!plain) return kit::get_item(mapping, key);
    Ref value = kit::dict_get(mapping, key);
    if (!value) kit::raise_object(PyExc_KeyError, key);
    return value;
}

// The decoding `type_code` chooses: compared with 0, 1, ... 8 as integers, the first
// equal one wins; a code equal to none of them reads as text.
Decoding decoding_of(PyObject* type_code) {
    if (PyLong_CheckExact(type_code)) {
        const std::optional<long long> code = kit::integer_value(type_code);
        return code ? attr::decoding_of(*code) : Decoding::Text;
    }
    for (long long code = 0; code <= 8; ++code)
        if (kit::equals(type_code, kit::integer(code).get())) return attr::decoding_of(code);
    return Decoding::Text;
}

// The places to round to, when the native rounding can take them. Counts the format
// refuses (below zero; beyond the largest C int, "precision too big") and any decimal
// that is no exact int are rounded by the interpreter, with its errors.
std::optional<unsigned> native_places(PyObject* decimal) {
    if (!PyLong_CheckExact(decimal)) return std::nullopt;
    const std::optional<long long> value = kit::integer_value(decimal);
    if (!value) return std::nullopt;
    const long long places = *value;
    if (places < 0 || places > std::numeric_limits<int>::max()) return std::nullopt;
    if (places > attr::max_native_decimal && places < attr::exact_places) return std::nullopt;
    return static_cast<unsigned>(places);
}

// float(("{:." + str(decimal) + "f}").format(value)), by the interpreter.
Ref rounded_by_interpreter(double value, PyObject* decimal) {
    Ref places = kit::str(decimal);
    Ref format = kit::format_text("{:.%Uf}", places.get());
    Ref number = kit::real(value);
    Ref formatted = kit::call_method(format.get(), "format", {number.get()});
    return kit::to_float(formatted.get());
}

// The names the reader reads of its owner and the keys of the entries it makes.
struct Names {
    PyObject* field_struct = kit::interned("FieldStruct");
    PyObject* fields = kit::interned("fields");
    PyObject* encoding = kit::interned("Encoding");
    PyObject* bytes_to_str = kit::interned("bytesToStr");
    PyObject* bytes_integer = kit::interned("bytesInteger");
    PyObject* name = kit::interned("name");
    PyObject* type = kit::interned("type");
    PyObject* type_code = kit::interned("typeCode");
    PyObject* size = kit::interned("size");
    PyObject* length = kit::interned("length");
    PyObject* decimal = kit::interned("decimal");
    PyObject* value = kit::interned("value");
};
kit::Prepared<const Names> names;

}  // namespace

Ref AttributeValues::object(const AttributeValue& field) const {
    switch (field.kind) {
        case AttributeValue::Kind::Integer: return kit::integer(field.integer);
        case AttributeValue::Kind::Real: return kit::real(field.real);
        case AttributeValue::Kind::Text: return kit::text(text(field));
        case AttributeValue::Kind::Object: break;
    }
    return field.object;
}

AttributeReader::AttributeReader(PyObject* owner)
    : owner_(owner) {}

Ref AttributeReader::entry(const Described& field, const Ref& value) const {
    Ref entry = kit::new_dict();
    kit::set_item(entry.get(), names->type, field.type);
    kit::set_item(entry.get(), names->length, field.length);
    if (field.decimal) kit::set_item(entry.get(), names->decimal, field.decimal);
    kit::set_item(entry.get(), names->value, value);
    return entry;
}

Ref AttributeReader::read(ByteSource& file, std::int64_t position) {
    return kit::with_entry(reader_name, [&] {
        Ref properties = kit::new_dict();
        read_fields<false>(file, position, [&](const Described& field, const Ref& value) {
            kit::set_item(properties.get(), field.name.get(), entry(field, value));
        });
        return properties;
    });
}

void AttributeReader::read_values(ByteSource& file, std::int64_t position, AttributeValues& values) {
    values.clear();
    kit::with_entry(reader_name, [&] { read_fields<true>(file, position, values); });
}

Ref AttributeReader::text(std::span<const unsigned char> bytes) {
    Ref value;
    std::string unused;
    field_text(bytes, false, value, unused);
    return value;
}

int AttributeReader::traverse(visitproc visit, void* arg) const {
    for (const Described& d : described_) {
        for (const Ref* ref : {&d.description, &d.name, &d.type, &d.length, &d.decimal})
            if (*ref) Py_VISIT(ref->get());
        if (int e = d.kept.traverse(visit, arg)) return e;
    }
    for (const Ref* ref : {&field_list_.field_struct, &field_list_.fields})
        if (*ref) Py_VISIT(ref->get());
    if (int e = field_list_.kept.traverse(visit, arg)) return e;
    return own_codecs_.traverse(visit, arg);
}

Ref AttributeReader::field_list() {
    Ref field_struct = kit::read_attribute(owner_, names->field_struct);
    FieldList& kept = field_list_;
    if (field_struct.get() == kept.field_struct.get() && kept.kept.holds()) return kept.fields;
    kept.kept.start(kit::Kept::Scope::WhileSignalsHold);
    const bool plain = kit::text_keyed_dict(field_struct.get());
    kept.kept.rest_on_dict(field_struct.get());
    Ref fields = item(field_struct.get(), names->fields, plain);
    if (kept.kept.finish()) {
        kept.field_struct = std::move(field_struct);
        kept.fields = fields;
    } else {
        kept.field_struct = Ref();
        kept.fields = Ref();
    }
    return fields;
}

bool AttributeReader::field_text(std::span<const unsigned char> bytes, bool native, Ref& value, std::string& texts) {
    const kit::Through to_text(owner_, names->bytes_to_str, base::bytes_to_str_body);
    const Ref encoding = kit::read_attribute(owner_, names->encoding);
    if (!to_text.own() || !PyUnicode_CheckExact(encoding.get())) {
        Ref data = bytes_object(bytes);
        value = to_text.call({data.get(), encoding.get()});
        return false;
    }
    return to_text.run([&] {
        // What bytesToStr checks first, in its order: the codec name converts, the
        // field has something to decode.
        const std::string_view name = kit::utf8(encoding.get());
        if (std::strlen(name.data()) != name.size()) kit::raise(PyExc_ValueError, "embedded null character");
        const std::string_view field = chars(bytes);
        const std::string_view piece = before_first_zero(field);
        if (piece.empty()) {
            if (native) return true;
            value = kit::text("");
            return false;
        }
        if (const int own = own_codecs_.codec(encoding.get()); own != kit::OwnCodecCheck::none) {
            const NativeDecoder append_text = native_decoders[own];
            if (native) {
                append_text(piece, texts);
                return true;
            }
            scratch_.clear();
            append_text(piece, scratch_);
            value = kit::text(scratch_);
            return false;
        }
        value = base::text_of_field(field, encoding.get());
        return false;
    });
}

bool AttributeReader::field_code(std::span<const unsigned char> bytes, bool truth, Ref& value) {
    const kit::Through to_integer(owner_, names->bytes_integer, base::bytes_integer_body);
    if (to_integer.own()) {
        value = truth ? kit::truth(!bytes.empty() && bytes[0] != 0)
                      : to_integer.run([&] { return base::integer_of_field(chars(bytes)); });
        return true;
    }
    Ref data = bytes_object(bytes);
    value = to_integer.call({data.get()});
    if (truth) {
        Ref zero = kit::integer(0);
        value = kit::compare_object(value.get(), zero.get(), Py_NE);
    }
    return false;
}

void AttributeReader::describe(PyObject* description, Described& out) {
    out.description = Ref::borrow(description);
    out.kept.start(kit::Kept::Scope::WhileSignalsHold);
    // Watched before it is read: a change after this moment is reported.
    const bool plain = kit::text_keyed_dict(description);
    out.kept.rest_on_dict(description);
    out.name = item(description, names->name, plain);
    out.type = item(description, names->type, plain);
    const Ref code = item(description, names->type_code, plain);
    const Ref size = item(description, names->size, plain);
    out.length = item(description, names->length, plain);
    out.decoding = decoding_of(code.get());
    out.decimal = Ref();
    out.places = std::nullopt;
    if (attr::has_decimal(out.decoding)) {
        out.decimal = item(description, names->decimal, plain);
        out.places = native_places(out.decimal.get());
    }
    // A stored size below 0 reads nothing (the field record keeps it as a signed 16-bit
    // value), rather than the rest of the file.
    out.width = out.decoding == Decoding::Text ? read_count(size.get()) : attr::width_of(out.decoding, 0);
    out.kept.finish();
}

const AttributeReader::Described& AttributeReader::described(std::size_t index, PyObject* description) {
    if (index < described_.size()) {
        Described& known = described_[index];
        if (known.description.get() == description && known.kept.holds()) return known;
    } else {
        described_.resize(index + 1);
    }
    // Held from here on: a list's item is borrowed only until then.
    describe(description, described_[index]);
    return described_[index];
}

namespace {

// Whether the name of the last of `fields` (an exact text) is the name of one before.
bool name_comes_again(const std::vector<AttributeValue>& fields) {
    PyObject* name = fields.back().name.get();
    for (std::size_t k = 0; k + 1 < fields.size(); ++k)
        if (kit::equals(fields[k].name.get(), name)) return true;
    return false;
}

// Whether letting go of a value may run a script's code (a __del__, a weak reference's
// callback).
bool finalised_by_script(const AttributeValue& value) {
    PyObject* object = value.object.get();
    return value.kind == AttributeValue::Kind::Object && !kit::freed_quietly(object) && object != Py_None &&
           !PyBool_Check(object);
}

}  // namespace

void AttributeReader::store(AttributeValues& values, const Described& field) {
    AttributeValue& value = values.fields.back();
    if (!values.dictionary) {
        if (PyUnicode_CheckExact(field.name.get()) &&
            !(values.holds_finalised && name_comes_again(values.fields))) {
            values.holds_finalised = values.holds_finalised || finalised_by_script(value);
            return;
        }
        // The first name that is not an exact text, or one that replaces a value whose
        // letting go may run a script's code: from here on the dictionary is made as
        // the iteration makes it. The entries before it have exact texts as names,
        // stored without running anything, as they would have been.
        values.dictionary = kit::new_dict();
        for (std::size_t k = 0; k + 1 < values.fields.size(); ++k) {
            kit::set_item(values.dictionary.get(), values.fields[k].name.get(),
                          entry(described_[k], values.object(values.fields[k])));
            values.fields[k].object.reset();
        }
    }
    kit::set_item(values.dictionary.get(), field.name.get(), entry(field, values.object(value)));
    // Held by the dictionary alone, as the iteration's holds it: a value replaced is let
    // go of where it is replaced.
    value.object.reset();
}

template <bool Native, class Sink>
void AttributeReader::read_fields(ByteSource& file, std::int64_t position, Sink&& sink) {
    Ref fields = field_list();
    // The leading byte of the record is not read. A negative position is refused as
    // the file's seek refuses it.
    if (position < -1) fail_os(EINVAL);
    file.seek(static_cast<std::uint64_t>(position) + 1);

    // for field in fields: a list (what the constructor builds) is walked by index with
    // its length checked at every step, as its iterator does, since the calls below may
    // run a script's code that changes it.
    const bool list = PyList_CheckExact(fields.get());
    Ref it;
    if (!list) it = kit::iterate(fields.get());
    AttributeValue local;
    std::size_t count = 0;
    for (Py_ssize_t k = 0;; ++k) {
        Ref next;
        PyObject* description = nullptr;
        if (list) {
            if (k >= PyList_GET_SIZE(fields.get())) break;
            description = PyList_GET_ITEM(fields.get(), k);
        } else {
            next = kit::next_item(it.get());
            if (!next) break;
            description = next.get();
        }
        const auto index = static_cast<std::size_t>(k);
        count = index + 1;
        const Described& d = described(index, description);
        const std::span<const unsigned char> bytes = d.width ? file.read(*d.width) : std::span<const unsigned char>{};

        // The value is made in its place in the list of values, or in `local`.
        AttributeValue* slot = &local;
        if constexpr (Native) {
            slot = &sink.fields.emplace_back();
            slot->name = d.name;
        } else {
            local = AttributeValue();
        }
        AttributeValue& value = *slot;
        switch (d.decoding) {
            case Decoding::Text:
                if constexpr (Native) {
                    std::string& texts = sink.texts;
                    const std::size_t begin = texts.size();
                    if (field_text(bytes, true, value.object, texts)) {
                        value.kind = AttributeValue::Kind::Text;
                        value.begin = begin;
                        value.end = texts.size();
                    }
                } else {
                    std::string unused;
                    field_text(bytes, false, value.object, unused);
                }
                break;
            case Decoding::Byte: field_code(bytes, false, value.object); break;
            case Decoding::Truth: field_code(bytes, true, value.object); break;
            default: {
                const attr::FieldPlan plan{d.decoding, *d.width, d.places.value_or(0)};
                const attr::Value decoded = attr::decode_value(plan, bytes, buffer_);
                if (decoded.kind == attr::Value::Kind::Integer) {
                    value.kind = AttributeValue::Kind::Integer;
                    value.integer = decoded.integer;
                } else if (decoded.kind == attr::Value::Kind::Real && d.places) {
                    value.kind = AttributeValue::Kind::Real;
                    value.real = decoded.real;
                } else if (decoded.kind == attr::Value::Kind::Real) {
                    value.object = rounded_by_interpreter(decoded.unrounded, d.decimal.get());
                } else {
                    value.object = kit::text(decoded.text);
                }
            }
        }
        if constexpr (Native) {
            store(sink, d);
        } else {
            if (value.kind != AttributeValue::Kind::Object)
                value.object =
                    value.kind == AttributeValue::Kind::Integer ? kit::integer(value.integer) : kit::real(value.real);
            sink(d, value.object);
        }
    }
    if (PyErr_Occurred()) throw PythonError{};
    // Descriptions beyond the list's end are of no further use.
    if (list && described_.size() > count) described_.resize(count);
}

void FileObjectSource::seek(std::uint64_t offset) {
    Ref position = Ref::check(PyLong_FromUnsignedLongLong(offset));
    kit::call_method(file_, "seek", {position.get()});
}

std::span<const unsigned char> FileObjectSource::read(std::size_t count) {
    Ref size = count == to_end ? kit::integer(-1) : Ref::check(PyLong_FromSize_t(count));
    last_ = kit::call_method(file_, "read", {size.get()});
    if (!PyBytes_Check(last_.get()))
        kit::raise_format(PyExc_TypeError, "a bytes-like object is required, not '%.200s'",
                          Py_TYPE(last_.get())->tp_name);
    return {reinterpret_cast<const unsigned char*>(PyBytes_AS_STRING(last_.get())),
            static_cast<std::size_t>(PyBytes_GET_SIZE(last_.get()))};
}

}  // namespace velmor::mapgis
