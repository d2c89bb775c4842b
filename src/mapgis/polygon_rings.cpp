/*
 * Turns a polygon's signed arc numbers into rings of copied vertices. The caller appends each
 * arc's vertices to store_ and calls add_arc. open_ collects entries until a closing arc or
 * end_ring calls close, which copies their vertices, then any pending closed arc's, into
 * rings_.vertices, records each ring's end in rings_.ends, and empties open_ and store_.
 */
#include "polygon_rings.hpp"

#include <algorithm>

#include "core/failure.hpp"
#include "vertex_run.hpp"

namespace velmor::mapgis::features {

void RingAssembler::reset() {
    store_.clear();
    open_.clear();
    rings_.clear();
}

void RingAssembler::add_arc(std::int64_t number, std::int32_t start_node, std::int32_t finish_node,
                            std::size_t first) {
    // The entry spans the vertices appended since `first`; a negative number reverses them in
    // place and swaps the nodes, so -7 becomes arc 7 walked backwards.
    Entry arc{number < 0 ? -number : number, start_node, finish_node, first, store_.size()};
    if (number < 0) {
        std::reverse(store_.begin() + static_cast<std::ptrdiff_t>(arc.begin),
                     store_.begin() + static_cast<std::ptrdiff_t>(arc.end));
        std::swap(arc.start, arc.finish);
    }
    const auto drop = [&] { store_.resize(arc.begin); };

    if (open_.empty() || arc.start != arc.finish) {
        // An arc already in the open ring counts once: its new vertices are dropped from the
        // store's tail.
        const bool repeated = std::any_of(open_.begin(), open_.end(), [&](const Entry& e) { return e.arc == arc.arc; });
        if (repeated) {
            drop();
        } else {
            open_.push_back(arc);
        }
        return;
    }
    bool closes;
    if (arc.start == 0) {
        if (arc.begin == arc.end) fail(FailureKind::IndexError, "list index out of range");
        closes = same_vertex_text(store_[arc.begin], store_[arc.end - 1]);
    } else {
        closes = open_.front().start == open_.back().finish;
    }
    if (!closes) {
        open_.push_back(arc);
        return;
    }
    close(&arc);
}

void RingAssembler::end_ring() { close(nullptr); }

void RingAssembler::append_ring(std::size_t begin, std::size_t end, bool skip_first) {
    if (skip_first && begin < end) ++begin;
    rings_.vertices.insert(rings_.vertices.end(), store_.begin() + static_cast<std::ptrdiff_t>(begin),
                           store_.begin() + static_cast<std::ptrdiff_t>(end));
}

void RingAssembler::close(const Entry* pending) {
    if (!open_.empty()) {
        Entry& first = open_.front();
        // When the first two entries start at one nonzero node, the first is reversed so that it
        // ends where the second begins.
        if (open_.size() >= 2 && first.start == open_[1].start && first.start != 0) {
            std::reverse(store_.begin() + static_cast<std::ptrdiff_t>(first.begin),
                         store_.begin() + static_cast<std::ptrdiff_t>(first.end));
            std::swap(first.start, first.finish);
        }
        const std::size_t ring_begin = rings_.vertices.size();
        // Each entry reached after the ring has a vertex skips its first vertex, the shared node.
        for (const Entry& e : open_) append_ring(e.begin, e.end, rings_.vertices.size() != ring_begin);
        rings_.ends.push_back(rings_.vertices.size());
    }
    if (pending != nullptr) {
        append_ring(pending->begin, pending->end, false);
        rings_.ends.push_back(rings_.vertices.size());
    }
    open_.clear();
    store_.clear();
}

}  // namespace velmor::mapgis::features
