/*
 * Walks the fixed-size record slots of a line, point or polygon file one at a time and fills a
 * FeatureParts for each slot whose flag equals 1. Nothing is read until the first call to next,
 * which runs start. start reads the reader's attributes, builds the colour library object, opens
 * the file behind a FileWindow and picks the kind from the file-type code. Each step then seeks to
 * its slot and reads the record, natively when it is the class's own whole layout and through
 * interpreter unpacking otherwise. It then gathers vertices, or rings built from arcs, followed by
 * the style, the attributes and the time stamp. One WorkPacer counts the work of every read, so
 * signal checks fall between slots, between arcs and between vertex pieces.
 */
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

// Entry name under which both read_vertices overloads run their reads through kit::with_entry.
constexpr const char* coordinates_reader = "MapGisFile.getFeature.__GetCoordinates";

// The reads of the start, through the object: each counts as code run where it may
// have run one.
Ref attribute(PyObject* object, PyObject* name) { return kit::read_attribute(object, name); }

// container[index] for a small index.
Ref item_at(PyObject* container, std::size_t index) {
    // An exact list with the index in range is borrowed directly. A subclass, any other container
    // or an index past the end goes through the generic item lookup with an integer key, so that
    // object's own __getitem__ and errors apply.
    if (PyList_CheckExact(container) && index < static_cast<std::size_t>(PyList_GET_SIZE(container)))
        return Ref::borrow(PyList_GET_ITEM(container, static_cast<Py_ssize_t>(index)));
    const Ref key = kit::integer(static_cast<long long>(index));
    return kit::get_item(container, key.get());
}

// Never returns: it raises StructError with the unpacking message for `size` bytes, for example 16
// for one vertex.
[[noreturn]] void short_read(std::size_t size) {
    fail(FailureKind::StructError, "unpack requires a buffer of " + std::to_string(size) + " bytes");
}

Ref new_key_list(std::span<const std::string_view> keys) {
    // PyList_SET_ITEM takes over the reference it is given, hence release() on each new text and
    // no separate decrement.
    Ref list = Ref::check(PyList_New(static_cast<Py_ssize_t>(keys.size())));
    for (std::size_t k = 0; k < keys.size(); ++k)
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(k), kit::text(keys[k]).release());
    return list;
}

// A signed 32-bit little-endian arc number.
std::int32_t arc_number(std::span<const unsigned char> bytes) {
    // The four bytes are cast to int32, so values above 2^31-1 come out negative. read_arc takes
    // the magnitude as the arc's slot and passes the signed number to the ring assembly.
    return static_cast<std::int32_t>(read_unsigned(bytes.data(), 4));
}

constexpr std::size_t arc_number_size = 4;

// seek(position), then for _ in range(count): one 16-byte read and "2d" unpacked, read
// here in larger pieces; the file's end ends the run with the unpacking error.
//
// A run may hold millions of vertices, so the pacer may check for signals between its
// pieces, running a handler's code in the middle of a record. That is sound: the run
// goes on reading the scan's own file from where it stands, for the count fixed before
// it began, as the reader's loop runs through its range; what the record gave before
// the run are values, not reads of the reader; and whatever the scan takes from the
// reader's attributes after the run (section starts, layouts, the arc plan, StyleItems,
// the colour texts, the attribute fields, the time stamp) it reads again or takes from
// a kept answer, which the check, counting as code run, has made stale.
void read_vertex_run(FileWindow& window, std::int64_t position, std::int64_t count, FileWindow::Hints& hints,
                     std::vector<f::Vertex>& out, WorkPacer& pacer) {
    window.seek_to(position);
    f::VertexRun run;
    // Each read is capped at 4096 vertices, which also caps the work between pacer checks. For
    // example, a count of 10000 is read as 4096, 4096 and 1808 vertices.
    constexpr std::int64_t piece = 4096;
    for (std::int64_t left = count; left > 0;) {
        const std::size_t want = static_cast<std::size_t>(std::min(left, piece)) * f::vertex_size;
        const std::span<const unsigned char> bytes = window.read(want, hints);
        // Only whole vertices are fed, so a trailing partial vertex is dropped. The whole vertices
        // before the file's end are appended to `out` before the failure on the next line.
        run.feed(bytes.first(bytes.size() - bytes.size() % f::vertex_size), out);
        if (bytes.size() < want) short_read(f::vertex_size);
        // Reached only after a full piece, so the requested amount equals what was read.
        const auto vertices = static_cast<std::int64_t>(want / f::vertex_size);
        left -= vertices;
        pacer.did(vertices);
    }
}

