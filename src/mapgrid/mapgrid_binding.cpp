// MapGrid: the class assembly and what its binding files share. The class body is
// built in source order: the constructor, the four class texts, then the operations.
#include "mapgrid_binding.hpp"

#include "sheet_bounds.hpp"

#include "core/class_registry.hpp"
#include "operations.hpp"
#include "sheet_corner.hpp"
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

PyObject* stored_names[4] = {};

long long text_length(LetterText which) { return static_cast<long long>(std::char_traits<char>::length(info(which).value)); }

}  // namespace

const Names& names() {
    static const Names n{kit::interned("_MapGrid__corner1000000"), kit::interned("map"), kit::interned("parse"),
                         kit::interned("new"), kit::interned("old"), kit::interned("boundary"),
                         kit::interned("scale"), kit::interned("north"), kit::interned("south"),
                         kit::interned("west"), kit::interned("east"), kit::interned("longitude"),
                         kit::interned("latitude")};
    return n;
}

void put(PyObject* dict, PyObject* key, const Ref& value) { check_status(PyDict_SetItem(dict, key, value.get())); }

Ref make_letter_text(LetterText which) {
    Ref text = kit::text(info(which).value);
    PyObject*& kept = created_texts[static_cast<int>(which)];
    if (kept == nullptr) kept = Ref(text).release();
    return text;
}

Ref letter_text(PyObject* cls, LetterText which) {
    PyObject*& name = stored_names[static_cast<int>(which)];
    if (name == nullptr) name = kit::interned(info(which).stored_name);
    return Ref::check(PyObject_GetAttr(cls, name));
}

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

CodePoints::CodePoints(PyObject* text) {
    const Py_ssize_t length = PyUnicode_GET_LENGTH(text);
    length_ = static_cast<std::size_t>(length);
    char32_t* out = inline_;
    if (length_ > std::size(inline_)) {
        long_.resize(length_);
        out = long_.data();
    }
    const int kind = PyUnicode_KIND(text);
    const void* data = PyUnicode_DATA(text);
    for (Py_ssize_t i = 0; i < length; ++i) out[i] = PyUnicode_READ(kind, data, i);
    data_ = out;
}

Ref text_of(std::u32string_view code) {
    return Ref::check(PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, code.data(), static_cast<Py_ssize_t>(code.size())));
}

namespace {

// The entry `name` in the class dictionaries along the method resolution order
// (borrowed), as attribute lookup finds it before binding.
PyObject* class_entry(PyObject* cls, PyObject* name) {
    return _PyType_Lookup(reinterpret_cast<PyTypeObject*>(cls), name);
}

// A class-method wrapper around the module's operation with `body`; the wrapper found
// first is remembered, so that the usual case is one comparison.
bool is_own_class_method_entry(PyObject* entry, kit::Body body, PyObject*& known) {
    if (entry == nullptr) return false;
    if (entry == known) return true;
    if (!Py_IS_TYPE(entry, &PyClassMethod_Type)) return false;
    Ref function = Ref::check(PyObject_GetAttr(entry, kit::interned("__func__")));
    if (!kit::runs_body(function.get(), body)) return false;
    if (known == nullptr) known = Ref::borrow(entry).release();
    return true;
}

}  // namespace

namespace {

bool examine_class(PyObject* cls);

}  // namespace

bool is_standard_class(PyObject* cls) {
    if (!PyType_Check(cls) || !Py_IS_TYPE(cls, &PyType_Type)) return false;
    // The interpreter gives a class a new version tag whenever it or one of its bases
    // changes (and never reuses one), so an answer for the same tag still holds.
    static unsigned int known_tag = 0;
    static bool known_answer = false;
    const unsigned int tag = reinterpret_cast<PyTypeObject*>(cls)->tp_version_tag;
    if (tag != 0 && tag == known_tag) return known_answer;
    const bool answer = examine_class(cls);
    known_tag = reinterpret_cast<PyTypeObject*>(cls)->tp_version_tag;
    known_answer = answer;
    return answer;
}

namespace {

bool examine_class(PyObject* cls) {
    static PyObject* known_map = nullptr;
    static PyObject* known_parse = nullptr;
    static PyObject* known_corner = nullptr;
    const Names& n = names();
    if (!is_own_class_method_entry(class_entry(cls, n.map), map_body, known_map) ||
        !is_own_class_method_entry(class_entry(cls, n.parse), parse_body, known_parse) ||
        !is_own_class_method_entry(class_entry(cls, n.corner), corner_body, known_corner))
        return false;
    for (int i = 0; i < 4; ++i) {
        const auto which = static_cast<LetterText>(i);
        if (stored_names[i] == nullptr) stored_names[i] = kit::interned(info(which).stored_name);
        if (class_entry(cls, stored_names[i]) != created_texts[i]) return false;
    }
    return true;
}

}  // namespace

Ref created_letter_text(LetterText which) { return Ref::borrow(created_texts[static_cast<int>(which)]); }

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
    const Names& keys = names();
    Ref record = kit::new_dict();
    put(record.get(), keys.north, north);
    put(record.get(), keys.south, south);
    put(record.get(), keys.west, west);
    put(record.get(), keys.east, east);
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
