// What the bindings of the two conic projections share: their parameter list and the
// reading of the cone parameters and the reference system from a call.
#pragma once

#include <vector>

#include "conic_parameters.hpp"
#include "core/kit.hpp"

namespace velmor::projection::conic_binding {

enum Arg { Cls, Longitude, Latitude, CentralMeridian, OriginLatitude, Parallel1, Parallel2, X, Y, Crs };

// (cls, longitude, latitude, centralMeridian, originLatitude, parallel1, parallel2, x,
// y, crs) with their declared types and defaults.
std::vector<kit::Param> parameters();

ConeParameters cone_parameters(const kit::Call& call);

// The record cls.datum[crs] once crs is known to be one of its keys; a crs that is
// not raises "Invalid [crs] parameter.". The cone parameters are checked in between,
// as the operation checks them after the key and before it reads the record.
Ref checked_record(const kit::Call& call, const ConeParameters& cone);

inline double float_value(const kit::Call& call, Arg i) { return PyFloat_AS_DOUBLE(call.arg(i)); }

}  // namespace velmor::projection::conic_binding