// Value K of a record of layout W, its place known at compile time.
template <Layout W, std::size_t K>
Value value_at(const f::Record& record) {
    // The field descriptor is computed at compile time from the layout's text and position K, so
    // no layout lookup happens per record.
    return record.at<layout_field(vector::entry(W).text, K)>(K);
}

// Integer value K of the bytes of a whole record of layout W.
template <Layout W, std::size_t K>
std::int64_t integer_at(const unsigned char* record) {
    // Reads straight from raw record bytes without building a Record. read_arc_natively uses it
    // for the few fields it needs.
    return integer_field<layout_field(vector::entry(W).text, K)>(record);
}

// The reader's attributes the scan reads, and the two default colours it answers with.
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
    PyObject* time_stamp = kit::interned("TimeStamp");
    PyObject* black = kit::interned("#000000");
    PyObject* white = kit::interned("#FFFFFF");
};
kit::Prepared<const Names> names;

}  // namespace

// Only references are taken here. Every read of the reader waits for the first next.
FeatureScan::FeatureScan(PyObject* reader, bool values_only)
    : reader_(Ref::borrow(reader)),
      values_only_(values_only),
      reads_(reader),
      attributes_(reader) {}

// ---------------------------------------------------------------------------
// Start

bool FeatureScan::start() {
    const Names& n = *names;
    PyObject* r = reader_.get();
    // A FileName of None ends the iteration before any other attribute is read.
    if (attribute(r, n.file_name).get() == Py_None) return false;
    // FeatureCount is None or not FeatureCount > 0: read for each test.
    if (attribute(r, n.feature_count).get() == Py_None) return false;
    const Ref count = attribute(r, n.feature_count);
    const Ref zero = kit::integer(0);
    // The interpreter's > is used, so any object comparable with 0 works. A false or failed
    // comparison stops before the file is opened.
    if (!kit::compare(count.get(), zero.get(), Py_GT)) return false;

    Ref parameters = attribute(r, n.parameters);
    const Value code = Value::of(kit::get_item(parameters.get(), n.file_type_code));
    fields_length_ = Value::of(kit::get_item(attribute(r, n.field_struct).get(), n.field_length));
    const Value field_size = Value::of(kit::get_item(attribute(r, n.field_struct).get(), n.field_size));
    Ref directory = attribute(r, n.directory);
    // Polygon files (code 2) take directory entry 9, all other kinds entry 2. The entry must
    // unpack into exactly three items, and the first is that section's start.
    const std::vector<Ref> entry = unpack_exactly(item_at(directory.get(), f::equals(code, 2) ? 9 : 2).get(), 3);
    // Worked with interpreter sums: an entry start of 1000, fieldSize 64 and fieldLength 32 give
    // an offset of 1096.
    field_offset_ = f::add(f::add(Value::of(entry[0]), field_size), fields_length_);

    // The colour library class as the module's namespace holds it now.
    const Ref colour_class = kit::dict_get(PyModule_GetDict(kit::module()), n.colour_library);
    // Looked up in the module's dictionary at each start, so a script that rebinds the name
    // changes the class used.
    if (!colour_class) kit::raise(PyExc_NameError, "name 'MapGisColorLib' is not defined");
    Ref library = attribute(r, n.colour_file);
    colours_ = kit::call(colour_class.get(), {library.get()});
    // colour() asks the library for colour texts through this wrapper, so it must exist before any
    // style is built.
    colour_texts_.emplace(colours_.get());
    // RecordCount is kept as an object here and turned into the native limit_ in start_branch.
    limit_count_ = attribute(r, n.record_count);

    // The file is opened only after every attribute above has been read, so a failure among those
    // reads leaves nothing open.
    file_ = open_for_reading(attribute(r, n.file_name).get());
    window_.emplace(file_descriptor(file_.get()));

    if (f::equals(code, 0)) {
        kind_ = FileKind::Line;
    } else if (f::equals(code, 1)) {
        kind_ = FileKind::Point;
    } else if (f::equals(code, 2)) {
        kind_ = FileKind::Polygon;
    } else {
        // An unknown code ends the iteration. The file opened above stays held until release.
        return false;
    }
    start_branch();
    return true;
}

