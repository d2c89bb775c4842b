#include "json_writer.hpp"

#include <array>
#include <cstring>
#include <optional>
#include <string_view>

#include "json_text.hpp"
#include "kit.hpp"
#include "stack_guard.hpp"

namespace velmor::json {
namespace {

// The native writer of one value; `Indented` is the layout's choice, fixed per writer so
// that the one-line text pays nothing for the line breaks it never writes.
template <bool Indented>
class PlainWriter {
public:
    PlainWriter(TextBuffer& out, const Layout& layout) : out_(out), layout_(layout) {}

    bool value(PyObject* v) {
        if (PyFloat_CheckExact(v)) return real(PyFloat_AS_DOUBLE(v)), true;
        if (PyUnicode_CheckExact(v)) return text(v);
        if (PyLong_CheckExact(v)) return integer(v), true;
        if (PyList_CheckExact(v)) return sequence(v, PySequence_Fast_ITEMS(v), PyList_GET_SIZE(v));
        if (PyDict_CheckExact(v)) return dict(v);
        if (PyTuple_CheckExact(v)) return sequence(v, PySequence_Fast_ITEMS(v), PyTuple_GET_SIZE(v));
        if (v == Py_None) return out_.put("null"), true;
        if (v == Py_True) return out_.put("true"), true;
        if (v == Py_False) return out_.put("false"), true;
        return false;
    }

private:
    void real(double x) { out_.advance_to(write_real(out_.room(real_capacity), x)); }

    void integer(PyObject* v) {
        if (const std::optional<long long> n = kit::integer_value(v)) {
            out_.advance_to(write_integer(out_.room(integer_capacity), *n));
            return;
        }
        // int.__repr__, as the encoder writes every int, with its failure beyond the
        // interpreter's digit limit.
        Ref digits = kit::repr(v);
        out_.put(kit::utf8(digits.get()));
    }

    bool text(PyObject* v) {
        // A lone surrogate has no UTF-8 of its own: the interpreter's encoder would ask
        // the codec registry's "strict" handler (a script's, maybe) for one. json.dumps
        // writes the surrogate itself, and so writes the whole value.
        const std::optional<std::string_view> utf8 = kit::plain_utf8(v);
        if (!utf8) return false;
        out_.advance_to(write_string(out_.room(string_capacity(utf8->size())), *utf8));
        return true;
    }

    // The keys json.dumps takes besides texts, written as the texts it makes of them.
    bool key(PyObject* k) {
        if (PyUnicode_CheckExact(k)) return text(k);
        if (PyFloat_CheckExact(k)) {
            out_.put('"');
            real(PyFloat_AS_DOUBLE(k));
        } else if (k == Py_True || k == Py_False || k == Py_None) {
            out_.put(k == Py_True ? "\"true" : k == Py_False ? "\"false" : "\"null");
        } else if (PyLong_CheckExact(k)) {
            out_.put('"');
            integer(k);
        } else {
            return false;
        }
        out_.put('"');
        return true;
    }

    // One level down into `container`: false when the interpreter must write it (too
    // deep for this writer or for the room left on the stack, or inside itself).
    bool enter(PyObject* container) {
        if (depth_ == deepest || stack_nearly_exhausted()) return false;
        for (std::size_t k = 0; k < depth_; ++k)
            if (path_[k] == container) return false;
        path_[depth_++] = container;
        return true;
    }

    // Before a member or an element: the separator after the one before, then its line.
    void before_item(bool first) {
        if (!first) out_.put(layout_.item_separator);
        if constexpr (Indented) new_line();
    }

    // After the last member or element, one level up: the closing line.
    void leave(char close) {
        --depth_;
        if constexpr (Indented) new_line();
        out_.put(close);
    }

    void new_line() {
        const std::size_t blanks = static_cast<std::size_t>(layout_.indent) * depth_;
        char* w = out_.room(blanks + 1);
        *w = '\n';
        std::memset(w + 1, ' ', blanks);
        out_.advance_to(w + 1 + blanks);
    }

    // Items are read in place, and a dictionary's values borrowed: nothing the writer does
    // runs a script's code (it reads exact built-in objects, makes an int's text and a
    // text's UTF-8 only where no error handler is asked for, and makes no object the
    // cycle collector tracks), so nothing can change or free the container meanwhile.
    bool sequence(PyObject* v, PyObject* const* items, Py_ssize_t n) {
        if (n == 0) return out_.put("[]"), true;
        if (!enter(v)) return false;
        out_.put('[');
        for (Py_ssize_t i = 0; i < n; ++i) {
            before_item(i == 0);
            if (!value(items[i])) return false;
        }
        leave(']');
        return true;
    }

    bool dict(PyObject* v) {
        if (PyDict_GET_SIZE(v) == 0) return out_.put("{}"), true;
        if (!enter(v)) return false;
        out_.put('{');
        Py_ssize_t position = 0;
        PyObject* k = nullptr;
        PyObject* item = nullptr;
        bool first = true;
        while (PyDict_Next(v, &position, &k, &item)) {
            before_item(first);
            first = false;
            if (!key(k)) return false;
            out_.put(layout_.key_separator);
            if (!value(item)) return false;
        }
        leave('}');
        return true;
    }

    TextBuffer& out_;
    const Layout& layout_;
    // The containers being written, outermost first.
    std::array<PyObject*, deepest> path_;
    std::size_t depth_ = 0;
};

template <bool Indented>
bool write_with(TextBuffer& out, PyObject* value, const Layout& layout) {
    PlainWriter<Indented> writer(out, layout);
    return writer.value(value);
}

}  // namespace

bool write_plain(TextBuffer& out, PyObject* value, const Layout& layout) {
    const std::size_t mark = out.size();
    bool written = false;
    try {
        written = layout.indented() ? write_with<true>(out, value, layout) : write_with<false>(out, value, layout);
    } catch (...) {
        out.truncate(mark);
        throw;
    }
    if (!written) out.truncate(mark);
    return written;
}

Ref dumps_by_interpreter(PyObject* value, const Layout& layout) {
    // Only the options the call names, as a json.dumps a script put in place sees them;
    // the separators are those the encoder takes by default with either indent.
    Ref dumps = kit::get_attr(kit::std_module("json"), "dumps");
    if (!layout.indented()) {
        Ref names = kit::tuple({Ref::borrow(kit::interned("ensure_ascii"))});
        PyObject* args[] = {value, Py_False};
        return kit::vectorcall(dumps.get(), args, 1, names.get());
    }
    Ref indent = kit::integer(layout.indent);
    Ref names = kit::tuple({Ref::borrow(kit::interned("ensure_ascii")), Ref::borrow(kit::interned("indent"))});
    PyObject* args[] = {value, Py_False, indent.get()};
    return kit::vectorcall(dumps.get(), args, 1, names.get());
}

}  // namespace velmor::json
