// The operations of Projection, one table row each, in the order the class body
// defines them. Each row lives beside the binding of its own computation.
#pragma once

#include "core/kit.hpp"

namespace velmor::projection {

kit::Operation constructor_operation();
kit::Operation angle_operation();
kit::Operation geodesics_operation();
kit::Operation zone_operation();
kit::Operation central_meridian_operation();
kit::Operation web_mercator_operation();
kit::Operation gauss_kruger_operation();
kit::Operation albers_operation();
kit::Operation lambert_operation();

// Bodies that other operations recognise when they call them through the class.
Ref zone_body(kit::Call& call);
Ref central_meridian_body(kit::Call& call);

}  // namespace velmor::projection
