// MapGrid.parse: scale and bounds of a sheet number of either style.
//
// An old-style number is rewritten into the new-style number of the same sheet and
// parsed again through the class, so a subclass's own `parse` answers it.
#include "mapgrid_binding.hpp"
#include "operations.hpp"
#include "sheet_text.hpp"

namespace velmor::mapgrid {
namespace {

// The traceback entry that parse leaves when it runs in place of a call through a standard class.
constexpr char kParseQualname[] = "MapGrid.parse";

// Builds the {scale, boundary} record, where scale is the denominator, e.g. 1000000 for a
// 1:1,000,000 sheet.
Ref parse_result(long long scale, Ref boundary) {
    const Ref denominator = kit::integer(scale);
    return kit::new_record(names->parsed, denominator, boundary);
}

// Arg indexes params: Cls is the class parse was called on, and Code is the number text, read as
// str.
enum Arg { Cls, Code };
constexpr kit::Param params[] = {{"cls"}, {"code", "str"}};

// cls.parse(code) for the new-style number an old-style level built.
Ref parse_through(PyObject* cls, std::u32string_view code, bool standard) {
    // A standard class's parse can only compute what the module computes, so it runs directly
    // while still counting as a call.
    if (standard) return in_place_of(kParseQualname, [&] { return parse_computation(cls, code, true); });
    const kit::Through parse(cls, names->parse, parse_body);
    // The module's own parse bound to some class runs its computation for that class; standard is
    // false because that class was not checked here.
    if (parse.own() && parse.bound_to() != nullptr) {
        PyObject* bound = parse.bound_to();
        return parse.run([&] { return parse_computation(bound, code, false); });
    }
    // Otherwise a script's parse answers, given the rewritten number as the interpreter's text.
    Ref text = text_of(code);
    return parse.call({text.get()});
}

}  // namespace

Ref parse_computation(PyObject* cls, std::u32string_view code, bool standard) {
    const auto head = find_sheet_head(code);
    if (!head) fail("Unable to recognize [code] parameter.");
    const SheetHead::Joined pieces = head->joined_pieces();
    const CornerAnswer corner = corner_through(cls, pieces.view(), standard);
    const StandardQuarterLetters standard_letters;
    const ClassQuarterLetters class_letters(cls);
    // A standard class uses the module's quarter letters; any other class reads its mapword texts
    // through cls, so overridden texts count.
    const QuarterLetters& letters = standard ? static_cast<const QuarterLetters&>(standard_letters) : class_letters;
    const SheetReading reading = read_rest(strip(head->rest), *head, code, letters);
    switch (reading.kind) {
        case SheetReading::Kind::Million: return parse_result(1000000, boundary_record(corner, 1, 1, 1));
        case SheetReading::Kind::Rewritten:
            // The rewritten new-style number goes back through cls, and it stays in C++ only when
            // parse is also the module's own.
            return parse_through(cls, reading.text, standard && is_standard_class(cls, parse_body));
        case SheetReading::Kind::NewStyle:
        case SheetReading::Kind::TwoHundredThousand: break;
    }
    return parse_result(reading.scale, boundary_record(corner, reading.n, reading.row, reading.col));
}

Ref parse_body(kit::Call& call) {
    const kit::Args<params> args(call);
    PyObject* cls = args.object<Cls>();
    const CodePoints code(args.exact<Code>());
    return parse_computation(cls, code.view(), is_standard_class(cls, nullptr));
}

kit::Operation parse_operation() {
    return kit::Operation{
        "parse",
        kit::Kind::ClassMethod,
        kit::param_list(params),
        "dict",
        "\n        图号解析：由新图号或旧图号求图幅比例尺与图廓范围。\n"
        "        新图号如 J47、J47B002002、J47K17281921；旧图号如 J-47、J-47-D、J-47-[12]、J-47-(30)、\n"
        "        J-47-107、J-47-107-C、J-47-107-C-3、J-47-107-(57)、J-47-107-(57)-c、J-47-107-(57)-c-7-3-3。\n"
        "        :param code: 图号文本（字母不分大小写，可含空白）\n"
        "        :return: {scale: 比例尺分母, boundary: {north: 北图廓, south: 南图廓, west: 西图廓, east: 东图廓}}\n"
        "        >>> MapGrid.parse('J-47-107-(57)-c')['boundary']['north']\n"
        "        37.020833333333336\n        ",
        parse_body};
}

}  // namespace velmor::mapgrid
