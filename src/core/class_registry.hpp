// The classes of the module, one spec function each, defined beside their bindings.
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

// The eight classes in creation order; a class whose subsystem has not landed yet
// has no spec function and is not created.
std::span<const kit::ClassSlot> class_slots();

// The __test__ entries, in order; an entry whose class is absent is left out.
std::span<const kit::TestEntry> test_entries();

}  // namespace velmor
