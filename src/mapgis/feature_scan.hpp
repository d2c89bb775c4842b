// The feature iteration of MapGisFile: the slot scan of a point, line or polygon file,
// one valid record per step.
//
// A scan starts at the first item requested and then holds the open file, the colour
// library object and its counters. Each step reads the next valid record and hands
// back its parts (feature_parts.hpp): the geometry (native vertices, or a polygon's
// rings as pieces of its arcs, whose nodes polygon_nodes.hpp compares), the style (its
// keys taken from the reader's StyleItems when the style is built, colours asked of
// the colour library), the attributes and the time stamp. The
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
#include "feature_parts.hpp"
#include "feature_styles.hpp"
#include "feature_values.hpp"
#include "file_window.hpp"
#include "polygon_nodes.hpp"
#include "reader_reads.hpp"
#include "vector_layouts.hpp"

namespace velmor::mapgis {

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
    // f.seek(DataStart + slot * size) in the section of directory entry `entry`: its start
    // is read before the product is formed, as the sum reads them.
    void seek_slot(std::size_t entry, const features::Value& slot, const features::Value& size) {
        const features::Value start = reads_.section_start(entry);
        seek(features::add(start, features::multiply(slot, size)));
    }
    // struct.calcsize(self.<layout>)
    features::Value layout_size(vector::Layout which) {
        const Ref text = reads_.layout(which);
        return reads_.size_of(which, text.get());
    }
    // struct.unpack(layout, f.read(struct.calcsize(layout))) of the record of `which`, its
    // layout read once.
    features::Record read_layout_record(vector::Layout which) {
        const Ref layout = reads_.layout(which);
        return read_record(which, layout, reads_.size_of(which, layout.get()));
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
};

}  // namespace velmor::mapgis
