/*
 * Lists the module's class specifications in one fixed order, and the test entries that each pair
 * a label with a class name and an operation name.
 */
#include "class_registry.hpp"

namespace velmor {

std::span<const ClassSpecOf> module_classes() {
    // Static arrays, so each returned span stays valid until exit.
    static constexpr ClassSpecOf classes[] = {
        messenger_class,  velmor_base_class, mapgis_project_class, mapgis_colour_library_class,
        mapgis_file_class, projection_class, map_grid_class,      geometry_class,
    };
    return classes;
}

std::span<const TestEntry> test_entries() {
    static const TestEntry entries[] = {
        {"Projection.geodesics (line 2606)", "Projection", "geodesics"},
        {"MapGrid.map (line 3257)", "MapGrid", "map"},
        {"MapGrid.parse (line 3596)", "MapGrid", "parse"},
        {"Geometry.loads (line 4130)", "Geometry", "loads"},
    };
    return entries;
}

}  // namespace velmor
