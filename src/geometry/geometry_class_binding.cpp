// Geometry: the class assembly. The class body holds the constructor and the five class
// methods, whose rows live beside their computations.
#include "core/class_registry.hpp"
#include "geometry_binding.hpp"

namespace velmor::geometry {
namespace {

Ref geometry_init(kit::Call& call) {
    kit::call_base_init(call);
    return kit::none();
}

const char class_doc[] =
    "\n    地学几何对象的加载、编码、转换与序列化类：\n"
    "    读取GeoJSON几何字典、坐标列表、GeoJSON文本、WKT文本与自由坐标文本，\n"
    "    输出缩进的GeoJSON文本或WKT文本，交换顶点的x与y，提取顶点坐标。\n    ";

}  // namespace
}  // namespace velmor::geometry

namespace velmor {

const kit::ClassSpec* geometry_class() {
    using namespace geometry;
    static const kit::ClassSpec spec = [] {
        kit::ClassSpec s{"Geometry", "Geometry", "VelmorBase", class_doc, {}};
        s.entries.emplace_back(kit::Operation{"__init__", kit::Kind::Instance, {{"self"}}, nullptr,
                                              "\n        初始化：仅调用基类构造函数。\n        ", geometry_init});
        s.entries.emplace_back(loads_operation());
        s.entries.emplace_back(dumps_operation());
        s.entries.emplace_back(to_wkt_operation());
        s.entries.emplace_back(swap_xy_operation());
        s.entries.emplace_back(get_xy_operation());
        return s;
    }();
    return &spec;
}

}  // namespace velmor
