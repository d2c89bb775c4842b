// The feature iteration of MapGisFile: the slot scan of a point, line or polygon file,
// one valid record per step.
//
// A scan starts at the first item requested and then holds the open file, the colour
// library object and its counters. Each step reads the next valid record and hands
// back its parts: the geometry (native vertices, or a polygon's rings as pieces of its
// arcs), the style (its keys taken from the reader's StyleItems when the style is
// built, colours asked of the colour library), the attributes and the time stamp. The
// getFeature generator turns the parts into a feature dictionary; the GeoJSON export
// writes them as JSON text directly.
//
// Everything the reader's attributes hold is read at the moment the iteration reads it
// (the section directory at every use, the record layouts at every record, StyleItems
// per style key, TimeStamp per feature, the field list and code page per attribute
// record), and the colour library, bytesToStr and the layouts are used through the
// objects, so that scripts changing them see their changes take effect; what is read
// again while nothing could have changed it is taken from the last read
// (reader_reads.hpp). The file is read through a native window on its descriptor
// (file_window.hpp), with the seek and read semantics of the interpreter's binary file.
//
// A scan checks for signals (Ctrl-C) after a bounded amount of work, since a long run
// of deleted slots, a polygon of many arcs or a line of millions of vertices runs no
// script's code that would; a check runs a handler's code, and counts as code run like
// every other call that may.
//
// Records are read with the class's own layouts natively; a layout a script substituted
// is unpacked by the interpreter, and its values take part as the interpreter's own
// values (feature_values.hpp), with the interpreter's comparisons, sums and errors.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "attribute_binding.hpp"
#include "colour_library_binding.hpp"
#include "core/kit.hpp"
#include "core/work_pacer.hpp"
#include "feature_styles.hpp"
#include "feature_values.hpp"
#include "file_window.hpp"
#include "polygon_rings.hpp"
#include "reader_reads.hpp"
#include "vector_layouts.hpp"

namespace velmor::mapgis {

// A node number of a topology record: an int held natively, any other value (a layout
// a script substituted may give floats, bytes...) kept with the polygon's nodes.
struct Node {
    std::int64_t integer = 0;
    std::size_t other = 0;  // 0: the int `integer`; k: the polygon's other value k - 1
};

// The node numbers of one polygon, compared as the interpreter compares them.
class ValueNodes {
public:
    Node of(features::Value value) {
        if (value.kind() == features::Value::Kind::Integer) return Node{value.integer(), 0};
        others_.push_back(std::move(value));
        return Node{0, others_.size()};
    }
    bool same(Node a, Node b) const {
        if ((a.other | b.other) == 0) return a.integer == b.integer;
        return features::equals(value(a), value(b));
    }
    bool zero(Node a) const { return a.other == 0 ? a.integer == 0 : features::equals(value(a), 0); }
    void clear() { others_.clear(); }

private:
    features::Value value(Node n) const {
        return n.other == 0 ? features::Value::of_integer(n.integer) : others_[n.other - 1];
    }
    std::vector<features::Value> others_;
};

using Rings = features::RingAssembler<Node, ValueNodes>;

enum class FileKind { Line, Point, Polygon };

// The keys of a feature dictionary, in the order of its kind: the one place that order
// is written, for the dictionary and for its JSON text.
enum class FeatureKey { Type, SubType, Id, Geometry, Style, Properties, TimeStamp };
std::span<const FeatureKey> feature_keys(FileKind kind);

struct StyleItem {
    Ref key;                // StyleItems[position]
    features::Value value;  // a number as stored, or the text HEX answered, or the point's text
};

struct FeatureParts {
    FileKind kind = FileKind::Line;
    std::int64_t id = 0;
    features::Value point_kind;  // points: the subType
    features::Value x, y;        // points
    std::vector<features::Vertex> line;
    const features::Rings* rings = nullptr;
    bool has_style = false;
    std::vector<StyleItem> style;
    // The attribute dictionary, or with `values_only` the fields' names and values.
    Ref properties;
    AttributeValues values;
    Ref time_stamp;
    // The feature dictionary made of the parts before, while the iteration's own frame
    // would still hold it: until the time stamp of the next feature is read, where the
    // next dictionary takes its place (so that what only it holds is let go of there).
    Ref previous;

    // Drops the interpreter objects of the last feature (not `previous`).
    void clear();
};

// The most vertices the geometry of `parts` holds (each piece of a polygon's rings walks
// a part of the store of its own).
inline std::size_t geometry_vertices(const FeatureParts& parts) {
    switch (parts.kind) {
        case FileKind::Point: return 0;
        case FileKind::Line: return parts.line.size();
        case FileKind::Polygon: return parts.rings->store().size();
    }
    return 0;
}

class FeatureScan {
public:
    // `values_only`: the attributes as names and values, without the entry dictionaries.
    FeatureScan(PyObject* reader, bool values_only);

