// The node numbers of a polygon's arcs, as the ring assembly (polygon_rings.hpp)
// compares them: ints natively, any other value a substituted layout gave as the
// interpreter compares it (feature_values.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "feature_values.hpp"
#include "polygon_rings.hpp"

namespace velmor::mapgis {

// A node number of a topology record: an int held natively, any other value (a layout
// a script substituted may give floats, bytes...) kept with the polygon's nodes.
struct Node {
    std::int64_t integer = 0;
    std::size_t other = 0;  // 0: the int `integer`; k: the polygon's other value k - 1
};

// The node numbers of one polygon, compared as the interpreter compares them.
class ValueNodes {
public:
    Node of(features::Value value) {
        if (value.kind() == features::Value::Kind::Integer) return Node{value.integer(), 0};
        others_.push_back(std::move(value));
        return Node{0, others_.size()};
    }
    bool same(Node a, Node b) const {
        if ((a.other | b.other) == 0) return a.integer == b.integer;
        return features::equals(value(a), value(b));
    }
    bool zero(Node a) const { return a.other == 0 ? a.integer == 0 : features::equals(value(a), 0); }
    void clear() { others_.clear(); }

private:
    features::Value value(Node n) const {
        return n.other == 0 ? features::Value::of_integer(n.integer) : others_[n.other - 1];
    }
    std::vector<features::Value> others_;
};

using Rings = features::RingAssembler<Node, ValueNodes>;

}  // namespace velmor::mapgis
