// MapGisColorLib: finds and loads the colour library Pcolor.lib and answers CMYK, RGB and
// HEX for 1-based colour numbers.
//
// Everything an answer depends on -- `count`, the record block and the record layout --
// is read from the object at every call, since a script may change them. RGB asks CMYK,
// and HEX asks RGB, through the object, so that a script subclass (or an instance
// attribute) overriding either takes part. When that lookup finds the module's own
// operation, its computation runs directly instead of through a call, which spares the
// argument binding and the intermediate tuples: HEX runs once per styled feature of a
// vector export. A direct run still leaves its own traceback entry when it fails, as the
// call would have.
//
// The record is decoded natively while the layout is the class's own text and the
// block is a bytes object holding the whole record; any other case (a layout a script
// set, a short block, a block of another type) goes through the interpreter's slicing,
// struct.unpack and arithmetic, so that its results and errors are the interpreter's.
#include <climits>
#include <cstdint>
#include <utility>
#include <optional>
#include <vector>

#include "colour_library.hpp"
#include "colour_library_binding.hpp"
#include "core/class_registry.hpp"
#include "core/kit.hpp"
#include "record_binding.hpp"

namespace velmor {
namespace {

namespace colour = mapgis::colour;
using kit::Call;
using mapgis::OwnLayout;

// Attribute names.
struct Names {
    PyObject* count = kit::interned("count");
    PyObject* block = kit::interned("_MapGisColorLib__ColorBuffer");
    PyObject* head = kit::interned("_MapGisColorLib__PcolorLibHead");
    PyObject* body = kit::interned("_MapGisColorLib__PcolorLibBody");
    PyObject* cmyk = kit::interned("CMYK");
    PyObject* rgb = kit::interned("RGB");
    PyObject* hex = kit::interned("HEX");
    PyObject* defaults = kit::interned("__defaults__");
};

kit::Prepared<const Names> names;

const OwnLayout& own_head() {
    static const OwnLayout layout(colour::head_layout);
    return layout;
}

const OwnLayout& own_body() {
    static const OwnLayout layout(colour::record_layout);
    return layout;
}

// Constants of the formulas as interpreter objects, for the interpreter's route. Kept
// for the life of the process, like the module itself.
struct Numbers {
    PyObject* zero = kit::integer(0).release();
    PyObject* one = kit::integer(1).release();
    PyObject* hundred = kit::integer(100).release();
    PyObject* full = kit::integer(255).release();
    PyObject* hundred_real = kit::real(100.0).release();
    PyObject* full_real = kit::real(255.0).release();
    PyObject* quarter = kit::real(0.25).release();
    PyObject* html_format = kit::text("#{:02X}{:02X}{:02X}").release();
};

kit::Prepared<const Numbers> numbers;

// ---------------------------------------------------------------------------
// The interpreter's arithmetic, for values the native formulas do not cover

// Each runs the values' own operations, which may be a script's.
Ref counted(PyObject* result) {
    kit::code_may_have_run();
    return Ref::check(result);
}
Ref mul(PyObject* a, PyObject* b) { return counted(PyNumber_Multiply(a, b)); }
Ref truediv(PyObject* a, PyObject* b) { return counted(PyNumber_TrueDivide(a, b)); }
Ref add(PyObject* a, PyObject* b) { return counted(PyNumber_Add(a, b)); }
Ref sub(PyObject* a, PyObject* b) { return counted(PyNumber_Subtract(a, b)); }
Ref round_(PyObject* x) { return kit::call(kit::builtin("round"), {x}); }

bool compared(PyObject* a, PyObject* b, int op) {
    const int answer = PyObject_RichCompareBool(a, b, op);
    kit::code_may_have_run();
    return check_status(answer) == 1;
}

// min(a, b) and max(a, b) as the builtins decide: the first argument unless the
// second is strictly smaller (larger).
Ref min_(const Ref& a, PyObject* b) { return compared(b, a.get(), Py_LT) ? Ref::borrow(b) : a; }
Ref max_(PyObject* a, const Ref& b) { return compared(b.get(), a, Py_GT) ? b : Ref::borrow(a); }

// round(100.0 * v / 255.0)
Ref percentage(PyObject* v) {
    const Numbers& k = *numbers;
    return round_(truediv(mul(k.hundred_real, v).get(), k.full_real).get());
}

// The CMYK formulas on the fields K, C, M, Y, M100Y100, M25Y100 of a record.
Ref cmyk_by_interpreter(const std::vector<Ref>& f) {
    const Numbers& k = *numbers;
    Ref mixed = percentage(f[4].get());
    Ref quarter_mixed = percentage(f[5].get());
    Ref cyan = percentage(f[1].get());
    Ref magenta_share = truediv(mul(k.hundred_real, f[2].get()).get(), k.full_real);
    Ref magenta = min_(round_(add(add(magenta_share.get(), mixed.get()).get(),
                                  mul(quarter_mixed.get(), k.quarter).get()).get()),
                       k.hundred);
    Ref yellow_share = truediv(mul(k.hundred_real, f[3].get()).get(), k.full_real);
    Ref yellow = min_(round_(add(add(yellow_share.get(), mixed.get()).get(), quarter_mixed.get()).get()),
                      k.hundred);
    Ref black = percentage(f[0].get());
    return kit::tuple({cyan, magenta, yellow, black});
}

// max(0, min(255, round(255 * (1 - ink) * (1 - black))))
Ref channel_by_interpreter(PyObject* ink, PyObject* black) {
    const Numbers& k = *numbers;
    Ref product = mul(mul(k.full, sub(k.one, ink).get()).get(), sub(k.one, black).get());
    return max_(k.zero, min_(round_(product.get()), k.full));
}

Ref rgb_by_interpreter(const std::vector<Ref>& cmyk) {
    const Numbers& k = *numbers;
    Ref c = truediv(cmyk[0].get(), k.hundred_real);
    Ref m = truediv(cmyk[1].get(), k.hundred_real);
    Ref y = truediv(cmyk[2].get(), k.hundred_real);
    Ref black = truediv(cmyk[3].get(), k.hundred_real);
    Ref red = channel_by_interpreter(c.get(), black.get());
    Ref green = channel_by_interpreter(m.get(), black.get());
    Ref blue = channel_by_interpreter(y.get(), black.get());
    return kit::tuple({red, green, blue});
}

// A number the native formulas take exactly as the interpreter would: a float, or an
// int (bool included) within `limit` in magnitude.
std::optional<double> native_number(PyObject* v, double limit) {
    if (PyFloat_CheckExact(v)) {
        const double x = PyFloat_AS_DOUBLE(v);
        if (!(x >= -limit && x <= limit)) return std::nullopt;
        return x;
    }
    if (PyLong_CheckExact(v) || PyBool_Check(v)) {
        int overflow = 0;
        const long long n = PyLong_AsLongLongAndOverflow(v, &overflow);
        if (overflow != 0) return std::nullopt;
        const double x = static_cast<double>(n);
        if (!(x >= -limit && x <= limit)) return std::nullopt;
        return x;
    }
    return std::nullopt;
}

colour::Rgb native_rgb(double c, double m, double y, double k) { return colour::rgb_from_cmyk(c, m, y, k); }

// ---------------------------------------------------------------------------
// Reading the object

// 1 <= index <= self.count, with `count` read only once 1 <= index holds.
bool in_library(PyObject* self, PyObject* index) {
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(index, &overflow);
    if (overflow < 0 || (overflow == 0 && n < 1)) return false;
    Ref count = kit::read_attribute(self, names->count);
    if (PyLong_CheckExact(count.get()) && overflow == 0) {
        int count_overflow = 0;
        const long long c = PyLong_AsLongLongAndOverflow(count.get(), &count_overflow);
        if (count_overflow == 0) return n <= c;
        return count_overflow > 0;
    }
    return compared(index, count.get(), Py_LE);
}

// The default colour an operation answers: the one its caller passed or, when the
// module runs its own operation directly, the operation's declared default.
class DefaultColour {
public:
    static DefaultColour given(PyObject* colour) { return DefaultColour(colour, nullptr); }
    static DefaultColour declared(PyObject* function) { return DefaultColour(nullptr, function); }

