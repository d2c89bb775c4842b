#include "feature_scan.hpp"

#include <cstring>
#include <string>

#include "attribute_record.hpp"
#include "record_binding.hpp"
#include "vertex_run.hpp"

namespace velmor::mapgis {
namespace {

// An interned name, looked up once per place of use.
#define NAME(text) ([] { static PyObject* const name = kit::interned(text); return name; }())

Ref attribute(PyObject* object, PyObject* name) { return Ref::check(PyObject_GetAttr(object, name)); }

namespace f = features;

constexpr const char* coordinates_reader = "MapGisFile.getFeature.__GetCoordinates";
constexpr const char* properties_reader = "MapGisFile.getFeature.__GetProperties";

[[noreturn]] void short_record(std::size_t size) {
    fail(FailureKind::StructError, "unpack requires a buffer of " + std::to_string(size) + " bytes");
}

[[noreturn]] void offset_too_large() { fail(FailureKind::ValueError, "cannot fit 'int' into an offset-sized integer"); }

// An integer object as a 64-bit offset or count, as a seek or read takes it: any other
// object is refused with the interpreter's message for it.
std::int64_t as_offset(PyObject* value) {
    if (!PyLong_Check(value)) {
        PyErr_Format(PyExc_TypeError, "'%.200s' object cannot be interpreted as an integer", Py_TYPE(value)->tp_name);
        throw PythonError{};
    }
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(value, &overflow);
    if (overflow != 0) offset_too_large();
    return v;
}

std::int64_t add(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_add_overflow(a, b, &r)) offset_too_large();
    return r;
}

std::int64_t mul(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_mul_overflow(a, b, &r)) offset_too_large();
    return r;
}

// The argument check of a local reader's "int" parameter: exactly an int.
void check_int_argument(PyObject* value, const char* name) {
    if (PyLong_CheckExact(value)) return;
    PyErr_Format(PyExc_TypeError, "Argument '%s' has incorrect type (expected int, got %.200s)", name,
                 Py_TYPE(value)->tp_name);
    throw PythonError{};
}

Ref item(PyObject* container, PyObject* key) { return Ref::check(PyObject_GetItem(container, key)); }

bool equals_integer(PyObject* value, long long n) {
    if (PyLong_CheckExact(value)) {
        int overflow = 0;
        const long long v = PyLong_AsLongLongAndOverflow(value, &overflow);
        return overflow == 0 && v == n;
    }
    Ref number = kit::integer(n);
    return check_status(PyObject_RichCompareBool(value, number.get(), Py_EQ)) == 1;
}

Ref text_object(std::string_view utf8) { return kit::text(utf8); }

