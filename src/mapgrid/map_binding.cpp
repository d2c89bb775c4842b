// MapGrid.map: the sheet containing a position, its new-style and old-style numbers
// and its bounds.
//
// Below 1:100,000 the old-style number extends the old number of the parent sheet,
// which comes from `map` of the same class at the parent scale, so a subclass that
// overrides `map` answers those calls too. For a standard class (mapgrid_binding.hpp)
// every one of those calls would be the module's own, and the whole chain is written in
// one pass (sheet_numbers.hpp); for another class whose `map` is the module's own, each
// parent is computed directly.
//
// Each of those calls, and the corner service's call inside the last of them, would
// count against the interpreter's recursion limit. The one pass is taken only when all
// of them would be entered; otherwise the computation through the class makes them, so
// that a call near the limit fails where, and as, the calls fail.
#include <array>
#include <cmath>
#include <optional>

#include "mapgrid_binding.hpp"
#include "operations.hpp"
#include "sheet_numbers.hpp"

namespace velmor::mapgrid {
namespace {

enum Arg { Cls, Longitude, Latitude, Scale };
constexpr kit::Param params[] = {
    {"cls"}, {"longitude", "float"}, {"latitude", "float"}, {"scale", "int", kit::integer_default(1000000)}};

struct ScaleArgument {
    ScaleArgument(std::optional<long long> given, PyObject* integer)
        : value(given), object(integer), index(given ? scale_index(*given).value_or(-1) : -1) {}

