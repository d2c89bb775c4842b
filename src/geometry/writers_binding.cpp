// Geometry.dumps and Geometry.toWkt.
//
// dumps is the interpreter's json.dumps(geometry, ensure_ascii=False, indent=4), by the
// module's one JSON writer (core/json_writer.hpp) indented by four: trees of the exact
// built-in types natively, anything else handed whole to json.dumps, so its text and its
// errors are the encoder's own.
//
// toWkt walks the geometry by plain iteration and writes each ordinate as str() does.
#include <charconv>
#include <cstring>
#include <vector>

#include "core/float_text.hpp"
#include "core/json_writer.hpp"
#include "geometry_access.hpp"
#include "geometry_binding.hpp"
#include "text_buffer.hpp"

namespace velmor::geometry {
namespace {

[[noreturn]] void refuse(std::string_view text) { kit::raise_exception(text); }

// The geometry a writer works on: a dictionary as given, anything else loaded first.
Ref geometry_to_write(PyObject* cls, PyObject* geometry) {
    if (PyDict_CheckExact(geometry)) return Ref::borrow(geometry);
    return load_through(cls, geometry);
}

// The text written, lone surrogates in their three-byte form read back as themselves.
Ref text_of_utf8(std::string_view text) { return kit::text_passing_surrogates(text); }

// ---------------------------------------------------------------------------
// dumps

Ref dumps_body(kit::Call& call) {
    Ref geometry = geometry_to_write(call.arg(0), call.arg(1));
    json::TextBuffer out;
    if (json::write_plain(out, geometry.get(), json::indented_by_4)) return text_of_utf8(out.view());
    return json::dumps_by_interpreter(geometry.get(), json::indented_by_4);
}

// ---------------------------------------------------------------------------
// toWkt

Ref to_wkt_body(kit::Call& call);

class WktWriter {
public:
    explicit WktWriter(TextBuffer& out) : out_(out) {}

    // str() of one ordinate.
    void ordinate(PyObject* o) {
        if (PyFloat_CheckExact(o)) {
            out_.advance_to(write_float_repr(PyFloat_AS_DOUBLE(o), out_.tail(float_repr_capacity)));
            return;
        }
        if (PyLong_CheckExact(o)) {
            if (const auto v = kit::integer_value(o)) {
                char* at = out_.tail(24);
                out_.advance_to(std::to_chars(at, at + 24, *v).ptr);
                return;
            }
        }
        if (PyUnicode_CheckExact(o)) {
            text(o);
            return;
        }
        Ref s = kit::str(o);
        text(s.get());
    }

    // Ordinates joined by " ". Out of line: inlined into the loop of vertices() it would
    // take registers from the usual vertex, which xy_of_floats writes.
    [[gnu::noinline]] void vertex(PyObject* v) {
        if (PyList_CheckExact(v)) {
            // Exact lists are walked by index, as their iterator walks them.
            for (Py_ssize_t i = 0; i < PyList_GET_SIZE(v); ++i) {
                if (i != 0) out_.push_back(' ');
                PyObject* o = PyList_GET_ITEM(v, i);
                if (PyFloat_CheckExact(o)) {
                    out_.advance_to(write_float_repr(PyFloat_AS_DOUBLE(o), out_.tail(float_repr_capacity)));
                } else {
                    Ref held = Ref::borrow(o);
                    ordinate(held.get());
                }
            }
            return;
        }
        bool first = true;
        for_each_item(v, [&](PyObject* o) {
            if (!first) out_.push_back(' ');
            first = false;
            ordinate(o);
        });
    }

    // "(" vertices joined by "," ")"
    void vertices(PyObject* list) {
        out_.push_back('(');
        if (PyList_CheckExact(list)) {
            for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list); ++i) {
                if (i != 0) out_.push_back(',');
                PyObject* v = PyList_GET_ITEM(list, i);
                if (xy_of_floats(v)) continue;
                Ref held = Ref::borrow(v);
                vertex(held.get());
            }
        } else {
            bool first = true;
            for_each_item(list, [&](PyObject* v) {
                if (!first) out_.push_back(',');
                first = false;
                vertex(v);
            });
        }
        out_.push_back(')');
    }

    // The usual vertex, an exact list of two floats, in one step (nothing the
    // interpreter runs can intervene); false for any other, left to vertex().
    bool xy_of_floats(PyObject* v) {
        if (!PyList_CheckExact(v) || PyList_GET_SIZE(v) != 2) return false;
        PyObject* x = PyList_GET_ITEM(v, 0);
        PyObject* y = PyList_GET_ITEM(v, 1);
        if (!PyFloat_CheckExact(x) || !PyFloat_CheckExact(y)) return false;
        out_.advance_to(write_float_repr_pair(PyFloat_AS_DOUBLE(x), ' ', PyFloat_AS_DOUBLE(y),
                                              out_.tail(2 * float_repr_capacity)));
        return true;
    }

    // "(" lines joined by "," ")"
    void lines(PyObject* list) {
        out_.push_back('(');
        bool first = true;
        for_each_item(list, [&](PyObject* line) {
            if (!first) out_.push_back(',');
            first = false;
            vertices(line);
        });
        out_.push_back(')');
    }

    void polygons(PyObject* list) {
        out_.push_back('(');
        bool first = true;
        for_each_item(list, [&](PyObject* polygon) {
            if (!first) out_.push_back(',');
            first = false;
            lines(polygon);
        });
        out_.push_back(')');
    }

