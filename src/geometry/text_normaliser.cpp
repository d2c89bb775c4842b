/*
 * Turns the flat numbers read from text into a list of vertex indices, nested into line and
 * polygon ends, for the given geometry type. run picks the shape by type and calls line for each
 * line or ring. line drops adjacent duplicates, checks the vertex count, closes rings and checks
 * that each vertex has an x and a y, failing with the loader's message at the first problem. The
 * results accumulate in out_, which run moves out at the end.
 */
#include "text_normaliser.hpp"

#include <algorithm>
#include <span>
#include <string>

#include "core/failure.hpp"

namespace velmor::geometry {
namespace {

class Normaliser {
public:
    explicit Normaliser(const Coordinates& in) : in_(in) {}

    // The reserve leaves room for one closing vertex per line beyond the input's own vertices.
    VertexOrder run(GeometryKind type) {
        const auto vertex_count = static_cast<std::uint32_t>(in_.vertex_ends.size());
        out_.vertices.reserve(vertex_count + in_.line_ends.size());
        switch (type) {
            case GeometryKind::Point:
                if (vertex(0).size() < 2) fail(std::string(message::too_few_dimensions));
                out_.vertices.push_back(0);
                break;
            case GeometryKind::MultiPoint:
                for (std::uint32_t v = 0; v < vertex_count; ++v) out_.vertices.push_back(v);
                check_vertices(0);
                break;
            case GeometryKind::LineString:
                line(0, vertex_count, false);
                // A single LineString is returned with no line ends, only its vertex list.
                out_.line_ends.clear();
                break;
            case GeometryKind::MultiLineString:
            case GeometryKind::Polygon:
                for (std::uint32_t l = 0; l < in_.line_ends.size(); ++l)
                    line(line_begin(l), in_.line_ends[l], type == GeometryKind::Polygon);
                break;
            case GeometryKind::MultiPolygon:
                for (std::uint32_t p = 0; p < in_.polygon_ends.size(); ++p) {
                    for (std::uint32_t l = polygon_begin(p); l < in_.polygon_ends[p]; ++l)
                        line(line_begin(l), in_.line_ends[l], true);
                    // Each polygon's end is the count of lines written so far, so it points one
                    // past its last ring.
                    out_.polygon_ends.push_back(static_cast<std::uint32_t>(out_.line_ends.size()));
                }
                break;
            default:
                fail(std::string(message::invalid_parameter));
        }
        // out_ is moved out here, so each Normaliser serves one run.
        return std::move(out_);
    }

private:
    // Vertex v spans numbers from the previous vertex end up to its own end; with vertex_ends {2,
    // 5}, vertex 1 is numbers[2..5).
    std::span<const Number> vertex(std::uint32_t v) const {
        const std::uint32_t first = v == 0 ? 0 : in_.vertex_ends[v - 1];
        return std::span<const Number>(in_.numbers).subspan(first, in_.vertex_ends[v] - first);
    }
    std::uint32_t line_begin(std::uint32_t l) const { return l == 0 ? 0 : in_.line_ends[l - 1]; }
    std::uint32_t polygon_begin(std::uint32_t p) const { return p == 0 ? 0 : in_.polygon_ends[p - 1]; }

    static bool same(std::span<const Number> a, std::span<const Number> b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same_text);
    }
    // A vertex with one number is compared by that number alone.
    static std::span<const Number> xy(std::span<const Number> v) { return v.first(std::min<std::size_t>(v.size(), 2)); }

    // Every vertex written from `from` on needs an x and a y (in order, after counts).
    void check_vertices(std::size_t from) const {
        for (std::size_t i = from; i < out_.vertices.size(); ++i)
            if (vertex(out_.vertices[i]).size() < 2) fail(std::string(message::too_few_dimensions));
    }

    // One line or ring [first, last) of vertex indices: duplicates, count, closing,
    // vertex check.
    void line(std::uint32_t first, std::uint32_t last, bool ring) {
        const std::size_t start = out_.vertices.size();
        for (std::uint32_t v = first; v < last; ++v) {
            // The comparison is with the last kept vertex, so a run of repeats collapses to its
            // first vertex.
            if (out_.vertices.size() > start && same(xy(vertex(out_.vertices.back())), xy(vertex(v)))) continue;
            out_.vertices.push_back(v);
        }
        const std::size_t kept = out_.vertices.size() - start;
        if (ring) {
            // The count is taken before closing: a ring A, B, A keeps 3 and stays as it is, since
            // its ends match whole; A, B, C gets A appended, making 4.
            if (kept <= 2) fail(std::string(message::too_few_ring_vertices));
            const std::uint32_t head = out_.vertices[start];
            if (!same(vertex(head), vertex(out_.vertices.back()))) out_.vertices.push_back(head);
        } else if (kept < 2) {
            fail(std::string(message::too_few_line_vertices));
        }
        // This runs after the count checks, so a one-vertex line with a short vertex reports the
        // count message first.
        check_vertices(start);
        out_.line_ends.push_back(static_cast<std::uint32_t>(out_.vertices.size()));
    }

    const Coordinates& in_;
    VertexOrder out_;
};

}  // namespace

VertexOrder normalise_text_coordinates(const Coordinates& in, GeometryKind type) {
    return Normaliser(in).run(type);
}

}  // namespace velmor::geometry
