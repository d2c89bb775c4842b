// Adjacent repeated vertices of the caller's own lines and rings, found as the loader
// finds them: two vertices are the same when the repr texts of their x and y (the
// vertex's slice [0:2]) are equal, and a ring is closed when the repr texts of its first
// and last vertex, whole, are equal.
//
// Lists of plain vertices (exact lists or tuples of exact floats and machine-size
// integers) are compared natively, which gives the same answer as comparing repr texts
// and runs no code of a script's; anything else is compared by repr exactly as written,
// entry by entry, so that objects with their own repr see the same calls in the same
// order.
#pragma once

#include "core/kit.hpp"

namespace velmor::geometry {

// Deletes from `line`, in place, every vertex the same as the one before it.
void remove_repeated_vertices(PyObject* line);

// Whether the first and last vertex of `ring` are the same (IndexError when empty).
bool ring_is_closed(PyObject* ring);

}  // namespace velmor::geometry
