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
// vertices are joined into one ring, each entry reached after the ring has a vertex
// without its first vertex (the shared node). Rings come out in the order they were
// finished; nothing is reoriented, classified as shell or hole, or closed by an added
// vertex.
//
// A ring is kept as pieces of the arcs' vertex runs (each walked forwards or
// backwards, with or without its first vertex), so that a writer can reuse what it
// made of an arc before. Arcs are fed one at a time, as they are read, so a failure
// (an arc whose first vertex test 2 needs but which has no vertices) surfaces before
// later arcs are read.
//
// Node numbers are compared through the assembler's `Nodes` (nodes().same(a, b),
// nodes().zero(a), and nodes().clear() when a polygon starts): plain integers in a file
// read with the class's own record layouts, other values when a script substituted the
// topology layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "core/failure.hpp"
#include "vertex_run.hpp"

namespace velmor::mapgis::features {

// The vertices [begin, end) of the vertex store, walked backwards when `reversed`,
// without the first vertex walked when `skip_first`.
struct Piece {
    std::size_t begin = 0, end = 0;
    bool reversed = false;
    bool skip_first = false;

    std::size_t size() const { return end - begin - (skip_first && end > begin ? 1 : 0); }
    // The vertices as walked, in order: f(vertex).
    template <class F>
    void walk(const std::vector<Vertex>& store, F&& f) const {
        if (begin == end) return;
        if (reversed) {
            for (std::size_t k = end - (skip_first ? 1 : 0); k-- > begin;) f(store[k]);
        } else {
            for (std::size_t k = begin + (skip_first ? 1 : 0); k < end; ++k) f(store[k]);
        }
    }
};

// The finished rings of one polygon: ring k is pieces [starts[k], starts[k + 1]).
class Rings {
public:
    std::size_t count() const { return starts_.size(); }
    std::span<const Piece> ring(std::size_t k) const {
        const std::size_t first = starts_[k];
        const std::size_t last = k + 1 < starts_.size() ? starts_[k + 1] : pieces_.size();
        return {pieces_.data() + first, last - first};
    }
    std::size_t ring_size(std::size_t k) const {
        std::size_t n = 0;
        for (const Piece& p : ring(k)) n += p.size();
        return n;
    }
    const std::vector<Vertex>& store() const { return *store_; }

    void clear() {
        pieces_.clear();
        starts_.clear();
    }
    void begin_ring() { starts_.push_back(pieces_.size()); }
    void add(const Piece& piece) { pieces_.push_back(piece); }
    void use_store(const std::vector<Vertex>* store) { store_ = store; }

private:
    std::vector<Piece> pieces_;
    std::vector<std::size_t> starts_;
    const std::vector<Vertex>* store_ = nullptr;
};

template <class Node, class Nodes>
class RingAssembler {
public:
    RingAssembler() { rings_.use_store(&store_); }
    RingAssembler(const RingAssembler&) = delete;
    RingAssembler& operator=(const RingAssembler&) = delete;

    // Starts a new polygon; keeps the storage of the previous one.
    void reset() {
        store_.clear();
        open_.clear();
        rings_.clear();
        nodes_.clear();
    }

    // What the nodes of this polygon's arcs are compared with.
    Nodes& nodes() { return nodes_; }

    // Where the vertices of the next arc go: the caller appends the arc's vertices, as
    // stored, to this vector, then calls add_arc with the index at which they begin.
    std::vector<Vertex>& vertex_store() { return store_; }

    // Feeds arc `number` (not 0) with nodes as stored, its vertices
    // vertex_store()[first...]. Throws Failure(IndexError) where test 2 needs a vertex
    // of an arc that has none.
    void add_arc(std::int64_t number, Node start, Node finish, std::size_t first) {
        Entry arc{number < 0 ? -number : number, start, finish, Piece{first, store_.size()}};
        if (number < 0) {
            arc.piece.reversed = true;
            std::swap(arc.start, arc.finish);
        }
        if (open_.empty() || !nodes_.same(arc.start, arc.finish)) {
            for (const Entry& e : open_) {
                if (e.arc == arc.arc) {
                    store_.resize(arc.piece.begin);
                    return;
                }
            }
            open_.push_back(arc);
            return;
        }
        bool closes;
        if (nodes_.zero(arc.start)) {
            if (arc.piece.begin == arc.piece.end) fail(FailureKind::IndexError, "list index out of range");
            closes = same_vertex_text(store_[arc.piece.begin], store_[arc.piece.end - 1]);
        } else {
            closes = nodes_.same(open_.front().start, open_.back().finish);
        }
        if (!closes) {
            open_.push_back(arc);
            return;
        }
        close(&arc.piece);
    }

    // Arc number 0, and the pass after the last number: closes the open ring.
    void end_ring() { close(nullptr); }

    const Rings& rings() const { return rings_; }

private:
    struct Entry {
        std::int64_t arc;  // |n|
        Node start;
        Node finish;
        Piece piece;
    };

    // Closes the open ring; `pending` is a closed arc that becomes a ring of its own.
    void close(const Piece* pending) {
        if (!open_.empty()) {
            Entry& first = open_.front();
            if (open_.size() >= 2 && !nodes_.zero(first.start) && nodes_.same(first.start, open_[1].start)) {
                first.piece.reversed = !first.piece.reversed;
                std::swap(first.start, first.finish);
            }
            rings_.begin_ring();
            bool joined_empty = true;
            for (Entry& e : open_) {
                e.piece.skip_first = !joined_empty;
                rings_.add(e.piece);
                joined_empty = joined_empty && e.piece.size() == 0;
            }
        }
        if (pending != nullptr) {
            rings_.begin_ring();
            rings_.add(*pending);
        }
        open_.clear();
    }

    std::vector<Vertex> store_;
    std::vector<Entry> open_;
    Rings rings_;
    Nodes nodes_;
};

}  // namespace velmor::mapgis::features
