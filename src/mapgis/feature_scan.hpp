// The feature iteration of MapGisFile: the slot scan of a point, line or polygon file,
// one valid record per step.
//
// A scan is started at the first item requested and then holds the open file, the
// colour library object and its counters. Each step reads the next valid record and
// hands back its parts: the geometry (native vertices), the style (native values, the
// keys taken from the reader's StyleItems when the style is built, colours already
// resolved through the colour library's HEX), the attribute dictionary and the time
// stamp. The getFeature generator turns the parts into a feature dictionary; the
// GeoJSON export writes them as JSON text directly.
//
// Everything the reader's attributes hold is read at the moment the iteration reads it
// (the section directory for every slot, StyleItems and TimeStamp per feature, the
// field list and code page per attribute record), and the colour library, bytesToStr
// and the record layouts are used through the objects, so that scripts changing them
// see their changes take effect.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/kit.hpp"
#include "feature_records.hpp"
#include "feature_styles.hpp"
#include "file_window.hpp"
#include "polygon_rings.hpp"

namespace velmor::mapgis {

struct FeatureParts {
    int kind = 0;  // 0 line, 1 point, 2 polygon
    std::int64_t id = 0;
    int point_kind = 0;
    features::Vertex point{};
    std::vector<features::Vertex> line;
    const features::Rings* rings = nullptr;
    // The style: absent for an unknown point kind. keys[k] is StyleItems[entries[k].key]
    // as read when the style was built; values[k] is the value's object where the
    // value is one (a colour text, a point text), else empty.
    bool has_style = false;
    features::Style style;
    std::vector<Ref> keys;
    std::vector<Ref> values;
    Ref properties;  // the attribute dictionary
    Ref time_stamp;
};

class FeatureScan {
public:
    explicit FeatureScan(PyObject* reader) : reader_(Ref::borrow(reader)) {}

    // Reads the next valid record into `parts`; false when the iteration has ended.
    bool next(FeatureParts& parts);
    // Closes the file (safe to call more than once).
    void release();
    int traverse(visitproc visit, void* arg);

private:
    bool start();
    bool next_line(FeatureParts& parts);
    bool next_point(FeatureParts& parts);
    bool next_polygon(FeatureParts& parts);

    // The record at `position` read through the layout the reader holds.
    std::span<const unsigned char> read_record(std::int64_t position, PyObject* layout_name, std::string_view own,
                                               std::size_t size);
    Ref attributes(std::int64_t index);
    void vertices(std::int64_t position, std::int64_t count, std::vector<features::Vertex>& out);
    void build_style(FeatureParts& parts, Ref point_text);
    Ref colour(std::int64_t number, std::string_view fallback);
    std::int64_t section_start(std::size_t entry);

    Ref reader_;
    bool started_ = false;
    bool finished_ = false;
    Ref file_;
    std::optional<FileWindow> window_;
    Ref colours_;
    long long kind_ = 0;
    Ref fields_length_;  // FieldStruct["fieldLength"], as taken at the start
    Ref field_offset_;   // DataStart + fieldSize + fieldLength of the attribute section
    std::int64_t limit_ = 0;
    std::int64_t index_ = 0;
    std::int64_t next_id_ = 0;
    features::RingAssembler rings_;
    std::vector<std::int32_t> arc_numbers_;
    std::vector<unsigned char> repacked_;
};

}  // namespace velmor::mapgis
