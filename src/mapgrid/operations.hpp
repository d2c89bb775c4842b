// The operations of MapGrid, one table row each, in the order the class body defines
// them. Each row lives beside the binding of its own computation; the bodies are named
// here so that calls through the class can recognise the module's own operations.
#pragma once

#include "core/kit.hpp"

namespace velmor::mapgrid {

kit::Operation constructor_operation();
kit::Operation corner_operation();
kit::Operation map_operation();
kit::Operation parse_operation();
kit::Operation grid_operation();

Ref corner_body(kit::Call& call);
Ref map_body(kit::Call& call);
Ref parse_body(kit::Call& call);

}  // namespace velmor::mapgrid
