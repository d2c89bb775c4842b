// Projection.webMercator: forward when a longitude and a latitude are given, otherwise
// inverse from x and y, on the sphere of the WGS 84 semi-major axis.
#include "operations.hpp"
#include "projection_binding.hpp"
#include "web_mercator.hpp"

namespace velmor::projection {
namespace {

using kit::Call;

double value_of(const Call& call, std::size_t i) { return PyFloat_AS_DOUBLE(call.arg(i)); }

Ref web_mercator(Call& call) {
    // Web Mercator always uses the WGS 84 record of the class's own table.
    const double a = record_real(datum_record(call.arg(0), names->wgs84).get(), "a");

    PlanePoint p;
    if (!call.is_none(1) && !call.is_none(2))
        p = web_mercator_forward(a, value_of(call, 1), value_of(call, 2));
    else if (!call.is_none(3) && !call.is_none(4))
        p = web_mercator_inverse(a, value_of(call, 3), value_of(call, 4));
    else
        kit::raise_exception("Invalid parameter.");
    return kit::tuple({kit::real(p.first), kit::real(p.second)});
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
