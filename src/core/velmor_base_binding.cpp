// VelmorBase: the base of the GIS classes, with the two byte-field decoders the MapGIS
// readers use for text fields and one-byte codes.
#include "byte_fields.hpp"
#include "byte_helpers.hpp"
#include "class_registry.hpp"
#include "kit.hpp"

namespace velmor {

namespace base {
Ref text_of_field(std::string_view data, PyObject* encoding_text) {
    const std::string_view piece = before_first_zero(data);
    // The codec name is converted as decode's argument is, before anything else: a lone
    // surrogate or a NUL in it is refused even when there is nothing to decode.
    const std::string_view encoding = kit::utf8(encoding_text);
    if (encoding.size() != std::strlen(encoding.data())) kit::raise(PyExc_ValueError, "embedded null character");
    // Nothing to decode: the codec is not looked up, as the interpreter's decode does.
    if (piece.empty()) return kit::text("");
    // A codec of a script's is handed a view of a bytes object of the interpreter's,
    // never of the module's memory (kit::decode).
    Ref decoded = kit::decode(piece, encoding.data(), "ignore");
    // A codec of a script's may decode to an instance of a subclass of str, whose own
    // rstrip (a script's, maybe) is the one the method call finds.
    if (!PyUnicode_CheckExact(decoded.get())) return kit::call_method(decoded.get(), "rstrip", {});
    // Trailing white space as the text type counts it (U+3000 included).
    Py_ssize_t end = PyUnicode_GET_LENGTH(decoded.get());
    const int kind = PyUnicode_KIND(decoded.get());
    const void* text = PyUnicode_DATA(decoded.get());
    while (end > 0 && Py_UNICODE_ISSPACE(PyUnicode_READ(kind, text, end - 1))) --end;
    if (end == PyUnicode_GET_LENGTH(decoded.get())) return decoded;
    return Ref::check(PyUnicode_Substring(decoded.get(), 0, end));
}

Ref integer_of_field(std::string_view data) {
    if (data.size() == 1) return kit::integer(static_cast<unsigned char>(data[0]));
    if (data.empty()) return kit::integer(0);
    return Ref::check(PyLong_FromUnsignedNativeBytes(
        data.data(), data.size(), Py_ASNATIVEBYTES_LITTLE_ENDIAN | Py_ASNATIVEBYTES_UNSIGNED_BUFFER));
}

namespace {

std::string_view bytes_view(PyObject* data) {
    return {PyBytes_AS_STRING(data), static_cast<std::size_t>(PyBytes_GET_SIZE(data))};
}

}  // namespace

Ref bytes_to_str_body(kit::Call& call) { return text_of_field(bytes_view(call.arg(0)), call.arg(1)); }

Ref bytes_integer_body(kit::Call& call) { return integer_of_field(bytes_view(call.arg(0))); }

}  // namespace base

const kit::ClassSpec* velmor_base_class() {
    using kit::Kind;
    static const kit::ClassSpec spec{
        "VelmorBase", "VelmorBase", "Messenger", "\n    GIS基类\n    ",
        {
            kit::Operation{"bytesToStr", Kind::StaticMethod,
                           {{"data", "bytes"}, {"encoding", "str", kit::text_default("GB2312")}}, "str",
                           "\n        将字节串中结尾0x00字符之前的部分解码为字符串，去除尾部空白，"
                           "忽略无法解码的字符。\n"
                           "        :param data: 字节串\n"
                           "        :param encoding: 编码（代码页），省略时取默认值：'GB2312'\n"
                           "        :return: 字符串\n        ",
                           base::bytes_to_str_body},
            kit::Operation{"bytesInteger", Kind::StaticMethod, {{"data", "bytes"}}, "int",
                           "\n        将单字节字符值转换为整数（小端无符号）。\n"
                           "        :param data: 字节串\n"
                           "        :return: 整数\n        ",
                           base::bytes_integer_body},
        }};
    return &spec;
}

}  // namespace velmor