// self.bytesToStr(data, self.Encoding)
Ref decoded(PyObject* reader, std::span<const unsigned char> bytes) {
    Ref data = Ref::check(PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<Py_ssize_t>(bytes.size())));
    Ref encoding = attribute(reader, NAME("Encoding"));
    PyObject* args[] = {reader, data.get(), encoding.get()};
    return Ref::check(PyObject_VectorcallMethod(NAME("bytesToStr"), args,
                                                3 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
}

// "{:.<decimal>f}".format(value) read back as a float, for a decimal count the native
// rounding does not take.
Ref rounded_by_interpreter(double value, PyObject* decimal) {
    Ref count = Ref::check(PyObject_Str(decimal));
    Ref format = Ref::check(PyUnicode_FromFormat("{:.%Uf}", count.get()));
    Ref number = kit::real(value);
    Ref text = kit::call_method(format.get(), "format", {number.get()});
    return Ref::check(PyFloat_FromString(text.get()));
}

// Writes `value` into `out` as a little-endian field of the own layout, for a record
// read through a substituted layout.
void repack_field(const LayoutField& field, PyObject* value, unsigned char* out) {
    switch (field.code) {
        case 's':
        case 'c': {
            char* data = nullptr;
            Py_ssize_t length = 0;
            if (PyBytes_AsStringAndSize(value, &data, &length) < 0) throw PythonError{};
            std::memcpy(out, data, std::min<std::size_t>(field.width, static_cast<std::size_t>(length)));
            return;
        }
        case 'f': {
            const double v = PyFloat_AsDouble(value);
            if (v == -1.0 && PyErr_Occurred()) throw PythonError{};
            const float narrow = static_cast<float>(v);
            std::memcpy(out, &narrow, 4);
            return;
        }
        case 'd': {
            const double v = PyFloat_AsDouble(value);
            if (v == -1.0 && PyErr_Occurred()) throw PythonError{};
            std::memcpy(out, &v, 8);
            return;
        }
        default: {
            const long long v = PyLong_AsLongLong(value);
            if (v == -1 && PyErr_Occurred()) throw PythonError{};
            for (std::size_t k = 0; k < field.width; ++k) out[k] = static_cast<unsigned char>(static_cast<unsigned long long>(v) >> (8 * k));
        }
    }
}

// The own layouts, parsed once each (the texts are the constants of feature_records.hpp).
const OwnLayout& own_layout(std::string_view text) {
    static const OwnLayout layouts[] = {
        OwnLayout(f::polyline_layout),       OwnLayout(f::polygon_layout),      OwnLayout(f::topology_layout),
        OwnLayout(f::point_head_layout),     OwnLayout(f::point_string_layout), OwnLayout(f::point_marker_layout),
        OwnLayout(f::point_circle_layout),   OwnLayout(f::point_arc_layout),    OwnLayout(f::point_image_layout),
        OwnLayout(f::point_text_layout)};
    for (const OwnLayout& layout : layouts)
        if (layout.text().data() == text.data()) return layout;
    for (const OwnLayout& layout : layouts)
        if (layout.text() == text) return layout;
    return layouts[0];
}

Ref new_key_list(std::span<const std::string_view> keys) {
    Ref list = Ref::check(PyList_New(0));
    for (std::string_view k : keys) kit::append(list.get(), kit::text(k));
    return list;
}

}  // namespace

std::int64_t FeatureScan::section_start(std::size_t entry) {
    Ref heads = attribute(reader_.get(), NAME("_featureDataHeads"));
    // The directory as the constructor leaves it: a list of 3-tuples.
    if (PyList_CheckExact(heads.get()) && static_cast<std::size_t>(PyList_GET_SIZE(heads.get())) > entry) {
        PyObject* head = PyList_GET_ITEM(heads.get(), static_cast<Py_ssize_t>(entry));
        if (PyTuple_CheckExact(head) && PyTuple_GET_SIZE(head) == 3) return as_offset(PyTuple_GET_ITEM(head, 0));
    }
    Ref index = kit::integer(static_cast<long long>(entry));
    Ref head = item(heads.get(), index.get());
    std::vector<Ref> values = unpack_exactly(head.get(), 3);
    return as_offset(values[0].get());
}

