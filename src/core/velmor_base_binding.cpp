// VelmorBase: the base of the GIS classes, with the two byte-field decoders the MapGIS
// readers use for text fields and one-byte codes.
#include "byte_fields.hpp"
#include "byte_helpers.hpp"
#include "class_registry.hpp"
#include "kit.hpp"

namespace velmor {

namespace base {
namespace {

// Whether the interpreter decodes `encoding` (as normalised for the lookup: lower case,
// other characters than letters, digits and dots as "_") with one of its own decoders,
// without the codec registry: then decoding runs no code of a script.
bool decoded_without_registry(std::string_view encoding) {
    char normal[16];
    if (encoding.size() >= sizeof normal) return false;
    for (std::size_t i = 0; i < encoding.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(encoding[i]);
        normal[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a')
                    : ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.') ? static_cast<char>(c)
                                                                                        : '_';
    }
    const std::string_view name(normal, encoding.size());
    for (const char* own : {"utf_8", "utf8", "ascii", "us_ascii", "latin1", "latin_1", "iso_8859_1", "iso8859_1"})
        if (name == own) return true;
    return false;
}

}  // namespace

Ref text_of_field(std::string_view data, PyObject* encoding_text) {
    const std::string_view piece = before_first_zero(data);
    // The codec name is converted as decode's argument is, before anything else: a lone
    // surrogate or a NUL in it is refused even when there is nothing to decode.
    const std::string_view encoding = kit::utf8(encoding_text);
    if (encoding.size() != std::strlen(encoding.data())) kit::raise(PyExc_ValueError, "embedded null character");
    // Nothing to decode: the codec is not looked up, as the interpreter's decode does.
    if (piece.empty()) return kit::text("");
    // The names the interpreter decodes itself read the module's memory and hand it to
    // nobody. Any other is decoded from a bytes object of the interpreter's, as
    // bytes.decode decodes: a codec of a script's is handed a view of that object's
    // memory, never of the module's.
    PyObject* result = nullptr;
    if (decoded_without_registry(encoding)) {
        result = PyUnicode_Decode(piece.data(), static_cast<Py_ssize_t>(piece.size()), encoding.data(), "ignore");
    } else {
        const Ref bytes = Ref::check(PyBytes_FromStringAndSize(piece.data(), static_cast<Py_ssize_t>(piece.size())));
        result = PyUnicode_Decode(PyBytes_AS_STRING(bytes.get()), PyBytes_GET_SIZE(bytes.get()), encoding.data(), "ignore");
        kit::code_may_have_run();
    }
    Ref decoded = Ref::check(result);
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
