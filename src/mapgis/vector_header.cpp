/*
 * Looks values unpacked from a vector file head up in the tables of vector_header.hpp, scanning
 * each table in its order and returning the first entry that matches. Unmatched input gives false
 * or std::nullopt, except for the EPSG lookup.
 */
#include "vector_header.hpp"

namespace velmor::mapgis::vector {

bool is_identification(std::string_view decoded) {
    for (const KindEntry& entry : identifications)
        if (entry.identification == decoded) return true;
    return false;
}

std::optional<KindEntry> kind_of(long long file_type_code, std::string_view decoded) {
    for (const KindEntry& entry : identifications)
        if (entry.file_type_code == file_type_code && entry.identification == decoded) return entry;
    return std::nullopt;
}

long long epsg_number(long long crs, long long projection_type, long long ellipsoid, long long units) {
    // A rule field equal to `any` accepts every code. For example, crs 3, projection 5 and
    // ellipsoid 2 fail the first five rules and the Beijing rule, and give 4610.
    const auto matches = [](int wanted, long long code) { return wanted == any || wanted == code; };
    for (const EpsgRule& rule : epsg_rules) {
        if (matches(rule.crs, crs) && matches(rule.projection_type, projection_type) &&
            matches(rule.ellipsoid, ellipsoid) && matches(rule.units, units))
            return rule.epsg;
    }
    // No rule held, so crs 7 gives -7, and crs 0 never reaches here.
    return -crs;
}

std::optional<FieldTypeName> field_type_name(long long code) {
    for (const FieldTypeName& entry : field_type_names)
        if (entry.code == code) return entry;
    return std::nullopt;
}

}  // namespace velmor::mapgis::vector
