// The classes of the module, one spec function each, defined beside their bindings, and
// what the module's start-up makes of them.
#pragma once

#include <span>

#include "kit.hpp"

namespace velmor {

const kit::ClassSpec* messenger_class();
const kit::ClassSpec* velmor_base_class();
const kit::ClassSpec* mapgis_project_class();
const kit::ClassSpec* mapgis_colour_library_class();
const kit::ClassSpec* mapgis_file_class();
const kit::ClassSpec* projection_class();
const kit::ClassSpec* map_grid_class();
const kit::ClassSpec* geometry_class();

using ClassSpecOf = const kit::ClassSpec* (*)();

// The classes in creation order (a base before the classes built on it); the module
// binds each under its spec's name.
std::span<const ClassSpecOf> module_classes();

// A __test__ entry: "Projection.geodesics (line 2606)" -> the documentation of that
// class's operation.
struct TestEntry {
    const char* key;
    const char* class_name;
    kit::Literal operation;
};

// The __test__ entries, in order.
std::span<const TestEntry> test_entries();

}  // namespace velmor
