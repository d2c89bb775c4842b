// MapGrid: the class assembly and what its binding files share. The class body is
// built in source order: the constructor, the four class texts, then the operations.
#include "mapgrid_binding.hpp"

#include <iterator>
#include <utility>

#include "core/class_registry.hpp"
#include "operations.hpp"
#include "sheet_bounds.hpp"
#include "sheet_series.hpp"
#include "sheet_text.hpp"

namespace velmor::mapgrid {
namespace {

std::string_view created_value(LetterText which) {
    static constexpr std::string_view values[] = {kMapCode, kMapWord, kMapWord5000, kScaleCode};
    return values[static_cast<int>(which)];
}

// The text objects the class is created with, kept for the life of the process (the
// module exists once per process), so that a class still holding them is recognised
// by identity and read without the interpreter.
struct CreatedTexts {
    CreatedTexts() {
        for (int i = 0; i < 4; ++i) texts[i] = kit::text(created_value(static_cast<LetterText>(i))).release();
    }
    PyObject* texts[4];
};
kit::Prepared<const CreatedTexts> created;

PyObject* created_text(LetterText which) { return created->texts[static_cast<int>(which)]; }

}  // namespace

kit::Prepared<const Names> names;

// ---------------------------------------------------------------------------
// The four class texts

Ref make_letter_text(LetterText which) { return Ref::borrow(created_text(which)); }

Ref letter_text(PyObject* cls, LetterText which) { return kit::get_attr(cls, names->texts[static_cast<int>(which)]); }

std::u32string letter_at(PyObject* text, LetterText which, long long index) {
    const std::string_view value = created_value(which);
    if (text == created_text(which) && index >= 0 && index < static_cast<long long>(value.size()))
        return std::u32string(1, static_cast<char32_t>(value[static_cast<std::size_t>(index)]));
    Ref key = kit::integer(index);
    Ref item = kit::get_item(text, key.get());
    return formatted(item.get());
}

long long letter_position(PyObject* text, LetterText which, char32_t letter) {
    if (text == created_text(which)) {
        const std::string_view value = created_value(which);
        const auto found = letter < 0x80 ? value.find(static_cast<char>(letter)) : std::string_view::npos;
        if (found == std::string_view::npos) fail("Invalid [code] parameter.");
        return static_cast<long long>(found);
    }
    Ref item = text_of(std::u32string_view(&letter, 1));
    try {
        return static_cast<long long>(kit::sequence_index(text, item.get()));
    } catch (const PythonError&) {
        if (!PyErr_ExceptionMatches(PyExc_ValueError)) throw;
        kit::clear_error();
    }
    fail("Invalid [code] parameter.");
}

long long ClassQuarterLetters::mapword(char32_t upper) const {
    Ref text = letter_text(cls_, LetterText::MapWord);
    return letter_position(text.get(), LetterText::MapWord, upper);
}

long long ClassQuarterLetters::mapword5000(char32_t lower) const {
    Ref text = letter_text(cls_, LetterText::MapWord5000);
    return letter_position(text.get(), LetterText::MapWord5000, lower);
}

// ---------------------------------------------------------------------------
// Texts in and out

std::u32string code_points(PyObject* text) {
    const CodePoints code(text);
    return std::u32string(code.view());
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
    const auto length = static_cast<Py_ssize_t>(code.size());
    return Ref::check(PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, code.data(), length));
}

std::u32string formatted(PyObject* value) {
    if (PyUnicode_CheckExact(value)) return code_points(value);
    Ref shown = kit::format(value, kit::interned(""));
    return code_points(shown.get());
}

// ---------------------------------------------------------------------------
// Standard classes