    Ref get() const {
        if (given_ != nullptr) return Ref::borrow(given_);
        Ref defaults = kit::read_attribute(function_, names->defaults);
        PyObject* colour = PySequence_GetItem(defaults.get(), 1);
        if (!PyTuple_CheckExact(defaults.get())) kit::code_may_have_run();
        return Ref::check(colour);
    }

private:
    DefaultColour(PyObject* given, PyObject* function) : given_(given), function_(function) {}
    PyObject* given_;
    PyObject* function_;
};

// An answer of CMYK or RGB: native values, or an object (the default colour, the
// interpreter's tuple, or whatever an override returned).
template <class Values>
struct Answer {
    bool native = false;
    Values values{};
    Ref object;

    static Answer of(Values v) { return Answer{true, v, {}}; }
    static Answer of(Ref obj) { return Answer{false, {}, std::move(obj)}; }
};
using CmykAnswer = Answer<colour::Cmyk>;
using RgbAnswer = Answer<colour::Rgb>;

// The record of `index` (known to be >= 1) by offset, when the layout is the class's
// own and the block holds the whole record.
std::optional<colour::Inks> native_record(PyObject* block, PyObject* index) {
    if (!PyBytes_CheckExact(block)) return std::nullopt;
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(index, &overflow);
    if (overflow != 0 || n < 1) return std::nullopt;
    const auto preceding = static_cast<unsigned long long>(n - 1);
    if (preceding > SIZE_MAX / colour::record_size) return std::nullopt;
    const std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char*>(PyBytes_AS_STRING(block)),
                                               static_cast<std::size_t>(PyBytes_GET_SIZE(block)));
    return colour::record_inks(bytes, static_cast<std::size_t>(preceding) * colour::record_size);
}

// K, C, M, Y, M100Y100, M25Y100, unknown = struct.unpack(layout, block[start:start + size])
CmykAnswer cmyk_of_slice(PyObject* layout, PyObject* block, PyObject* index, PyObject* size) {
    const Numbers& k = *numbers;
    Ref start = mul(sub(index, k.one).get(), size);
    Ref stop = add(start.get(), size);
    Ref slice = Ref::check(PySlice_New(start.get(), stop.get(), nullptr));
    Ref record = counted(PyObject_GetItem(block, slice.get()));
    const std::vector<Ref> fields = mapgis::unpack_record(layout, record.get(), own_body(), 7);
    std::optional<double> inks[6];
    bool native = true;
    for (int i = 0; i < 6 && native; ++i) {
        inks[i] = native_number(fields[i].get(), colour::native_limit);
        native = inks[i].has_value();
    }
    if (native)
        return CmykAnswer::of(colour::cmyk_percentages({*inks[0], *inks[1], *inks[2], *inks[3], *inks[4], *inks[5]}));
    return CmykAnswer::of(cmyk_by_interpreter(fields));
}

CmykAnswer cmyk_answer(PyObject* self, PyObject* index, const DefaultColour& fallback) {
    if (!in_library(self, index)) return CmykAnswer::of(fallback.get());
    Ref layout = kit::read_attribute(self, names->body);
    if (own_body().matches(layout.get())) {
        Ref block = kit::read_attribute(self, names->block);
        if (auto inks = native_record(block.get(), index)) return CmykAnswer::of(colour::cmyk_percentages(*inks));
        Ref size = kit::integer(static_cast<long long>(colour::record_size));
        return cmyk_of_slice(layout.get(), block.get(), index, size.get());
    }
    Ref size = mapgis::layout_size(layout.get(), own_body());
    Ref block = kit::read_attribute(self, names->block);
    return cmyk_of_slice(layout.get(), block.get(), index, size.get());
}

// RGB of what CMYK answered (not the default case).
RgbAnswer rgb_of_cmyk(const CmykAnswer& cmyk) {
    if (cmyk.native) {
        const colour::Cmyk& v = cmyk.values;
        return RgbAnswer::of(native_rgb(static_cast<double>(v.cyan), static_cast<double>(v.magenta),
                                        static_cast<double>(v.yellow), static_cast<double>(v.black)));
    }
    const std::vector<Ref> values = mapgis::unpack_exactly(cmyk.object.get(), 4);
    std::optional<double> p[4];
    bool native = true;
    for (int i = 0; i < 4 && native; ++i) {
        p[i] = native_number(values[i].get(), HUGE_VAL);
        native = p[i].has_value();
    }
    if (native) return RgbAnswer::of(native_rgb(*p[0], *p[1], *p[2], *p[3]));
    return RgbAnswer::of(rgb_by_interpreter(values));
}

// ---------------------------------------------------------------------------
// Asking through the object

Ref cmyk_body(Call& call);
Ref rgb_body(Call& call);

RgbAnswer rgb_answer(PyObject* self, PyObject* index, const DefaultColour& fallback);

// self.CMYK(index)
CmykAnswer ask_cmyk(PyObject* self, PyObject* index) {
    const kit::Through cmyk(self, names->cmyk, cmyk_body);
    if (cmyk.own() && cmyk.bound_to() == self)
        return cmyk.run([&] { return cmyk_answer(self, index, DefaultColour::declared(cmyk.operation())); });
    return CmykAnswer::of(cmyk.call({index}));
}

// self.RGB(index)
RgbAnswer ask_rgb(PyObject* self, PyObject* index) {
    const kit::Through rgb(self, names->rgb, rgb_body);
    if (rgb.own() && rgb.bound_to() == self)
        return rgb.run([&] { return rgb_answer(self, index, DefaultColour::declared(rgb.operation())); });
    return RgbAnswer::of(rgb.call({index}));
}

RgbAnswer rgb_answer(PyObject* self, PyObject* index, const DefaultColour& fallback) {
    if (!in_library(self, index)) return RgbAnswer::of(fallback.get());
    CmykAnswer cmyk = ask_cmyk(self, index);
    if (!cmyk.native && cmyk.object.get() == Py_None) return RgbAnswer::of(fallback.get());
    return rgb_of_cmyk(cmyk);
}

Ref html_text(const colour::Rgb& rgb) {
    const auto text = colour::html_colour(rgb);
    return Ref::check(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
}

// ---------------------------------------------------------------------------
// Operations

Ref cmyk_body(Call& call) {
    CmykAnswer answer = cmyk_answer(call.arg(0), call.arg(1), DefaultColour::given(call.arg(2)));
    if (!answer.native) return answer.object;
    const colour::Cmyk& v = answer.values;
    return kit::tuple({kit::integer(v.cyan), kit::integer(v.magenta), kit::integer(v.yellow), kit::integer(v.black)});
}

Ref rgb_body(Call& call) {
    RgbAnswer answer = rgb_answer(call.arg(0), call.arg(1), DefaultColour::given(call.arg(2)));
    if (!answer.native) return answer.object;
    const colour::Rgb& v = answer.values;
    return kit::tuple({kit::integer(v.red), kit::integer(v.green), kit::integer(v.blue)});
}

Ref hex_answer(PyObject* self, PyObject* index, PyObject* fallback) {
    if (!in_library(self, index)) return Ref::borrow(fallback);
    RgbAnswer rgb = ask_rgb(self, index);
    if (rgb.native) return html_text(rgb.values);
    if (rgb.object.get() == Py_None) return Ref::borrow(fallback);
    const std::vector<Ref> channels = mapgis::unpack_exactly(rgb.object.get(), 3);
    return kit::call_method(numbers->html_format, "format",
                            {channels[0].get(), channels[1].get(), channels[2].get()});
}

Ref hex_body(Call& call) { return hex_answer(call.arg(0), call.arg(1), call.arg(2)); }

// ---------------------------------------------------------------------------
// Loading

// No name given: None, or a text that str.strip() empties.
bool is_blank(PyObject* name) {
    if (name == Py_None) return true;
    const Py_ssize_t length = PyUnicode_GET_LENGTH(name);
    const int kind = PyUnicode_KIND(name);
    const void* data = PyUnicode_DATA(name);
    for (Py_ssize_t i = 0; i < length; ++i)
        if (!Py_UNICODE_ISSPACE(PyUnicode_READ(kind, data, i))) return false;
    return true;
}

Ref exists(const Ref& path) {
    return kit::call_method(path.get(), "exists", {});
}

bool truth(const Ref& value) {
    const int answer = PyObject_IsTrue(value.get());
    kit::code_may_have_run();
    return check_status(answer) == 1;
}

// Path(<module folder>) / "MapGIS" / "Slib" / "Pcolor.lib", then the same under the
// root of the current drive; the text of the first that exists, resolved, or None.
Ref default_place() {
    Ref pathlib = Ref::check(PyImport_ImportModule("pathlib"));
    Ref path_class = kit::get_attr(pathlib.get(), "Path");
    Ref folder = kit::text("MapGIS"), slib = kit::text("Slib"), library = kit::text("Pcolor.lib");

    // The module's own file, read when the search runs.
    PyObject* module_file = PyDict_GetItemWithError(PyModule_GetDict(kit::module()), kit::interned("__file__"));
    if (module_file == nullptr) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_NameError, "name '__file__' is not defined");
        throw_python_error();
    }
    Ref first = kit::get_attr(kit::call(path_class.get(), {module_file}).get(), "parent");
    for (const Ref* part : {&folder, &slib, &library}) first = truediv(first.get(), part->get());