void FeatureScan::start_branch() {
    const std::span<const std::string_view> keys = kind_ == FileKind::Line    ? f::line_style_keys
                                                   : kind_ == FileKind::Point ? std::span<const std::string_view>(f::point_style_keys)
                                                                              : f::polygon_style_keys;
    // Replaces the reader's StyleItems with a fresh list of this kind's keys. build_style reads it
    // back for each key, so later script changes to it show.
    kit::set_attr(reader_.get(), "StyleItems", new_key_list(keys));
    if (kind_ == FileKind::Line) {
        slot_size_ = layout_size(Layout::Polyline);
    } else if (kind_ == FileKind::Point) {
        slot_size_ = Value::of_integer(vector::point_slot_size);
    } else {
        // Polygon files need two sizes: arc records are polyline records, and the slots themselves
        // are polygon records.
        arc_size_ = layout_size(Layout::Polyline);
        slot_size_ = layout_size(Layout::Polygon);
    }
    // limit_ is fixed here, so a later change to RecordCount does not alter how many slots are
    // scanned.
    limit_ = f::range_count(Value::of(limit_count_));
}

bool FeatureScan::next(FeatureParts& parts) {
    // finished_ latches: after an end or a release, every later call returns false without
    // reading.
    if (finished_) return false;
    if (!started_) {
        started_ = true;
        // start runs lazily on the first call. If it declines, the iteration ends with no feature.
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
    if (!found) {
        finished_ = true;
        // previous is cleared at the end so nothing from the last feature is carried past the
        // iteration.
        parts.previous.reset();
    }
    return found;
}

void FeatureScan::release() {
    finished_ = true;
    // The window is dropped before close, so nothing reads through a descriptor that is being
    // closed.
    window_.reset();
    if (file_) {
        Ref file = std::move(file_);
        kit::call_method(file.get(), "close", {});
    }
}

int FeatureScan::traverse(visitproc visit, void* arg) {
    // Each held reference is reported to the collector, and the first nonzero result from visit is
    // returned at once.
    for (const Ref* held : {&reader_, &file_, &colours_, &limit_count_})
        if (int e = kit::visit(*held, visit, arg)) return e;
    // Values may be any object a script put in the reader.
    const auto visit_value = [&](const Value& v) {
        // Only object-kind values hold a reference. Integers and other native kinds are skipped.
        return v.kind() == Value::Kind::Object ? visit(v.object(), arg) : 0;
    };
    for (const Value* v : {&fields_length_, &field_offset_, &slot_size_, &arc_size_})
        if (int e = visit_value(*v)) return e;
    if (int e = reads_.traverse(visit, arg)) return e;
    if (colour_texts_)
        if (int e = colour_texts_->traverse(visit, arg)) return e;
    return attributes_.traverse(visit, arg);
}

// ---------------------------------------------------------------------------
// Reading

f::Record FeatureScan::read_record(Layout which, const Ref& layout, const Value& count) {
    const OwnLayout& own = vector::own_layout(which);
    // The class's own text, and a count of its size: decoded natively when the file
    // holds the whole record.
    if (reads_.own_text(which, layout.get()) && count.kind() == Value::Kind::Integer &&
        static_cast<std::uint64_t>(count.integer()) == own.size()) {
        const std::span<const unsigned char> bytes = window_->read(own.size(), hint(which));
        // A whole read is decoded natively. A short one goes to the interpreter so that its
        // unpacking raises the error.
        if (bytes.size() == own.size()) return f::Record(own, bytes);
        return unpack_read(which, layout, bytes);
    }
    // A negative integer count reads nothing. Any other non-integer count is converted through
    // read_count.
    const std::optional<std::size_t> size =
        count.kind() == Value::Kind::Integer
            ? (count.integer() >= 0 ? std::optional<std::size_t>(static_cast<std::size_t>(count.integer())) : std::nullopt)
            : read_count(count.to_object().get());
    const std::span<const unsigned char> bytes = size ? window_->read(*size, hint(which)) : std::span<const unsigned char>{};
    // Even on the general path, bytes that happen to match the own layout's size under its own
    // text are decoded natively.
    if (bytes.size() == own.size() && reads_.own_text(which, layout.get())) return f::Record(own, bytes);
    return unpack_read(which, layout, bytes);
}

f::Record FeatureScan::unpack_read(Layout which, const Ref& layout_text, std::span<const unsigned char> bytes) {
    // The bytes are copied into a bytes object for the interpreter. Unpacking against the own
    // layout's value list keeps the Record's shape the same.
    Ref data = Ref::check(
        PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes.data()), static_cast<Py_ssize_t>(bytes.size())));
    return f::Record(unpack_record(layout_text.get(), data.get(), vector::own_layout(which), vector::values_of(which)));
}