bool FeatureScan::start() {
    PyObject* r = reader_.get();
    Ref name = attribute(r, NAME("FileName"));
    if (name.get() == Py_None) return false;
    Ref count = attribute(r, NAME("FeatureCount"));
    if (count.get() == Py_None) return false;
    Ref zero = kit::integer(0);
    if (check_status(PyObject_RichCompareBool(count.get(), zero.get(), Py_GT)) == 0) return false;

    Ref parameters = attribute(r, NAME("Parameters"));
    Ref code = item(parameters.get(), NAME("fileTypeCode"));
    Ref field_struct = attribute(r, NAME("FieldStruct"));
    fields_length_ = item(field_struct.get(), NAME("fieldLength"));
    Ref field_size = item(field_struct.get(), NAME("fieldSize"));
    const bool polygon = equals_integer(code.get(), 2);
    Ref heads = attribute(r, NAME("_featureDataHeads"));
    Ref index = kit::integer(polygon ? 9 : 2);
    std::vector<Ref> entry = unpack_exactly(item(heads.get(), index.get()).get(), 3);
    Ref sum = Ref::check(PyNumber_Add(entry[0].get(), field_size.get()));
    field_offset_ = Ref::check(PyNumber_Add(sum.get(), fields_length_.get()));

    // The colour library class as the module's namespace holds it now.
    PyObject* globals = PyModule_GetDict(kit::module());
    PyObject* colour_class = PyDict_GetItemWithError(globals, NAME("MapGisColorLib"));
    if (colour_class == nullptr) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_NameError, "name 'MapGisColorLib' is not defined");
        throw PythonError{};
    }
    Ref keep_class = Ref::borrow(colour_class);
    Ref library = attribute(r, NAME("PcolorLibFile"));
    colours_ = kit::call(colour_class, {library.get()});

    Ref records = attribute(r, NAME("RecordCount"));
    if (PyLong_CheckExact(records.get())) {
        int overflow = 0;
        const long long n = PyLong_AsLongLongAndOverflow(records.get(), &overflow);
        // Beyond what any file holds, the reads fail at its end first.
        limit_ = overflow > 0 ? INT64_MAX : overflow < 0 ? 0 : n;
    } else {
        Ref range = kit::call(kit::builtin("range"), {records.get()});
        const Py_ssize_t n = PyObject_Size(range.get());
        if (n < 0) throw PythonError{};
        limit_ = n;
    }

    file_ = open_for_reading(name.get());
    Ref descriptor = kit::call_method(file_.get(), "fileno", {});
    window_.emplace(static_cast<int>(PyLong_AsLong(descriptor.get())));

    if (equals_integer(code.get(), 0)) kind_ = 0;
    else if (equals_integer(code.get(), 1)) kind_ = 1;
    else if (polygon) kind_ = 2;
    else return false;

    Ref keys = kind_ == 0   ? new_key_list(f::line_style_keys)
               : kind_ == 1 ? new_key_list(f::point_style_keys)
                            : new_key_list(f::polygon_style_keys);
    kit::set_attr(r, "StyleItems", keys);
    return true;
}

bool FeatureScan::next(FeatureParts& parts) {
    if (finished_) return false;
    if (!started_) {
        started_ = true;
        if (!start()) {
            finished_ = true;
            return false;
        }
    }
    bool found = false;
    if (kind_ == 0) found = next_line(parts);
    else if (kind_ == 1) found = next_point(parts);
    else found = next_polygon(parts);
    if (!found) finished_ = true;
    return found;
}

void FeatureScan::release() {
    finished_ = true;
    window_.reset();
    if (file_) {
        Ref file = std::move(file_);
        kit::call_method(file.get(), "close", {});
    }
}

int FeatureScan::traverse(visitproc visit, void* arg) {
    for (const Ref* held : {&reader_, &file_, &colours_, &fields_length_, &field_offset_})
        if (int e = kit::visit(*held, visit, arg)) return e;
    return 0;
}

std::span<const unsigned char> FeatureScan::read_record(std::int64_t position, PyObject* layout_name,
                                                        std::string_view own_text, std::size_t own_size) {
    Ref layout = Ref::check(PyObject_GetAttr(reader_.get(), layout_name));
    const OwnLayout& own = own_layout(own_text);
    window_->seek(position);
    if (own.matches(layout.get())) {
        const std::span<const unsigned char> bytes = window_->read(own_size);
        if (bytes.size() != own_size) short_record(own_size);
        return bytes;
    }
    // A layout a script substituted: the interpreter's struct module reads the record,
    // and its values are laid out again in the own layout for the decoders.
    Ref size = layout_size(layout.get(), own);
    const std::int64_t count = as_offset(size.get());
    const std::span<const unsigned char> bytes = window_->read(count > 0 ? static_cast<std::size_t>(count) : 0);
    Ref data = Ref::check(PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<Py_ssize_t>(bytes.size())));
    std::vector<Ref> values = unpack_record(layout.get(), data.get(), own, own.fields().size());
    repacked_.assign(own_size, 0);
    for (std::size_t k = 0; k < own.fields().size(); ++k)
        repack_field(own.fields()[k], values[k].get(), repacked_.data() + own.fields()[k].offset);
    return repacked_;
}

