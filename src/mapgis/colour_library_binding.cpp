// MapGisColorLib: loads the colour library Pcolor.lib and answers CMYK, RGB and HEX
// for 1-based colour numbers.
//
// Everything an answer depends on -- `count`, the record block and the record layout --
// is read from the object at every call, since a script may change them. RGB asks CMYK,
// and HEX asks RGB, through the object, so that a script subclass (or an instance
// attribute) overriding either takes part. When that lookup finds the module's own
// operation, its computation runs directly instead of through a call, which spares the
// argument binding and the intermediate tuples. A direct run still leaves its own
// traceback entry when it fails, as the call would have.
//
// The record is decoded natively while the layout is the class's own text and the
// block is a bytes object holding the whole record; any other case (a layout a script
// set, a short block, a block of another type) goes through the interpreter's slicing,
// struct.unpack and arithmetic (colour_library_arithmetic.hpp), so that its results and
// errors are the interpreter's.
//
// Where the constructor looks when no file is named: colour_library_search.cpp. The
// texts the export asks of a library object, kept by colour number: colour_texts.cpp.
#include <cmath>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "colour_library.hpp"
#include "colour_library_arithmetic.hpp"
#include "colour_library_binding.hpp"
#include "colour_library_operations.hpp"
#include "core/class_registry.hpp"
#include "core/kit.hpp"
#include "record_binding.hpp"

namespace velmor {
namespace {

namespace colour = mapgis::colour;
using kit::Call;
using mapgis::OwnLayout;

// Constants as interpreter objects, for the interpreter's route. Kept for the life of
// the process, like the module itself.
struct Numbers {
    PyObject* zero = kit::integer(0).release();
    PyObject* one = kit::integer(1).release();
    PyObject* html_format = kit::text("#{:02X}{:02X}{:02X}").release();
};

kit::Prepared<const Numbers> numbers;

const OwnLayout& own_head() {
    static const OwnLayout layout(colour::head_layout);
    return layout;
}

// ---------------------------------------------------------------------------
// Reading the object

// The value of an exact int, or nothing with `sign` set to the sign of one beyond a
// long long.
std::optional<long long> value_or_sign(PyObject* exact_int, int& sign) {
    sign = 0;
    if (const std::optional<long long> value = kit::integer_value(exact_int)) return value;
    kit::as_long_long(exact_int, sign);
    return std::nullopt;
}

// 1 <= index <= self.count, with `count` read only once 1 <= index holds (`index` an
// exact int, as the operations' argument checks make it).
bool in_library(PyObject* self, PyObject* index) {
    int sign = 0;
    const std::optional<long long> n = value_or_sign(index, sign);
    if (sign < 0 || (n && *n < 1)) return false;
    Ref count = kit::read_attribute(self, mapgis::colour_names->count);
    if (PyLong_CheckExact(count.get()) && n) {
        int count_sign = 0;
        const std::optional<long long> c = value_or_sign(count.get(), count_sign);
        if (c) return *n <= *c;
        return count_sign > 0;
    }
    return kit::compare(index, count.get(), Py_LE);
}

// The default colour an operation answers: the one its caller passed or, when the
// module runs its own operation directly, the operation's declared default.
class DefaultColour {
public:
    static DefaultColour given(PyObject* colour) { return DefaultColour(colour, nullptr); }
    static DefaultColour declared(PyObject* function) { return DefaultColour(nullptr, function); }

