// Geometry.loads: dispatch on the kind of input, the reading of geometry dictionaries
// and collections, structural inference of bare coordinate lists, and the reading of
// texts (GeoJSON text, WKT text, free coordinate text).
//
// Text is read natively: the scanners cut it into ordinate tokens, and when every token
// is a plain JSON number the coordinates are normalised and built without any
// intermediate text. Otherwise the exact JSON text the loader is defined by goes to the
// interpreter's JSON reader, so its values, errors and positions are the reader's own.
// Values handed back to `loads` (collection members, parsed arrays) go through
// `cls.loads`; when that is this very operation its computation runs directly.
#include <memory>
#include <string>

#include "core/failure.hpp"
#include "geometry_access.hpp"
#include "geometry_binding.hpp"
#include "text_normaliser.hpp"
#include "text_reading.hpp"

namespace velmor::geometry {

// ---------------------------------------------------------------------------
// The code

Code Code::of(PyObject* code) {
    // None is tested before any integer conversion and keeps its own Value. A non-integer, or an
    // integer outside -1..2 (for example 3), becomes Other, which the readers later refuse with a
    // list of allowed codes.
    if (code == Py_None) return {code, Value::None};
    const auto v = kit::integer_value(code);
    if (!v) return {code, Value::Other};
    switch (*v) {
        case -1: return {code, Value::Detect};
        case 0: return {code, Value::PointFamily};
        case 1: return {code, Value::LineFamily};
        case 2: return {code, Value::PolygonFamily};
        default: return {code, Value::Other};
    }
}

// Uses the shared -1 object, so text() and any refusal built from this code show "-1".
Code Code::detect() { return {keys->detect_code, Value::Detect}; }

std::string Code::text() const {
    // Formats through str(), so a refusal for the code 5 reads "[5] should be one of ...".
    Ref t = kit::str(object);
    return std::string(kit::utf8(t.get()));
}

Keys::Keys() {
    // Fills one slot per enum value, from None (the empty name) through GeometryCollection.
    // release() moves each new reference into the raw array, so the Ref's destructor does not drop
    // it.
    for (int kind = 0; kind < static_cast<int>(std::size(type_names)); ++kind)
        type_names[kind] = kit::interned_text(kind_name(static_cast<GeometryKind>(kind))).release();
}

kit::Prepared<const Keys> keys;

// Indexes the table by enum value, so kind must lie between None and GeometryCollection.
PyObject* type_name_object(GeometryKind type) { return keys->type_names[static_cast<int>(type)]; }

Ref geometry_dict(PyObject* type, PyObject* key, PyObject* value) {
    // Builds a new dict on every call, inserting "type" before the payload key so that "type"
    // comes first in the result.
    Ref result = kit::new_dict();
    kit::set_item(result.get(), keys->type, Ref::borrow(type));
    kit::set_item(result.get(), key, Ref::borrow(value));
    return result;
}

namespace {

[[noreturn]] void refuse(std::string_view text) { kit::raise_exception(text); }

// ---------------------------------------------------------------------------
// Text as code points and back

// The notation of a text, read in its own width (one-byte texts by memchr).
Notation notation_of(PyObject* text) {
    const auto length = static_cast<std::size_t>(PyUnicode_GET_LENGTH(text));
    const void* data = PyUnicode_DATA(text);
    // Dispatches on the text's storage width so the scanner reads the text's own buffer without
    // converting it; the four-byte width is the default case.
    switch (PyUnicode_KIND(text)) {
        case PyUnicode_1BYTE_KIND:
            return geometry::notation_of(std::string_view(static_cast<const char*>(data), length));
        case PyUnicode_2BYTE_KIND:
            return geometry::notation_of(std::u16string_view(static_cast<const char16_t*>(data), length));
        default:
            return geometry::notation_of(std::u32string_view(static_cast<const char32_t*>(data), length));
    }
}

// The code points of a text, read directly so that any text (lone surrogates too) can
// be scanned. (A buffer of its own, not a string: nothing is written twice.)
class CodePoints {
public:
    explicit CodePoints(PyObject* text)
        : length_(static_cast<std::size_t>(PyUnicode_GET_LENGTH(text))), points_(new char32_t[length_ + 1]) {
        const void* data = PyUnicode_DATA(text);
        switch (PyUnicode_KIND(text)) {
            case PyUnicode_1BYTE_KIND: widen(static_cast<const Py_UCS1*>(data)); break;
            case PyUnicode_2BYTE_KIND: widen(static_cast<const Py_UCS2*>(data)); break;
            default: widen(static_cast<const Py_UCS4*>(data)); break;
        }
    }
    std::u32string_view view() const { return {points_.get(), length_}; }

private:
    template <class Char>
    void widen(const Char* chars) {
        // Copies each one-, two- or four-byte unit into a char32_t unchanged, so lone surrogates
        // survive as code points.
        for (std::size_t i = 0; i < length_; ++i) points_[i] = chars[i];
    }