    Ref found;
    if (truth(exists(first))) {
        found = first;
    } else {
        mapgis::ordinary_errors_swallowed([&] {
            PyObject* os = kit::std_module("os");
            Ref root = kit::call_method(kit::get_attr(os, "path").get(), "abspath", {kit::get_attr(os, "sep").get()});
            Ref second = kit::call_method(kit::call(path_class.get(), {root.get()}).get(), "joinpath",
                                          {folder.get(), slib.get(), library.get()});
            if (truth(exists(second))) found = second;
        });
    }
    if (!found) return kit::none();
    return Ref::check(PyObject_Str(kit::call_method(found.get(), "resolve", {}).get()));
}

// Reads everything after the header into the record block; an ordinary error on the
// way leaves `count` 0 and whatever was already stored.
void load(PyObject* self, PyObject* name) {
    const bool loaded = mapgis::ordinary_errors_swallowed([&] {
        Ref file = mapgis::open_for_reading(name);
        mapgis::with_file(file.get(), [&] {
            Ref head = kit::get_attr(self, names->head);
            kit::call_method(file.get(), "seek", {mapgis::layout_size(head.get(), own_head()).get()});
            Ref block = kit::call_method(file.get(), "read", {});
            kit::set_attr(self, names->block, block);
            Ref body = kit::get_attr(self, names->body);
            Ref size = mapgis::layout_size(body.get(), own_body());
            const Py_ssize_t length = PyObject_Size(block.get());
            kit::code_may_have_run();
            if (length < 0) throw_python_error();
            Ref count = counted(PyNumber_FloorDivide(Ref::check(PyLong_FromSsize_t(length)).get(), size.get()));
            kit::set_attr(self, names->count, count);
            kit::set_attr(self, "PcolorLibFile", Ref::borrow(name));
        });
    });
    if (!loaded) kit::set_attr(self, names->count, Ref::borrow(numbers->zero));
}