    // type.upper(), as "{}".format writes it.
    void keyword(PyObject* type) {
        Ref upper = kit::call_method(type, "upper", {});
        if (PyUnicode_CheckExact(upper.get())) {
            text(upper.get());
            return;
        }
        Ref formatted = kit::format(upper.get(), nullptr);
        text(formatted.get());
    }

    // Text of any content: lone surrogates pass through in their three-byte form.
    void text(PyObject* s) {
        std::string scratch;
        out_.append(kit::utf8_passing_surrogates(s, scratch));
    }

    TextBuffer& buffer() { return out_; }

private:
    TextBuffer& out_;
};

void write_wkt(PyObject* cls, PyObject* geometry, TextBuffer& out);

// cls.toWkt(member): the module's own writing into `piece`, or the text a script's own
// toWkt returned.
struct MemberText {
    TextBuffer piece;
    Ref text;
};

MemberText member_text(PyObject* cls, PyObject* member) {
    const kit::Through through(cls, kit::interned("toWkt"), to_wkt_body);
    MemberText result;
    if (through.own()) {
        through.run([&] {
            Ref loaded = geometry_to_write(cls, member);
            write_wkt(cls, loaded.get(), result.piece);
            return 0;
        });
    } else {
        result.text = through.call({member});
    }
    return result;
}

void write_body(WktWriter& writer, GeometryKind kind, PyObject* coordinates) {
    switch (kind) {
        case GeometryKind::Point:
            writer.buffer().push_back('(');
            writer.vertex(coordinates);
            writer.buffer().push_back(')');
            break;
        case GeometryKind::MultiPoint:
        case GeometryKind::LineString: writer.vertices(coordinates); break;
        case GeometryKind::MultiLineString:
        case GeometryKind::Polygon: writer.lines(coordinates); break;
        default: writer.polygons(coordinates); break;
    }
}

void write_wkt(PyObject* cls, PyObject* geometry, TextBuffer& out) {
    Ref type = subscript(geometry, keys->type);
    if (!truth_of(type.get())) refuse(message::invalid_geometry_type);
    WktWriter writer(out);
    if (contains(geometry, keys->coordinates)) {
        Ref coordinates = subscript(geometry, keys->coordinates);
        const GeometryKind kind = coordinate_kind(type.get());
        if (kind == GeometryKind::None) refuse(message::invalid_geometry_type);
        if (PyUnicode_CheckExact(type.get())) {
            // The keyword of a known name: writing it first changes nothing.
            writer.keyword(type.get());
            out.push_back(' ');
            write_body(writer, kind, coordinates.get());
            return;
        }
        // The body is built before type.upper() runs.
        TextBuffer body;
        WktWriter body_writer(body);
        write_body(body_writer, kind, coordinates.get());
        writer.keyword(type.get());
        out.push_back(' ');
        out.append(body);
        return;
    }
    if (contains(geometry, keys->geometries)) {
        Ref members = subscript(geometry, keys->geometries);
        if (is_collection_name(type.get()) && PyList_CheckExact(members.get())) {
            TextBuffer keyword;
            WktWriter(keyword).keyword(type.get());
            // Every member is written before the texts are joined, as ",".join() of a
            // generator takes them all first.
            std::vector<MemberText> texts;
            for_each_item(members.get(), [&](PyObject* member) { texts.push_back(member_text(cls, member)); });
            for (std::size_t i = 0; i < texts.size(); ++i) {
                PyObject* t = texts[i].text.get();
                if (t != nullptr && !PyUnicode_Check(t))
                    kit::raise_format(PyExc_TypeError, "sequence item %zd: expected str instance, %.80s found",
                                      static_cast<Py_ssize_t>(i), Py_TYPE(t)->tp_name);
            }
            out.append(keyword);
            out.append(" (");
            for (std::size_t i = 0; i < texts.size(); ++i) {
                if (i != 0) out.push_back(',');
                if (texts[i].text) writer.text(texts[i].text.get());
                else out.append(texts[i].piece);
            }
            out.push_back(')');
            return;
        }
    }
    refuse(message::invalid_geometry_type);
}

Ref to_wkt_body(kit::Call& call) {
    Ref geometry = geometry_to_write(call.arg(0), call.arg(1));
    TextBuffer out;
    write_wkt(call.arg(0), geometry.get(), out);
    if (!out.ascii()) return text_of_utf8(out.view());
    const std::string_view text = out.view();
    Ref result = Ref::check(PyUnicode_New(static_cast<Py_ssize_t>(text.size()), 127));
    std::memcpy(PyUnicode_1BYTE_DATA(result.get()), text.data(), text.size());
    return result;
}

}  // namespace

kit::Operation dumps_operation() {
    return kit::Operation{
        "dumps",
        kit::Kind::ClassMethod,
        {{"cls"}, {"geometry", "Union[dict, list, str]"}},
        "str",
        "\n        序列化为GeoJSON文本（缩进4个空格，保留非ASCII字符）。\n"
        "        :param geometry: GeoJSON几何字典，或可由loads加载的坐标列表、GeoJSON文本、WKT文本、自由坐标文本\n"
        "        :return: GeoJSON文本，出错时抛出异常\n        ",
        dumps_body};
}

kit::Operation to_wkt_operation() {
    return kit::Operation{
        "toWkt",
        kit::Kind::ClassMethod,
        {{"cls"}, {"geometry", "Union[dict, list, str]"}},
        "str",
        "\n        转换为WKT文本。\n"
        "        :param geometry: GeoJSON几何字典，或可由loads加载的坐标列表、GeoJSON文本、WKT文本、自由坐标文本\n"
        "        :return: WKT文本，出错时抛出异常\n        ",
        to_wkt_body};
}

}  // namespace velmor::geometry