Ref FeatureScan::attributes(std::int64_t index) {
    // fieldOffset + i * fieldsLength, with the interpreter's arithmetic.
    Ref i = kit::integer(index);
    Ref step = Ref::check(PyNumber_Multiply(i.get(), fields_length_.get()));
    Ref position = Ref::check(PyNumber_Add(field_offset_.get(), step.get()));
    return kit::with_entry(properties_reader, [&] {
        check_int_argument(position.get(), "position");
        PyObject* r = reader_.get();
        Ref field_struct = attribute(r, NAME("FieldStruct"));
        Ref fields = item(field_struct.get(), NAME("fields"));
        window_->seek(add(as_offset(position.get()), 1));
        Ref result = kit::new_dict();
        Ref it = Ref::check(PyObject_GetIter(fields.get()));
        attributes::TextBuffer buffer;
        while (Ref field = Ref::steal(PyIter_Next(it.get()))) {
            Ref name = item(field.get(), NAME("name"));
            Ref type = item(field.get(), NAME("type"));
            Ref code = item(field.get(), NAME("typeCode"));
            Ref size = item(field.get(), NAME("size"));
            Ref length = item(field.get(), NAME("length"));
            long long code_value = -1;
            for (long long c = 0; c <= 8; ++c) {
                if (equals_integer(code.get(), c)) {
                    code_value = c;
                    break;
                }
            }
            const attributes::Decoding decoding = attributes::decoding_of(code_value);
            Ref decimal;
            if (attributes::has_decimal(decoding)) decimal = item(field.get(), NAME("decimal"));
            long long size_value = 0;
            if (decoding == attributes::Decoding::Text) {
                if (!PyLong_Check(size.get())) {
                    PyErr_Format(PyExc_TypeError, "argument should be integer or None, not '%.200s'",
                                 Py_TYPE(size.get())->tp_name);
                    throw PythonError{};
                }
                int overflow = 0;
                size_value = PyLong_AsLongLongAndOverflow(size.get(), &overflow);
                if (overflow > 0) size_value = LLONG_MAX;
                if (overflow < 0) size_value = -1;
            }
            attributes::FieldPlan plan = attributes::plan_field(code_value, size_value);
            bool native_decimal = true;
            if (decimal) {
                int overflow = 0;
                const long long places = PyLong_CheckExact(decimal.get()) ? PyLong_AsLongLongAndOverflow(decimal.get(), &overflow) : -1;
                native_decimal = overflow == 0 && places >= 0 && places <= attributes::max_native_decimal;
                plan.decimal = native_decimal ? static_cast<unsigned>(places) : 0;
                // Rounded below by the interpreter instead.
                if (!native_decimal) plan.decoding = decoding;
            }
            std::span<const unsigned char> bytes = window_->read(plan.width);
            Ref value;
            if (decimal && !native_decimal) {
                // The raw value, then the interpreter's formatting with that count.
                if (bytes.size() < plan.width) short_record(plan.width);
                double v = 0;
                if (decoding == attributes::Decoding::Float32) {
                    float narrow;
                    std::memcpy(&narrow, bytes.data(), 4);
                    v = narrow;
                } else {
                    std::memcpy(&v, bytes.data(), 8);
                }
                value = rounded_by_interpreter(v, decimal.get());
            } else {
                const attributes::Value decoded_value = attributes::decode_value(plan, bytes, buffer);
                switch (decoded_value.kind) {
                    case attributes::Value::Kind::Bytes: value = decoded(r, decoded_value.bytes); break;
                    case attributes::Value::Kind::Unsigned:
                    case attributes::Value::Kind::Integer: value = kit::integer(decoded_value.integer); break;
                    case attributes::Value::Kind::Real: value = kit::real(decoded_value.real); break;
                    case attributes::Value::Kind::Text: value = text_object(decoded_value.text); break;
                    case attributes::Value::Kind::Truth: value = kit::truth(decoded_value.truth); break;
                }
            }
            Ref entry = kit::new_dict();
            kit::set_item(entry.get(), "type", type);
            kit::set_item(entry.get(), "length", length);
            if (decimal) kit::set_item(entry.get(), "decimal", decimal);
            kit::set_item(entry.get(), "value", value);
            check_status(PyObject_SetItem(result.get(), name.get(), entry.get()));
        }
        if (PyErr_Occurred()) throw PythonError{};
        return result;
    });
}

