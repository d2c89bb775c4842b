// MapGrid.__corner1000000: the south-west corner of a 1:1,000,000 sheet from the head
// of its number, and the call of it through a class.
#include <optional>
#include <utility>

#include "mapgrid_binding.hpp"
#include "operations.hpp"
#include "sheet_head.hpp"

namespace velmor::mapgrid {
namespace {

// The operation that answers the corner, named in the traceback of its failures.
constexpr char kCornerQualname[] = "MapGrid.__corner1000000";

enum Arg { Cls, Code };
constexpr kit::Param params[] = {{"cls"}, {"code", "str"}};

// Python's `a, b = iterable`: exactly two items.
void unpack_two(PyObject* iterable, Ref& first, Ref& second) {
    Ref iterator = kit::iterate(iterable);
    Ref* slots[] = {&first, &second};
    for (int i = 0; i < 2; ++i) {
        Ref item = kit::next_item(iterator.get());
        if (!item) kit::raise_format(PyExc_ValueError, "not enough values to unpack (expected 2, got %d)", i);
        *slots[i] = std::move(item);
    }
    if (Ref extra = kit::next_item(iterator.get()))
        kit::raise(PyExc_ValueError, "too many values to unpack (expected 2)");
}

// An integer small enough that the module's own arithmetic gives what the
// interpreter's would (int + int, and the int made float exactly).
bool small_integer(PyObject* value, long long& out) {
    if (!PyLong_CheckExact(value)) return false;
    const std::optional<long long> v = kit::integer_value(value);
    if (!v) return false;
    out = *v;
    constexpr long long limit = 1LL << 53;
    return out > -limit && out < limit;
}

// lon1000000, lat1000000 = <record>.values()
CornerAnswer answer_of(PyObject* record) {
    Ref values = kit::call_method(record, "values", {});
    CornerAnswer answer;
    unpack_two(values.get(), answer.longitude, answer.latitude);
    answer.native = small_integer(answer.longitude.get(), answer.corner.longitude) &&
                    small_integer(answer.latitude.get(), answer.corner.latitude);
    return answer;
}

// The corner service's own computation, the band letters read through the class.
Corner corner_computation(PyObject* cls, std::u32string_view code, bool standard) {
    const auto head = find_corner_head(code);
    if (!head) fail("Invalid [code] parameter.");
    long long band;
    if (standard) {
        band = standard_band_position(head->row_upper);
        if (band < 0) fail("Invalid [code] parameter.");
    } else {
        Ref band_letters = letter_text(cls, LetterText::MapCode);
        band = letter_position(band_letters.get(), LetterText::MapCode, head->row_upper);
    }
    return corner_of(head->southern, band, head->zone);
}

CornerAnswer native_answer(const Corner& corner) {
    CornerAnswer answer;
    answer.corner = corner;
    return answer;
}

}  // namespace

CornerAnswer corner_through(PyObject* cls, std::u32string_view code, bool standard) {
    if (standard)
        return in_place_of(kCornerQualname, [&] { return native_answer(corner_computation(cls, code, true)); });
    const kit::Through corner(cls, names->corner, corner_body);
    if (corner.own() && corner.bound_to() != nullptr) {
        PyObject* bound = corner.bound_to();
        return corner.run([&] { return native_answer(corner_computation(bound, code, false)); });
    }
    Ref text = text_of(code);
    Ref record = corner.call({text.get()});
    return answer_of(record.get());
}

Ref corner_body(kit::Call& call) {
    const kit::Args<params> args(call);
    PyObject* cls = args.object<Cls>();
    const CodePoints code(args.exact<Code>());
    const Corner corner = corner_computation(cls, code.view(), is_standard_class(cls, nullptr));
    const Ref longitude = kit::integer(corner.longitude), latitude = kit::integer(corner.latitude);
    return kit::new_record(names->corner_record, longitude, latitude);
}

kit::Operation corner_operation() {
    return kit::Operation{
        "__corner1000000",
        kit::Kind::ClassMethod,
        kit::param_list(params),
        "Union[dict, None]",
        "\n        由图号开头（南北半球前缀、纬度带字母、经度带号）求1:100万图幅的西南角点。\n"
        "        :param code: 图号文本，如 J47、J-47、SJ47\n"
        "        :return: 西南角点 {longitude: 西图廓经度, latitude: 南图廓纬度}（整数度）\n        ",
        corner_body};
}

}  // namespace velmor::mapgrid
