/*
 * Names member-file kind codes: 0, 1 and 2 give geometry names, any other code "Unknown".
 */
#include "project_file.hpp"

namespace velmor::mapgis::project {

std::string_view member_kind(long long code) {
    switch (code) {
        case 0: return "LineString";
        case 1: return "Point";
        case 2: return "Polygon";
        default: return "Unknown";
    }
}

}  // namespace velmor::mapgis::project
