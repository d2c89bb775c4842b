#include "attribute_binding.hpp"

#include <cerrno>
#include <algorithm>
#include <climits>
#include <limits>
#include <optional>
#include <string_view>

#include "core/byte_fields.hpp"
#include "core/byte_helpers.hpp"
#include "core/own_codec.hpp"
#include "file_arguments.hpp"
#include "gb2312_text.hpp"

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

// The names the reader uses, made once: it runs once per feature of an export.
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

const Names& names() {
    static const Names n;
    return n;
}

// mapping[key]; a dictionary's own lookup for an exact dictionary, with the KeyError
// its subscript raises.
Ref item(PyObject* mapping, PyObject* key) {
    if (!PyDict_CheckExact(mapping)) return Ref::check(PyObject_GetItem(mapping, key));
    PyObject* value = nullptr;
    if (check_status(PyDict_GetItemRef(mapping, key, &value)) == 0) {
        PyErr_SetObject(PyExc_KeyError, key);
        throw PythonError{};
    }
    return Ref::steal(value);
}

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

// value = self.bytesInteger(field); true when it ran the base class's own computation.
bool field_code(PyObject* owner, std::span<const unsigned char> bytes, Ref& value) {
    const kit::Through helper(owner, names().bytes_integer, base::bytes_integer_body);
    if (helper.own()) {
        value = helper.run([&] { return base::integer_of_field(chars(bytes)); });
        return true;
    }
    Ref data = bytes_object(bytes);
    value = helper.call({data.get()});
    return false;
}

// value = self.bytesInteger(field) != 0; true when it ran the base class's own computation.
bool field_truth(PyObject* owner, std::span<const unsigned char> bytes, Ref& value) {
    const kit::Through helper(owner, names().bytes_integer, base::bytes_integer_body);
    if (helper.own()) {
        value = kit::truth(!bytes.empty() && bytes[0] != 0);
        return true;
    }
    Ref data = bytes_object(bytes);
    Ref code = helper.call({data.get()});
    Ref zero = kit::integer(0);
    value = Ref::check(PyObject_RichCompare(code.get(), zero.get(), Py_NE));
    return false;
}

