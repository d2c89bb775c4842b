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
// Records are read with the class's own layouts natively; a layout a script substituted
// is unpacked by the interpreter, and its values take part as the interpreter's own
// values (feature_values.hpp), with the interpreter's comparisons, sums and errors.
#pragma once

#include <cstdint>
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

// Node numbers of the topology records, compared as the interpreter compares them.
struct ValueNodes {
    static bool same(const features::Value& a, const features::Value& b) { return features::equals(a, b); }
    static bool zero(const features::Value& a) { return features::equals(a, 0); }
};

using Rings = features::RingAssembler<features::Value, ValueNodes>;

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
    bool start();
    void start_branch();
    bool next_line(FeatureParts& parts);
    bool next_point(FeatureParts& parts);
    bool next_polygon(FeatureParts& parts);

    features::Value section_start(std::size_t entry);
    Ref layout(vector::Layout which);
    // struct.calcsize(self.<layout>), and of a layout text already read
    features::Value layout_size(vector::Layout which);
    features::Value size_of(vector::Layout which, const Ref& text);
    void seek(const features::Value& position);
    // struct.unpack(layout, f.read(count)) of the record of `which`.
    features::Record read_record(vector::Layout which, const Ref& layout, const features::Value& count);
    // The file window last used for each kind of read, tried first for the next one.
    FileWindow::Hints& hint(vector::Layout which) { return hints_[static_cast<std::size_t>(which)]; }
    void read_attributes(std::int64_t index, FeatureParts& parts);
    // __GetCoordinates(f, position, vertices): appends the vertices read.
    void read_vertices(const features::Value& position, const features::Value& vertices,
                       std::vector<features::Vertex>& out);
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
    enum Attribute : std::size_t { Directory, StyleItems, PolylineLayout, PolygonLayout, TopologyLayout, attribute_count };
    Ref live(Attribute which, PyObject* name);
    void may_have_run_code() { ++epoch_; }

    Ref reader_;
    bool values_only_;
    std::uint64_t epoch_ = 1;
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
    // The layout text objects found to be the class's own texts: the same object is the
    // same text.
    Ref own_texts_[vector::layouts.size()];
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
    std::unordered_map<std::int64_t, Ref> colour_texts_[2];
    unsigned int colour_class_version_ = 0;
};

}  // namespace velmor::mapgis
