#include "feature_scan.hpp"

#include <algorithm>
#include <string>

#include "colour_library_binding.hpp"
#include "core/byte_helpers.hpp"
#include "file_arguments.hpp"
#include "record_binding.hpp"
#include "vector_layout_objects.hpp"
#include "vertex_run.hpp"

namespace velmor::mapgis {
namespace {

namespace f = features;
using f::Value;
using vector::Layout;

constexpr const char* coordinates_reader = "MapGisFile.getFeature.__GetCoordinates";

// The names the iteration reads, made once.
struct Names {
    PyObject* file_name = kit::interned("FileName");
    PyObject* feature_count = kit::interned("FeatureCount");
    PyObject* parameters = kit::interned("Parameters");
    PyObject* file_type_code = kit::interned("fileTypeCode");
    PyObject* field_struct = kit::interned("FieldStruct");
    PyObject* field_length = kit::interned("fieldLength");
    PyObject* field_size = kit::interned("fieldSize");
    PyObject* directory = kit::interned("_featureDataHeads");
    PyObject* colour_library = kit::interned("MapGisColorLib");
    PyObject* colour_file = kit::interned("PcolorLibFile");
    PyObject* record_count = kit::interned("RecordCount");
    PyObject* style_items = kit::interned("StyleItems");
    PyObject* time_stamp = kit::interned("TimeStamp");
    PyObject* encoding = kit::interned("Encoding");
    PyObject* bytes_to_str = kit::interned("bytesToStr");
    PyObject* hex = kit::interned("HEX");
    PyObject* black = kit::interned("#000000");
    PyObject* white = kit::interned("#FFFFFF");
};

const Names& names() {
    static const Names n;
    return n;
}

Ref attribute(PyObject* object, PyObject* name) { return Ref::check(PyObject_GetAttr(object, name)); }

// Whether reading object.name runs no code of a script: the generic attribute lookup,
// and the class (whose metaclass is type) has no descriptor of that name to call.
bool plain_attribute(PyObject* object, PyObject* name) {
    PyTypeObject* type = Py_TYPE(object);
    if (type->tp_getattro != PyObject_GenericGetAttr || !Py_IS_TYPE(reinterpret_cast<PyObject*>(type), &PyType_Type))
        return false;
    const Ref entry = kit::class_entry(reinterpret_cast<PyObject*>(type), name);
    return !entry || Py_TYPE(entry.get())->tp_descr_get == nullptr;
}

Ref item(PyObject* container, PyObject* key) { return Ref::check(PyObject_GetItem(container, key)); }

// container[index] for a small index.
Ref item_at(PyObject* container, std::size_t index) {
    if (PyList_CheckExact(container) && index < static_cast<std::size_t>(PyList_GET_SIZE(container)))
        return Ref::borrow(PyList_GET_ITEM(container, static_cast<Py_ssize_t>(index)));
    return item(container, kit::integer(static_cast<long long>(index)).get());
}

[[noreturn]] void short_read(std::size_t size) {
    fail(FailureKind::StructError, "unpack requires a buffer of " + std::to_string(size) + " bytes");
}

Ref new_key_list(std::span<const std::string_view> keys) {
    Ref list = Ref::check(PyList_New(static_cast<Py_ssize_t>(keys.size())));
    for (std::size_t k = 0; k < keys.size(); ++k)
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(k), kit::text(keys[k]).release());
    return list;
}

// A signed 32-bit little-endian arc number.
std::int32_t arc_number(std::span<const unsigned char> bytes) {
    return static_cast<std::int32_t>(read_unsigned(bytes.data(), 4));
}

constexpr std::size_t arc_number_size = 4;

// More answers than a colour library holds are not remembered.
constexpr std::size_t most_colour_texts = std::size_t{1} << 16;

}  // namespace

void FeatureParts::clear() {
    point_kind = x = y = Value();
    style.clear();
    properties = Ref();
    values.clear();
    time_stamp = Ref();
}

FeatureScan::FeatureScan(PyObject* reader, bool values_only)
    : reader_(Ref::borrow(reader)), values_only_(values_only), attributes_(reader) {}

// ---------------------------------------------------------------------------
// Start

