// MapGrid.map: the sheet containing a position, its new-style and old-style numbers
// and its bounds.
//
// Below 1:100,000 the old-style number extends the old number of the parent sheet,
// which comes from `map` of the same class at the parent scale, so a subclass that
// overrides `map` answers those calls too; when the class's `map` is the module's own,
// the parent is computed directly.
#include <optional>

#include "mapgrid_binding.hpp"
#include "operations.hpp"
#include "sheet_position.hpp"

namespace velmor::mapgrid {
namespace {

constexpr char kMapQualname[] = "MapGrid.map";

enum Arg { Cls, Longitude, Latitude, Scale };
constexpr kit::Param params[] = {
    {"cls"}, {"longitude", "float"}, {"latitude", "float"}, {"scale", "int", kit::integer_default(1000000)}};

struct ScaleArgument {
    std::optional<long long> value;  // empty beyond 64 bits
    PyObject* object;                // the integer given, or nullptr for a nested call
};

int index_of_scale(const ScaleArgument& scale) {
    if (scale.value)
        if (const auto index = scale_index(*scale.value)) return *index;
    if (scale.object == nullptr) return require_scale(scale.value, std::to_string(*scale.value));
    Ref shown = Ref::check(PyObject_Str(scale.object));
    return require_scale(std::nullopt, kit::utf8(shown.get()));
}

// The row and column with a corner that a script's corner service returned: the same
// expressions, evaluated by the interpreter on the values it gave.
Ref floor_of(PyObject* value) {
    static PyObject* const floor = kit::get_attr(kit::std_module("math"), "floor").release();
    return Ref::check(PyObject_CallOneArg(floor, value));
}

Ref quotient_floor(double position, PyObject* corner, double n, double span) {
    Ref x = kit::real(position), count = kit::real(n), size = kit::real(span);
    Ref difference = Ref::check(PyNumber_Subtract(x.get(), corner));
    Ref scaled = Ref::check(PyNumber_Multiply(difference.get(), count.get()));
    Ref quotient = Ref::check(PyNumber_TrueDivide(scaled.get(), size.get()));
    return floor_of(quotient.get());
}

long long clamped(PyObject* value, long long n) {
    Ref one = kit::integer(1), last = kit::integer(n);
    if (check_status(PyObject_RichCompareBool(value, one.get(), Py_LT))) return 1;
    if (check_status(PyObject_RichCompareBool(value, last.get(), Py_GT))) return n;
    Ref index = Ref::check(PyNumber_Index(value));
    const long long v = PyLong_AsLongLong(index.get());
    if (v == -1 && PyErr_Occurred()) throw_python_error();
    return v;
}

Cell cell_with(const CornerAnswer& corner, double longitude, double latitude, long long n) {
    if (corner.native)
        return sheet_cell(longitude, latitude, static_cast<double>(corner.corner.longitude),
                          static_cast<double>(corner.corner.latitude), n);
    const double N = static_cast<double>(n);
    Ref count = kit::integer(n), one = kit::integer(1);
    Ref rows_below = quotient_floor(latitude, corner.latitude.get(), N, 4.0);
    Ref row = Ref::check(PyNumber_Subtract(count.get(), rows_below.get()));
    Ref cols_before = quotient_floor(longitude, corner.longitude.get(), N, 6.0);
    Ref col = Ref::check(PyNumber_Add(cols_before.get(), one.get()));
    return {clamped(row.get(), n), clamped(col.get(), n)};
}

struct SheetAnswer {
    std::u32string new_number;
    std::u32string old_number;
    long long n = 1;
    Cell cell{1, 1};
    CornerAnswer corner;
};

// `standard`: the class is a standard class (is_standard_class); its texts are the
// module's own and its nested calls are computed directly, without the new-style number
// no one reads.
SheetAnswer map_computation(PyObject* cls, double longitude, double latitude, const ScaleArgument& scale,
                            bool standard, bool nested = false);

Ref sheet_boundary(const SheetAnswer& answer) {
    return boundary_record(answer.corner, answer.n, answer.cell.row, answer.cell.col);
}

// cls.map(longitude, latitude, parent)["old"], as text.
std::u32string parent_old_number(PyObject* cls, double longitude, double latitude, long long parent,
                                 bool standard) {
    if (standard) {
        return in_place_of(kMapQualname, [&] {
            return std::move(map_computation(cls, longitude, latitude, {parent, nullptr}, true, true).old_number);
        });
    }
    const kit::Through map(cls, names().map, map_body);
    if (map.own() && map.bound_to() != nullptr) {
        PyObject* bound = map.bound_to();
        return map.run([&] {
            SheetAnswer answer = map_computation(bound, longitude, latitude, {parent, nullptr}, false);
            // A nested call makes its bounds too; only a script's corner values can fail there.
            if (!answer.corner.native) sheet_boundary(answer);
            return std::move(answer.old_number);
        });
    }
    Ref lon = kit::real(longitude), lat = kit::real(latitude), scale = kit::integer(parent);
    Ref result = map.call({lon.get(), lat.get(), scale.get()});
    Ref old = Ref::check(PyObject_GetItem(result.get(), names().old_number));
    return formatted(old.get());
}

SheetAnswer map_computation(PyObject* cls, double longitude, double latitude, const ScaleArgument& scale,
                            bool standard, bool nested) {
    check_position(longitude, latitude);
    const MillionSheet million = million_sheet(longitude, latitude);
    Ref band_letters = letter_text(cls, LetterText::MapCode, standard);
    const std::u32string band = letter_at(band_letters.get(), LetterText::MapCode, million.band);
    SheetAnswer answer;
    const std::u32string new_million = new_million_number(million, band);
    const std::u32string old_million = old_million_number(million, band);
    answer.corner = corner_through(cls, new_million, standard);
    const int index = index_of_scale(scale);
    if (index == kMillion) {
        answer.new_number = new_million;
        answer.old_number = old_million;
        return answer;
    }

    const SheetScale& s = kScales[index];
    answer.n = s.n;
    answer.cell = cell_with(answer.corner, longitude, latitude, s.n);
    if (index == kTwoHundredThousand) {
        answer.new_number = two_hundred_thousand_number(million, band, answer.cell);
        answer.old_number = answer.new_number;
        return answer;
    }
    if (!(standard && nested)) {
        Ref scale_letters = letter_text(cls, LetterText::ScaleCode, standard);
        answer.new_number = new_sheet_number(
            new_million, letter_at(scale_letters.get(), LetterText::ScaleCode, s.code_index), s, answer.cell);
    }
    switch (index) {
        case kFiveHundredThousand: {
            Ref quarters = letter_text(cls, LetterText::MapWord, standard);
            answer.old_number = old_quarter_number(
                old_million, letter_at(quarters.get(), LetterText::MapWord, quarter_position(answer.cell)));
            return answer;
        }
        case kTwoHundredFiftyThousand:
            answer.old_number = old_bracketed_number(old_million, answer.cell);
            return answer;
        case kHundredThousand:
            answer.old_number = old_hundred_thousand_number(old_million, answer.cell);
            return answer;
        default: break;
    }
    const std::u32string parent_old =
        parent_old_number(cls, longitude, latitude, kScales[s.parent].denominator, standard);
    const long long place = place_in_parent(answer.cell, s.k);
    std::u32string letter;
    if (s.suffix == Suffix::QuarterLetter || s.suffix == Suffix::QuarterLower) {
        const LetterText which = s.suffix == Suffix::QuarterLetter ? LetterText::MapWord : LetterText::MapWord5000;
        Ref quarters = letter_text(cls, which, standard);
        letter = letter_at(quarters.get(), which, place - 1);
    }
    answer.old_number = descended_number(parent_old, s, place, letter);
    return answer;
}

}  // namespace

Ref map_body(kit::Call& call) {
    const kit::Args<params> args(call);
    PyObject* scale_object = args.exact<Scale>();
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(scale_object, &overflow);
    if (value == -1 && PyErr_Occurred()) throw_python_error();
    const ScaleArgument scale{overflow == 0 ? std::optional<long long>(value) : std::nullopt, scale_object};
    PyObject* cls = args.object<Cls>();
    const SheetAnswer answer = map_computation(cls, args.real<Longitude>(), args.real<Latitude>(), scale,
                                               is_standard_class(cls));
    Ref result = kit::new_dict();
    const Names& n = names();
    put(result.get(), n.new_number, text_of(answer.new_number));
    put(result.get(), n.old_number, text_of(answer.old_number));
    put(result.get(), n.boundary, sheet_boundary(answer));
    return result;
}

kit::Operation map_operation() {
    return kit::Operation{
        "map",
        kit::Kind::ClassMethod,
        kit::param_list(params),
        "dict",
        "\n        由经纬度求所在图幅：新图号、旧图号与图廓范围。\n"
        "        比例尺：1000000、500000、250000、200000、100000、50000、25000、10000、5000、2000、1000、500。\n"
        "        :param longitude: 经度（十进制度），范围 -180～+180\n"
        "        :param latitude: 纬度（十进制度），范围 -90～+90\n"
        "        :param scale: 比例尺分母，省略时取默认值：1000000\n"
        "        :return: {new: 新图号, old: 旧图号, boundary: {north: 北图廓, south: 南图廓, west: 西图廓, east: 东图廓}}\n"
        "        >>> MapGrid.map(101, 37, 500)['old']\n"
        "        'J-47-107-(57)-c-7-3-3'\n        ",
        map_body};
}

}  // namespace velmor::mapgrid
