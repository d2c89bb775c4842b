// MapGrid: the class assembly and what its binding files share. The class body is
// built in source order: the constructor, the four class texts, then the operations.
#include "mapgrid_binding.hpp"

#include "sheet_bounds.hpp"

#include "core/class_registry.hpp"
#include "operations.hpp"
#include "sheet_series.hpp"
#include "sheet_text.hpp"

namespace velmor::mapgrid {
namespace {

struct LetterTextInfo {
    const char* stored_name;  // the private name as the class stores it
    const char* value;
};

const LetterTextInfo& info(LetterText which) {
    static const LetterTextInfo infos[] = {
        {"_MapGrid__mapcode", kMapCode},
        {"_MapGrid__mapword", kMapWord},
        {"_MapGrid__mapword5000", kMapWord5000},
        {"_MapGrid__scalecode", kScaleCode},
    };
    return infos[static_cast<int>(which)];
}

// The text objects the class was created with, kept for the life of the process (the
// module exists once per process), so that reading them through a class that did not
// replace them needs no indexing through the interpreter.
PyObject* created_texts[4] = {};

long long text_length(LetterText which) { return static_cast<long long>(std::char_traits<char>::length(info(which).value)); }

}  // namespace

Ref make_letter_text(LetterText which) {
    Ref text = kit::text(info(which).value);
    PyObject*& kept = created_texts[static_cast<int>(which)];
    if (kept == nullptr) kept = Ref(text).release();
    return text;
}

Ref letter_text(PyObject* cls, LetterText which) { return kit::get_attr(cls, info(which).stored_name); }

std::u32string letter_at(PyObject* text, LetterText which, long long index) {
    if (text == created_texts[static_cast<int>(which)] && index >= 0 && index < text_length(which))
        return std::u32string(1, static_cast<char32_t>(info(which).value[index]));
    Ref key = kit::integer(index);
    Ref item = Ref::check(PyObject_GetItem(text, key.get()));
    if (PyUnicode_CheckExact(item.get())) return code_points(item.get());
    Ref empty = kit::text("");
    Ref shown = Ref::check(PyObject_Format(item.get(), empty.get()));
    return code_points(shown.get());
}

long long letter_position(PyObject* text, LetterText which, char32_t letter) {
    if (text == created_texts[static_cast<int>(which)]) {
        const std::string_view value = info(which).value;
        const auto found = letter < 0x80 ? value.find(static_cast<char>(letter)) : std::string_view::npos;
        if (found == std::string_view::npos) fail("Invalid [code] parameter.");
        return static_cast<long long>(found);
    }
    Ref item = text_of(std::u32string_view(&letter, 1));
    const Py_ssize_t found = PySequence_Index(text, item.get());
    if (found < 0) {
        if (!PyErr_ExceptionMatches(PyExc_ValueError)) throw_python_error();
        PyErr_Clear();
        fail("Invalid [code] parameter.");
    }
    return static_cast<long long>(found);
}

long long ClassQuarterLetters::mapword(char32_t upper) const {
    Ref text = letter_text(cls_, LetterText::MapWord);
    return letter_position(text.get(), LetterText::MapWord, upper);
}

long long ClassQuarterLetters::mapword5000(char32_t lower) const {
    Ref text = letter_text(cls_, LetterText::MapWord5000);
    return letter_position(text.get(), LetterText::MapWord5000, lower);
}

std::u32string code_points(PyObject* text) {
    const Py_ssize_t length = PyUnicode_GET_LENGTH(text);
    const int kind = PyUnicode_KIND(text);
    const void* data = PyUnicode_DATA(text);
    std::u32string out(static_cast<std::size_t>(length), U'\0');
    for (Py_ssize_t i = 0; i < length; ++i) out[static_cast<std::size_t>(i)] = PyUnicode_READ(kind, data, i);
    return out;
}

Ref text_of(std::u32string_view code) {
    return Ref::check(PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, code.data(), static_cast<Py_ssize_t>(code.size())));
}

bool is_own_class_method(PyObject* method, PyObject* cls, kit::Body body) {
    return PyMethod_Check(method) && PyMethod_GET_SELF(method) == cls &&
           kit::runs_body(PyMethod_GET_FUNCTION(method), body);
}

