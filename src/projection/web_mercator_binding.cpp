// Projection.webMercator: forward when a longitude and a latitude are given, otherwise
// inverse from x and y, on the sphere of the WGS 84 semi-major axis.
#include "formulas_by_interpreter.hpp"
#include "operations.hpp"
#include "projection_binding.hpp"
#include "web_mercator.hpp"

namespace velmor::projection {
namespace {

using kit::Call;

double value_of(const Call& call, std::size_t i) { return PyFloat_AS_DOUBLE(call.arg(i)); }

Ref plane_pair(MercatorPoint p) { return float_pair(p.first, p.second); }

Ref web_mercator(Call& call) {
    // Web Mercator always uses the WGS 84 record of the class's own table; its radius is
    // read before anything is checked.
    const Ref a = kit::get_attr(datum_record(call.arg(0), names->wgs84).get(), names->a);
    const std::optional<double> radius = native_number(a.get(), exact_integer_limit);

    if (!call.is_none(1) && !call.is_none(2)) {
        const double longitude = value_of(call, 1), latitude = value_of(call, 2);
        if (radius) return plane_pair(web_mercator_forward(*radius, longitude, latitude));
        return by_interpreter::web_mercator_forward(kit::Number::of(a), longitude, latitude);
    }
    if (!call.is_none(3) && !call.is_none(4)) {
        const double x = value_of(call, 3), y = value_of(call, 4);
        if (radius) return plane_pair(web_mercator_inverse(*radius, x, y));
        return by_interpreter::web_mercator_inverse(kit::Number::of(a), x, y);
    }
    kit::raise_exception("Invalid parameter.");
}

}  // namespace

kit::Operation web_mercator_operation() {
    return kit::Operation{
        "webMercator",
        kit::Kind::ClassMethod,
        {{"cls"},
         {"longitude", "float", kit::none_default},
         {"latitude", "float", kit::none_default},
         {"x", "float", kit::none_default},
         {"y", "float", kit::none_default}},
        "tuple",
        "\n        球面墨卡托（Web墨卡托）投影：给出经纬度时正算，否则由x、y反算；球半径取WGS84椭球长半轴。\n"
        "        :param longitude: 经度（十进制度），省略时取默认值：None\n"
        "        :param latitude: 纬度（十进制度），省略时取默认值：None\n"
        "        :param x: 东向坐标（米），省略时取默认值：None\n"
        "        :param y: 北向坐标（米），省略时取默认值：None\n"
        "        :return: 正算为(x, y)，反算为(经度, 纬度)\n        ",
        web_mercator};
}

}  // namespace velmor::projection
