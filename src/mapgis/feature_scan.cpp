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

// seek(position), then for _ in range(count): one 16-byte read and "2d" unpacked, read
// here in larger pieces; the file's end ends the run with the unpacking error.
void read_vertex_run(FileWindow& window, std::int64_t position, std::int64_t count, FileWindow::Hints& hints,
                     std::vector<f::Vertex>& out) {
    window.seek_to(position);
    f::VertexRun run;
    constexpr std::int64_t piece = 4096;
    for (std::int64_t left = count; left > 0;) {
        const std::size_t want = static_cast<std::size_t>(std::min(left, piece)) * f::vertex_size;
        const std::span<const unsigned char> bytes = window.read(want, hints);
        run.feed(bytes.first(bytes.size() - bytes.size() % f::vertex_size), out);
        if (bytes.size() < want) short_read(f::vertex_size);
        left -= static_cast<std::int64_t>(want / f::vertex_size);
    }
}

// Value K of a record of layout W, its place known at compile time.
template <Layout W, std::size_t K>
Value value_at(const f::Record& record) {
    return record.at<layout_field(vector::entry(W).text, K)>(K);
}

// Integer value K of the bytes of a whole record of layout W.
template <Layout W, std::size_t K>
std::int64_t integer_at(const unsigned char* record) {
    return integer_field<layout_field(vector::entry(W).text, K)>(record);
}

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
    : reader_(Ref::borrow(reader)), values_only_(values_only), attributes_(reader) {
    for (std::size_t k = 0; k < vector::layouts.size(); ++k) own_[k] = &vector::own_layout(static_cast<Layout>(k));
}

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

void FeatureScan::check_signals() {
    work_since_check_ = 0;
    // A handler is a script's code (so is a collection the interpreter runs at the
    // check): whatever was read before may be stale after it, also when it raised.
    may_have_run_code();
    kit::check_signals();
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
    // Directory entries are tuples a script may have made, holding anything.
    for (const Ref& entry : start_entries_)
        if (int e = kit::visit(entry, visit, arg)) return e;
    return attributes_.traverse(visit, arg);
}

// ---------------------------------------------------------------------------
// Reading