Ref colour_init(Call& call) {
    kit::call_base_init(call);
    PyObject* self = call.arg(0);
    PyObject* given = call.arg(1);
    Ref name = mapgis::colour_library_name(given);
    kit::set_attr(self, "PcolorLibFile", kit::none());
    kit::set_attr(self, names->count, Ref::borrow(numbers->zero));
    kit::set_attr(self, names->block, kit::none());
    if (name.get() != Py_None && truth(name) && mapgis::is_file(name.get())) load(self, name.get());
    return kit::none();
}

Ref head_layout_text(kit::ClassBuild&) { return kit::text(colour::head_layout); }
Ref body_layout_text(kit::ClassBuild&) { return kit::text(colour::record_layout); }

// ---------------------------------------------------------------------------
// Documentation

#define INDENT "        "
#define INDEX_LINE INDENT ":param index: MapGIS色库颜色号（从1开始计数），注：如果色号越界，取默认颜色参数[defaultColor]设置值\n"

const char class_doc[] = "\n    MapGis色库（青品黄黑-红绿蓝）读取类\n    ";

const char init_doc[] =
    "\n" INDENT
    "初始化构造函数。如果未指定色库文件名，便优先尝试读取当前文件夹内的【MapGIS/Slib/Pcolor.lib】，"
    "然后尝试读取模块嵌入的默认色库文件，如果前述的色库文件不存在或不符合文件基本要求，"
    "实例成员【PcolorLibFile】将置为None，实例成员【count】将置为0\n"
    INDENT ":param mapGisColorLib: 色库文件名，省略时取默认值：None\n"
    INDENT ":return: None，失败时不抛出异常\n" INDENT;

