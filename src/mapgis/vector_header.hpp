// What the head of a MapGIS vector file means, in plain C++: the identification texts
// and file-type codes of the three kinds, the EPSG number derived from four one-byte
// codes, the projection parameters, and the names of attribute field types.
//
// The reader applies these rules to the values it unpacked; where a value is not a
// plain integer (a layout a script substituted), it walks the same tables with the
// interpreter's comparisons, so the native reading and the interpreter's follow one
// description.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "vector_layouts.hpp"

namespace velmor::mapgis::vector {

enum class FileKind { Line = 0, Point = 1, Polygon = 2 };

// A kind is recognised only when the decoded identification and the file-type code
// both name it.
struct KindEntry {
    std::string_view identification;
    long long file_type_code;
    FileKind kind;
    const char* file_type;  // the reader's FileType
};

// In the order both tests try them (the kind test compares the code first).
inline constexpr std::array<KindEntry, 3> identifications{{
    {"WMAP`D21", 0, FileKind::Line, "LineString"},
    {"WMAP`D22", 1, FileKind::Point, "Point"},
    {"WMAP`D23", 2, FileKind::Polygon, "Polygon"},
}};

bool is_identification(std::string_view decoded);
std::optional<KindEntry> kind_of(long long file_type_code, std::string_view decoded);

// The directory entry of the attribute section: 9 in a polygon file, 2 otherwise.
constexpr std::size_t attribute_entry_index(bool polygon_code) { return polygon_code ? 9 : 2; }

// EPSG rules, tried in order; the first that holds gives the number. `any` matches every
// code. Within a rule the codes are compared in the order crs, projection type,
// ellipsoid, units, stopping at the first that differs. When no rule holds the number is
// the negated crs code (a user-defined system).
inline constexpr int any = -1;
struct EpsgRule {
    int crs;
    int projection_type;
    int ellipsoid;
    int units;
    long long epsg;
};
inline constexpr std::array<EpsgRule, 7> epsg_rules{{
    {0, any, any, any, 0},          // free (local) coordinates
    {1, 0, 7, 4, 4326},             // geographic
    {3, 3, any, any, 9802},         // Lambert conformal conic, two parallels
    {3, 2, any, any, 9822},         // Albers equal-area conic, two parallels
    {3, 4, any, any, 9804},         // Mercator
    {3, 5, 1, any, 4214},           // Gauss-Krüger, Beijing 1954
    {3, 5, 2, any, 4610},           // Gauss-Krüger, Xi'an 1980
}};

long long epsg_number(long long crs, long long projection_type, long long ellipsoid, long long units);

// The Parameters dictionary, in its key order: where each value comes from in the file
// head, and whether it is a one-byte code (read with bytesInteger) or stored as is.
struct ParameterKey {
    const char* key;
    std::size_t position;
    bool code;
};
inline constexpr std::array<ParameterKey, 12> parameter_keys{{
    {"projectionTypeCode", file_head::ProjectionType, true},
    {"fileTypeCode", file_head::FileTypeCode, false},
    {"ellipsoidCode", file_head::EllipsoidCode, true},
    {"unitsCode", file_head::Units, true},
    {"central_meridian", file_head::CentralMeridian, false},
    {"latitude_of_origin", file_head::LatitudeOfOrigin, false},
    {"standard_parallel_1", file_head::StandardParallel1, false},
    {"standard_parallel_2", file_head::StandardParallel2, false},
    {"false_easting", file_head::FalseEasting, false},
    {"false_northing", file_head::FalseNorthing, false},
    {"ellipsoidElevation", file_head::EllipsoidElevation, false},
    {"projectionElevation", file_head::ProjectionElevation, false},
}};

// The one-byte codes in the order they are converted: each is converted once, and the
// EPSG rule and Parameters use the converted values.
inline constexpr std::array<std::size_t, 4> code_positions{
    file_head::ProjectionType, file_head::EllipsoidCode, file_head::Units, file_head::Crs};

// Attribute field types that have a name of their own; every other code is "string".
// Only the floating-point types carry a decimal count.
struct FieldTypeName {
    long long code;
    const char* name;
    bool decimal;
};
inline constexpr std::array<FieldTypeName, 6> field_type_names{{
    {1, "byte", false}, {2, "int", false}, {3, "long", false},
    {4, "float", true}, {5, "double", true}, {8, "bool", false},
}};
inline constexpr const char* other_field_type = "string";

std::optional<FieldTypeName> field_type_name(long long code);

}  // namespace velmor::mapgis::vector