    // Reads the next valid record into `parts`; false when the iteration has ended.
    bool next(FeatureParts& parts);
    // Closes the file (safe to call more than once).
    void release();
    int traverse(visitproc visit, void* arg);

private:
    bool start();
    void start_branch();
    bool next_line(FeatureParts& parts);
    bool next_point(FeatureParts& parts);
    bool next_polygon(FeatureParts& parts);

    void seek(const features::Value& position) { window_->seek_to(features::seek_offset(position)); }
    // struct.calcsize(self.<layout>)
    features::Value layout_size(vector::Layout which) {
        const Ref text = reads_.layout(which);
        return reads_.size_of(which, text.get());
    }
    // struct.unpack(layout, f.read(count)) of the record of `which`.
    features::Record read_record(vector::Layout which, const Ref& layout, const features::Value& count);
    // The record of `which` from `bytes` read for it, which are not a whole record of the
    // class's own layout: by the interpreter.
    features::Record unpack_read(vector::Layout which, const Ref& layout, std::span<const unsigned char> bytes);
    FileWindow::Hints& hint(vector::Layout which) { return hints_[static_cast<std::size_t>(which)]; }
    void read_attributes(std::int64_t index, FeatureParts& parts);
    // __GetCoordinates(f, position, vertices): appends the vertices read.
    void read_vertices(const features::Value& position, const features::Value& vertices,
                       std::vector<features::Vertex>& out);
    // The same for a position and a count that are ints (which the argument checks pass).
    void read_vertices(std::int64_t position, std::int64_t vertices, std::vector<features::Vertex>& out);

    // One arc of a polygon: its topology record, its arc record and its vertices, fed to
    // the ring assembly.
    void read_arc(std::int32_t number);
    // The same, natively, by the arc plan: false (having done nothing a script could
    // tell) when the arc's positions leave the native integers.
    bool read_arc_natively(std::int32_t number, const ReaderReads::ArcPlan& plan);
    features::Value colour(const features::Value& number, features::Colour fallback);
    void build_style(FeatureParts& parts, std::span<const features::StyleEntry> entries, const features::Record& record,
                     const features::Record* head, const Ref& text);
    void read_time_stamp(FeatureParts& parts);

    // Checks for signals (Ctrl-C) where the work done since the last check reached a
    // bound, so that a scan through many records, one polygon of many arcs or one run of
    // millions of vertices can be interrupted within moments. Work is counted in vertices
    // read, a record read as a few. The checks come at the top of a slot or of an arc,
    // where nothing read for it is held yet, and between the pieces of a vertex run
    // (read_vertex_run says why that is sound).
    static constexpr std::int64_t record_work = 16;
    static constexpr std::int64_t work_between_checks = std::int64_t{1} << 14;

    Ref reader_;
    bool values_only_;
    WorkPacer pacer_{kit::check_signals, work_between_checks};
    ReaderReads reads_;
    bool started_ = false;
    bool finished_ = false;
    Ref file_;
    std::optional<FileWindow> window_;
    AttributeReader attributes_;
    Ref colours_;
    std::optional<ColourTexts> colour_texts_;
    FileKind kind_ = FileKind::Line;
    features::Value fields_length_;  // FieldStruct["fieldLength"], as taken at the start
    features::Value field_offset_;   // DataStart + fieldSize + fieldLength of the attribute section
    Ref limit_count_;                // RecordCount, as taken at the start
    std::int64_t limit_ = 0;
    features::Value slot_size_;      // the record slot's size, fixed for the iteration
    features::Value arc_size_;       // polygon files: the arc record's size, fixed too
    std::int64_t index_ = 0;
    std::int64_t next_id_ = 0;
    Rings rings_;
    std::vector<std::int32_t> arc_numbers_;
    FileWindow::Hints hints_[vector::layouts.size()] = {};
    FileWindow::Hints list_hint_;
    FileWindow::Hints vertex_hint_;
    struct Names {
        PyObject* file_name;
        PyObject* feature_count;
        PyObject* parameters;
        PyObject* file_type_code;
        PyObject* field_struct;
        PyObject* field_length;
        PyObject* field_size;
        PyObject* directory;
        PyObject* colour_library;
        PyObject* colour_file;
        PyObject* record_count;
        PyObject* time_stamp;
        PyObject* black;
        PyObject* white;
    } names_;
};

}  // namespace velmor::mapgis
