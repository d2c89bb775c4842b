// The vertices of a line or a polygon arc as the vertex reader returns them.
//
// A run of vertices is stored back to back, two doubles each in the machine's byte
// order (x86-64: little-endian), x first. The reader keeps a vertex unless it repeats
// the vertex kept just before it, where "repeats" means that the interpreter writes
// both the same way: its text of x, a blank and its text of y. Only consecutive
// repeats go; a closing vertex equal to the first one stays.
//
// Two doubles have the same interpreter text exactly when both are NaN (any sign or
// payload: all are written "nan") or their bits are equal (0.0 and -0.0 differ, and
// distinct finite values have distinct shortest texts). So the comparison needs no
// text at all.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <span>
#include <vector>

namespace velmor::mapgis::features {

struct Vertex {
    double x;
    double y;
};

inline constexpr std::size_t vertex_size = 16;

inline Vertex decode_vertex(const unsigned char* p) {
    Vertex v;
    std::memcpy(&v.x, p, 8);
    std::memcpy(&v.y, p + 8, 8);
    return v;
}

// Equal bits first: a vertex that differs from the one before it mostly differs in
// numbers that are no NaN, which the second test then settles at once.
inline bool same_number_text(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) || (std::isnan(a) && std::isnan(b));
}

inline bool same_vertex_text(const Vertex& a, const Vertex& b) {
    return same_number_text(a.x, b.x) && same_number_text(a.y, b.y);
}

// The vertices stored back to back in a run of bytes, as an iterator (the distance
// known, so that a vector takes them in one step).
class StoredVertices {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Vertex;
    using difference_type = std::ptrdiff_t;
    using pointer = const Vertex*;
    using reference = Vertex;

    explicit StoredVertices(const unsigned char* at) : at_(at) {}
    Vertex operator*() const { return decode_vertex(at_); }
    StoredVertices& operator++() {
        at_ += vertex_size;
        return *this;
    }
    StoredVertices operator++(int) {
        StoredVertices before = *this;
        at_ += vertex_size;
        return before;
    }
    StoredVertices& operator--() {
        at_ -= vertex_size;
        return *this;
    }
    StoredVertices operator--(int) {
        StoredVertices before = *this;
        at_ -= vertex_size;
        return before;
    }
    StoredVertices& operator+=(difference_type n) {
        at_ += n * static_cast<difference_type>(vertex_size);
        return *this;
    }
    StoredVertices& operator-=(difference_type n) { return *this += -n; }
    StoredVertices operator+(difference_type n) const { return StoredVertices(*this) += n; }
    friend StoredVertices operator+(difference_type n, StoredVertices it) { return it += n; }
    StoredVertices operator-(difference_type n) const { return StoredVertices(*this) -= n; }
    Vertex operator[](difference_type n) const { return *(*this + n); }
    difference_type operator-(const StoredVertices& other) const {
        return (at_ - other.at_) / static_cast<difference_type>(vertex_size);
    }
    auto operator<=>(const StoredVertices& other) const = default;

private:
    const unsigned char* at_;
};

// Reads one run, possibly in several pieces, dropping consecutive repeats.
class VertexRun {
public:
    // Appends the whole vertices of `bytes` (its length a multiple of vertex_size).
    void feed(std::span<const unsigned char> bytes, std::vector<Vertex>& out) {
        const std::size_t n = bytes.size() / vertex_size;
        if (n == 0) return;
        const std::size_t before = out.size();
        out.insert(out.end(), StoredVertices(bytes.data()), StoredVertices(bytes.data() + n * vertex_size));
        // Equal texts are an equivalence (the NaNs one class, every other number its
        // bits), so comparing each vertex with the one kept last, as the reader does,
        // drops the same vertices as std::unique. The run's earlier pieces ended with
        // the vertex kept last, which the first vertex of this piece is compared with.
        const auto from = out.begin() + static_cast<std::ptrdiff_t>(before) - (has_previous_ ? 1 : 0);
        out.erase(std::unique(from, out.end(), same_vertex_text), out.end());
        has_previous_ = true;
    }

private:
    bool has_previous_ = false;
};

}  // namespace velmor::mapgis::features