bool FeatureScan::start() {
    const Names& n = names();
    PyObject* r = reader_.get();
    if (attribute(r, n.file_name).get() == Py_None) return false;
    // FeatureCount is None or not FeatureCount > 0: read for each test.
    if (attribute(r, n.feature_count).get() == Py_None) return false;
    Ref zero = kit::integer(0);
    if (check_status(PyObject_RichCompareBool(attribute(r, n.feature_count).get(), zero.get(), Py_GT)) == 0)
        return false;

    Ref parameters = attribute(r, n.parameters);
    const Value code = Value::of(item(parameters.get(), n.file_type_code));
    fields_length_ = Value::of(item(attribute(r, n.field_struct).get(), n.field_length));
    const Value field_size = Value::of(item(attribute(r, n.field_struct).get(), n.field_size));
    Ref directory = attribute(r, n.directory);
    const std::vector<Ref> entry = unpack_exactly(item_at(directory.get(), f::equals(code, 2) ? 9 : 2).get(), 3);
    field_offset_ = f::add(f::add(Value::of(entry[0]), field_size), fields_length_);

    // The colour library class as the module's namespace holds it now.
    PyObject* colour_class = PyDict_GetItemWithError(PyModule_GetDict(kit::module()), n.colour_library);
    if (colour_class == nullptr) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_NameError, "name 'MapGisColorLib' is not defined");
        throw PythonError{};
    }
    Ref keep_class = Ref::borrow(colour_class);
    Ref library = attribute(r, n.colour_file);
    colours_ = kit::call(colour_class, {library.get()});
    limit_count_ = attribute(r, n.record_count);

    file_ = open_for_reading(attribute(r, n.file_name).get());
    Ref descriptor = kit::call_method(file_.get(), "fileno", {});
    const long fd = PyLong_AsLong(descriptor.get());
    if (fd == -1 && PyErr_Occurred()) throw PythonError{};
    window_.emplace(static_cast<int>(fd));

    if (f::equals(code, 0)) {
        kind_ = FileKind::Line;
    } else if (f::equals(code, 1)) {
        kind_ = FileKind::Point;
    } else if (f::equals(code, 2)) {
        kind_ = FileKind::Polygon;
    } else {
        return false;
    }
    start_branch();
    return true;
}

void FeatureScan::start_branch() {
    const std::span<const std::string_view> keys = kind_ == FileKind::Line    ? f::line_style_keys
                                                   : kind_ == FileKind::Point ? std::span<const std::string_view>(f::point_style_keys)
                                                                              : f::polygon_style_keys;
    kit::set_attr(reader_.get(), "StyleItems", new_key_list(keys));
    if (kind_ == FileKind::Line) {
        slot_size_ = layout_size(Layout::Polyline);
    } else if (kind_ == FileKind::Point) {
        slot_size_ = Value::of_integer(vector::point_slot_size);
    } else {
        arc_size_ = layout_size(Layout::Polyline);
        slot_size_ = layout_size(Layout::Polygon);
    }
    limit_ = f::range_count(Value::of(limit_count_));
}

bool FeatureScan::next(FeatureParts& parts) {
    if (finished_) return false;
    // The caller's code ran since the last step.
    may_have_run_code();
    if (!started_) {
        started_ = true;
        if (!start()) {
            finished_ = true;
            return false;
        }
    }
    bool found = false;
    switch (kind_) {
        case FileKind::Line: found = next_line(parts); break;
        case FileKind::Point: found = next_point(parts); break;
        case FileKind::Polygon: found = next_polygon(parts); break;
    }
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
    for (const Ref* held : {&reader_, &file_, &colours_, &limit_count_})
        if (int e = kit::visit(*held, visit, arg)) return e;
    // Values and remembered attributes may be any object a script put in the reader.
    const auto visit_value = [&](const Value& v) {
        return v.kind() == Value::Kind::Object ? visit(v.object(), arg) : 0;
    };
    for (const Value* v : {&fields_length_, &field_offset_, &slot_size_, &arc_size_})
        if (int e = visit_value(*v)) return e;
    for (const Remembered& r : remembered_)
        if (int e = kit::visit(r.value, visit, arg)) return e;
    for (const RememberedStart& r : starts_)
        if (int e = visit_value(r.start)) return e;
    return attributes_.traverse(visit, arg);
}

// ---------------------------------------------------------------------------
// Reading

Ref FeatureScan::live(Attribute which, PyObject* name) {
    Remembered& remembered = remembered_[which];
    if (remembered.epoch == epoch_) return remembered.value;
    // Whether the read is plain depends on the class alone, which the interpreter gives
    // a new version tag whenever it (or a base) is modified.
    const unsigned int version = Py_TYPE(reader_.get())->tp_version_tag;
    const bool plain = (version != 0 && version == plain_versions_[which]) || plain_attribute(reader_.get(), name);
    if (plain) plain_versions_[which] = Py_TYPE(reader_.get())->tp_version_tag;
    Ref value = attribute(reader_.get(), name);
    if (plain) {
        remembered = {value, epoch_};
    } else {
        remembered = {};
        may_have_run_code();
    }
    return value;
}