void FeatureScan::vertices(std::int64_t position, std::int64_t count, std::vector<f::Vertex>& out) {
    kit::with_entry(coordinates_reader, [&] {
        window_->seek(position);
        f::VertexRun run;
        std::int64_t left = count;
        while (left > 0) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(left, 4096)) * f::vertex_size;
            const std::span<const unsigned char> bytes = window_->read(want);
            run.feed(bytes.first(bytes.size() - bytes.size() % f::vertex_size), out);
            if (bytes.size() < want) short_record(f::vertex_size);
            left -= static_cast<std::int64_t>(want / f::vertex_size);
        }
    });
}

Ref FeatureScan::colour(std::int64_t number, std::string_view fallback) {
    Ref index = kit::integer(number);
    static PyObject* const black = NAME("#000000");
    static PyObject* const white = NAME("#FFFFFF");
    PyObject* default_colour = fallback == f::black ? black : white;
    const kit::Through hex(colours_.get(), NAME("HEX"), nullptr);
    return hex.call({index.get(), default_colour});
}

void FeatureScan::build_style(FeatureParts& parts, Ref point_text) {
    parts.keys.clear();
    parts.values.clear();
    for (const f::StyleEntry& e : parts.style) {
        Ref items = attribute(reader_.get(), NAME("StyleItems"));
        Ref position = kit::integer(e.key);
        parts.keys.push_back(item(items.get(), position.get()));
        switch (e.value.kind) {
            case f::StyleValue::Kind::Colour:
                parts.values.push_back(colour(e.value.integer, e.value.default_colour));
                break;
            case f::StyleValue::Kind::PointText: parts.values.push_back(point_text); break;
            default: parts.values.emplace_back(); break;
        }
    }
}

bool FeatureScan::next_line(FeatureParts& parts) {
    static PyObject* const layout = NAME("_MapGisFile__FeaturePolyline");
    while (index_ < limit_) {
        const std::int64_t i = index_++;
        const std::int64_t slot = add(section_start(0), mul(add(i, 1), f::polyline_size));
        const f::Polyline line = f::decode_polyline(read_record(slot, layout, f::polyline_layout, f::polyline_size));
        if (line.flag != f::valid_flag) continue;
        parts.kind = 0;
        parts.properties = attributes(i);
        parts.line.clear();
        const std::int64_t start = add(section_start(1), line.start);
        vertices(start, line.vertices, parts.line);
        parts.id = next_id_++;
        parts.has_style = true;
        parts.style = f::line_style(line);
        build_style(parts, {});
        parts.time_stamp = attribute(reader_.get(), NAME("TimeStamp"));
        return true;
    }
    return false;
}

