// Projection.angle: decimal degrees <-> degree-minute-second text.
#include <optional>
#include <string>

#include "angle_text.hpp"
#include "core/float_text.hpp"
#include "operations.hpp"

namespace velmor::projection {
namespace {

using kit::Call;

// The text an argument is matched as: a text unchanged, anything else its str().
Ref text_of(PyObject* value) {
    if (PyUnicode_Check(value)) return Ref::borrow(value);
    return kit::str(value);
}

// The code points of a text, read directly so that any text (lone surrogates too) can
// be scanned.
std::u32string code_points(PyObject* text) {
    const Py_ssize_t length = PyUnicode_GET_LENGTH(text);
    const int kind = PyUnicode_KIND(text);
    const void* data = PyUnicode_DATA(text);
    std::u32string out(static_cast<std::size_t>(length), U'\0');
    for (Py_ssize_t i = 0; i < length; ++i) out[static_cast<std::size_t>(i)] = PyUnicode_READ(kind, data, i);
    return out;
}

// abs(int(digit)) as round() takes it: None means no rounding, a count beyond any
// machine integer rounds nothing away.
std::optional<long long> decimals_of(PyObject* digit) {
    if (digit == Py_None) return std::nullopt;
    Ref as_integer = kit::to_int(digit);
    Ref magnitude = kit::absolute(as_integer.get());
    return kit::as_ssize(magnitude.get(), nullptr);
}

Ref angle(Call& call) {
    PyObject* deg = call.arg(0);
    PyObject* dms = call.arg(1);
    PyObject* digit = call.arg(2);
    if (deg != Py_None) {
        const Sexagesimal parts = split_decimal_angle(code_points(text_of(deg).get()));
        return kit::text(sexagesimal_text(parts, decimals_of(digit)));
    }
    if (dms != Py_None) {
        const double value = read_angle_text(code_points(text_of(dms).get()));
        const auto decimals = decimals_of(digit);
        return kit::real(decimals ? round_to_digits(value, *decimals) : value);
    }
    kit::raise_exception("Invalid parameter.");
}

}  // namespace

kit::Operation angle_operation() {
    return kit::Operation{
        "angle",
        kit::Kind::StaticMethod,
        {{"deg", "Union[float, str]", kit::none_default},
         {"dms", "Union[float, str]", kit::none_default},
         {"digit", "Union[int, str]", kit::none_default}},
        "Union[float, str]",
        "\n        角度换算：给出deg时将十进制度转换为度分秒文本，否则将度分秒（dms）转换为十进制度。\n"
        "        度分秒可写作 120°30′15″、120度30分15秒 或紧凑形式 1203015。\n"
        "        :param deg: 十进制度，数值或文本，范围 -360～+360，省略时取默认值：None\n"
        "        :param dms: 度分秒，文本或数值，省略时取默认值：None\n"
        "        :param digit: 保留小数位数（度→度分秒时为秒的位数，度分秒→度时为度的位数），"
        "省略时取默认值：None（不取舍）\n"
        "        :return: 度分秒文本或十进制度\n        ",
        angle};
}

}  // namespace velmor::projection
