// Projection.zone and Projection.centralMeridian.
#include <string>

#include "operations.hpp"
#include "projection_binding.hpp"
#include "zones.hpp"

namespace velmor::projection {
namespace {

using kit::Call;

// zoneCode == 3; any other integer, however large, means 6-degree zones.
bool three_degree(PyObject* zone_code) {
    int overflow = 0;
    const long long v = kit::as_long_long(zone_code, overflow);
    return overflow == 0 && v == 3;
}

}  // namespace

// Declared ahead so that zone_through_class can hand it to Through before its definition.
Ref zone_body(Call& call);

namespace {

// cls.zone(longitude=..., zoneCode=...) through the class called, so that a subclass's
// own zone numbering is used.
Ref zone_through_class(PyObject* cls, PyObject* longitude, PyObject* zone_code) {
    // zone_body is passed so that Through can tell the class's own zone operation from one a
    // subclass puts in its place.
    Ref result = kit::Through(cls, names->zone, zone_body).call({longitude, zone_code}, names->zone_keywords);
    // The zone number is declared an integer: another answer is refused like a result.
    if (result.get() != Py_None && !PyLong_CheckExact(result.get())) {
        kit::raise_format(PyExc_TypeError, "Expected int, got %.200s", Py_TYPE(result.get())->tp_name);
    }
    return result;
}

}  // namespace

// Arguments are cls, longitude and zoneCode. For example, longitude 117 with 6-degree zones gives
// floor((117 + 6) / 6) = 20, and with 3-degree zones floor((117 + 1.5) / 3) = 39.
Ref zone_body(Call& call) { return kit::integer(zone_number(call.real(1), three_degree(call.arg(2)))); }

// Arguments are cls, longitude, zone and zoneCode. A given longitude overrides any given zone.
Ref central_meridian_body(Call& call) {
    PyObject* cls = call.arg(0);
    Ref zone_number = Ref::borrow(call.arg(2));
    PyObject* zone_code = call.arg(3);
    if (!call.is_none(1)) zone_number = zone_through_class(cls, call.arg(1), zone_code);
    // None is reached when neither a longitude nor a zone is given, or when a subclass's zone
    // answers None.
    if (zone_number.get() == Py_None) kit::raise_exception("Invalid [zone] parameter.");
    const bool three = three_degree(zone_code);

    // A zone number too large for a long long is reported in the range error by its own text
    // instead of being converted.
    int overflow = 0;
    const long long z = kit::as_long_long(zone_number.get(), overflow);
    if (overflow != 0) {
        Ref text = kit::str(zone_number.get());
        fail_zone_out_of_range(kit::utf8(text.get()), three);
    }
    // Zone 20 of 6 degrees gives (20 - 0.5) * 6 = 117.0. Zone 100 of 3 degrees gives 300 - 360 =
    // -60.
    const CentralMeridian cm = central_meridian_of_zone(z, three);
    // A 3-degree zone returns a Python int and a 6-degree zone a float, as CentralMeridian's flag
    // says.
    return cm.is_integer ? kit::integer(cm.integer) : kit::real(cm.real);
}

kit::Operation zone_operation() {
    return kit::Operation{
        "zone",
        kit::Kind::ClassMethod,
        {{"cls"}, {"longitude", "float"}, {"zoneCode", "int", kit::integer_default(6)}},
        "int",
        "\n        计算经度所在的投影带号：6度带为1～60，3度带为1～120，自0度经线起向东编号。\n"
        "        :param longitude: 经度（十进制度），范围 -180～+180\n"
        "        :param zoneCode: 分带宽度，3为3度带，其它值均按6度带，省略时取默认值：6\n"
        "        :return: 投影带号\n        ",
        zone_body};
}

kit::Operation central_meridian_operation() {
    return kit::Operation{
        "centralMeridian",
        kit::Kind::ClassMethod,
        {{"cls"},
         {"longitude", "float", kit::none_default},
         {"zone", "int", kit::none_default},
         {"zoneCode", "int", kit::integer_default(6)}},
        "float",
        "\n        计算投影带的中央经线：由带内任一经度或带号求得，二者都给出时以经度为准。\n"
        "        :param longitude: 带内经度（十进制度），省略时取默认值：None\n"
        "        :param zone: 投影带号，省略时取默认值：None\n"
        "        :param zoneCode: 分带宽度，3为3度带，其它值均按6度带，省略时取默认值：6\n"
        "        :return: 中央经线（十进制度），3度带为整数，6度带为浮点数\n        ",
        central_meridian_body};
}

}  // namespace velmor::projection