const char cmyk_doc[] =
    "\n" INDENT "依据颜色号从系统库中提取（青品黄黑）颜色值，每个颜色值百分比值域为[0,100]\n"
    INDEX_LINE
    INDENT ":param defaultColor: 默认颜色，省略时取默认值：(0, 0, 0, 100)\n"
    INDENT ":return: （青,品,黄,黑）四元组\n" INDENT;

// The example's end='\n' became a real line break in the text, so the rest of that
// line starts unindented.
const char rgb_doc[] =
    "\n" INDENT "依据颜色号从系统库中提取（红绿蓝）颜色值，每个颜色值的值域为[0,255]。\n"
    INDENT "示例（输出色谱表）：\n"
    INDENT "colorLib = velmor.MapGisColorLib()\n"
    INDENT "for i in range(colorLib.count):\n"
    INDENT "    # MapGIS色库颜色号是从1开始计数的，因此需要：i + 1\n"
    INDENT "    index = i + 1\n"
    INDENT "    R, G, B = colorLib.RGB(index)\n"
    INDENT "    print(f'\x1b[38;2;{R};{G};{B}m' + '█' + '\x1b[0m', end='\n"
    "' if index % 30 == 0 else '')\n"
    INDENT "print()\n"
    INDEX_LINE
    INDENT ":param defaultColor: 默认颜色，省略时取默认值：(0, 0, 0)\n"
    INDENT ":return: （红，绿，蓝）三元组\n" INDENT;