namespace {

// What the class's namespaces hold: each operation's entry when it is a class method
// (the only kind of entry the module's own can be), and whether each text is the one
// the class was created with. Looks only into the namespaces (kit::class_entry runs no
// descriptor), so that deciding costs a script nothing it could observe.
enum Operation : int { kMap, kParse, kCorner, operation_count };

struct Shape {
    bool own_texts = false;
    kit::OwnEntry entries[operation_count];  // the unchanged namespaces lend the entries
};

constexpr kit::Body operation_bodies[operation_count] = {map_body, parse_body, corner_body};

Shape namespace_shape(PyObject* cls) {
    const Names& n = *names;
    Shape shape;
    PyObject* const operation_names[operation_count] = {n.map, n.parse, n.corner};
    for (int k = 0; k < operation_count; ++k) {
        const Ref entry = kit::class_entry(cls, operation_names[k]);
        if (entry && Py_IS_TYPE(entry.get(), &PyClassMethod_Type))
            shape.entries[k] = kit::OwnEntry(entry.get(), operation_bodies[k]);
    }
    shape.own_texts = true;
    for (int i = 0; i < 4; ++i)
        if (kit::class_entry(cls, n.texts[i]).get() != created->texts[i]) shape.own_texts = false;
    return shape;
}

// What the namespaces of the class looked at last held, kept for that class while they
// hold the same (kit::KeptForClass: its version tag, which the interpreter renews
// whenever the class or one of its bases changes, tells; the class is not held).
struct KnownShape {
    kit::KeptForClass kept;
    Shape shape;
};
kit::Prepared<KnownShape> known_shape;

// Whether the shape makes the class a standard class for the computation: what its
// class-method entries hold is asked now (kit::OwnEntry).
inline bool standard_shape(const Shape& shape, kit::Body nested) {
    if (!shape.own_texts || !shape.entries[kCorner].runs()) return false;
    if (nested == map_body) return shape.entries[kMap].runs();
    if (nested == parse_body) return shape.entries[kParse].runs();
    return true;
}

// Looks at the namespaces of a class other than the one remembered, or of the same
// class since changed, and remembers what they hold.
[[gnu::noinline]] bool look_and_decide(PyTypeObject* type, kit::Body nested) {
    // What was remembered goes first: letting go of a function it kept alive may run a
    // script's code, which then runs before the look, not between the look and its use.
    KnownShape& known = *known_shape;
    known.kept = kit::KeptForClass{};
    { const Shape forgotten = std::exchange(known.shape, Shape{}); }
    known.kept.start(type);
    Shape shape = namespace_shape(reinterpret_cast<PyObject*>(type));
    if (!known.kept.finish(type)) return standard_shape(shape, nested);
    known.shape = std::move(shape);
    return standard_shape(known.shape, nested);
}

}  // namespace

bool is_standard_class(PyObject* cls, kit::Body nested) {
    // kit::class_entry answers only for classes whose metaclass is exactly `type`.
    if (!Py_IS_TYPE(cls, &PyType_Type)) return false;
    auto* type = reinterpret_cast<PyTypeObject*>(cls);
    KnownShape& known = *known_shape;
    if (known.kept.holds(type)) return standard_shape(known.shape, nested);
    return look_and_decide(type, nested);
}

// ---------------------------------------------------------------------------
// Bounds

Ref boundary_record(const CornerAnswer& corner, long long n, long long row, long long col) {
    if (corner.native) return native_boundary(corner.corner, n, row, col);
    // The values a script's corner service returned, through the interpreter's addition,
    // each bound written out in full and in this order.
    if (n == 1) {
        Ref four = kit::integer(4), six = kit::integer(6);
        Ref north = kit::add(corner.latitude.get(), four.get());
        Ref east = kit::add(corner.longitude.get(), six.get());
        return bounds(north, corner.latitude, corner.longitude, east);
    }
    const SheetOffsets o = sheet_offsets(n, row, col);
    auto add = [](PyObject* a, double b) {
        Ref term = kit::real(b);
        return kit::add(a, term.get());
    };
    Ref north = add(add(corner.latitude.get(), o.south).get(), o.height);
    Ref south = add(corner.latitude.get(), o.south);
    Ref west = add(corner.longitude.get(), o.west);
    Ref east = add(add(corner.longitude.get(), o.west).get(), o.width);
    return bounds(north, south, west, east);
}

// ---------------------------------------------------------------------------
// The class

namespace {

Ref mapgrid_init(kit::Call& call) {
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
        s.entries.emplace_back(grid_operation());
        return s;
    }();
    return &spec;
}

}  // namespace velmor
