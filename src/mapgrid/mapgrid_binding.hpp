// What the binding files of MapGrid share: the class texts read through the class an
// operation was called on, texts in and out, and the calls that go through the class
// (the corner service, `parse` and `map`), so that script subclasses take part.
//
// A class that still holds the four texts it was created with and answers the corner
// service, and the operation an operation calls again through it (`map` for the parent's
// number, `parse` for a rewritten number), with the module's own (MapGrid itself, and any
// subclass that leaves them alone) is a standard class for that computation: every call
// it makes through the class, nested ones included, can only compute what the module
// computes, so it runs whole in C++, reading nothing through the class. Any other class
// is computed through its attributes, where a script's override answers in its place.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "core/kit.hpp"
#include "number_text.hpp"
#include "sheet_bounds.hpp"
#include "sheet_corner.hpp"
#include "sheet_reading.hpp"

namespace velmor::mapgrid {

// ---------------------------------------------------------------------------
// Names and keys read on every call

struct Names {
    PyObject* corner = kit::interned("_MapGrid__corner1000000");
    PyObject* map = kit::interned("map");
    PyObject* parse = kit::interned("parse");
    PyObject* old_number = kit::interned("old");
    PyObject* values = kit::interned("values");
    PyObject* texts[4] = {kit::interned("_MapGrid__mapcode"), kit::interned("_MapGrid__mapword"),
                          kit::interned("_MapGrid__mapword5000"), kit::interned("_MapGrid__scalecode")};
    // The records returned: map's, parse's, the corner service's, and a sheet's bounds.
    kit::RecordKeys<3> sheet = {{"new", "old", "boundary"}};
    kit::RecordKeys<2> parsed = {{"scale", "boundary"}};
    kit::RecordKeys<2> corner_record = {{"longitude", "latitude"}};
    kit::RecordKeys<4> bounds = {{"north", "south", "west", "east"}};
};
extern kit::Prepared<const Names> names;

// ---------------------------------------------------------------------------
// The four class texts

enum class LetterText { MapCode, MapWord, MapWord5000, ScaleCode };

// The text as the class is created with it (the attribute builder).
Ref make_letter_text(LetterText which);

// cls.<private name of the text>, e.g. cls._MapGrid__mapcode.
Ref letter_text(PyObject* cls, LetterText which);

// "{}".format(text[index]): the item of the text at `index`, as text.
std::u32string letter_at(PyObject* text, LetterText which, long long index);

// The position of a one-character text in the class text; a letter it lacks gives
// "Invalid [code] parameter.".
long long letter_position(PyObject* text, LetterText which, char32_t letter);

// The quarter letters of `parse`, read through its class when a level needs them.
class ClassQuarterLetters final : public QuarterLetters {
public:
    explicit ClassQuarterLetters(PyObject* cls) : cls_(cls) {}
    long long mapword(char32_t upper) const override;
    long long mapword5000(char32_t lower) const override;

private:
    PyObject* cls_;
};

// ---------------------------------------------------------------------------
// Texts in and out

// The code points of a text.
std::u32string code_points(PyObject* text);

// The code points of a text, held on the stack when it is short.
class CodePoints {
public:
    explicit CodePoints(PyObject* text);
    CodePoints(const CodePoints&) = delete;
    CodePoints& operator=(const CodePoints&) = delete;
    std::u32string_view view() const { return {data_, length_}; }

private:
    char32_t inline_[40];
    std::u32string long_;
    const char32_t* data_;
    std::size_t length_;
};

// A text from code points (lone surrogates included).
Ref text_of(std::u32string_view code);
// A sheet number as the interpreter's text.
inline Ref text_of(const NumberText& number) {
    if (!number.narrow()) return text_of(number.code_points());
    const auto size = static_cast<Py_ssize_t>(number.bytes().size());
    Ref text = Ref::check(PyUnicode_New(size, number.latin1() ? 0xFF : 0x7F));
    number.copy_bytes(reinterpret_cast<char*>(PyUnicode_1BYTE_DATA(text.get())));
    return text;
}

// "{}".format(value) as code points.
std::u32string formatted(PyObject* value);

// ---------------------------------------------------------------------------
// Standard classes and calls through the class

// Whether `cls` is a standard class for a computation that calls the corner service and,
// when `nested` is given (map_body or parse_body), that operation through it.
bool is_standard_class(PyObject* cls, kit::Body nested);

// Runs the module's own operation `qualname` in the place of a call through a standard
// class: it counts as a call and a failure leaves that call's traceback entry.
template <class Compute>
decltype(auto) in_place_of(const char* qualname, Compute&& compute) {
    kit::RecursionGuard guard;
    return kit::with_entry(qualname, std::forward<Compute>(compute));
}

// The corner of a 1:1,000,000 sheet as the corner service answered it: integers the
// module computes with directly, or whatever a script's override returned, which the
// bounds then reach through the interpreter's own arithmetic.
struct CornerAnswer {
    bool native = true;
    Corner corner{};
    Ref longitude;  // when not native
    Ref latitude;
};

// cls._MapGrid__corner1000000(code); the two values of the dictionary it returns.
CornerAnswer corner_through(PyObject* cls, std::u32string_view code, bool standard);

// `parse`'s own computation on the code points of `code`; `standard`: the class is a
// standard class for the corner service (is_standard_class(cls, nullptr)).
Ref parse_computation(PyObject* cls, std::u32string_view code, bool standard);

// The boundary record {north, south, west, east} of a sheet of an n-by-n division
// (n 1: the 1:1,000,000 sheet itself, integer bounds for a native corner).
Ref boundary_record(const CornerAnswer& corner, long long n, long long row, long long col);

// {north, south, west, east}.
inline Ref bounds(const Ref& north, const Ref& south, const Ref& west, const Ref& east) {
    return kit::new_record(names->bounds, north, south, west, east);
}

// The boundary record for the corner the module computes with directly.
inline Ref native_boundary(Corner corner, long long n, long long row, long long col) {
    if (n == 1) {
        Ref north = kit::integer(corner.latitude + 4), south = kit::integer(corner.latitude);
        Ref west = kit::integer(corner.longitude), east = kit::integer(corner.longitude + 6);
        return bounds(north, south, west, east);
    }
    const Boundary b =
        place(sheet_offsets(n, row, col), static_cast<double>(corner.longitude), static_cast<double>(corner.latitude));
    Ref north = kit::real(b.north), south = kit::real(b.south), west = kit::real(b.west), east = kit::real(b.east);
    return bounds(north, south, west, east);
}

}  // namespace velmor::mapgrid
