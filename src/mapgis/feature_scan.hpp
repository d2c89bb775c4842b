// The feature iteration of MapGisFile: the slot scan of a point, line or polygon file,
// one valid record per step.
//
// A scan starts at the first item requested and then holds the open file, the colour
// library object and its counters. Each step reads the next valid record and hands
// back its parts: the geometry (native vertices, or a polygon's rings as pieces of its
// arcs), the style (its keys taken from the reader's StyleItems when the style is
// built, colours already asked of the colour library), the attributes and the time
// stamp. The getFeature generator turns the parts into a feature dictionary; the
// GeoJSON export writes them as JSON text directly.
//
// Everything the reader's attributes hold is read at the moment the iteration reads it
// (the section directory at every use, the record layouts at every record, StyleItems
// per style key, TimeStamp per feature, the field list and code page per attribute
// record), and the colour library, bytesToStr and the layouts are used through the
// objects, so that scripts changing them see their changes take effect. Where no
// script's code can have run since an attribute was last read, and reading it runs
// none, a read again would give the same object, and the one read is used (see live()).
// The file is read through a native window on its descriptor (file_window.hpp), with
// the seek and read semantics of the interpreter's binary file.
//
// A scan checks for signals (Ctrl-C) after a bounded amount of work, since a long run
// of deleted slots or a polygon of many arcs runs no script's code that would; a check
// runs a handler's code, so it starts a new epoch like every other call that may.
//
// Records are read with the class's own layouts natively; a layout a script substituted
// is unpacked by the interpreter, and its values take part as the interpreter's own
// values (feature_values.hpp), with the interpreter's comparisons, sums and errors.
#pragma once