    Ref get() const {
        if (given_ != nullptr) return Ref::borrow(given_);
        Ref defaults = kit::read_attribute(function_, mapgis::colour_names->defaults);
        if (PyTuple_CheckExact(defaults.get()) && PyTuple_GET_SIZE(defaults.get()) > 1)
            return Ref::borrow(PyTuple_GET_ITEM(defaults.get(), 1));
        return kit::sequence_item(defaults.get(), 1);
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

// The record of `index` (known to be >= 1), when the layout is the class's own and the
// block is a bytes object holding the whole record.
std::optional<colour::Inks> native_record(PyObject* block, PyObject* index) {
    if (!PyBytes_CheckExact(block)) return std::nullopt;
    const std::optional<long long> n = kit::integer_value(index);
    if (!n) return std::nullopt;
    const std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char*>(PyBytes_AS_STRING(block)),
                                               static_cast<std::size_t>(PyBytes_GET_SIZE(block)));
    return colour::colour_inks(bytes, *n);
}

// K, C, M, Y, M100Y100, M25Y100, unknown = struct.unpack(layout, block[start:start + size])
CmykAnswer cmyk_of_slice(PyObject* layout, PyObject* block, PyObject* index, PyObject* size) {
    Ref start = kit::multiply(kit::subtract(index, numbers->one).get(), size);
    Ref stop = kit::add(start.get(), size);
    Ref slice = Ref::check(PySlice_New(start.get(), stop.get(), nullptr));
    Ref record = kit::get_item(block, slice.get());
    const std::vector<Ref> fields = mapgis::unpack_record(layout, record.get(), colour::own_body(), 7);
    std::optional<double> inks[6];
    bool native = true;
    for (int i = 0; i < 6 && native; ++i) {
        inks[i] = mapgis::native_colour_number(fields[i].get(), colour::native_limit);
        native = inks[i].has_value();
    }
    if (native)
        return CmykAnswer::of(colour::cmyk_percentages({*inks[0], *inks[1], *inks[2], *inks[3], *inks[4], *inks[5]}));
    return CmykAnswer::of(mapgis::cmyk_by_interpreter(fields));
}

CmykAnswer cmyk_answer(PyObject* self, PyObject* index, const DefaultColour& fallback) {
    if (!in_library(self, index)) return CmykAnswer::of(fallback.get());
    Ref layout = kit::read_attribute(self, mapgis::colour_names->body);
    if (colour::own_body().matches(layout.get())) {
        Ref block = kit::read_attribute(self, mapgis::colour_names->block);
        if (auto inks = native_record(block.get(), index)) return CmykAnswer::of(colour::cmyk_percentages(*inks));
        Ref size = kit::integer(static_cast<long long>(colour::record_size));
        return cmyk_of_slice(layout.get(), block.get(), index, size.get());
    }
    Ref size = mapgis::layout_size(layout.get(), colour::own_body());
    Ref block = kit::read_attribute(self, mapgis::colour_names->block);
    return cmyk_of_slice(layout.get(), block.get(), index, size.get());
}

// RGB of what CMYK answered (not the default case).
RgbAnswer rgb_of_cmyk(const CmykAnswer& cmyk) {
    if (cmyk.native) {
        const colour::Cmyk& v = cmyk.values;
        return RgbAnswer::of(colour::rgb_from_cmyk(static_cast<double>(v.cyan), static_cast<double>(v.magenta),
                                                   static_cast<double>(v.yellow), static_cast<double>(v.black)));
    }
    const std::vector<Ref> values = mapgis::unpack_exactly(cmyk.object.get(), 4);
    std::optional<double> p[4];
    bool native = true;
    for (int i = 0; i < 4 && native; ++i) {
        p[i] = mapgis::native_colour_number(values[i].get(), HUGE_VAL);
        native = p[i].has_value();
    }
    if (native) return RgbAnswer::of(colour::rgb_from_cmyk(*p[0], *p[1], *p[2], *p[3]));
    return RgbAnswer::of(mapgis::rgb_by_interpreter(values));
}

// ---------------------------------------------------------------------------
// Asking through the object

RgbAnswer rgb_answer(PyObject* self, PyObject* index, const DefaultColour& fallback);

// self.CMYK(index)
CmykAnswer ask_cmyk(PyObject* self, PyObject* index) {
    const kit::Through cmyk(self, mapgis::colour_names->cmyk, mapgis::colour_cmyk_body);
    if (cmyk.own() && cmyk.bound_to() == self)
        return cmyk.run([&] { return cmyk_answer(self, index, DefaultColour::declared(cmyk.operation())); });
    return CmykAnswer::of(cmyk.call({index}));
}

// self.RGB(index)
RgbAnswer ask_rgb(PyObject* self, PyObject* index) {
    const kit::Through rgb(self, mapgis::colour_names->rgb, mapgis::colour_rgb_body);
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

// ---------------------------------------------------------------------------
// Loading

// Reads everything after the header into the record block; an ordinary error on the
// way leaves `count` 0 and whatever was already stored. `count` is set while that
// error is being handled, as in an except clause.
void load(PyObject* self, PyObject* name) {
    kit::with_ordinary_errors_handled(
        [&] {
            Ref file = mapgis::open_for_reading(name);
            mapgis::with_file(file.get(), [&] {
                Ref head = kit::get_attr(self, mapgis::colour_names->head);
                kit::call_method(file.get(), "seek", {mapgis::layout_size(head.get(), own_head()).get()});
                Ref block = kit::call_method(file.get(), "read", {});
                kit::set_attr(self, mapgis::colour_names->block, block);
                Ref body = kit::get_attr(self, mapgis::colour_names->body);
                Ref size = mapgis::layout_size(body.get(), colour::own_body());
                Ref length = Ref::check(PyLong_FromSsize_t(kit::length(block.get())));
                kit::set_attr(self, mapgis::colour_names->count, kit::floor_divide(length.get(), size.get()));
                kit::set_attr(self, "PcolorLibFile", Ref::borrow(name));
            });
        },
        [&] { kit::set_attr(self, mapgis::colour_names->count, Ref::borrow(numbers->zero)); });
}

Ref colour_init(Call& call) {
    kit::call_base_init(call);
    PyObject* self = call.arg(0);
    PyObject* given = call.arg(1);
    Ref name = mapgis::colour_library_name(given);
    kit::set_attr(self, "PcolorLibFile", kit::none());
    kit::set_attr(self, mapgis::colour_names->count, Ref::borrow(numbers->zero));
    kit::set_attr(self, mapgis::colour_names->block, kit::none());
    if (name.get() != Py_None && kit::is_true(name.get()) && mapgis::is_file(name.get())) load(self, name.get());
    return kit::none();
}

Ref head_layout_text(kit::ClassBuild&) { return kit::text(colour::head_layout); }
Ref body_layout_text(kit::ClassBuild&) { return kit::text(colour::record_layout); }

}  // namespace

namespace mapgis {

kit::Prepared<const ColourNames> colour_names;

// ---------------------------------------------------------------------------
// Operations

Ref colour_cmyk_body(Call& call) {
    CmykAnswer answer = cmyk_answer(call.arg(0), call.arg(1), DefaultColour::given(call.arg(2)));
    if (!answer.native) return answer.object;
    const colour::Cmyk& v = answer.values;
    return kit::tuple({kit::integer(v.cyan), kit::integer(v.magenta), kit::integer(v.yellow), kit::integer(v.black)});
}

Ref colour_rgb_body(Call& call) {
    RgbAnswer answer = rgb_answer(call.arg(0), call.arg(1), DefaultColour::given(call.arg(2)));
    if (!answer.native) return answer.object;
    const colour::Rgb& v = answer.values;
    return kit::tuple({kit::integer(v.red), kit::integer(v.green), kit::integer(v.blue)});
}

Ref colour_hex_answer(PyObject* self, PyObject* index, PyObject* fallback) {
    if (!in_library(self, index)) return Ref::borrow(fallback);
    RgbAnswer rgb = ask_rgb(self, index);
    if (rgb.native) return html_colour_text(colour::html_colour(rgb.values));
    if (rgb.object.get() == Py_None) return Ref::borrow(fallback);
    const std::vector<Ref> channels = unpack_exactly(rgb.object.get(), 3);
    return kit::call_method(numbers->html_format, "format",
                            {channels[0].get(), channels[1].get(), channels[2].get()});
}

Ref colour_hex_body(Call& call) { return colour_hex_answer(call.arg(0), call.arg(1), call.arg(2)); }

}  // namespace mapgis

namespace {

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
                           "Union[tuple, None]", cmyk_doc, mapgis::colour_cmyk_body},
            kit::Operation{"RGB", Kind::Instance,
                           {{"self"}, {"index", "int", kit::integer_default(1)},
                            {"defaultColor", "tuple", kit::integers_default(default_rgb)}},
                           "Union[tuple, None]", rgb_doc, mapgis::colour_rgb_body},
            kit::Operation{"HEX", Kind::Instance,
                           {{"self"}, {"index", "int", kit::integer_default(1)},
                            {"defaultColor", "str", kit::text_default("#000000")}},
                           "Union[str, None]", hex_doc, mapgis::colour_hex_body},
        }};
    return &spec;
}

}  // namespace velmor