Ref FeatureScan::read_live(Attribute which, PyObject* name) {
    Remembered& remembered = remembered_[which];
    // Whether the read is plain depends on the class alone, which the interpreter gives
    // a new version tag whenever it (or a base) is modified.
    const unsigned int version = Py_TYPE(reader_.get())->tp_version_tag;
    const bool plain = (version != 0 && version == plain_versions_[which]) || kit::plain_read(reader_.get(), name);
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

Value FeatureScan::read_section_start(std::size_t entry) {
    Ref directory = live(Directory, names().directory);
    // The directory as the constructor leaves it: a list of 3-tuples.
    Value start;
    PyObject* list = directory.get();
    PyObject* row = PyList_CheckExact(list) && entry < static_cast<std::size_t>(PyList_GET_SIZE(list))
                        ? PyList_GET_ITEM(list, static_cast<Py_ssize_t>(entry))
                        : nullptr;
    if (row != nullptr && PyTuple_CheckExact(row) && PyTuple_GET_SIZE(row) == 3) {
        if (entry < std::size(start_entries_) && start_entries_[entry].get() == row) {
            start = entry_starts_[entry];
        } else {
            start = Value::of(Ref::borrow(PyTuple_GET_ITEM(row, 0)));
            if (entry < std::size(start_entries_) && start.kind() != Value::Kind::Object) {
                start_entries_[entry] = Ref::borrow(row);
                entry_starts_[entry] = start;
            }
        }
    } else {
        start = Value::of(unpack_exactly(item_at(list, entry).get(), 3)[0]);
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

Ref FeatureScan::read_layout(Layout which) {
    const Attribute a = layout_attribute(which);
    if (a != attribute_count) return read_live(a, vector::stored_name(which));
    return attribute(reader_.get(), vector::stored_name(which));
}

Value FeatureScan::size_of_text(Layout which, const Ref& text) {
    const OwnLayout& own = *own_[static_cast<std::size_t>(which)];
    if (own.matches(text.get())) {
        own_texts_[static_cast<std::size_t>(which)] = text;
        return Value::of_integer(static_cast<std::int64_t>(own.size()));
    }
    return Value::of(mapgis::layout_size(text.get(), own));
}

f::Record FeatureScan::read_record_slowly(Layout which, const Ref& layout_text, const Value& count) {
    const std::optional<std::size_t> size =
        count.kind() == Value::Kind::Integer
            ? (count.integer() >= 0 ? std::optional<std::size_t>(static_cast<std::size_t>(count.integer())) : std::nullopt)
            : read_count(count.to_object().get());
    const std::span<const unsigned char> bytes = size ? window_->read(*size, hint(which)) : std::span<const unsigned char>{};
    const OwnLayout& own = *own_[static_cast<std::size_t>(which)];
    Ref& own_text = own_texts_[static_cast<std::size_t>(which)];
    if (bytes.size() == own.size() && (layout_text.get() == own_text.get() || own.matches(layout_text.get()))) {
        own_text = layout_text;
        return f::Record(own, bytes);
    }
    return unpack_read(which, layout_text, bytes);
}

f::Record FeatureScan::unpack_read(Layout which, const Ref& layout_text, std::span<const unsigned char> bytes) {
    may_have_run_code();
    Ref data = Ref::check(
        PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes.data()), static_cast<Py_ssize_t>(bytes.size())));
    return f::Record(unpack_record(layout_text.get(), data.get(), *own_[static_cast<std::size_t>(which)],
                                   vector::values_of(which)));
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
    if (position.kind() == Value::Kind::Integer && vertices.kind() == Value::Kind::Integer)
        return read_vertices(position.integer(), vertices.integer(), out);
    kit::with_entry(coordinates_reader, [&] {
        f::require_int_argument("position", position);
        f::require_int_argument("vertices", vertices);
        const std::int64_t count = f::range_count(vertices);
        work_since_check_ += std::clamp<std::int64_t>(count, 0, work_between_checks);
        read_vertex_run(*window_, f::seek_offset(position), count, vertex_hint_, out);
    });
}

void FeatureScan::read_vertices(std::int64_t position, std::int64_t vertices, std::vector<f::Vertex>& out) {
    // Counted only: the next check comes at the next slot or arc.
    work_since_check_ += std::clamp<std::int64_t>(vertices, 0, work_between_checks);
    kit::with_entry(coordinates_reader, [&] { read_vertex_run(*window_, position, vertices, vertex_hint_, out); });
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
    const bool white = fallback == f::Colour::White;
    PyTypeObject* type = Py_TYPE(colours_.get());
    const bool native = number.kind() == Value::Kind::Integer;
    const bool small = native && number.integer() >= 0 && number.integer() < small_colours;
    auto& small_texts = small_colour_texts_[white ? 1 : 0];
    auto& remembered = colour_texts_[white ? 1 : 0];
    if (native && colour_class_version_ != 0 && type->tp_version_tag == colour_class_version_) {
        if (small) {
            const auto k = static_cast<std::size_t>(number.integer());
            if (k < small_texts.size() && small_texts[k].known) return small_texts[k].text;
        } else if (const auto found = remembered.find(number.integer()); found != remembered.end()) {
            return found->second;
        }
    }
    const Names& n = names();
    Ref index = number.to_object();
    const kit::Through hex(colours_.get(), n.hex, nullptr);
    Value answer = Value::of(hex.call({index.get(), white ? n.white : n.black}));
    may_have_run_code();
    if (native) {
        // Only this iteration holds the library object, so while HEX is the class's own
        // computation and the class is unmodified its answers cannot change.
        if (colour_class_version_ == 0 || type->tp_version_tag != colour_class_version_) {
            for (auto& texts : small_colour_texts_) texts.clear();
            for (auto& texts : colour_texts_) texts.clear();
            colour_class_version_ = runs_own_hex(colours_.get()) ? type->tp_version_tag : 0;
        }
        if (colour_class_version_ != 0 && small) {
            const auto k = static_cast<std::size_t>(number.integer());
            if (k >= small_texts.size()) small_texts.resize(k + 1);
            small_texts[k] = {answer, true};
        } else if (colour_class_version_ != 0 && remembered.size() < most_colour_texts) {
            remembered.emplace(number.integer(), answer);
        }
    }
    return answer;
}

void FeatureScan::build_style(FeatureParts& parts, std::span<const f::StyleEntry> entries, const f::Record& record,
                              const f::Record* head, const Ref& text) {
    parts.style.clear();
    PyObject* const name = names().style_items;
    Ref items;
    for (const f::StyleEntry& entry : entries) {
        // StyleItems[position], read again after anything that may have run a script.
        if (!items || !remembered(StyleItems)) items = live(StyleItems, name);
        PyObject* list = items.get();
        Ref key;
        if (PyList_CheckExact(list) && entry.key < static_cast<std::size_t>(PyList_GET_SIZE(list))) {
            key = Ref::borrow(PyList_GET_ITEM(list, static_cast<Py_ssize_t>(entry.key)));
        } else {
            if (!PyList_CheckExact(list)) may_have_run_code();
            key = item_at(list, entry.key);
        }
        Value value;
        switch (entry.source) {
            case f::StyleSource::Record:
                value = entry.colour != f::Colour::None ? colour(record.at(entry.value), entry.colour)
                                                        : record.at(entry.value);
                break;
            case f::StyleSource::Head: value = head->at(entry.value); break;
            case f::StyleSource::PointText: value = Value::of(text); break;
        }
        parts.style.push_back(StyleItem{std::move(key), std::move(value)});
    }
}

Ref FeatureScan::time_stamp() { return live(TimeStamp, names().time_stamp); }

// ---------------------------------------------------------------------------
// The three kinds

bool FeatureScan::next_line(FeatureParts& parts) {
    namespace pl = vector::polyline;
    while (index_ < limit_) {
        check_signals_after(record_work);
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
        check_signals_after(record_work);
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

bool FeatureScan::peek(Attribute which, Layout layout) {
    if (remembered(which)) return true;
    Remembered& r = remembered_[which];
    // A read found plain before, in a class unmodified since, runs no code.
    const unsigned int version = Py_TYPE(reader_.get())->tp_version_tag;
    if (version == 0 || version != plain_versions_[which]) return false;
    Ref value = Ref::steal(PyObject_GetAttr(reader_.get(), vector::stored_name(layout)));
    if (!value) {
        // Raised where the read belongs, by the reading then.
        PyErr_Clear();
        return false;
    }
    r = {std::move(value), epoch_};
    return true;
}

bool FeatureScan::peek_start(std::size_t entry, std::int64_t& start) {
    if (starts_[entry].epoch != epoch_) {
        if (!remembered(Directory)) return false;
        // The directory as the constructor leaves it, a list of 3-tuples, is read without
        // running any code (read_section_start).
        PyObject* list = remembered_[Directory].value.get();
        if (!PyList_CheckExact(list) || entry >= static_cast<std::size_t>(PyList_GET_SIZE(list))) return false;
        PyObject* row = PyList_GET_ITEM(list, static_cast<Py_ssize_t>(entry));
        if (!PyTuple_CheckExact(row) || PyTuple_GET_SIZE(row) != 3) return false;
        if (start_entries_[entry].get() == row) {
            // The same tuple as before, holding the same DataStart (read_section_start).
            starts_[entry] = {entry_starts_[entry], epoch_};
        } else {
            PyObject* value = PyTuple_GET_ITEM(row, 0);
            if (!PyLong_CheckExact(value)) return false;
            int overflow = 0;
            const long long v = PyLong_AsLongLongAndOverflow(value, &overflow);
            if (overflow != 0) return false;
            starts_[entry] = {Value::of_integer(v), epoch_};
            start_entries_[entry] = Ref::borrow(row);
            entry_starts_[entry] = starts_[entry].start;
        }
    }
    if (starts_[entry].start.kind() != Value::Kind::Integer) return false;
    start = starts_[entry].start.integer();
    return true;
}

bool FeatureScan::make_arc_plan() {
    // read_arc reads the topology layout, then the arc layout; both must be remembered
    // (read now only where that cannot be told from reading them later), both the
    // class's own texts, and the arc slot the own record's size.
    const std::size_t topology = static_cast<std::size_t>(Layout::Topology);
    const std::size_t polyline = static_cast<std::size_t>(Layout::Polyline);
    if (!peek(TopologyLayout, Layout::Topology) || !peek(PolylineLayout, Layout::Polyline)) return false;
    for (const auto& [attribute, layout] : {std::pair{TopologyLayout, topology}, std::pair{PolylineLayout, polyline}}) {
        const Ref& text = remembered_[attribute].value;
        if (text.get() != own_texts_[layout].get()) {
            if (!own_[layout]->matches(text.get())) return false;
            own_texts_[layout] = text;
        }
    }
    if (arc_size_.kind() != Value::Kind::Integer || arc_size_.integer() != static_cast<std::int64_t>(own_[polyline]->size()))
        return false;
    ArcPlan plan;
    if (!peek_start(3, plan.topology_start) || !peek_start(0, plan.record_start) || !peek_start(1, plan.vertex_start))
        return false;
    plan.epoch = epoch_;
    arc_plan_ = plan;
    return true;
}

void FeatureScan::read_arc(std::int32_t number) {
    namespace pl = vector::polyline;
    namespace tp = vector::topology;
    const Value arc = Value::of_integer(number < 0 ? -std::int64_t{number} : number);
    const Ref topology_layout = layout(Layout::Topology);
    const Value topology_size = size_of(Layout::Topology, topology_layout);
    seek(f::add(section_start(3), f::multiply(arc, topology_size)));
    const f::Record topology = read_record(Layout::Topology, topology_layout, topology_size);
    seek(f::add(section_start(0), f::multiply(arc, arc_size_)));
    const f::Record record = read_record(Layout::Polyline, layout(Layout::Polyline), arc_size_);
    const Value run = f::add(section_start(1), value_at<Layout::Polyline, pl::Start>(record));
    const std::size_t first = rings_.vertex_store().size();
    read_vertices(run, value_at<Layout::Polyline, pl::Vertices>(record), rings_.vertex_store());
    ValueNodes& nodes = rings_.nodes();
    const Node start = nodes.of(value_at<Layout::Topology, tp::StartVertex>(topology));
    const Node finish = nodes.of(value_at<Layout::Topology, tp::FinishVertex>(topology));
    rings_.add_arc(number, start, finish, first, run.kind() == Value::Kind::Integer ? run.integer() : 0);
}

bool FeatureScan::read_arc_natively(std::int32_t number) {
    namespace pl = vector::polyline;
    namespace tp = vector::topology;
    constexpr std::size_t topology_size = vector::size_of(Layout::Topology);
    constexpr std::size_t record_size = vector::size_of(Layout::Polyline);
    const std::int64_t arc = number < 0 ? -std::int64_t{number} : number;
    // What read_arc computes, as long as the sums stay within the native integers.
    std::int64_t topology_at, record_at;
    if (__builtin_add_overflow(arc_plan_.topology_start, arc * std::int64_t{topology_size}, &topology_at) ||
        __builtin_add_overflow(arc_plan_.record_start, arc * std::int64_t{record_size}, &record_at))
        return false;
    window_->seek_to(topology_at);
    std::span<const unsigned char> bytes = window_->read(topology_size, hint(Layout::Topology));
    // A short record fails in the interpreter's unpacking, as read_record has it fail.
    if (bytes.size() != topology_size) {
        unpack_read(Layout::Topology, remembered_[TopologyLayout].value, bytes);
        short_read(topology_size);
    }
    const std::int64_t start_node = integer_at<Layout::Topology, tp::StartVertex>(bytes.data());
    const std::int64_t finish_node = integer_at<Layout::Topology, tp::FinishVertex>(bytes.data());
    window_->seek_to(record_at);
    bytes = window_->read(record_size, hint(Layout::Polyline));
    if (bytes.size() != record_size) {
        unpack_read(Layout::Polyline, remembered_[PolylineLayout].value, bytes);
        short_read(record_size);
    }
    const std::int64_t vertices = integer_at<Layout::Polyline, pl::Vertices>(bytes.data());
    std::int64_t run;
    if (__builtin_add_overflow(arc_plan_.vertex_start, integer_at<Layout::Polyline, pl::Start>(bytes.data()), &run))
        return false;
    const std::size_t first = rings_.vertex_store().size();
    read_vertices(run, vertices, rings_.vertex_store());
    rings_.add_arc(number, Node{start_node, 0}, Node{finish_node, 0}, first, run);
    return true;
}

bool FeatureScan::next_polygon(FeatureParts& parts) {
    namespace pg = vector::polygon;
    while (index_ < limit_) {
        check_signals_after(record_work);
        const std::int64_t i = index_++;
        seek(f::add(section_start(8), f::multiply(Value::of_integer(i + 1), slot_size_)));
        const f::Record polygon = read_record(Layout::Polygon, layout(Layout::Polygon), slot_size_);
        if (f::differs(value_at<Layout::Polygon, pg::Flag>(polygon), 1)) continue;

        // The arc-number list, read whole first: Polylines - 1 numbers after 4 bytes.
        arc_numbers_.clear();
        seek(f::add(f::add(section_start(1), value_at<Layout::Polygon, pg::Start>(polygon)),
                    Value::of_integer(arc_number_size)));
        for (std::int64_t left =
                 f::range_count(f::subtract(value_at<Layout::Polygon, pg::Polylines>(polygon), Value::of_integer(1)));
             left > 0; --left) {
            const std::span<const unsigned char> bytes = window_->read(arc_number_size, list_hint_);
            if (bytes.size() != arc_number_size) short_read(arc_number_size);
            arc_numbers_.push_back(arc_number(bytes));
        }

        rings_.reset();
        for (const std::int32_t number : arc_numbers_) {
            check_signals_after(record_work);
            if (number == 0) {
                rings_.end_ring();
            } else if (!plan_arcs() || !read_arc_natively(number)) {
                read_arc(number);
            }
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
