#include "text_utf8.hpp"

#include "code_runs.hpp"
#include "utf8_text.hpp"

namespace velmor::kit {
namespace {

// Whether any of `n` code units is a surrogate; the whole run is read, without a branch
// per unit, since texts are short and usually have none.
template <class Unit>
bool any_surrogate(const Unit* units, Py_ssize_t n) noexcept {
    bool found = false;
    for (Py_ssize_t i = 0; i < n; ++i) found |= static_cast<Py_UCS4>(units[i]) - 0xD800u < 0x800u;
    return found;
}

// Where the three-byte form of a lone surrogate begins in `bytes` from `from` on (ED,
// then A0..BF, which begins no character of UTF-8, then a continuation byte), or npos.
std::size_t next_surrogate(std::string_view bytes, std::size_t from) noexcept {
    for (std::size_t at = bytes.find('\xED', from); at != std::string_view::npos; at = bytes.find('\xED', at + 1)) {
        if (at + 2 >= bytes.size()) return std::string_view::npos;
        const auto second = static_cast<unsigned char>(bytes[at + 1]);
        const auto third = static_cast<unsigned char>(bytes[at + 2]);
        if ((second & 0xE0) == 0xA0 && (third & 0xC0) == 0x80) return at;
    }
    return std::string_view::npos;
}

// UTF-8 without a surrogate's form, decoded by the interpreter under "replace", which
// its decoder applies itself.
Ref decoded_replacing(std::string_view bytes) {
    return Ref::check(PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "replace"));
}

}  // namespace

bool has_lone_surrogate(PyObject* text) noexcept {
    const Py_ssize_t n = PyUnicode_GET_LENGTH(text);
    switch (PyUnicode_KIND(text)) {
        case PyUnicode_2BYTE_KIND: return any_surrogate(PyUnicode_2BYTE_DATA(text), n);
        case PyUnicode_4BYTE_KIND: return any_surrogate(PyUnicode_4BYTE_DATA(text), n);
        default: return false;
    }
}

std::optional<std::string_view> plain_utf8(PyObject* text) {
    if (const auto ascii = ascii_text(text)) return ascii;
    if (has_lone_surrogate(text)) return std::nullopt;
    // Every code point has a UTF-8 form: the encoder meets no error, and looks no
    // handler up.
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(text, &size);
    if (data == nullptr) throw_python_error();
    return std::string_view(data, static_cast<std::size_t>(size));
}

std::string_view utf8(PyObject* text) {
    if (const auto plain = plain_utf8(text)) return *plain;
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(text, &size);
    // The registry's "strict" handler ran (a script's, maybe), unless a UTF-8 form one
    // made before is kept with the text.
    code_may_have_run();
    if (data == nullptr) throw_python_error();
    return {data, static_cast<std::size_t>(size)};
}

std::string_view utf8_passing_surrogates(PyObject* text, std::string& scratch) {
    if (const auto plain = plain_utf8(text)) return *plain;
    const int kind = PyUnicode_KIND(text);
    const void* data = PyUnicode_DATA(text);
    const Py_ssize_t n = PyUnicode_GET_LENGTH(text);
    scratch.clear();
    scratch.reserve(static_cast<std::size_t>(n) * 3);
    for (Py_ssize_t i = 0; i < n; ++i) append_utf8(scratch, PyUnicode_READ(kind, data, i));
    return scratch;
}

Ref text_passing_surrogates(std::string_view utf8_text) {
    std::size_t at = next_surrogate(utf8_text, 0);
    if (at == std::string_view::npos) return decoded_replacing(utf8_text);
    std::u32string code_points;
    code_points.reserve(utf8_text.size());
    std::size_t from = 0;
    for (;;) {
        const Ref piece = decoded_replacing(utf8_text.substr(from, at == std::string_view::npos ? at : at - from));
        const int kind = PyUnicode_KIND(piece.get());
        const void* data = PyUnicode_DATA(piece.get());
        for (Py_ssize_t i = 0; i < PyUnicode_GET_LENGTH(piece.get()); ++i)
            code_points.push_back(PyUnicode_READ(kind, data, i));
        if (at == std::string_view::npos) break;
        const auto byte = [&](std::size_t k) {
            return static_cast<char32_t>(static_cast<unsigned char>(utf8_text[at + k]));
        };
        code_points.push_back(((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F));
        from = at + 3;
        at = next_surrogate(utf8_text, from);
    }
    return Ref::check(PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, code_points.data(),
                                                static_cast<Py_ssize_t>(code_points.size())));
}

}  // namespace velmor::kit