const char hex_doc[] =
    "\n" INDENT "依据颜色号从系统库中提取符合HTML格式的十六进制红绿蓝颜色字符串\n"
    INDEX_LINE
    INDENT ":param defaultColor: 默认颜色，省略时取默认值：'#000000'\n"
    INDENT ":return: 十六进制红绿蓝字符串（形如：#DEDF06）\n" INDENT;

#undef INDEX_LINE
#undef INDENT

constexpr long long default_cmyk[] = {0, 0, 0, 100};
constexpr long long default_rgb[] = {0, 0, 0};

}  // namespace

namespace mapgis {

Ref colour_library_name(PyObject* given) {
    // A given name is used exactly as passed: not stripped, not made absolute.
    return is_blank(given) ? default_place() : Ref::borrow(given);
}

ColourTexts::ColourTexts(PyObject* library) : library_(library) {}

int ColourTexts::traverse(visitproc visit, void* arg) const {
    for (const Ref* held : {&type_, &count_, &block_, &layout_})
        if (*held) Py_VISIT(held->get());
    return 0;
}

// Made only of reads that run no code of a script, which nobody can tell were made now
// rather than by HEX itself.
bool ColourTexts::plan_holds() {
    const std::uint64_t now = kit::code_runs();
    if (runs_ == now) return true;
    runs_ = 0;
    PyTypeObject* type = Py_TYPE(library_);
    if (!kit::generic_lookup(type)) return false;
    const Names& n = *names;
    // HEX, RGB and CMYK: the class's own operations, which the instance does not hide.
    const std::pair<PyObject*, kit::Body> operations[] = {{n.hex, hex_body}, {n.rgb, rgb_body}, {n.cmyk, cmyk_body}};
    for (const auto& [name, body] : operations) {
        const Ref entry = kit::class_entry(reinterpret_cast<PyObject*>(type), name);
        if (!entry) return false;
        const kit::OwnOperation own_operation = kit::own_operation(entry.get(), body);
        if (!own_operation.function || own_operation.binding != kit::Binding::Instance) return false;
        Ref own;
        if (!kit::own_attribute_plainly(library_, name, own) || own) return false;
    }
    Ref count, block, layout;
    if (!kit::read_plainly(library_, n.count, count) || !kit::read_plainly(library_, n.body, layout) ||
        !kit::read_plainly(library_, n.block, block) || kit::code_runs() != now)
        return false;
    int overflow = 0;
    const long long count_value = PyLong_CheckExact(count.get()) ? PyLong_AsLongLongAndOverflow(count.get(), &overflow) : 0;
    if (!PyLong_CheckExact(count.get()) || overflow != 0 || !PyBytes_CheckExact(block.get()) ||
        !own_body().matches(layout.get()))
        return false;
    // The texts answered before hold while the same objects are read again.
    if (type_.get() != reinterpret_cast<PyObject*>(type) || tag_ != type->tp_version_tag || count.get() != count_.get() ||
        block.get() != block_.get() || layout.get() != layout_.get()) {
        texts_.clear();
        type_ = Ref::borrow(reinterpret_cast<PyObject*>(type));
        tag_ = type->tp_version_tag;
        count_ = std::move(count);
        block_ = std::move(block);
        layout_ = std::move(layout);
        count_value_ = count_value;
    }
    runs_ = kit::code_runs() == now ? now : 0;
    return runs_ != 0;
}

Ref ColourTexts::text(PyObject* number, PyObject* fallback) {
    if (!PyLong_CheckExact(number) || !plan_holds()) return colour_text(library_, number, fallback);
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(number, &overflow);
    // HEX's own computation, run in the place of its call.
    const kit::RecursionGuard guard;
    if (overflow != 0 || n < 1 || n > count_value_) return Ref::borrow(fallback);
    const auto k = static_cast<std::size_t>(n - 1);
    if (k < texts_.size() && texts_[k]) return texts_[k];
    const std::optional<colour::Inks> inks = native_record(block_.get(), number);
    if (!inks) return colour_text(library_, number, fallback);
    const colour::Cmyk cmyk = colour::cmyk_percentages(*inks);
    Ref text = html_text(native_rgb(static_cast<double>(cmyk.cyan), static_cast<double>(cmyk.magenta),
                                    static_cast<double>(cmyk.yellow), static_cast<double>(cmyk.black)));
    if (k < most_texts) {
        if (k >= texts_.size()) texts_.resize(k + 1);
        texts_[k] = text;
    }
    return text;
}

Ref colour_text(PyObject* library, PyObject* number, PyObject* fallback) {
    const kit::Through hex(library, names->hex, hex_body);
    // An int passes HEX's argument checks as it is.
    if (hex.own() && hex.bound_to() == library && PyLong_CheckExact(number))
        return hex.run([&] { return hex_answer(library, number, fallback); });
    return hex.call({number, fallback});
}

}  // namespace mapgis