Value FeatureScan::section_start(std::size_t entry) {
    if (entry < std::size(starts_) && starts_[entry].epoch == epoch_) return starts_[entry].start;
    Ref directory = live(Directory, names().directory);
    // The directory as the constructor leaves it: a list of 3-tuples.
    Value start;
    if (PyList_CheckExact(directory.get()) && entry < static_cast<std::size_t>(PyList_GET_SIZE(directory.get())) &&
        PyTuple_CheckExact(PyList_GET_ITEM(directory.get(), static_cast<Py_ssize_t>(entry))) &&
        PyTuple_GET_SIZE(PyList_GET_ITEM(directory.get(), static_cast<Py_ssize_t>(entry))) == 3) {
        start = Value::of(Ref::borrow(PyTuple_GET_ITEM(PyList_GET_ITEM(directory.get(), static_cast<Py_ssize_t>(entry)), 0)));
    } else {
        start = Value::of(unpack_exactly(item_at(directory.get(), entry).get(), 3)[0]);
        may_have_run_code();
    }
    // Sums with an object of a script's making may run its code.
    if (start.kind() == Value::Kind::Object) {
        may_have_run_code();
    } else if (entry < std::size(starts_) && remembered_[Directory].epoch == epoch_) {
        starts_[entry] = {start, epoch_};
    }
    return start;
}

Ref FeatureScan::layout(Layout which) {
    switch (which) {
        case Layout::Polyline: return live(PolylineLayout, vector::stored_name(which));
        case Layout::Polygon: return live(PolygonLayout, vector::stored_name(which));
        case Layout::Topology: return live(TopologyLayout, vector::stored_name(which));
        default: return attribute(reader_.get(), vector::stored_name(which));
    }
}

Value FeatureScan::layout_size(Layout which) { return size_of(which, layout(which)); }

Value FeatureScan::size_of(Layout which, const Ref& text) {
    const OwnLayout& own = vector::own_layout(which);
    Ref& own_text = own_texts_[static_cast<std::size_t>(which)];
    if (text.get() == own_text.get() || own.matches(text.get())) {
        own_text = text;
        return Value::of_integer(static_cast<std::int64_t>(own.size()));
    }
    return Value::of(mapgis::layout_size(text.get(), own));
}

void FeatureScan::seek(const Value& position) { window_->seek_to(f::seek_offset(position)); }

f::Record FeatureScan::read_record(Layout which, const Ref& layout_text, const Value& count) {
    const std::optional<std::size_t> size =
        count.kind() == Value::Kind::Integer
            ? (count.integer() >= 0 ? std::optional<std::size_t>(static_cast<std::size_t>(count.integer())) : std::nullopt)
            : read_count(count.to_object().get());
    const std::span<const unsigned char> bytes = size ? window_->read(*size, hint(which)) : std::span<const unsigned char>{};
    const OwnLayout& own = vector::own_layout(which);
    Ref& own_text = own_texts_[static_cast<std::size_t>(which)];
    if (bytes.size() == own.size() && (layout_text.get() == own_text.get() || own.matches(layout_text.get()))) {
        own_text = layout_text;
        return f::Record(own, bytes);
    }
    may_have_run_code();
    Ref data = Ref::check(
        PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes.data()), static_cast<Py_ssize_t>(bytes.size())));
    return f::Record(unpack_record(layout_text.get(), data.get(), own, vector::values_of(which)));
}

void FeatureScan::read_attributes(std::int64_t index, FeatureParts& parts) {
    // fieldOffset + i * fieldsLength
    const Value position = f::add(field_offset_, f::multiply(Value::of_integer(index), fields_length_));
    const std::int64_t at = kit::with_entry("MapGisFile.getFeature.__GetProperties", [&] {
        f::require_int_argument("position", position);
        return f::seek_offset(position);
    });
    // The reader calls through the object and indexes the field list.
    may_have_run_code();
    if (values_only_) {
        attributes_.read_values(*window_, at, parts.values);
    } else {
        parts.properties = attributes_.read(*window_, at);
    }
    may_have_run_code();
}

