#include "class_registry.hpp"

namespace velmor {

std::span<const kit::ClassSlot> class_slots() {
    static const kit::ClassSlot slots[] = {
        {"Messenger", messenger_class},
        {"VelmorBase", velmor_base_class},
        {"MapGisProject", mapgis_project_class},
        {"MapGisColorLib", mapgis_colour_library_class},
        {"MapGisFile", mapgis_file_class},
        {"Projection", projection_class},
        {"MapGrid", map_grid_class},
        {"Geometry", geometry_class},
    };
    return slots;
}

std::span<const kit::TestEntry> test_entries() {
    static const kit::TestEntry entries[] = {
        {"Projection.geodesics (line 2606)", "Projection", "geodesics"},
        {"MapGrid.map (line 3257)", "MapGrid", "map"},
        {"MapGrid.parse (line 3596)", "MapGrid", "parse"},
        {"Geometry.loads (line 4130)", "Geometry", "loads"},
    };
    return entries;
}

}  // namespace velmor
