// MapGIS project files (MPJ), in plain C++: record layouts and how their values map
// onto the description and member-file dictionaries.
//
// A project file is a 1113-byte header followed by one 400-byte entry per member file;
// entry k starts at 1113 + 400 k and the header's own count says how many there are.
// Everything is little-endian and packed. The reader turns the header into a
// description dictionary and each entry into a member-file dictionary; their key
// orders are fixed and differ from the field order of the file, so both are given
// here as tables of (key, value position, conversion).
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "record_layout.hpp"

namespace velmor::mapgis::project {

inline constexpr std::string_view head_layout = "<8s1i1h4d640s60s2i7d1h1i169s128s";
inline constexpr std::string_view entry_layout = "<2c128s128s4d2c32s2d1c21s1f1h2c30s";
inline constexpr std::size_t head_size = *layout_size(head_layout);
inline constexpr std::size_t entry_size = *layout_size(entry_layout);
static_assert(head_size == 1113 && entry_size == 400);

// The identification text of a project file and the type code it must carry.
inline constexpr std::string_view identification = "WMAP`D2:";
inline constexpr long long type_code = 9;

// Positions of the header's values in the unpacked record.
namespace head {
enum : std::size_t {
    Identification, TypeCode, Files, XMin, YMin, XMax, YMax, Environment, Title, Dictionary,
    Start, LayoutXoffset, LayoutYoffset, LayoutXscale, LayoutYscale, LayoutRotate, LayoutWidth,
    LayoutHeight, ProjectType, LegendStart, DefaultParameter, UnUsed, value_count
};
}
static_assert(*layout_value_count(head_layout) == head::value_count);

// Positions of an entry's values in the unpacked record.
namespace entry {
enum : std::size_t {
    Type, StatusCode, File, Description, XMin, YMin, XMax, YMax, UserType, GroupCode,
    NetWorkData, ScaleMin, ScaleMax, LabelFlag, LabelFields, LabelHeight, LabelColor,
    LabelFont, LegendType, UnUsed, value_count
};
}
static_assert(*layout_value_count(entry_layout) == entry::value_count);

// How a stored value becomes a dictionary value.
enum class Conversion {
    AsStored,  // the number the layout yields, unchanged
    Text,      // bytesToStr(field, encoding)
    Code,      // bytesInteger(field): one byte as 0..255
    Kind,      // the entry's kind code, already read as a code, named by member_kind
};

struct KeySource {
    const char* key;
    std::size_t position;
    Conversion conversion;
};

// The description dictionary, in its key order; "sourceFile" (the path as given)
// follows as the last key. The identification is decoded before the header is
// accepted and the decoded text is reused here.
inline constexpr std::array<KeySource, 16> description_keys{{
    {"identification", head::Identification, Conversion::Text},
    {"typeCode", head::TypeCode, Conversion::AsStored},
    {"files", head::Files, Conversion::AsStored},
    {"title", head::Title, Conversion::Text},
    {"environment", head::Environment, Conversion::Text},
    {"layoutWidth", head::LayoutWidth, Conversion::AsStored},
    {"layoutHeight", head::LayoutHeight, Conversion::AsStored},
    {"layoutRotate", head::LayoutRotate, Conversion::AsStored},
    {"layoutXoffset", head::LayoutXoffset, Conversion::AsStored},
    {"layoutYoffset", head::LayoutYoffset, Conversion::AsStored},
    {"layoutXscale", head::LayoutXscale, Conversion::AsStored},
    {"layoutYscale", head::LayoutYscale, Conversion::AsStored},
    {"xMin", head::XMin, Conversion::AsStored},
    {"yMin", head::YMin, Conversion::AsStored},
    {"xMax", head::XMax, Conversion::AsStored},
    {"yMax", head::YMax, Conversion::AsStored},
}};

// The member-file dictionary of one entry, in its key order.
inline constexpr std::array<KeySource, 19> member_keys{{
    {"type", entry::Type, Conversion::Kind},
    {"statusCode", entry::StatusCode, Conversion::Code},
    {"file", entry::File, Conversion::Text},
    {"description", entry::Description, Conversion::Text},
    {"xmin", entry::XMin, Conversion::AsStored},
    {"ymin", entry::YMin, Conversion::AsStored},
    {"xmax", entry::XMax, Conversion::AsStored},
    {"ymax", entry::YMax, Conversion::AsStored},
    {"userType", entry::UserType, Conversion::Code},
    {"groupCode", entry::GroupCode, Conversion::Code},
    {"netWorkData", entry::NetWorkData, Conversion::Text},
    {"scaleMin", entry::ScaleMin, Conversion::AsStored},
    {"scaleMax", entry::ScaleMax, Conversion::AsStored},
    {"labelFlag", entry::LabelFlag, Conversion::Code},
    {"labelFields", entry::LabelFields, Conversion::Text},
    {"labelHeight", entry::LabelHeight, Conversion::AsStored},
    {"labelColor", entry::LabelColor, Conversion::AsStored},
    {"labelFont", entry::LabelFont, Conversion::Code},
    {"legendType", entry::LegendType, Conversion::Code},
}};

// The name of a member file's kind code: 0 "LineString", 1 "Point", 2 "Polygon",
// anything else "Unknown".
std::string_view member_kind(long long code);

}  // namespace velmor::mapgis::project