void FeatureScan::read_vertices(const Value& position, const Value& vertices, std::vector<f::Vertex>& out) {
    kit::with_entry(coordinates_reader, [&] {
        f::require_int_argument("position", position);
        f::require_int_argument("vertices", vertices);
        seek(position);
        // for _ in range(vertices): one 16-byte read and "2d" unpacked, read here in
        // larger pieces; the file's end ends the run with the unpacking error.
        std::int64_t left = f::range_count(vertices);
        f::VertexRun run;
        constexpr std::int64_t piece = 4096;
        while (left > 0) {
            const std::size_t want = static_cast<std::size_t>(std::min(left, piece)) * f::vertex_size;
            const std::span<const unsigned char> bytes = window_->read(want, vertex_hint_);
            run.feed(bytes.first(bytes.size() - bytes.size() % f::vertex_size), out);
            if (bytes.size() < want) short_read(f::vertex_size);
            left -= static_cast<std::int64_t>(want / f::vertex_size);
        }
    });
}

Ref FeatureScan::decoded_text(std::span<const unsigned char> bytes) {
    const Names& n = names();
    const kit::Through helper(reader_.get(), n.bytes_to_str, base::bytes_to_str_body);
    Ref encoding = attribute(reader_.get(), n.encoding);
    if (helper.own() && PyUnicode_CheckExact(encoding.get()))
        return helper.run([&] {
            return base::text_of_field({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, encoding.get());
        });
    Ref data = Ref::check(
        PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes.data()), static_cast<Py_ssize_t>(bytes.size())));
    may_have_run_code();
    return helper.call({data.get(), encoding.get()});
}

Value FeatureScan::colour(const Value& number, f::Colour fallback) {
    const Names& n = names();
    const bool white = fallback == f::Colour::White;
    PyTypeObject* type = Py_TYPE(colours_.get());
    const bool native = number.kind() == Value::Kind::Integer;
    auto& remembered = colour_texts_[white ? 1 : 0];
    if (native && colour_class_version_ != 0 && type->tp_version_tag == colour_class_version_) {
        const auto found = remembered.find(number.integer());
        if (found != remembered.end()) return Value::of(found->second);
    }
    Ref index = number.to_object();
    const kit::Through hex(colours_.get(), n.hex, nullptr);
    Ref answer = hex.call({index.get(), white ? n.white : n.black});
    may_have_run_code();
    if (native) {
        // Only this iteration holds the library object, so while HEX is the class's own
        // computation and the class is unmodified its answers cannot change.
        if (colour_class_version_ == 0 || type->tp_version_tag != colour_class_version_) {
            for (auto& texts : colour_texts_) texts.clear();
            colour_class_version_ = runs_own_hex(colours_.get()) ? type->tp_version_tag : 0;
        }
        if (colour_class_version_ != 0 && remembered.size() < most_colour_texts) remembered.emplace(number.integer(), answer);
    }
    return Value::of(std::move(answer));
}

void FeatureScan::build_style(FeatureParts& parts, std::span<const f::StyleEntry> entries, const f::Record& record,
                              const f::Record* head, const Ref& text) {
    parts.style.clear();
    for (const f::StyleEntry& entry : entries) {
        Ref items = live(StyleItems, names().style_items);
        if (!PyList_CheckExact(items.get())) may_have_run_code();
        StyleItem style{item_at(items.get(), entry.key), Value()};
        switch (entry.source) {
            case f::StyleSource::Record:
                style.value = record.at(entry.value);
                if (entry.colour != f::Colour::None) style.value = colour(style.value, entry.colour);
                break;
            case f::StyleSource::Head: style.value = head->at(entry.value); break;
            case f::StyleSource::PointText: style.value = Value::of(text); break;
        }
        parts.style.push_back(std::move(style));
    }
}

Ref FeatureScan::time_stamp() { return attribute(reader_.get(), names().time_stamp); }

// ---------------------------------------------------------------------------
// The three kinds

bool FeatureScan::next_line(FeatureParts& parts) {
    namespace pl = vector::polyline;
    while (index_ < limit_) {
        const std::int64_t i = index_++;
        seek(f::add(section_start(0), f::multiply(Value::of_integer(i + 1), slot_size_)));
        const f::Record line = read_record(Layout::Polyline, layout(Layout::Polyline), slot_size_);
        if (f::differs(line.at(pl::Flag), 1)) continue;
        parts.clear();
        parts.kind = FileKind::Line;
        read_attributes(i, parts);
        parts.line.clear();
        read_vertices(f::add(section_start(1), line.at(pl::Start)), line.at(pl::Vertices), parts.line);
        parts.id = next_id_;
        parts.has_style = true;
        build_style(parts, f::line_style(), line, nullptr, Ref());
        parts.time_stamp = time_stamp();
        ++next_id_;
        return true;
    }
    return false;
}