const kit::ClassSpec* mapgis_colour_library_class() {
    using kit::Kind;
    static const kit::ClassSpec spec{
        "MapGisColorLib", "MapGisColorLib", "VelmorBase", class_doc,
        {
            kit::Attribute{"__PcolorLibHead", head_layout_text},
            kit::Attribute{"__PcolorLibBody", body_layout_text},
            kit::Operation{"__init__", Kind::Instance, {{"self"}, {"mapGisColorLib", "str", kit::none_default}},
                           nullptr, init_doc, colour_init},
            kit::Operation{"CMYK", Kind::Instance,
                           {{"self"}, {"index", "int", kit::integer_default(1)},
                            {"defaultColor", "tuple", kit::integers_default(default_cmyk)}},
                           "Union[tuple, None]", cmyk_doc, cmyk_body},
            kit::Operation{"RGB", Kind::Instance,
                           {{"self"}, {"index", "int", kit::integer_default(1)},
                            {"defaultColor", "tuple", kit::integers_default(default_rgb)}},
                           "Union[tuple, None]", rgb_doc, rgb_body},
            kit::Operation{"HEX", Kind::Instance,
                           {{"self"}, {"index", "int", kit::integer_default(1)},
                            {"defaultColor", "str", kit::text_default("#000000")}},
                           "Union[str, None]", hex_doc, hex_body},
        }};
    return &spec;
}

}  // namespace velmor