Ref boundary_record(const CornerAnswer& corner, long long n, long long row, long long col) {
    Ref north, south, west, east;
    if (n == 1) {
        if (corner.native) {
            north = kit::integer(corner.corner.latitude + 4);
            south = kit::integer(corner.corner.latitude);
            west = kit::integer(corner.corner.longitude);
            east = kit::integer(corner.corner.longitude + 6);
        } else {
            Ref four = kit::integer(4), six = kit::integer(6);
            north = Ref::check(PyNumber_Add(corner.latitude.get(), four.get()));
            south = corner.latitude;
            west = corner.longitude;
            east = Ref::check(PyNumber_Add(corner.longitude.get(), six.get()));
        }
    } else {
        const SheetOffsets o = sheet_offsets(n, row, col);
        if (corner.native) {
            const Boundary b = place(o, static_cast<double>(corner.corner.longitude),
                                     static_cast<double>(corner.corner.latitude));
            north = kit::real(b.north);
            south = kit::real(b.south);
            west = kit::real(b.west);
            east = kit::real(b.east);
        } else {
            // The same grouping, through the interpreter's addition of the returned values.
            auto add = [](PyObject* a, double b) {
                Ref term = kit::real(b);
                return Ref::check(PyNumber_Add(a, term.get()));
            };
            north = add(add(corner.latitude.get(), o.south).get(), o.height);
            south = add(corner.latitude.get(), o.south);
            west = add(corner.longitude.get(), o.west);
            east = add(add(corner.longitude.get(), o.west).get(), o.width);
        }
    }
    Ref record = kit::new_dict();
    kit::set_item(record.get(), "north", north);
    kit::set_item(record.get(), "south", south);
    kit::set_item(record.get(), "west", west);
    kit::set_item(record.get(), "east", east);
    return record;
}

namespace {

using kit::Call;

Ref mapgrid_init(Call& call) {
    kit::call_base_init(call);
    return kit::none();
}

Ref mapcode_text(kit::ClassBuild&) { return make_letter_text(LetterText::MapCode); }
Ref mapword_text(kit::ClassBuild&) { return make_letter_text(LetterText::MapWord); }
Ref mapword5000_text(kit::ClassBuild&) { return make_letter_text(LetterText::MapWord5000); }
Ref scalecode_text(kit::ClassBuild&) { return make_letter_text(LetterText::ScaleCode); }

const char class_doc[] =
    "\n    标准比例尺地形图分幅与编号类（GB/T 13989-2012《国家基本比例尺地形图分幅和编号》）：\n"
    "    由经纬度求 1:100万～1:500 各比例尺图幅的新、旧图号与图廓范围，\n"
    "    由新、旧图号反求比例尺与图廓范围，并按地图缩放级别生成视窗内的图幅格网线。\n    ";

}  // namespace

kit::Operation constructor_operation() {
    return kit::Operation{"__init__", kit::Kind::Instance, {{"self"}}, nullptr,
                          "\n        初始化：仅调用基类构造函数。\n        ", mapgrid_init};
}

}  // namespace velmor::mapgrid

namespace velmor {

const kit::ClassSpec* map_grid_class() {
    using namespace mapgrid;
    static const kit::ClassSpec spec = [] {
        kit::ClassSpec s{"MapGrid", "MapGrid", "VelmorBase", class_doc, {}};
        s.entries.emplace_back(constructor_operation());
        s.entries.emplace_back(kit::Attribute{"__mapcode", mapcode_text});
        s.entries.emplace_back(kit::Attribute{"__mapword", mapword_text});
        s.entries.emplace_back(kit::Attribute{"__mapword5000", mapword5000_text});
        s.entries.emplace_back(kit::Attribute{"__scalecode", scalecode_text});
        s.entries.emplace_back(corner_operation());
        s.entries.emplace_back(map_operation());
        s.entries.emplace_back(parse_operation());
        // s.entries.emplace_back(grid_operation());  (waits for the generator type)
        return s;
    }();
    return &spec;
}

}  // namespace velmor
