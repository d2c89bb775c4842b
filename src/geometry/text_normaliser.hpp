// Normalisation of coordinates read from text, before any interpreter object exists.
//
// The same steps the loader applies to coordinate lists, on numbers: adjacent vertices
// whose x and y have the same texts are dropped from lines and rings, lines need two
// vertices and rings three, an open ring is closed with a copy of its first vertex
// (first and last compared whole), and every vertex needs an x and a y. The first
// failure in that order is thrown as Failure(Exception) with the loader's message.
// Converting x and y to floats is left to whoever builds the lists.
#pragma once

#include <cstdint>
#include <vector>

#include "coordinate_tree.hpp"
#include "geometry_kinds.hpp"

namespace velmor::geometry {

// The normalised geometry as the vertices of the coordinates to write out, in order: a
// dropped duplicate is left out, a closing vertex is its ring's first vertex again.
struct VertexOrder {
    std::vector<std::uint32_t> vertices;      // indices into the coordinates' vertices
    std::vector<std::uint32_t> line_ends;     // per line or ring: one past its last entry
    std::vector<std::uint32_t> polygon_ends;  // per polygon: one past its last ring
};

// `type` is one of the six types with coordinates and matches the nesting.
VertexOrder normalise_text_coordinates(const Coordinates& in, GeometryKind type);

}  // namespace velmor::geometry