void FeatureScan::read_attributes(std::int64_t index, FeatureParts& parts) {
    // fieldOffset + i * fieldsLength
    const Value position = f::add(field_offset_, f::multiply(Value::of_integer(index), fields_length_));
    const std::int64_t at = kit::with_entry("MapGisFile.getFeature.__GetProperties", [&] {
        // The argument check and the seek run under the properties reader's entry name, so errors
        // carry that context.
        f::require_int_argument("position", position);
        return f::seek_offset(position);
    });
    // values_only fills the flat values list. Otherwise a properties object is built.
    if (values_only_) {
        attributes_.read_values(*window_, at, parts.values);
    } else {
        parts.properties = attributes_.read(*window_, at);
    }
}

void FeatureScan::read_vertices(const Value& position, const Value& vertices, std::vector<f::Vertex>& out) {
    // When both are already integers the argument checks would pass, so the native overload skips
    // them.
    if (position.kind() == Value::Kind::Integer && vertices.kind() == Value::Kind::Integer)
        return read_vertices(position.integer(), vertices.integer(), out);
    kit::with_entry(coordinates_reader, [&] {
        f::require_int_argument("position", position);
        f::require_int_argument("vertices", vertices);
        // f.seek(position), then f.read(vertices * 16)
        const std::int64_t offset = f::seek_offset(position);
        const std::int64_t count = f::range_count(vertices);
        read_vertex_run(*window_, offset, count, vertex_hint_, out, pacer_);
    });
}

void FeatureScan::read_vertices(std::int64_t position, std::int64_t vertices, std::vector<f::Vertex>& out) {
    kit::with_entry(coordinates_reader, [&] { read_vertex_run(*window_, position, vertices, vertex_hint_, out, pacer_); });
}

Value FeatureScan::colour(const Value& number, f::Colour fallback) {
    const Ref index = number.to_object();
    // The fallback text is the interned white or black string and is used when the library gives
    // no text for the index.
    return Value::of(colour_texts_->text(index.get(), fallback == f::Colour::White ? names->white : names->black));
}

void FeatureScan::build_style(FeatureParts& parts, std::span<const f::StyleEntry> entries, const f::Record& record,
                              const f::Record* head, const Ref& text) {
    // Cleared first because the same parts object is reused on every step.
    parts.style.clear();
    for (const f::StyleEntry& entry : entries) {
        // StyleItems[position], read again for every key.
        const Ref items = reads_.style_items();
        // entry.key is a position in the StyleItems list, so a shorter list raises through
        // item_at.
        Ref key = item_at(items.get(), entry.key);
        Value value;
        switch (entry.source) {
            case f::StyleSource::Record:
                // Entries that carry a colour go through the library with their fallback. Other
                // record entries pass through as they are.
                value = entry.colour != f::Colour::None ? colour(record.at(entry.value), entry.colour)
                                                        : record.at(entry.value);
                break;
            // Head entries come only from point styles, the only caller that passes a non-null
            // head.
            case f::StyleSource::Head: value = head->at(entry.value); break;
            case f::StyleSource::PointText: value = Value::of(text); break;
        }
        parts.style.push_back(StyleItem{std::move(key), std::move(value)});
    }
}

void FeatureScan::read_time_stamp(FeatureParts& parts) {
    // TimeStamp is read fresh for each feature, so a script change between steps shows.
    parts.time_stamp = attribute(reader_.get(), names->time_stamp);
    parts.previous.reset();
}

// ---------------------------------------------------------------------------
// The three kinds

bool FeatureScan::next_line(FeatureParts& parts) {
    namespace pl = vector::polyline;
    while (index_ < limit_) {
        // Work is charged at the top of the slot, before anything for it is held.
        pacer_.did(record_work);
        // index_ advances before any read, so a slot whose read raised is not retried on the next
        // call.
        const std::int64_t i = index_++;
        // Slots count from 1 in section 0: i = 0 reads at start + 1 * slot size.
        seek_slot(0, Value::of_integer(i + 1), slot_size_);
        const f::Record line = read_record(Layout::Polyline, reads_.layout(Layout::Polyline), slot_size_);
        // A flag other than 1 marks an unused slot, which is skipped without output.
        if (f::differs(line.at(pl::Flag), 1)) continue;
        parts.clear();
        parts.kind = FileKind::Line;
        read_attributes(i, parts);
        parts.line.clear();
        // The vertex run starts at section 1's start plus the record's Start offset.
        read_vertices(f::add(reads_.section_start(1), line.at(pl::Start)), line.at(pl::Vertices), parts.line);
        // Ids count valid features only, starting at 0.
        parts.id = next_id_;
        parts.has_style = true;
        build_style(parts, f::line_style(), line, nullptr, Ref());
        read_time_stamp(parts);
        ++next_id_;
        return true;
    }
    return false;
}