    std::optional<long long> value;  // empty beyond 64 bits
    PyObject* object;                // the integer given, or nullptr for a nested call
    int index;                       // in kScales; -1 for a scale that is refused
};

int index_of_scale(const ScaleArgument& scale) {
    if (scale.index >= 0) return scale.index;
    if (scale.object == nullptr) return require_scale(scale.value, std::to_string(*scale.value));
    Ref shown = kit::str(scale.object);
    return require_scale(std::nullopt, kit::utf8(shown.get()));
}

// math.floor of the math module imported at start-up.
struct Captured {
    PyObject* floor = kit::get_attr(kit::std_module("math"), "floor").release();
};
kit::Prepared<const Captured> captured;

// The row and column with a corner that a script's corner service returned. Values the
// interpreter's arithmetic would take as doubles give the same doubles here, and the
// row and column come from sheet_cell, as for the module's own corner, with its care at
// the sheet lines. Any other values (a fraction, say): the same expressions, evaluated by
// the interpreter on the values it gave.
Ref floor_of(PyObject* value) { return kit::call(captured->floor, {value}); }

Ref quotient_floor(double position, PyObject* corner, double n, double span) {
    Ref x = kit::real(position), count = kit::real(n), size = kit::real(span);
    Ref difference = kit::subtract(x.get(), corner);
    Ref scaled = kit::multiply(difference.get(), count.get());
    Ref quotient = kit::true_divide(scaled.get(), size.get());
    return floor_of(quotient.get());
}

long long clamped(PyObject* value, long long n) {
    Ref one = kit::integer(1), last = kit::integer(n);
    if (kit::compare(value, one.get(), Py_LT)) return 1;
    if (kit::compare(value, last.get(), Py_GT)) return n;
    Ref index = kit::index(value);
    // The index is an exact int: converted as a C long long, with that conversion's error.
    const std::optional<long long> v = kit::integer_value(index.get());
    if (!v) kit::raise(PyExc_OverflowError, "int too big to convert");
    return *v;
}

// A corner value that float - value turns into a double exactly: a float, or an int a
// double holds; below 2^53 in size, so that the quotients stay finite.
std::optional<double> plain_corner_value(PyObject* value) {
    double v;
    if (PyFloat_CheckExact(value)) {
        v = PyFloat_AS_DOUBLE(value);
    } else if (PyLong_CheckExact(value)) {
        const std::optional<long long> integer = kit::integer_value(value);
        if (!integer) return std::nullopt;
        v = static_cast<double>(*integer);
    } else {
        return std::nullopt;
    }
    if (!(std::fabs(v) < 0x1p53)) return std::nullopt;
    return v;
}

Cell cell_with(const CornerAnswer& corner, double longitude, double latitude, long long n) {
    if (corner.native)
        return sheet_cell(longitude, latitude, static_cast<double>(corner.corner.longitude),
                          static_cast<double>(corner.corner.latitude), n);
    const std::optional<double> corner_lon = plain_corner_value(corner.longitude.get());
    const std::optional<double> corner_lat = plain_corner_value(corner.latitude.get());
    if (corner_lon && corner_lat) return sheet_cell(longitude, latitude, *corner_lon, *corner_lat, n);
    const double N = static_cast<double>(n);
    Ref count = kit::integer(n), one = kit::integer(1);
    Ref rows_below = quotient_floor(latitude, corner.latitude.get(), N, 4.0);
    Ref row = kit::subtract(count.get(), rows_below.get());
    Ref cols_before = quotient_floor(longitude, corner.longitude.get(), N, 6.0);
    Ref col = kit::add(cols_before.get(), one.get());
    return {clamped(row.get(), n), clamped(col.get(), n)};
}

struct SheetAnswer {
    SheetNumbers numbers;
    CornerAnswer corner;
};

// The operation a call of `map` at this scale calls again through its class: `map` for
// the parent's old number below 1:100,000, none at the other scales (nor for a scale
// that is refused).
kit::Body nested_calls(const ScaleArgument& scale) {
    return scale.index >= 0 && kScales[scale.index].parent >= 0 ? map_body : nullptr;
}

// The recursion guards the calls through the class would enter, each inside the one
// before: `map`'s for every parent level, then the corner service's; by scale index.
constexpr auto kGuardedLevels = [] {
    std::array<int, kScaleCount> levels{};
    for (int index = 0; index < kScaleCount; ++index) {
        levels[index] = 1;
        for (int level = kScales[index].parent; level >= 0; level = kScales[level].parent) ++levels[index];
    }
    return levels;
}();
static_assert(kGuardedLevels[kHundredThousand] == 1 && kGuardedLevels[kScaleCount - 1] == 6);

int guarded_levels(int index) { return index >= 0 ? kGuardedLevels[static_cast<std::size_t>(index)] : 1; }

// Whether the answer is computed in one pass: the class is a standard class for `map` at
// this scale (is_standard_class), every call the pass stands for would be entered
// (`room`: kit::recursion_room, asked only then), and the corner service would answer.
// At longitude 180 (column 61, which has no sheet) it fails, inside its own call, and the
// computation through the class has it fail there.
template <class Room>
bool one_pass(PyObject* cls, double longitude, const ScaleArgument& scale, Room room) {
    return longitude < 180.0 && is_standard_class(cls, nested_calls(scale)) && room(guarded_levels(scale.index));
}

// The sheet of a position for `map` called through `cls` comes from one of two
// computations, chosen by one_pass: both check the position first, and both end in the
// same result (map_result). They stay two because the one pass writes every parent's
// suffix in a loop, where the computation through the class calls `map` through the
// class for the parent's number and reads each letter through it, in the order a
// script's subclass can tell; the standard numbers written through those steps would
// make a nested call for every parent level.

// The numbers of the sheet for a standard class, in one pass: its texts are the
// module's own and the corner is the one its numbers name.
SheetNumbers standard_sheet(double longitude, double latitude, const ScaleArgument& scale, Corner& corner) {
    check_position(longitude, latitude);
    const MillionSheet million = million_sheet(longitude, latitude);
    corner = corner_of(million.southern, million.band, million.column);
    const int index = index_of_scale(scale);
    return standard_numbers(million, corner, longitude, latitude, index);
}

// Any other class: its texts, its corner service and its `map` for the parent's number,
// each read through the class.
SheetAnswer class_sheet(PyObject* cls, double longitude, double latitude, const ScaleArgument& scale);

// The bounds of the sheet; only a script's corner values can fail there.
Ref sheet_boundary(const SheetAnswer& answer) {
    const SheetNumbers& numbers = answer.numbers;
    return boundary_record(answer.corner, numbers.n, numbers.cell.row, numbers.cell.col);
}

// {new, old, boundary}.
Ref map_result(const SheetNumbers& numbers, const Ref& boundary) {
    const Ref new_number = text_of(numbers.new_number);
    const Ref old_number = text_of(numbers.old_number);
    return kit::new_record(names->sheet, new_number, old_number, boundary);
}

// The answer for a standard class, in one pass; its pieces in line, as the call of every
// standard class takes them. Its own entry, beside parent_sheet: going through a
// SheetAnswer (whose corner may hold a script's values, let go of after) cost the call
// at 1:100,000 some 30 to 40 instructions more, close to 1 % of it.
[[gnu::flatten]] Ref standard_result(double longitude, double latitude, const ScaleArgument& scale) {
    Corner corner;
    const SheetNumbers numbers = standard_sheet(longitude, latitude, scale, corner);
    return map_result(numbers, native_boundary(corner, numbers.n, numbers.cell.row, numbers.cell.col));
}

// `map` for the parent's number, through `cls`: the same two computations, the same choice.
template <class Room>
SheetAnswer parent_sheet(PyObject* cls, double longitude, double latitude, const ScaleArgument& scale, Room room) {
    if (!one_pass(cls, longitude, scale, room)) return class_sheet(cls, longitude, latitude, scale);
    SheetAnswer answer;
    answer.numbers = standard_sheet(longitude, latitude, scale, answer.corner.corner);
    return answer;
}

// cls.map(longitude, latitude, parent)["old"], as text.
NumberText parent_old_number(PyObject* cls, double longitude, double latitude, long long parent) {
    const kit::Through map(cls, names->map, map_body);
    if (map.own() && map.bound_to() != nullptr) {
        PyObject* bound = map.bound_to();
        return map.run([&] {
            SheetAnswer answer = parent_sheet(bound, longitude, latitude, ScaleArgument{parent, nullptr},
                                              [](int levels) { return kit::recursion_room(levels); });
            // A nested call makes its bounds too.
            if (!answer.corner.native) sheet_boundary(answer);
            return std::move(answer.numbers.old_number);
        });
    }
    Ref lon = kit::real(longitude), lat = kit::real(latitude), scale = kit::integer(parent);
    Ref result = map.call({lon.get(), lat.get(), scale.get()});
    Ref old = kit::get_item(result.get(), names->old_number);
    NumberText text;
    text.append(formatted(old.get()));
    return text;
}

SheetAnswer class_sheet(PyObject* cls, double longitude, double latitude, const ScaleArgument& scale) {
    check_position(longitude, latitude);
    const MillionSheet million = million_sheet(longitude, latitude);
    Ref band_letters = letter_text(cls, LetterText::MapCode);
    const std::u32string band = letter_at(band_letters.get(), LetterText::MapCode, million.band);
    SheetAnswer answer;
    SheetNumbers& numbers = answer.numbers;
    write_new_million(numbers.new_number, million, band);
    answer.corner = corner_through(cls, numbers.new_number.to_code_points(), false);
    const int index = index_of_scale(scale);
    if (index == kMillion) {
        write_old_million(numbers.old_number, million, band);
        return answer;
    }

    const SheetScale& s = kScales[index];
    numbers.n = s.n;
    numbers.cell = cell_with(answer.corner, longitude, latitude, s.n);
    if (index == kTwoHundredThousand) {
        numbers.new_number = NumberText();
        write_two_hundred_thousand(numbers.new_number, million, band, numbers.cell);
        numbers.old_number = numbers.new_number;
        return answer;
    }
    Ref scale_letters = letter_text(cls, LetterText::ScaleCode);
    write_new_suffix(numbers.new_number, letter_at(scale_letters.get(), LetterText::ScaleCode, s.code_index), s,
                     numbers.cell);
    if (s.parent < 0) {
        write_old_million(numbers.old_number, million, band);
        switch (index) {
            case kFiveHundredThousand: {
                Ref quarters = letter_text(cls, LetterText::MapWord);
                write_quarter_suffix(numbers.old_number, letter_at(quarters.get(), LetterText::MapWord,
                                                                   quarter_position(numbers.cell)));
                break;
            }
            case kTwoHundredFiftyThousand: write_bracketed_suffix(numbers.old_number, numbers.cell); break;
            default: write_hundred_thousand_suffix(numbers.old_number, numbers.cell); break;
        }
        return answer;
    }
    numbers.old_number = parent_old_number(cls, longitude, latitude, kScales[s.parent].denominator);
    const long long place = place_in_parent(numbers.cell, s.k);
    std::u32string letter;
    if (s.suffix == Suffix::QuarterLetter || s.suffix == Suffix::QuarterLower) {
        const LetterText which = s.suffix == Suffix::QuarterLetter ? LetterText::MapWord : LetterText::MapWord5000;
        Ref quarters = letter_text(cls, which);
        letter = letter_at(quarters.get(), which, place - 1);
    }
    write_place_suffix(numbers.old_number, s, place, letter);
    return answer;
}

}  // namespace

Ref map_body(kit::Call& call) {
    const kit::Args<params> args(call);
    PyObject* scale_object = args.exact<Scale>();
    const ScaleArgument scale{kit::integer_value(scale_object), scale_object};
    PyObject* cls = args.object<Cls>();
    const double longitude = args.real<Longitude>(), latitude = args.real<Latitude>();
    if (one_pass(cls, longitude, scale, [&call](int levels) { return call.recursion_room(levels); }))
        return standard_result(longitude, latitude, scale);
    const SheetAnswer answer = class_sheet(cls, longitude, latitude, scale);
    return map_result(answer.numbers, sheet_boundary(answer));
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