    std::size_t length_;
    std::unique_ptr<char32_t[]> points_;
};

template <class Char>
Ref text_object(std::basic_string_view<Char> text) {
    // Only the one-byte and four-byte storage widths are produced, matching the two forms in which
    // load_text scans texts.
    const int kind = sizeof(Char) == 1 ? PyUnicode_1BYTE_KIND : PyUnicode_4BYTE_KIND;
    return Ref::check(PyUnicode_FromKindAndData(kind, text.data(), static_cast<Py_ssize_t>(text.size())));
}

Ref json_loads(PyObject* text) {
    // Looks up json.loads on each call, so parsed values and JSONDecodeError messages and
    // positions come from the interpreter's reader.
    Ref reader = kit::get_attr(kit::std_module("json"), "loads");
    return kit::call(reader.get(), {text});
}

// ---------------------------------------------------------------------------
// Hand-backs

Ref loads_body(kit::Call& call);

// Pairs cls with the "loads" name and this module's body; own() then tells callers whether
// cls.loads is this very operation.
kit::Through loads_of(PyObject* cls) { return kit::Through(cls, keys->loads, loads_body); }

// ---------------------------------------------------------------------------
// Structural inference

Ref first_item(PyObject* list) {
    // Raises IndexError on an empty list, as list[0] would; otherwise returns a borrowed first
    // element.
    if (PyList_GET_SIZE(list) == 0) kit::raise(PyExc_IndexError, "list index out of range");
    return Ref::borrow(PyList_GET_ITEM(list, 0));
}

[[noreturn]] void refuse_code(const Code& code, const char* choices) {
    // For example, the code 2 with choices "[-1,0]" gives "[2] should be one of [-1,0] in [code]
    // parameter."
    refuse("[" + code.text() + "] should be one of " + choices + " in [code] parameter.");
}

// Infers the type from how deeply first elements nest. [1,2] gives Point; [[1,2],[3,4]] gives
// LineString under -1 or MultiPoint under 0; one more level gives Polygon under -1 or 2, or
// MultiLineString under 1; four levels give MultiPolygon. The chosen type and the caller's code
// then go to normalise.
Ref infer_and_normalise(PyObject* list, const Code& code) {
    using V = Code::Value;
    Ref item = first_item(list);
    if (!PyList_CheckExact(item.get())) {
        // A bare vertex needs at least two ordinates, so [5] is refused here before normalisation
        // starts.
        if (PyList_GET_SIZE(list) < 2) refuse(message::too_few_dimensions);
        // Only None, -1 and 0 admit a single point.
        if (code.value != V::None && code.value != V::Detect && code.value != V::PointFamily)
            refuse_code(code, "[-1,0]");
        return normalise(type_name_object(GeometryKind::Point), list, code);
    }
    item = first_item(item.get());
    if (!PyList_CheckExact(item.get())) {
        if (code.value == V::PointFamily) return normalise(type_name_object(GeometryKind::MultiPoint), list, code);
        if (code.value == V::LineFamily || code.value == V::Detect)
            return normalise(type_name_object(GeometryKind::LineString), list, code);
        // Reached for a None code as well, because only -1, 0 and 1 are matched at this depth.
        refuse_code(code, "[-1,0,1]");
    }
    item = first_item(item.get());
    if (!PyList_CheckExact(item.get())) {
        if (code.value == V::LineFamily) return normalise(type_name_object(GeometryKind::MultiLineString), list, code);
        if (code.value == V::PolygonFamily || code.value == V::Detect)
            return normalise(type_name_object(GeometryKind::Polygon), list, code);
        refuse_code(code, "[-1,1,2]");
    }
    item = first_item(item.get());
    // Four levels are taken as MultiPolygon whatever the code; normalise's check_code then refuses
    // any code outside the polygon family.
    if (!PyList_CheckExact(item.get())) return normalise(type_name_object(GeometryKind::MultiPolygon), list, code);
    // A fifth nested list level matches no geometry type.
    refuse(message::invalid_coordinates);
}

// ---------------------------------------------------------------------------
// Dictionaries

// key in dict, dict[key] of an exact dictionary (the key is one of the interned names).
bool has_key(PyObject* dict, PyObject* key) { return kit::dict_contains(dict, key); }

Ref item_of(PyObject* dict, PyObject* key) {
    Ref value = kit::dict_get(dict, key);
    // Raises KeyError even though callers test has_key first, so a key that disappears in between
    // still fails like dict[key].
    if (!value) kit::raise_object(PyExc_KeyError, key);
    return value;
}

Ref new_collection(const Ref& members) {
    return geometry_dict(type_name_object(GeometryKind::GeometryCollection), keys->geometries, members.get());
}

Ref load_collection(PyObject* cls, PyObject* members) {
    // Unlike other paths, this check also accepts list and dict subclasses.
    if (!PyList_Check(members)) refuse(message::should_be_list);
    Ref loaded = kit::new_list();
    for_each_item(members, [&](PyObject* member) {
        if (!PyDict_Check(member)) refuse(message::should_be_dict);
        // Each member is handed back through cls.loads without the caller's code, so members load
        // in detection mode.
        kit::append(loaded.get(), load_through(cls, member));
    });
    return new_collection(loaded);
}

Ref load_dict(PyObject* cls, PyObject* dict, const Code& code) {
    // "coordinates" is checked before "geometries", so a dict holding both is read as a coordinate
    // geometry.
    if (has_key(dict, keys->coordinates)) {
        Ref list = item_of(dict, keys->coordinates);
        if (!PyList_CheckExact(list.get())) refuse(message::should_be_list);
        Ref type = Ref::borrow(Py_None);
        if (has_key(dict, keys->type)) type = item_of(dict, keys->type);
        // A missing "type" and a "type" of None are treated alike: both lead to structural
        // inference with the caller's code.
        if (type.get() == Py_None) return infer_and_normalise(list.get(), code);
        return normalise(type.get(), list.get(), code);
    }
    if (has_key(dict, keys->geometries)) {
        Ref members = item_of(dict, keys->geometries);
        return load_collection(cls, members.get());
    }
    // Neither "coordinates" nor "geometries" is present.
    refuse(message::no_coordinates);
}

// ---------------------------------------------------------------------------
// GeoJSON text

// The first-element inference of the family modes.
GeometryKind first_element_type(PyObject* list, TextMode mode) {
    // Mimics subscripting None, which is what a family-mode text without a coordinate list
    // reaches.
    if (list == Py_None) kit::raise(PyExc_TypeError, "'NoneType' object is not subscriptable");
    Ref item = first_item(list);
    if (mode == TextMode::PointFamily)
        return PyList_CheckExact(item.get()) ? GeometryKind::MultiPoint : GeometryKind::Point;
    // In line and polygon mode, a dict as the first element is read as a collection of members,
    // the multi type of the family.
    if (PyDict_CheckExact(item.get()))
        return mode == TextMode::LineFamily ? GeometryKind::MultiLineString : GeometryKind::MultiPolygon;
    // Counts list levels down the first elements, descending at most levels-1 times. In line mode,
    // [[1,2],[3,4]] reaches depth 2 (LineString) and [[[1,2]]] reaches depth 3 (MultiLineString);
    // a bare number gives depth 1, and four levels give depth 4, both None.
    const int levels = mode == TextMode::LineFamily ? 3 : 4;
    int depth = 1;
    for (int level = 1; level <= levels && PyList_CheckExact(item.get()); ++level) {
        ++depth;
        if (level < levels) item = first_item(item.get());
    }
    if (mode == TextMode::LineFamily) {
        if (depth == 2) return GeometryKind::LineString;
        if (depth == 3) return GeometryKind::MultiLineString;
        return GeometryKind::None;
    }
    if (depth == 3) return GeometryKind::Polygon;
    if (depth == 4) return GeometryKind::MultiPolygon;
    return GeometryKind::None;
}

bool admitted(PyObject* type, TextMode mode) {
    // The point family is the default. GeometryCollection is admitted in every family mode.
    GeometryKind names[3] = {GeometryKind::Point, GeometryKind::MultiPoint, GeometryKind::GeometryCollection};
    if (mode == TextMode::LineFamily) {
        names[0] = GeometryKind::LineString;
        names[1] = GeometryKind::MultiLineString;
    } else if (mode == TextMode::PolygonFamily) {
        names[0] = GeometryKind::Polygon;
        names[1] = GeometryKind::MultiPolygon;
    }
    for (const GeometryKind k : names)
        if (kit::equals(type, type_name_object(k))) return true;
    return false;
}

// Parses the text with json.loads, then chooses a path by the value's shape. A dict holding
// "geometries" but no "coordinates", a typeless dict in detection mode, or a bare list in
// detection mode is handed back to cls.loads. Otherwise the type and list found go to normalise
// with the caller's code.
Ref load_geojson_text(PyObject* cls, PyObject* text, TextMode mode, const Code& code) {
    Ref value = json_loads(text);
    PyObject* v = value.get();
    Ref type = Ref::borrow(Py_None);
    Ref list = Ref::borrow(Py_None);
    if (PyDict_CheckExact(v)) {
        if (has_key(v, keys->type)) {
            type = item_of(v, keys->type);
            // The type is checked against the family before the coordinates are examined, so a
            // wrong type is refused as an invalid code even when its coordinates are bad.
            if (mode != TextMode::Detection && !admitted(type.get(), mode)) refuse(message::invalid_code);
        }
        if (has_key(v, keys->coordinates)) {
            list = item_of(v, keys->coordinates);
            if (!PyList_CheckExact(list.get())) refuse(message::invalid_coordinates);
        } else if (has_key(v, keys->geometries)) {
            return load_through(cls, v);
        }
        if (mode == TextMode::Detection && type.get() == Py_None && list.get() != Py_None)
            return load_through(cls, list.get());
    } else if (PyList_CheckExact(v)) {
        if (mode == TextMode::Detection) return load_through(cls, v);
        list = value;
    }
    // In a family mode with no type, the type is inferred from the first element; a kind of None
    // leaves type as None, which normalise refuses with "Invalid parameter.".
    if (mode != TextMode::Detection && type.get() == Py_None) {
        const GeometryKind kind = first_element_type(list.get(), mode);
        type = Ref::borrow(kind == GeometryKind::None ? Py_None : type_name_object(kind));
    }
    // A JSON number or string reaches this point with type and list both None, and is refused as
    // an invalid parameter.
    return normalise(type.get(), list.get(), code);
}

// ---------------------------------------------------------------------------
// WKT text and free text

const char* parser_name(int depth) {
    // The name depends on the reading's nesting depth; depth 4 and any deeper reading use the
    // multipolygon name.
    switch (depth) {
        case 1: return "Geometry.loads.getPoint";
        case 2: return "Geometry.loads.getLineString";
        case 3: return "Geometry.loads.getPolygon";
        default: return "Geometry.loads.getMultiPolygon";
    }
}

// The coordinates a text reader found, to the normalisation. `parser` names the local
// function whose JSON reading a failure passes through (none for free text).
template <class Char>
Ref deliver(const TextReading& reading, std::basic_string_view<Char> text, const Code& code, const char* parser) {
    // The code is checked before any number is read, so a code mismatch is reported even when the
    // coordinates would not parse.
    if (reading.type == GeometryKind::None) refuse(message::invalid_parameter);
    check_code(reading.type, code);
    // The native path applies when every token is a plain number. Otherwise the token tree is
    // rewritten as JSON text and read by json.loads, so failures carry that reader's messages.
    if (const auto numbers = read_coordinates(reading.parse, text)) {
        return normalised_geometry_of(reading.type, *numbers);
    }
    const std::basic_string<Char> array = json_text(token_tree(reading.parse, text), text);
    Ref array_text = text_object(std::basic_string_view<Char>(array));
    Ref list = parser != nullptr ? kit::with_entry(parser, [&] { return json_loads(array_text.get()); })
                                 : json_loads(array_text.get());
    return normalise(type_name_object(reading.type), list.get(), code);
}

// WKT text lying at `offset` in the text `matches` was made for.
template <class Char>
Ref load_wkt(PyObject* cls, std::basic_string_view<Char> text, TextMode mode, const Code& code,
             ParenMatches<Char>& matches, std::size_t offset);

// cls.loads(member text) for one member of a WKT collection.
template <class Char>
Ref load_member(PyObject* cls, std::basic_string_view<Char> text, const Span& member, ParenMatches<Char>& matches,
                std::size_t offset) {
    // Each member is read through cls.loads. When that is this operation, the member is scanned in
    // place with the shared ParenMatches, its offset shifted by member.begin so positions stay
    // relative to the whole text.
    const kit::Through through = loads_of(cls);
    if (through.own()) {
        // The member text holds a parenthesised body and no bracket pair: WKT text,
        // read in detection mode.
        return through.run([&] {
            return load_wkt(cls, member.of(text), TextMode::Detection, Code::detect(), matches, offset + member.begin);
        });
    }
    // A foreign cls.loads receives a new text object holding only the member's characters.
    Ref member_text = text_object(member.of(text));
    return through.call({member_text.get()});
}

template <class Char>
Ref load_wkt(PyObject* cls, std::basic_string_view<Char> text, TextMode mode, const Code& code,
             ParenMatches<Char>& matches, std::size_t offset) {
    // The mode and code apply to the top level only; collection members are read in order, each in
    // detection mode.
    const TextReading reading = read_wkt(text, mode, matches, offset);
    if (!reading.is_collection) return deliver(reading, text, code, parser_name(reading.parse.depth()));
    Ref members = kit::new_list();
    for (const Span& span : reading.members) kit::append(members.get(), load_member(cls, text, span, matches, offset));
    return new_collection(members);
}

// WKT or free coordinate text, in either form.
template <class Char>
Ref load_text_of(PyObject* cls, std::basic_string_view<Char> text, Notation notation, TextMode mode,
                 const Code& code) {
    if (notation == Notation::Wkt) {
        // Parentheses are matched once for the whole text, and nested collection members reuse the
        // same matches.
        ParenMatches<Char> matches(text);
        return load_wkt(cls, text, mode, code, matches, 0);
    }
    GeometryKind type = GeometryKind::None;
    // The numeric path reports the type it found through the out parameter; when any token is not
    // a plain number, the full reading is done instead.
    if (const auto numbers = read_free_text_numbers(text, mode, type)) {
        if (type == GeometryKind::None) refuse(message::invalid_parameter);
        check_code(type, code);
        return normalised_geometry_of(type, *numbers);
    }
    const TextReading reading = read_free_text(text, mode);
    return deliver(reading, text, code, nullptr);
}

Ref load_text(PyObject* cls, PyObject* text, const Code& code) {
    TextMode mode = TextMode::Detection;
    // None and -1 both select detection. Any other code is refused before the text is scanned, so
    // 7 gives "[7] should be one of [-1,0,1,2] in [code] parameter.".
    switch (code.value) {
        case Code::Value::None:
        case Code::Value::Detect: mode = TextMode::Detection; break;
        case Code::Value::PointFamily: mode = TextMode::PointFamily; break;
        case Code::Value::LineFamily: mode = TextMode::LineFamily; break;
        case Code::Value::PolygonFamily: mode = TextMode::PolygonFamily; break;
        case Code::Value::Other: refuse_code(code, "[-1,0,1,2]");
    }
    const Notation notation = notation_of(text);
    // GeoJSON text goes to json.loads as the original text object, with no copy.
    if (notation == Notation::GeoJson) return load_geojson_text(cls, text, mode, code);
    // One-byte texts are read in place; wider ones as code points.
    if (PyUnicode_KIND(text) == PyUnicode_1BYTE_KIND) {
        // One-byte storage holds each code point in a single unit, so the buffer is viewed
        // directly without a copy.
        const std::u8string_view units(reinterpret_cast<const char8_t*>(PyUnicode_1BYTE_DATA(text)),
                                       static_cast<std::size_t>(PyUnicode_GET_LENGTH(text)));
        return load_text_of(cls, units, notation, mode, code);
    }
    // Two- and four-byte texts are copied into code points.
    const CodePoints code_points(text);
    return load_text_of(cls, code_points.view(), notation, mode, code);
}

// code defaults to -1, the detection code.
constexpr kit::Param loads_params[] = {
    {"cls"},
    {"coordinates", "Union[str, list, dict]"},
    {"code", "Union[int, None]", kit::integer_default(-1)},
};
// These indexes follow the order of loads_params and must change with it.
enum { ClsArg, CoordinatesArg, CodeArg };

Ref loads_body(kit::Call& call) {
    const kit::Args<loads_params> args(call);
    // The code has already been checked as an exact int or None, and Code::of decides what it
    // selects.
    return load(args.object<ClsArg>(), args.object<CoordinatesArg>(), Code::of(args.exact_or_none<CodeArg>()));
}

}  // namespace

Ref load(PyObject* cls, PyObject* coordinates, const Code& code) {
    // Dispatch tests exact types only, so a list, dict or str subclass falls through to the
    // refusal.
    if (PyList_CheckExact(coordinates)) return infer_and_normalise(coordinates, code);
    if (PyDict_CheckExact(coordinates)) return load_dict(cls, coordinates, code);
    if (PyUnicode_CheckExact(coordinates)) return load_text(cls, coordinates, code);
    // Anything else, also an object whose class carries a geometry type name: nothing
    // here converts such an object, and handing it back would only bring it here again.
    Ref name = Ref::check(PyType_GetName(Py_TYPE(coordinates)));
    // For example, a tuple gives "[tuple] is not a valid type in [coordinates] parameter.".
    refuse("[" + std::string(kit::utf8(name.get())) + "] is not a valid type in [coordinates] parameter.");
}

Ref load_through(PyObject* cls, PyObject* value) {
    const kit::Through through = loads_of(cls);
    // The direct path loads with the detection code, which is what cls.loads(value) receives by
    // default, so both paths read the value alike.
    if (through.own()) return through.run([&] { return load(cls, value, Code::detect()); });
    return through.call({value});
}

kit::Operation loads_operation() {
    // A class method whose return annotation is "dict", run by loads_body.
    return kit::Operation{
        "loads",
        kit::Kind::ClassMethod,
        kit::param_list(loads_params),
        "dict",
        "\n        加载几何对象：将GeoJSON几何字典、坐标列表、GeoJSON文本、WKT文本或自由坐标文本\n"
        "        转换为规范化的GeoJSON几何字典（去除相邻重复顶点、闭合多边形环、x与y转为浮点数）。\n"
        "        自由坐标文本以逗号或空白分隔数值，每两个数值构成一个顶点，例如：1 2,3 4。\n"
        "        :param coordinates: 几何字典、坐标列表或文本（GeoJSON、WKT、自由坐标文本）\n"
        "        :param code: 几何类别，-1或None为自动识别，0为点类，1为线类，2为面类，省略时取默认值：-1\n"
        "        :return: GeoJSON几何字典，出错时抛出异常\n        ",
        loads_body};
}

}  // namespace velmor::geometry
