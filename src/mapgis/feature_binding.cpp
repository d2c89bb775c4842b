// MapGisFile.getFeature: the lazy iteration over the valid features of a vector file.
//
// The call only checks its argument and returns the generator; the scan starts at the
// first item requested (feature_scan.hpp) and holds the data file open until it ends,
// fails, or the generator is closed or dropped. Each item is a new feature dictionary
// in the key order of its kind.
#include "feature_binding.hpp"

#include "vector_operations.hpp"

namespace velmor::mapgis {
namespace {

namespace f = features;

// The key texts of a feature dictionary (feature_keys.hpp).
kit::Prepared<const kit::TableTexts<feature_key_texts, &FeatureKeyText::text>> key_texts;

Ref pair_of(const f::Vertex& v) {
    Ref pair = Ref::check(PyList_New(2));
    PyList_SET_ITEM(pair.get(), 0, kit::real(v.x).release());
    PyList_SET_ITEM(pair.get(), 1, kit::real(v.y).release());
    return pair;
}

// The lists of a giant feature's vertices take long to make, so the pacer may check
// for signals between two vertices (`checks`: whether it may for this geometry).
Ref list_of(std::span<const f::Vertex> vertices, WorkPacer& pacer, bool checks) {
    kit::ListFill list(vertices.size(), checks);
    for (std::size_t k = 0; k < vertices.size(); ++k) {
        list.set(k, pair_of(vertices[k]));
        pacer.did(1);
    }
    return list.done();
}

Ref rings_of(const f::Rings& rings, WorkPacer& pacer, bool checks) {
    kit::ListFill all(rings.count(), checks);
    for (std::size_t r = 0; r < rings.count(); ++r) {
        kit::ListFill ring(rings.ring_size(r), checks);
        std::size_t at = 0;
        for (const f::Piece& piece : rings.ring(r)) {
            piece.walk(rings.store(), [&](const f::Vertex& v) {
                ring.set(at++, pair_of(v));
                pacer.did(1);
            });
        }
        all.set(r, ring.done());
    }
    return all.done();
}

Ref geometry_of(const FeatureParts& parts, WorkPacer& pacer) {
    const bool checks = pacer.reaches_check(static_cast<std::int64_t>(geometry_vertices(parts)));
    Ref geometry = kit::new_dict();
    switch (parts.kind) {
        case FileKind::Point: {
            kit::set_item(geometry.get(), "type", kit::text("Point"));
            Ref coordinates = Ref::check(PyList_New(2));
            PyList_SET_ITEM(coordinates.get(), 0, parts.x.to_object().release());
            PyList_SET_ITEM(coordinates.get(), 1, parts.y.to_object().release());
            kit::set_item(geometry.get(), "coordinates", coordinates);
            break;
        }
        case FileKind::Line:
            kit::set_item(geometry.get(), "type", kit::text("LineString"));
            kit::set_item(geometry.get(), "coordinates", list_of(parts.line, pacer, checks));
            break;
        case FileKind::Polygon:
            kit::set_item(geometry.get(), "type", kit::text("Polygon"));
            kit::set_item(geometry.get(), "coordinates", rings_of(*parts.rings, pacer, checks));
            break;
    }
    return geometry;
}

}  // namespace

Ref style_dict(const FeatureParts& parts) {
    Ref style = kit::new_dict();
    for (const StyleItem& item : parts.style) kit::set_item(style.get(), item.key.get(), item.value.to_object());
    return style;
}

Ref feature_dict(const FeatureParts& parts, WorkPacer& pacer) {
    Ref feature = kit::new_dict();
    for (const FeatureKey key : feature_keys(parts.kind)) {
        Ref value;
        switch (key) {
            case FeatureKey::Type: value = kit::text("Feature"); break;
            case FeatureKey::SubType: value = parts.point_kind.to_object(); break;
            case FeatureKey::Id: value = kit::integer(parts.id); break;
            case FeatureKey::Geometry: value = geometry_of(parts, pacer); break;
            case FeatureKey::Style: value = parts.has_style ? style_dict(parts) : kit::none(); break;
            case FeatureKey::Properties: value = parts.properties; break;
            case FeatureKey::TimeStamp: value = parts.time_stamp; break;
        }
        kit::set_item(feature.get(), (*key_texts)[key_index(key)], value);
    }
    return feature;
}

namespace {

// Vertices made into lists between two checks for signals: about a millisecond.
constexpr std::int64_t vertices_made_between_checks = 4096;

class FeatureIteration final : public kit::GeneratorState {
public:
    explicit FeatureIteration(PyObject* reader) : scan_(reader, false) {}
    Ref next() override {
        if (!scan_.next(parts_)) return {};
        WorkPacer pacer(kit::check_signals, vertices_made_between_checks);
        Ref feature = feature_dict(parts_, pacer);
        parts_.clear();
        parts_.previous = feature;
        return feature;
    }
    void release() override {
        parts_.clear();
        scan_.release();
        parts_.previous.reset();
    }
    int traverse(visitproc visit, void* arg) override {
        if (int e = kit::visit(parts_.previous, visit, arg)) return e;
        return scan_.traverse(visit, arg);
    }

private:
    FeatureScan scan_;
    FeatureParts parts_;
};

const char get_feature_doc[] =
    "\n"
    "        依次枚举MapGIS点、线、面文件中可枚举的有效要素对象。\n"
    "        注：可枚举要素数量（含已删除要素）建议参考实例成员【RecordCount】，"
    "有效要素数量（不含已删除要素）建议参考实例成员【FeatureCount】\n"
    "        :return: 依次返回可枚举的单个有效要素对象，失败时抛出异常\n"
    "\n"
    "        # mapgis = MapGisFile(\"D:/Data/demo.wp\")\n"
    "        # for feature in mapgis.getFeature():\n"
    "        #     print(feature)\n"
    "        要素字典的键：type、id、geometry、style、properties、timeStamp\n"
    "        ";

}  // namespace

Ref get_feature_body(kit::Call& call) {
    return kit::make_generator(std::make_unique<FeatureIteration>(call.arg(0)), "getFeature", "MapGisFile.getFeature");
}

kit::Operation get_feature_operation() {
    return kit::Operation{"getFeature", kit::Kind::Instance, {{"self"}}, "Iterator", get_feature_doc, get_feature_body};
}

}  // namespace velmor::mapgis
