// Ring assembly of a MapGIS polygon: its list of signed arc numbers becomes rings.
//
// A polygon does not store its outline. It lists arc numbers: n > 0 walks arc n as
// stored, n < 0 walks arc -n backwards (vertices reversed, start and finish nodes
// exchanged), and 0 ends a ring. Each arc names the node it starts at and the node it
// finishes at (its topology record). The arcs of the ring being built (the open ring)
// are collected as entries (arc number, start node, vertices, finish node), and the
// first of these tests that matches decides what happens to a new arc (S, F its nodes
// as walked):
//
//   1. the open ring is empty, or S != F: the arc joins the open ring, unless an entry
//      of the same arc is already there (an arc listed twice in one ring counts once);
//   2. S == F == 0: a closed arc when its first and last vertex have the same text
//      (see vertex_run.hpp), and then it closes the open ring and becomes a ring of
//      its own after it; otherwise it joins the open ring;
//   3. S == F != 0: when the open ring's first start node equals its last finish node
//      the open ring is complete, so the arc closes it and becomes a ring of its own;
//      otherwise it joins the open ring.
//
// Closing the open ring: when its first two entries start at the same node (not 0),
// the first entry was stored the other way round and is reversed; then the entries'
// vertices are joined, every entry after the first non-empty prefix without its first
// vertex (the shared node), into one ring. Rings come out in the order they were
// finished; nothing is reoriented, classified as shell or hole, or closed by an added
// vertex.
//
// Arcs are fed one at a time, as they are read, so a failure (an arc whose first
// vertex test 2 needs but which has no vertices) surfaces before later arcs are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "feature_records.hpp"

namespace velmor::mapgis::features {

// Finished rings: the vertices of all rings back to back, and where each ring ends.
struct Rings {
    std::vector<Vertex> vertices;
    std::vector<std::size_t> ends;

    std::size_t count() const { return ends.size(); }
    std::span<const Vertex> ring(std::size_t k) const {
        const std::size_t begin = k == 0 ? 0 : ends[k - 1];
        return {vertices.data() + begin, ends[k] - begin};
    }
    void clear() {
        vertices.clear();
        ends.clear();
    }
};

class RingAssembler {
public:
    // Starts a new polygon; keeps the storage of the previous one.
    void reset();

    // Where the vertices of the next arc go: the caller appends the arc's vertices, as
    // stored, to this vector, then calls add_arc with the index at which they begin.
    std::vector<Vertex>& arc_store() { return store_; }

    // Feeds arc `number` (not 0) with nodes as stored; its vertices are
    // arc_store()[first...]. Throws Failure(IndexError) where test 2 needs a vertex of
    // an arc that has none.
    void add_arc(std::int64_t number, std::int32_t start_node, std::int32_t finish_node, std::size_t first);

    // Arc number 0, and the pass after the last number: closes the open ring.
    void end_ring();

    const Rings& rings() const { return rings_; }

private:
    struct Entry {
        std::int64_t arc;  // |n|
        std::int32_t start;
        std::int32_t finish;
        std::size_t begin, end;  // vertices in store_
    };

    // Closes the open ring; `pending` (an index into store_ or none) is a closed arc
    // that becomes a ring of its own after it.
    void close(const Entry* pending);
    void append_ring(std::size_t begin, std::size_t end, bool skip_first);

    std::vector<Vertex> store_;
    std::vector<Entry> open_;
    Rings rings_;
};

}  // namespace velmor::mapgis::features