// The places to round to, when the native rounding can take them. Counts the format
// refuses (below zero; beyond the largest C int, "precision too big") and any decimal
// that is no exact int take the interpreter's road, with its errors.
std::optional<unsigned> native_places(PyObject* decimal) {
    if (!PyLong_CheckExact(decimal)) return std::nullopt;
    int overflow = 0;
    const long long places = PyLong_AsLongLongAndOverflow(decimal, &overflow);
    if (overflow != 0 || places < 0 || places > std::numeric_limits<int>::max()) return std::nullopt;
    if (places > attr::max_native_decimal && places < attr::exact_places) return std::nullopt;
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

Ref AttributeValues::object(const AttributeValue& field) const {
    switch (field.kind) {
        case AttributeValue::Kind::Integer: return kit::integer(field.integer);
        case AttributeValue::Kind::Real: return kit::real(field.real);
        case AttributeValue::Kind::Text: return kit::text(text(field));
        case AttributeValue::Kind::Object: break;
    }
    return field.object;
}

Ref AttributeReader::read(ByteSource& file, std::int64_t position) {
    return kit::with_entry("MapGisFile.getFeature.__GetProperties", [&] {
        Ref properties = kit::new_dict();
        read_fields<false>(file, position, [&](const Described& field, AttributeValue& value) {
            Ref entry = kit::new_dict();
            const Names& n = names();
            kit::set_item(entry.get(), n.type, field.type);
            kit::set_item(entry.get(), n.length, field.length);
            if (field.decimal) kit::set_item(entry.get(), n.decimal, field.decimal);
            kit::set_item(entry.get(), n.value, value.object);
            kit::set_item(properties.get(), field.name.get(), entry);
        });
        return properties;
    });
}

void AttributeReader::read_values(ByteSource& file, std::int64_t position, AttributeValues& values) {
    values.clear();
    kit::with_entry("MapGisFile.getFeature.__GetProperties", [&] {
        read_fields<true>(file, position, values);
    });
}

int AttributeReader::traverse(visitproc visit, void* arg) const {
    const auto held = [&](const Ref& ref) { return ref ? visit(ref.get(), arg) : 0; };
    for (const Described& d : described_)
        for (const Ref* ref : {&d.held, &d.name, &d.type, &d.length, &d.decimal})
            if (int e = held(*ref)) return e;
    if (text_plan_.helper)
        if (int e = text_plan_.helper->traverse(visit, arg)) return e;
    for (const Ref* ref : {&text_plan_.encoding, &text_plan_.method, &field_list_.fields})
        if (int e = held(*ref)) return e;
    if (int e = text_plan_.state.traverse(visit, arg)) return e;
    if (int e = field_list_.state.traverse(visit, arg)) return e;
    return gb2312_.traverse(visit, arg);
}

bool AttributeReader::text_plan_holds() const {
    if (!text_plan_.state.noted() || !text_plan_.state.holds(owner_)) return false;
    // The class is unchanged, so its entry is still `method`; a static method can be
    // given another function in place (its __init__ again), without changing the class.
    PyObject* method = text_plan_.method.get();
    const Ref function = Ref::check(
        PyStaticMethod_Type.tp_descr_get(method, owner_, reinterpret_cast<PyObject*>(Py_TYPE(owner_))));
    return function.get() == text_plan_.helper->operation();
}

AttributeReader::TextPlan& AttributeReader::text_plan() {
    if (text_plan_.epoch == epoch_) return text_plan_;
    if (text_plan_holds()) {
        text_plan_.epoch = epoch_;
        return text_plan_;
    }
    const Names& n = names();
    text_plan_.state.forget();
    text_plan_.method = Ref();
    // Whether both reads will run no script's code: the generic lookup, a plain
    // Encoding, and bytesToStr the class's static method (asked before the reads, whose
    // code could change the answer).
    PyTypeObject* type = Py_TYPE(owner_);
    Ref method = kit::generic_lookup(type) ? kit::class_entry(reinterpret_cast<PyObject*>(type), n.bytes_to_str) : Ref();
    const bool plain = kit::plain_read(owner_, n.encoding) && method && Py_IS_TYPE(method.get(), &PyStaticMethod_Type);
    text_plan_.helper.emplace(owner_, n.bytes_to_str, base::bytes_to_str_body);
    text_plan_.encoding = kit::get_attr(owner_, n.encoding);
    text_plan_.name_checked = false;
    text_plan_.own_epoch = 0;
    text_plan_.epoch = epoch_;
    // Read again for the next field unless neither read could run a script's code (the
    // module's own operation found by the generic lookup, a plain Encoding).
    if (!text_plan_.helper->own() || !kit::plain_read(owner_, n.encoding)) {
        may_have_run_code();
    } else if (plain && text_plan_.state.note(owner_, {n.encoding, n.bytes_to_str})) {
        text_plan_.method = std::move(method);
        if (!text_plan_holds()) text_plan_.state.forget();
    }
    return text_plan_;
}

Ref AttributeReader::field_list() {
    if (field_list_.state.noted() && kit::dict_changes() == field_list_.changes && field_list_.state.holds(owner_))
        return field_list_.fields;
    field_list_.state.forget();
    field_list_.fields = Ref();
    const Names& n = names();
    // Asked before the read, whose code could change the answer.
    const bool plain = kit::plain_read(owner_, n.field_struct);
    Ref field_struct = kit::get_attr(owner_, n.field_struct);
    Ref fields = item(field_struct.get(), n.fields);
    // Kept when both reads ran no script's code and a change of FieldStruct is seen.
    PyObject* table = field_struct.get();
    if (plain && PyDict_CheckExact(table) && kit::text_keys_only(table) && kit::watch_dict(table) &&
        field_list_.state.note(owner_, {n.field_struct})) {
        field_list_.changes = kit::dict_changes();
        field_list_.fields = fields;
    }
    return fields;
}

bool AttributeReader::field_text(std::span<const unsigned char> bytes, bool native, Ref& value, std::string& texts) {
    TextPlan& plan = text_plan();
    const kit::Through& helper = *plan.helper;
    PyObject* encoding = plan.encoding.get();
    if (!helper.own() || !PyUnicode_CheckExact(encoding)) {
        Ref data = bytes_object(bytes);
        value = helper.call({data.get(), encoding});
        may_have_run_code();
        return false;
    }
    return helper.run([&] {
        // What bytesToStr checks first, in its order: the codec name converts (the same
        // text converts again), the field has something to decode.
        if (!plan.name_checked) {
            const std::string_view name = kit::utf8(encoding);
            if (name.size() != std::strlen(name.data())) kit::raise(PyExc_ValueError, "embedded null character");
            plan.name_checked = true;
        }
        const std::string_view field = chars(bytes);
        const std::string_view piece = before_first_zero(field);
        if (piece.empty()) {
            if (native) return true;
            value = kit::text("");
            return false;
        }
        if (plan.own_epoch != epoch_) {
            bool ran_code = false;
            plan.own = gb2312_.decodes(encoding, ran_code);
            if (ran_code) may_have_run_code();
            plan.own_epoch = epoch_;
        }
        const bool own = plan.own;
        if (own) {
            if (native) {
                gb2312::append_text(piece, texts);
                return true;
            }
            scratch_.clear();
            gb2312::append_text(piece, scratch_);
            value = kit::text(scratch_);
            return false;
        }
        value = base::text_of_field(field, encoding);
        // Another codec's decoder may be a script's, and a name the registry's cache
        // lacks runs the search functions.
        may_have_run_code();
        return false;
    });
}

void AttributeReader::describe(PyObject* description, Described& out, bool& plain) {
    const Names& n = names();
    // Watched before it is read: a change after this moment is reported.
    plain = plain && kit::watch_dict(description);
    out.description = description;
    out.held = Ref::borrow(description);
    out.name = item(description, n.name);
    out.type = item(description, n.type);
    Ref code = item(description, n.type_code);
    Ref size = item(description, n.size);
    out.length = item(description, n.length);
    // Comparing a code that is no int may run a script's code, as may converting a size.
    plain = plain && PyLong_CheckExact(code.get());
    out.decoding = decoding_of(code.get());
    out.decimal = Ref();
    out.places = std::nullopt;
    if (attr::has_decimal(out.decoding)) {
        out.decimal = item(description, n.decimal);
        out.places = native_places(out.decimal.get());
    }
    // A stored size below 0 reads nothing (the field record keeps it as a signed 16-bit
    // value), rather than the rest of the file.
    if (out.decoding == Decoding::Text) {
        plain = plain && (PyLong_CheckExact(size.get()) || size.get() == Py_None);
        out.width = read_count(size.get());
    } else {
        out.width = attr::width_of(out.decoding, 0);
    }
}

template <bool Native, class Sink>
void AttributeReader::read_fields(ByteSource& file, std::int64_t position, Sink&& sink) {
    Ref fields = field_list();
    // The leading byte of the record is not read. A negative position is refused as
    // the file's seek refuses it.
    if (position < -1) fail_os(EINVAL);
    file.seek(static_cast<std::uint64_t>(position) + 1);
    // The caller's code, and the reads above, ran since the last record.
    may_have_run_code();

    // for field in fields: a list (what the constructor builds) is walked by index with
    // its length checked at every step, as its iterator does, since the calls below may
    // run a script's code that changes it. The descriptions of a list's fields are
    // taken from the last record's while the same dictionaries are at the same places
    // and none of the watched ones changed since (watching them is what makes a second
    // reading unnecessary: their answers could not differ).
    const bool list = PyList_CheckExact(fields.get());
    Ref it = list ? Ref() : Ref::check(PyObject_GetIter(fields.get()));
    const std::uint64_t start = kit::dict_changes();
    bool plain = list;
    bool all_known = true;
    Described fresh;
    AttributeValue local;
    for (Py_ssize_t k = 0;; ++k) {
        // A list's item is borrowed only until its description holds it (`held`): until
        // then no script's code runs.
        Ref next;
        PyObject* description = nullptr;
        if (list) {
            if (k >= PyList_GET_SIZE(fields.get())) break;
            description = PyList_GET_ITEM(fields.get(), k);
        } else {
            next = Ref::steal(PyIter_Next(it.get()));
            if (!next) break;
            description = next.get();
            may_have_run_code();
        }
        const auto index = static_cast<std::size_t>(k);
        const bool known = described_valid_ && index < described_.size() &&
                           described_[index].description == description && kit::dict_changes() == described_at_;
        if (!known) {
            describe(description, fresh, plain);
            if (!plain) may_have_run_code();
            // From the first field described afresh on, the descriptions are collected
            // anew (the ones before it are the remembered ones, still right).
            if (all_known) described_.resize(std::min(described_.size(), index));
            all_known = false;
            if (plain) described_.push_back(fresh);
        }
        const Described& d = known ? described_[index] : fresh;
        const Decoding decoding = d.decoding;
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
        switch (decoding) {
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
            case Decoding::Byte:
                if (!field_code(owner_, bytes, value.object)) may_have_run_code();
                break;
            case Decoding::Truth:
                if (!field_truth(owner_, bytes, value.object)) may_have_run_code();
                break;
            default: {
                const attr::FieldPlan plan{decoding, *d.width, d.places.value_or(0)};
                const attr::Value decoded = attr::decode_value(plan, bytes, buffer_);
                if (decoded.kind == attr::Value::Kind::Integer) {
                    value.kind = AttributeValue::Kind::Integer;
                    value.integer = decoded.integer;
                } else if (decoded.kind == attr::Value::Kind::Real && d.places) {
                    value.kind = AttributeValue::Kind::Real;
                    value.real = decoded.real;
                } else if (decoded.kind == attr::Value::Kind::Real) {
                    value.object = rounded_by_interpreter(decoded.unrounded, d.decimal.get());
                    may_have_run_code();
                } else {
                    value.object = kit::text(decoded.text);
                }
            }
        }
        if constexpr (!Native) {
            if (value.kind != AttributeValue::Kind::Object) {
                value.object =
                    value.kind == AttributeValue::Kind::Integer ? kit::integer(value.integer) : kit::real(value.real);
                value.kind = AttributeValue::Kind::Object;
            }
            sink(d, value);
        }
    }
    if (PyErr_Occurred()) throw PythonError{};
    // Kept for the next record when every description was read without running a
    // script's code and none changed meanwhile.
    const std::size_t count = list ? static_cast<std::size_t>(PyList_GET_SIZE(fields.get())) : 0;
    described_valid_ = plain && kit::dict_changes() == start && described_.size() == count;
    if (described_valid_) {
        described_at_ = start;
    } else {
        described_.clear();
    }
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
