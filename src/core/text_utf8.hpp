// The UTF-8 of the interpreter's texts, and texts made from UTF-8, without the codec
// registry.
//
// The interpreter's UTF-8 encoder applies no "strict" handler of its own: at a lone
// surrogate (U+D800..U+DFFF, the only code points without a UTF-8 form) it looks
// "strict" up in the codec registry, where a script may have registered its own under
// that name, and PyUnicode_AsUTF8AndSize keeps whatever that handler made as the text's
// UTF-8 for good. Its decoder likewise looks up every handler but "ignore", "replace"
// and "surrogateescape" at the first byte that is no UTF-8 ("strict" and
// "surrogatepass" included). So the module asks a text for its UTF-8 only once its code
// points show no lone surrogate, and writes and reads the three-byte form of one
// itself; kit::utf8 is the one conversion that may still run a handler, and counts it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ref.hpp"

namespace velmor::kit {

// The characters of an exact text made of ASCII alone, read in place; empty for any
// other. Enough to tell one of the module's own texts (a name, a layout, a keyword),
// which no text that is not ASCII equals. Runs nothing.
inline std::optional<std::string_view> ascii_text(PyObject* text) noexcept {
    if (!PyUnicode_IS_ASCII(text)) return std::nullopt;
    return std::string_view(static_cast<const char*>(PyUnicode_DATA(text)),
                            static_cast<std::size_t>(PyUnicode_GET_LENGTH(text)));
}

// Whether an exact text holds a lone surrogate, read from its code points.
bool has_lone_surrogate(PyObject* text) noexcept;

// The UTF-8 of an exact text without a lone surrogate (no copy; valid while the text
// lives); empty for a text with one. Made without the registry: runs nothing, and
// throws PythonError only when memory runs out.
std::optional<std::string_view> plain_utf8(PyObject* text);

// The UTF-8 of an exact text as PyUnicode_AsUTF8AndSize gives it (no copy; valid while
// the text lives). A text with a lone surrogate runs the registry's "strict" handler,
// which may be a script's, and counts as code run; its error (UnicodeEncodeError,
// unless a script's handler decides otherwise) is thrown.
std::string_view utf8(PyObject* text);

// The UTF-8 of an exact text with each lone surrogate in its three-byte form, as
// encoding with "surrogatepass" writes it, made without the registry: a view of the
// text's own UTF-8 when it has no lone surrogate, else written into `scratch`. Runs
// nothing.
std::string_view utf8_passing_surrogates(PyObject* text, std::string& scratch);

// The text of such UTF-8 (lone surrogates in their three-byte form), as decoding with
// "surrogatepass" reads it, made without the registry; any other byte that is no UTF-8
// reads as U+FFFD, as "replace" reads it. Runs nothing.
Ref text_passing_surrogates(std::string_view utf8);

}  // namespace velmor::kit