#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "attribute_binding.hpp"
#include "core/kit.hpp"
#include "feature_styles.hpp"
#include "feature_values.hpp"
#include "file_window.hpp"
#include "polygon_rings.hpp"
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

    // Drops the interpreter objects of the last feature.
    void clear();
};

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
    // The reader's attributes read live (see live()).
    enum Attribute : std::size_t {
        Directory, StyleItems, TimeStamp, PolylineLayout, PolygonLayout, TopologyLayout, attribute_count
    };

    bool start();
    void start_branch();
    bool next_line(FeatureParts& parts);
    bool next_point(FeatureParts& parts);
    bool next_polygon(FeatureParts& parts);

    // DataStart of directory entry `entry`, as taken from the section directory now.
    features::Value section_start(std::size_t entry) {
        if (entry < std::size(starts_) && starts_[entry].epoch == epoch_) return starts_[entry].start;
        return read_section_start(entry);
    }
    features::Value read_section_start(std::size_t entry);
    // The layout attribute of `which` as read now.
    Ref layout(vector::Layout which) {
        const Attribute a = layout_attribute(which);
        if (a != attribute_count && remembered(a)) return remembered_[a].value;
        return read_layout(which);
    }
    Ref read_layout(vector::Layout which);
    // struct.calcsize(self.<layout>), and of a layout text already read
    features::Value layout_size(vector::Layout which) { return size_of(which, layout(which)); }
    features::Value size_of(vector::Layout which, const Ref& text) {
        if (text.get() == own_texts_[static_cast<std::size_t>(which)].get())
            return features::Value::of_integer(static_cast<std::int64_t>(own_[static_cast<std::size_t>(which)]->size()));
        return size_of_text(which, text);
    }
    features::Value size_of_text(vector::Layout which, const Ref& text);
    void seek(const features::Value& position) { window_->seek_to(features::seek_offset(position)); }
    // struct.unpack(layout, f.read(count)) of the record of `which`.
    features::Record read_record(vector::Layout which, const Ref& layout, const features::Value& count) {
        const std::size_t w = static_cast<std::size_t>(which);
        const OwnLayout& own = *own_[w];
        // The class's own text read before, and a count of its size: decoded natively
        // when the file holds the whole record.
        if (layout.get() == own_texts_[w].get() && count.kind() == features::Value::Kind::Integer &&
            static_cast<std::uint64_t>(count.integer()) == own.size()) {
            const std::span<const unsigned char> bytes = window_->read(own.size(), hints_[w]);
            if (bytes.size() == own.size()) return features::Record(own, bytes);
            return unpack_read(which, layout, bytes);
        }
        return read_record_slowly(which, layout, count);
    }
    features::Record read_record_slowly(vector::Layout which, const Ref& layout, const features::Value& count);
    // The record of `which` from `bytes` read for it, which are not a whole record of the
    // class's own layout: by the interpreter.
    features::Record unpack_read(vector::Layout which, const Ref& layout, std::span<const unsigned char> bytes);
    // The file window last used for each kind of read, tried first for the next one.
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
    // The same, natively, where the arc plan holds: false (having done nothing a script
    // could tell) when the arc's positions leave the native integers.
    bool read_arc_natively(std::int32_t number);
    // Whether the arc plan holds in this epoch, made now if need be.
    bool plan_arcs() { return arc_plan_.epoch == epoch_ || make_arc_plan(); }
    bool make_arc_plan();
    // The layout attribute `which` (of `layout`) remembered in this epoch, reading it now
    // only where that runs no script's code; false when it is not (nothing else
    // happened then).
    bool peek(Attribute which, vector::Layout layout);
    // The DataStart of directory entry `entry` as an int, remembered in this epoch or
    // taken from the remembered directory without running any script's code; false
    // when it is not to be had so.
    bool peek_start(std::size_t entry, std::int64_t& start);
    // self.bytesToStr(bytes, self.Encoding)
    Ref decoded_text(std::span<const unsigned char> bytes);
    features::Value colour(const features::Value& number, features::Colour fallback);
    void build_style(FeatureParts& parts, std::span<const features::StyleEntry> entries, const features::Record& record,
                     const features::Record* head, const Ref& text);
    Ref time_stamp();

    // Reads of the reader's attributes. Within one step, while no code of a script can
    // have run since an attribute was read (no script override was called, no container
    // of another type indexed), and the read itself ran none (the attribute is the
    // instance's own value, not a descriptor of its class), a second read would give the
    // same object, so it is read once. Every call that may run a script's code starts a
    // new epoch.
    Ref live(Attribute which, PyObject* name) {
        if (remembered(which)) return remembered_[which].value;
        return read_live(which, name);
    }
    // Whether the attribute was read in this epoch.
    bool remembered(Attribute which) const { return remembered_[which].epoch == epoch_; }
    Ref read_live(Attribute which, PyObject* name);
    static constexpr Attribute layout_attribute(vector::Layout which) {
        switch (which) {
            case vector::Layout::Polyline: return PolylineLayout;
            case vector::Layout::Polygon: return PolygonLayout;
            case vector::Layout::Topology: return TopologyLayout;
            default: return attribute_count;
        }
    }
    void may_have_run_code() { ++epoch_; }

    // Checks for signals (Ctrl-C) where the work done since the last check reached a
    // bound, so that a scan through many records, or one polygon of many arcs, can be
    // interrupted within moments. Called only at the top of a slot or of an arc, where
    // nothing read for it is held yet. Work is counted in vertices read, a record read
    // as a few.
    static constexpr std::int64_t record_work = 16;
    static constexpr std::int64_t work_between_checks = std::int64_t{1} << 14;
    void check_signals_after(std::int64_t work) {
        work_since_check_ += work;
        if (work_since_check_ >= work_between_checks) check_signals();
    }
    void check_signals();

    Ref reader_;
    bool values_only_;
    std::uint64_t epoch_ = 1;
    std::int64_t work_since_check_ = 0;
    struct Remembered {
        Ref value;
        std::uint64_t epoch = 0;
    };
    Remembered remembered_[attribute_count];
    // The version tag of the reader's class when each read was last found plain.
    unsigned int plain_versions_[attribute_count] = {};
    // The DataStart of each directory entry, as taken from a remembered directory.
    struct RememberedStart {
        features::Value start;
        std::uint64_t epoch = 0;
    };
    RememberedStart starts_[10];
    // The directory entry each of those was taken from (a tuple, which nothing can
    // change, held so that it stays the same object): while the directory holds the
    // same tuple there, its DataStart is the same.
    Ref start_entries_[10];
    features::Value entry_starts_[10];
    // The layout text objects found to be the class's own texts: the same object is the
    // same text.
    Ref own_texts_[vector::layouts.size()];
    const OwnLayout* own_[vector::layouts.size()];
    // What the arcs of a polygon are read with, while the epoch it was made in lasts: no
    // script's code has run since, so the layouts read through the reader are still the
    // class's own texts (records decoded natively), and the directory still gives
    // these starts of the topology records (3), arc records (0) and vertices (1).
    struct ArcPlan {
        std::uint64_t epoch = 0;
        std::int64_t topology_start = 0;
        std::int64_t record_start = 0;
        std::int64_t vertex_start = 0;
    };
    ArcPlan arc_plan_;
    bool started_ = false;
    bool finished_ = false;
    Ref file_;
    std::optional<FileWindow> window_;
    AttributeReader attributes_;
    Ref colours_;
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

    // What HEX answered, while it is the colour library's own computation (see
    // colour_library_binding.hpp) and the library's class is unmodified.
    // Small colour numbers (below small_colours) by index, the others by number.
    static constexpr std::int64_t small_colours = 4096;
    struct ColourText {
        features::Value text;
        bool known = false;
    };
    std::vector<ColourText> small_colour_texts_[2];
    std::unordered_map<std::int64_t, features::Value> colour_texts_[2];
    unsigned int colour_class_version_ = 0;
};

}  // namespace velmor::mapgis
