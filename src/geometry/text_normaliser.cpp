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

    std::span<const Number> vertex(std::uint32_t v) const {
        const std::uint32_t first = v == 0 ? 0 : in_.vertex_ends[v - 1];
        return std::span<const Number>(in_.numbers).subspan(first, in_.vertex_ends[v] - first);
    }
    std::uint32_t line_begin(std::uint32_t l) const { return l == 0 ? 0 : in_.line_ends[l - 1]; }
    std::uint32_t polygon_begin(std::uint32_t p) const { return p == 0 ? 0 : in_.polygon_ends[p - 1]; }

    static bool same(std::span<const Number> a, std::span<const Number> b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same_text);
    }
    static std::span<const Number> xy(std::span<const Number> v) { return v.first(std::min<std::size_t>(v.size(), 2)); }

    void emit(std::span<const Number> v) {
        out_.numbers.insert(out_.numbers.end(), v.begin(), v.end());
        out_.vertex_ends.push_back(static_cast<std::uint32_t>(out_.numbers.size()));
    }

    // Every vertex needs an x and a y (checked in order, after the counts).
    static void check_vertices(const std::vector<std::span<const Number>>& vertices) {
        for (const auto& v : vertices)
            if (v.size() < 2) fail(std::string(message::too_few_dimensions));
    }

    // One line or ring [first, last) of vertex indices: duplicates, count, closing,
    // vertex check; then written out.
    void line(std::uint32_t first, std::uint32_t last, bool ring) {
        std::vector<std::span<const Number>> kept;
        kept.reserve(last - first);
        for (std::uint32_t v = first; v < last; ++v) {
            const auto current = vertex(v);
            if (!kept.empty() && same(xy(kept.back()), xy(current))) continue;
            kept.push_back(current);
        }
        if (ring) {
            if (kept.size() <= 2) fail(std::string(message::too_few_ring_vertices));
            if (!same(kept.front(), kept.back())) kept.push_back(kept.front());
        } else if (kept.size() < 2) {
            fail(std::string(message::too_few_line_vertices));
        }
        check_vertices(kept);
        for (const auto& v : kept) emit(v);
        out_.line_ends.push_back(static_cast<std::uint32_t>(out_.vertex_ends.size()));
    }

    Coordinates run(GeometryKind type) {
        out_.depth = in_.depth;
        const auto vertex_count = static_cast<std::uint32_t>(in_.vertex_ends.size());
        switch (type) {
            case GeometryKind::Point:
                if (vertex(0).size() < 2) fail(std::string(message::too_few_dimensions));
                emit(vertex(0));
                break;
            case GeometryKind::MultiPoint: {
                std::vector<std::span<const Number>> all;
                for (std::uint32_t v = 0; v < vertex_count; ++v) all.push_back(vertex(v));
                check_vertices(all);
                for (const auto& v : all) emit(v);
                break;
            }
            case GeometryKind::LineString:
                line(0, vertex_count, false);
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
                    out_.polygon_ends.push_back(static_cast<std::uint32_t>(out_.line_ends.size()));
                }
                break;
            default:
                fail(std::string(message::invalid_parameter));
        }
        return std::move(out_);
    }

private:
    const Coordinates& in_;
    Coordinates out_;
};

}  // namespace

Coordinates normalise_text_coordinates(const Coordinates& in, GeometryKind type) {
    return Normaliser(in).run(type);
}

}  // namespace velmor::geometry