bool FeatureScan::next_point(FeatureParts& parts) {
    namespace ph = vector::point_head;
    while (index_ < limit_) {
        pacer_.did(record_work);
        const std::int64_t i = index_++;
        seek_slot(0, Value::of_integer(i + 1), slot_size_);
        // The head's size is asked of its current layout, so a substituted layout changes how much
        // is read.
        const f::Record head = read_layout_record(Layout::PointHead);
        if (f::differs(head.at(ph::Flag), 1)) continue;
        parts.clear();
        parts.kind = FileKind::Point;
        parts.point_kind = head.at(ph::PointType);
        parts.x = head.at(ph::X);
        parts.y = head.at(ph::Y);
        parts.id = next_id_;
        // For points the time stamp is read before the style and the attributes, so a script
        // change between those reads lands differently than in line files.
        read_time_stamp(parts);
        parts.has_style = false;
        // The first of the kinds 0 to 5 the code equals; the sub-record follows the
        // head directly.
        for (int kind = 0; kind <= 5 && !parts.has_style; ++kind) {
            if (!f::equals(parts.point_kind, kind)) continue;
            const Layout which = f::point_layout(kind);
            const f::Record body = read_layout_record(which);
            Ref text;
            if (f::point_has_text(kind)) {
                // The text is read after the body, from section 1 at the head's string offset.
                seek(f::add(reads_.section_start(1), head.at(ph::PointStringOffset)));
                const std::optional<std::size_t> count = read_count(head.at(ph::PointStringCount).to_object().get());
                // A count that read_count cannot give yields empty text rather than a read.
                text = attributes_.text(count ? window_->read(*count) : std::span<const unsigned char>{});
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

void FeatureScan::read_arc(std::int32_t number) {
    namespace pl = vector::polyline;
    namespace tp = vector::topology;
    // For example, both 7 and -7 address arc slot 7.
    const Value arc = Value::of_integer(number < 0 ? -std::int64_t{number} : number);
    const Ref topology_layout = reads_.layout(Layout::Topology);
    // Section 3's start is read before the size of the layout is asked for.
    const Value topology_start = reads_.section_start(3);
    const Value topology_size = reads_.size_of(Layout::Topology, topology_layout.get());
    // The topology record sits at section 3's start plus the arc number times the record size.
    seek(f::add(topology_start, f::multiply(arc, topology_size)));
    const f::Record topology = read_record(Layout::Topology, topology_layout, topology_size);
    // The arc's polyline record is slot `arc` of section 0.
    seek_slot(0, arc, arc_size_);
    const f::Record record = read_record(Layout::Polyline, reads_.layout(Layout::Polyline), arc_size_);
    const Value run = f::add(reads_.section_start(1), value_at<Layout::Polyline, pl::Start>(record));
    // Remembers where this arc's vertices begin in the shared store so the ring assembly can find
    // them.
    const std::size_t first = rings_.vertex_store().size();
    read_vertices(run, value_at<Layout::Polyline, pl::Vertices>(record), rings_.vertex_store());
    ValueNodes& nodes = rings_.nodes();
    const Node start = nodes.of(value_at<Layout::Topology, tp::StartVertex>(topology));
    const Node finish = nodes.of(value_at<Layout::Topology, tp::FinishVertex>(topology));
    rings_.add_arc(number, start, finish, first);
}

bool FeatureScan::read_arc_natively(std::int32_t number, const ReaderReads::ArcPlan& plan) {
    namespace pl = vector::polyline;
    namespace tp = vector::topology;
    constexpr std::size_t topology_size = vector::size_of(Layout::Topology);
    constexpr std::size_t record_size = vector::size_of(Layout::Polyline);
    const std::int64_t arc = number < 0 ? -std::int64_t{number} : number;
    // What read_arc computes, as long as the sums stay within the native integers.
    std::int64_t topology_at, record_at;
    // If either position overflows, false is returned before any read, and read_arc recomputes the
    // position with interpreter sums.
    if (__builtin_add_overflow(plan.topology_start, arc * std::int64_t{topology_size}, &topology_at) ||
        __builtin_add_overflow(plan.record_start, arc * std::int64_t{record_size}, &record_at))
        return false;
    window_->seek_to(topology_at);
    std::span<const unsigned char> bytes = window_->read(topology_size, hint(Layout::Topology));
    // A short record fails in the interpreter's unpacking, as read_record has it fail.
    if (bytes.size() != topology_size) {
        // The interpreter's unpacking raises the usual error for the short bytes. short_read
        // follows in case it returns.
        unpack_read(Layout::Topology, reads_.layout(Layout::Topology), bytes);
        short_read(topology_size);
    }
    const std::int64_t start_node = integer_at<Layout::Topology, tp::StartVertex>(bytes.data());
    const std::int64_t finish_node = integer_at<Layout::Topology, tp::FinishVertex>(bytes.data());
    window_->seek_to(record_at);
    bytes = window_->read(record_size, hint(Layout::Polyline));
    if (bytes.size() != record_size) {
        unpack_read(Layout::Polyline, reads_.layout(Layout::Polyline), bytes);
        short_read(record_size);
    }
    const std::int64_t vertices = integer_at<Layout::Polyline, pl::Vertices>(bytes.data());
    std::int64_t run;
    // A vertex start that overflows falls back to read_arc.
    if (__builtin_add_overflow(plan.vertex_start, integer_at<Layout::Polyline, pl::Start>(bytes.data()), &run))
        return false;
    const std::size_t first = rings_.vertex_store().size();
    read_vertices(run, vertices, rings_.vertex_store());
    // Node indices from native records are plain integers, paired with 0.
    rings_.add_arc(number, Node{start_node, 0}, Node{finish_node, 0}, first);
    return true;
}

bool FeatureScan::next_polygon(FeatureParts& parts) {
    namespace pg = vector::polygon;
    while (index_ < limit_) {
        pacer_.did(record_work);
        const std::int64_t i = index_++;
        // Polygon slots lie in section 8, again counted from 1.
        seek_slot(8, Value::of_integer(i + 1), slot_size_);
        const f::Record polygon = read_record(Layout::Polygon, reads_.layout(Layout::Polygon), slot_size_);
        if (f::differs(value_at<Layout::Polygon, pg::Flag>(polygon), 1)) continue;

        // The arc-number list, read whole first: Polylines - 1 numbers after 4 bytes.
        arc_numbers_.clear();
        // The list starts 4 bytes past Start and holds Polylines - 1 numbers. Polylines = 4 reads
        // three numbers.
        seek(f::add(f::add(reads_.section_start(1), value_at<Layout::Polygon, pg::Start>(polygon)),
                    Value::of_integer(arc_number_size)));
        for (std::int64_t left =
                 f::range_count(f::subtract(value_at<Layout::Polygon, pg::Polylines>(polygon), Value::of_integer(1)));
             left > 0; --left) {
            const std::span<const unsigned char> bytes = window_->read(arc_number_size, list_hint_);
            // A short read raises, so the ring assembly never sees a partial list.
            if (bytes.size() != arc_number_size) short_read(arc_number_size);
            arc_numbers_.push_back(arc_number(bytes));
        }

        // Rings are rebuilt for every polygon, and they reuse the same storage.
        rings_.reset();
        for (const std::int32_t number : arc_numbers_) {
            pacer_.did(record_work);
            // Arc number 0 closes the current ring instead of naming an arc.
            if (number == 0) {
                rings_.end_ring();
                continue;
            }
            // The plan is asked for before each arc. A null plan sends the arc through the
            // interpreter path.
            const ReaderReads::ArcPlan* plan = reads_.arc_plan(arc_size_);
            if (plan == nullptr || !read_arc_natively(number, *plan)) read_arc(number);
        }
        // Closes the last ring, which no trailing 0 ended.
        rings_.end_ring();
        const f::Rings& rings = rings_.rings();
        // A polygon that yields no rings is skipped like an unused slot.
        if (rings.count() == 0) continue;
        if (rings.ring_size(0) == 0) fail(FailureKind::IndexError, "list index out of range");

        parts.clear();
        parts.kind = FileKind::Polygon;
        // parts.rings points into rings_ and stays valid only until the next step resets them.
        parts.rings = &rings;
        read_attributes(i, parts);
        parts.id = next_id_;
        parts.has_style = true;
        build_style(parts, f::polygon_style(), polygon, nullptr, Ref());
        read_time_stamp(parts);
        ++next_id_;
        return true;
    }
    return false;
}

}  // namespace velmor::mapgis
