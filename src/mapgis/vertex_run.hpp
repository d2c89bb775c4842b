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

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

inline bool same_number_text(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

inline bool same_vertex_text(const Vertex& a, const Vertex& b) {
    return same_number_text(a.x, b.x) && same_number_text(a.y, b.y);
}

// Reads one run, possibly in several pieces, dropping consecutive repeats.
class VertexRun {
public:
    // Appends the whole vertices of `bytes` (its length a multiple of vertex_size).
    void feed(std::span<const unsigned char> bytes, std::vector<Vertex>& out) {
        for (std::size_t at = 0; at + vertex_size <= bytes.size(); at += vertex_size) {
            const Vertex v = decode_vertex(bytes.data() + at);
            if (has_previous_ && same_vertex_text(v, previous_)) continue;
            out.push_back(v);
            previous_ = v;
            has_previous_ = true;
        }
    }

private:
    Vertex previous_{};
    bool has_previous_ = false;
};

}  // namespace velmor::mapgis::features
