#include "json_object_text.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include "core/json_text.hpp"

namespace velmor::mapgis::geojson {
namespace {

// Beyond this nesting the interpreter's encoder decides (it may raise RecursionError).
constexpr std::size_t plain_depth = 64;

class PlainWriter {
public:
    explicit PlainWriter(TextBuffer& out) : out_(out) {}

    bool value(PyObject* v) {
        if (PyUnicode_CheckExact(v)) return text(v);
        if (v == Py_None) return out_.put("null"), true;
        if (v == Py_True) return out_.put("true"), true;
        if (v == Py_False) return out_.put("false"), true;
        if (PyLong_CheckExact(v)) return integer(v);
        if (PyFloat_CheckExact(v)) return put_real(out_, PyFloat_AS_DOUBLE(v)), true;
        if (PyList_CheckExact(v) || PyTuple_CheckExact(v)) return sequence(v);
        if (PyDict_CheckExact(v)) return dict(v);
        return false;
    }

private:
    bool text(PyObject* v) {
        Py_ssize_t length = 0;
        const char* utf8 = PyUnicode_AsUTF8AndSize(v, &length);
        if (utf8 == nullptr) {
            // A lone surrogate: the interpreter writes it and the file's codec refuses it.
            PyErr_Clear();
            return false;
        }
        put_string(out_, {utf8, static_cast<std::size_t>(length)});
        return true;
    }

    bool integer(PyObject* v) {
        int overflow = 0;
        const long long n = PyLong_AsLongLongAndOverflow(v, &overflow);
        if (overflow == 0) return put_integer(out_, n), true;
        Ref digits = Ref::check(PyObject_Repr(v));
        out_.put(kit::utf8(digits.get()));
        return true;
    }

    bool enter(PyObject* container) {
        if (path_.size() >= plain_depth) return false;
        for (PyObject* p : path_)
            if (p == container) return false;
        path_.push_back(container);
        return true;
    }

    bool sequence(PyObject* v) {
        if (!enter(v)) return false;
        out_.put('[');
        const Py_ssize_t n = PySequence_Fast_GET_SIZE(v);
        for (Py_ssize_t i = 0; i < n; ++i) {
            if (i != 0) out_.put(", ");
            // Items are read afresh: nothing here can change the list meanwhile.
            if (!value(PySequence_Fast_GET_ITEM(v, i))) return false;
        }
        out_.put(']');
        path_.pop_back();
        return true;
    }

    bool key(PyObject* k) {
        if (PyUnicode_CheckExact(k)) return text(k);
        // json.dumps writes these keys as texts.
        if (k == Py_True || k == Py_False || k == Py_None || PyLong_CheckExact(k) || PyFloat_CheckExact(k)) {
            TextBuffer scratch;
            if (k == Py_True) scratch.put("true");
            else if (k == Py_False) scratch.put("false");
            else if (k == Py_None) scratch.put("null");
            else if (PyFloat_CheckExact(k)) put_real(scratch, PyFloat_AS_DOUBLE(k));
            else if (!integer_into(scratch, k)) return false;
            put_string(out_, scratch.view());
            return true;
        }
        return false;
    }

    static bool integer_into(TextBuffer& out, PyObject* v) {
        PlainWriter w(out);
        return w.integer(v);
    }

    bool dict(PyObject* v) {
        if (!enter(v)) return false;
        out_.put('{');
        Py_ssize_t pos = 0;
        PyObject* k = nullptr;
        PyObject* item = nullptr;
        bool first = true;
        while (PyDict_Next(v, &pos, &k, &item)) {
            if (!first) out_.put(", ");
            first = false;
            if (!key(k)) return false;
            out_.put(": ");
            if (!value(item)) return false;
        }
        out_.put('}');
        path_.pop_back();
        return true;
    }

    TextBuffer& out_;
    std::vector<PyObject*> path_;
};

}  // namespace

bool put_plain_object(TextBuffer& out, PyObject* value) {
    const std::size_t mark = out.size();
    PlainWriter writer(out);
    if (writer.value(value)) return true;
    out.truncate(mark);
    return false;
}

Ref interpreter_dumps(PyObject* value) {
    static PyObject* const keywords = [] {
        PyObject* names = PyTuple_Pack(1, kit::interned("ensure_ascii"));
        if (names == nullptr) throw_python_error();
        return names;
    }();
    Ref dumps = kit::get_attr(kit::std_module("json"), "dumps");
    PyObject* args[] = {value, Py_False};
    PyObject* text = PyObject_Vectorcall(dumps.get(), args, 1, keywords);
    kit::code_may_have_run();
    return Ref::check(text);
}

void put_object(TextBuffer& out, PyObject* value) {
    if (put_plain_object(out, value)) return;
    Ref text = interpreter_dumps(value);
    // The file's codec: a lone surrogate fails here with the interpreter's own error.
    Ref encoded = Ref::check(PyUnicode_AsUTF8String(text.get()));
    out.put({PyBytes_AS_STRING(encoded.get()), static_cast<std::size_t>(PyBytes_GET_SIZE(encoded.get()))});
}

TextMemory::TextMemory() : places_(new Place[2 * pair_count]) {}
TextMemory::~TextMemory() = default;

bool TextMemory::put_new(TextBuffer& out, PyObject* text) {
    Py_ssize_t length = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(text, &length);
    if (utf8 == nullptr) {
        // A lone surrogate: the interpreter writes it and the file's codec refuses it.
        PyErr_Clear();
        return false;
    }
    const std::size_t mark = out.size();
    put_string(out, {utf8, static_cast<std::size_t>(length)});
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