bool FeatureScan::next_point(FeatureParts& parts) {
    namespace ph = vector::point_head;
    while (index_ < limit_) {
        const std::int64_t i = index_++;
        seek(f::add(section_start(0), f::multiply(Value::of_integer(i + 1), slot_size_)));
        const f::Record head = read_record(Layout::PointHead, layout(Layout::PointHead), layout_size(Layout::PointHead));
        if (f::differs(head.at(ph::Flag), 1)) continue;
        parts.clear();
        parts.kind = FileKind::Point;
        parts.point_kind = head.at(ph::PointType);
        parts.x = head.at(ph::X);
        parts.y = head.at(ph::Y);
        parts.id = next_id_;
        parts.time_stamp = time_stamp();
        parts.has_style = false;
        // The first of the kinds 0 to 5 the code equals; the sub-record follows the
        // head directly.
        for (int kind = 0; kind <= 5 && !parts.has_style; ++kind) {
            if (!f::equals(parts.point_kind, kind)) continue;
            const Layout which = f::point_layout(kind);
            const f::Record body = read_record(which, layout(which), layout_size(which));
            Ref text;
            if (f::point_has_text(kind)) {
                seek(f::add(section_start(1), head.at(ph::PointStringOffset)));
                const std::optional<std::size_t> count = read_count(head.at(ph::PointStringCount).to_object().get());
                text = decoded_text(count ? window_->read(*count) : std::span<const unsigned char>{});
            }
            build_style(parts, f::point_style(kind), body, &head, text);
            parts.has_style = true;
        }
        read_attributes(i, parts);
        ++next_id_;
        return true;
    }
    return false;
}

bool FeatureScan::next_polygon(FeatureParts& parts) {
    namespace pg = vector::polygon;
    namespace pl = vector::polyline;
    namespace tp = vector::topology;
    while (index_ < limit_) {
        const std::int64_t i = index_++;
        seek(f::add(section_start(8), f::multiply(Value::of_integer(i + 1), slot_size_)));
        const f::Record polygon = read_record(Layout::Polygon, layout(Layout::Polygon), slot_size_);
        if (f::differs(polygon.at(pg::Flag), 1)) continue;

        // The arc-number list, read whole first: Polylines - 1 numbers after 4 bytes.
        arc_numbers_.clear();
        seek(f::add(f::add(section_start(1), polygon.at(pg::Start)), Value::of_integer(arc_number_size)));
        for (std::int64_t left = f::range_count(f::subtract(polygon.at(pg::Polylines), Value::of_integer(1))); left > 0;
             --left) {
            const std::span<const unsigned char> bytes = window_->read(arc_number_size, list_hint_);
            if (bytes.size() != arc_number_size) short_read(arc_number_size);
            arc_numbers_.push_back(arc_number(bytes));
        }

        rings_.reset();
        for (const std::int32_t number : arc_numbers_) {
            if (number == 0) {
                rings_.end_ring();
                continue;
            }
            const Value arc = Value::of_integer(number < 0 ? -std::int64_t{number} : number);
            const Ref topology_layout = layout(Layout::Topology);
            const Value topology_size = size_of(Layout::Topology, topology_layout);
            seek(f::add(section_start(3), f::multiply(arc, topology_size)));
            const f::Record topology = read_record(Layout::Topology, topology_layout, topology_size);
            seek(f::add(section_start(0), f::multiply(arc, arc_size_)));
            const f::Record record = read_record(Layout::Polyline, layout(Layout::Polyline), arc_size_);
            const Value run = f::add(section_start(1), record.at(pl::Start));
            const std::size_t first = rings_.vertex_store().size();
            read_vertices(run, record.at(pl::Vertices), rings_.vertex_store());
            rings_.add_arc(number, topology.at(tp::StartVertex), topology.at(tp::FinishVertex), first,
                           run.kind() == Value::Kind::Integer ? run.integer() : 0);
        }
        rings_.end_ring();
        const f::Rings& rings = rings_.rings();
        if (rings.count() == 0) continue;
        if (rings.ring_size(0) == 0) fail(FailureKind::IndexError, "list index out of range");

        parts.clear();
        parts.kind = FileKind::Polygon;
        parts.rings = &rings;
        read_attributes(i, parts);
        parts.id = next_id_;
        parts.has_style = true;
        build_style(parts, f::polygon_style(), polygon, nullptr, Ref());
        parts.time_stamp = time_stamp();
        ++next_id_;
        return true;
    }
    return false;
}

}  // namespace velmor::mapgis