bool FeatureScan::next_point(FeatureParts& parts) {
    static PyObject* const head_layout = NAME("_MapGisFile__FeaturePointHead");
    static PyObject* const body_layouts[] = {
        NAME("_MapGisFile__FeaturePointString"), NAME("_MapGisFile__FeaturePointMarker"),
        NAME("_MapGisFile__FeaturePointCircle"), NAME("_MapGisFile__FeaturePointArc"),
        NAME("_MapGisFile__FeaturePointImage"),  NAME("_MapGisFile__FeaturePointText")};
    static constexpr std::string_view body_texts[] = {f::point_string_layout, f::point_marker_layout,
                                                      f::point_circle_layout, f::point_arc_layout,
                                                      f::point_image_layout,  f::point_text_layout};
    while (index_ < limit_) {
        const std::int64_t i = index_++;
        const std::int64_t slot = add(section_start(0), mul(add(i, 1), f::point_slot_size));
        const f::PointHead head = f::decode_point_head(read_record(slot, head_layout, f::point_head_layout, f::point_head_size));
        if (head.flag != f::valid_flag) continue;
        parts.kind = 1;
        parts.point_kind = head.kind;
        parts.point = {head.x, head.y};
        parts.id = next_id_++;
        parts.time_stamp = attribute(reader_.get(), NAME("TimeStamp"));
        parts.has_style = f::known_point_kind(head.kind);
        if (parts.has_style) {
            const auto k = static_cast<std::size_t>(head.kind);
            // The sub-record follows the head directly.
            const std::int64_t body_at = add(slot, f::point_head_size);
            const f::PointBody body = f::decode_point_body(
                head.kind, read_record(body_at, body_layouts[k], body_texts[k], f::point_sub_record_size(head.kind)));
            Ref text;
            if (f::point_has_text(head.kind)) {
                window_->seek(add(section_start(1), head.text_offset));
                const std::span<const unsigned char> bytes =
                    head.text_count > 0 ? window_->read(static_cast<std::size_t>(head.text_count))
                                        : std::span<const unsigned char>{};
                text = decoded(reader_.get(), bytes);
            }
            parts.style = f::point_style(head, body);
            build_style(parts, text);
        }
        parts.properties = attributes(i);
        return true;
    }
    return false;
}

bool FeatureScan::next_polygon(FeatureParts& parts) {
    static PyObject* const polygon_layout = NAME("_MapGisFile__FeaturePolygon");
    static PyObject* const topology_layout = NAME("_MapGisFile__Topology");
    static PyObject* const arc_layout = NAME("_MapGisFile__FeaturePolyline");
    while (index_ < limit_) {
        const std::int64_t i = index_++;
        const std::int64_t slot = add(section_start(8), mul(add(i, 1), f::polygon_size));
        const f::Polygon polygon = f::decode_polygon(read_record(slot, polygon_layout, f::polygon_layout, f::polygon_size));
        if (polygon.flag != f::valid_flag) continue;

        // The arc-number list, read whole first.
        arc_numbers_.clear();
        window_->seek(add(add(section_start(1), polygon.start), f::arc_number_size));
        for (std::int64_t n = std::int64_t{polygon.polylines} - 1; n > 0; --n) {
            const std::span<const unsigned char> bytes = window_->read(f::arc_number_size);
            if (bytes.size() != f::arc_number_size) short_record(f::arc_number_size);
            arc_numbers_.push_back(f::decode_arc_number(bytes.data()));
        }

        rings_.reset();
        for (const std::int32_t n : arc_numbers_) {
            if (n == 0) {
                rings_.end_ring();
                continue;
            }
            const std::int64_t arc = n < 0 ? -std::int64_t{n} : n;
            const f::Topology topology = f::decode_topology(
                read_record(add(section_start(3), mul(arc, f::topology_size)), topology_layout, f::topology_layout,
                            f::topology_size));
            const f::Polyline record = f::decode_polyline(
                read_record(add(section_start(0), mul(arc, f::polyline_size)), arc_layout, f::polyline_layout,
                            f::polyline_size));
            const std::size_t first = rings_.arc_store().size();
            vertices(add(section_start(1), record.start), record.vertices, rings_.arc_store());
            rings_.add_arc(n, topology.start_node, topology.finish_node, first);
        }
        rings_.end_ring();
        const f::Rings& rings = rings_.rings();
        if (rings.count() == 0) continue;
        if (rings.ring(0).empty()) fail(FailureKind::IndexError, "list index out of range");

        parts.kind = 2;
        parts.rings = &rings;
        parts.properties = attributes(i);
        parts.id = next_id_++;
        parts.has_style = true;
        parts.style = f::polygon_style(polygon);
        build_style(parts, {});
        parts.time_stamp = attribute(reader_.get(), NAME("TimeStamp"));
        return true;
    }
    return false;
}

}  // namespace velmor::mapgis
