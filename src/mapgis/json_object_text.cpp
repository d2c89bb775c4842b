#include "json_object_text.hpp"

#include "core/json_writer.hpp"

namespace velmor::mapgis::geojson {

bool put_plain_object(TextBuffer& out, PyObject* value) { return json::write_plain(out, value, json::one_line); }

Ref interpreter_dumps(PyObject* value) { return json::dumps_by_interpreter(value, json::one_line); }

void put_object(TextBuffer& out, PyObject* value) {
    if (put_plain_object(out, value)) return;
    Ref text = interpreter_dumps(value);
    // Only a json.dumps a script put in place returns anything but a text; the file's
    // write refuses it as it refuses every argument that is not a str (a subclass of str
    // is written as the text it holds).
    if (!PyUnicode_Check(text.get()))
        kit::raise_format(PyExc_TypeError, "write() argument must be str, not %.50s",
                          text.get() == Py_None ? "None" : Py_TYPE(text.get())->tp_name);
    // The file's codec: a lone surrogate runs the registry's "strict" handler, as the
    // file's own encoder would, and fails with its error.
    out.put(kit::utf8(text.get()));
}

TextMemory::TextMemory() : places_(new Place[2 * pair_count]) {}
TextMemory::~TextMemory() = default;

bool TextMemory::put_new(TextBuffer& out, PyObject* text) {
    // A lone surrogate: the interpreter writes it, and the file's codec meets it.
    const std::optional<std::string_view> utf8 = kit::plain_utf8(text);
    if (!utf8) return false;
    const std::size_t mark = out.size();
    put_string(out, *utf8);
    const std::size_t size = out.size() - mark;
    if (size <= kept_bytes) {
        // The newest text first, the one it displaces second.
        Place* pair = &places_[pair_of(text)];
        pair[1] = std::move(pair[0]);
        std::memcpy(pair[0].json, out.data() + mark, size);
        pair[0].size = size;
        pair[0].text = Ref::borrow(text);
    }
    return true;
}

}  // namespace velmor::mapgis::geojson
