// What the binding files of MapGrid share: the class texts read through the class an
// operation was called on, texts in and out, and the calls that go through the class
// (the corner service, `parse` and `map`), so that script subclasses take part.
#pragma once

#include <string>
#include <string_view>

#include "core/kit.hpp"
#include "sheet_corner.hpp"
#include "sheet_reading.hpp"

namespace velmor::mapgrid {

// ---------------------------------------------------------------------------
// Names and keys read on every call, interned once

struct Names {
    PyObject* corner;  // "_MapGrid__corner1000000"
    PyObject* map;
    PyObject* parse;
    PyObject* new_number;  // "new"
    PyObject* old_number;  // "old"
    PyObject* boundary;
    PyObject* scale;
    PyObject* north;
    PyObject* south;
    PyObject* west;
    PyObject* east;
    PyObject* longitude;
    PyObject* latitude;
};
const Names& names();

// dict[key] = value.
void put(PyObject* dict, PyObject* key, const Ref& value);

// ---------------------------------------------------------------------------
// The four class texts

enum class LetterText { MapCode, MapWord, MapWord5000, ScaleCode };

// The text as the class is created with it (the attribute builder).
Ref make_letter_text(LetterText which);

// cls.<private name of the text>, e.g. cls._MapGrid__mapcode.
Ref letter_text(PyObject* cls, LetterText which);
// The text as MapGrid holds it since its creation.
Ref created_letter_text(LetterText which);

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
    std::u32string_view view() const { return {data_, length_}; }

private:
    char32_t inline_[40];
    std::u32string long_;
    const char32_t* data_;
    std::size_t length_;
};
// A text from code points (lone surrogates included).
Ref text_of(std::u32string_view code);

// ---------------------------------------------------------------------------
// Calls through the class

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
// `standard`: the class is a standard class (is_standard_class), whose corner service
// is computed directly.
CornerAnswer corner_through(PyObject* cls, std::u32string_view code, bool standard);

// The corner service's own computation.
Corner corner_computation(PyObject* cls, std::u32string_view code);

// `parse`'s own computation on the code points of `code`.
Ref parse_computation(PyObject* cls, std::u32string_view code, bool standard);

// The boundary record {north, south, west, east} of a sheet of an n-by-n division
// (n 1: the 1:1,000,000 sheet itself, integer bounds for a native corner).
Ref boundary_record(const CornerAnswer& corner, long long n, long long row, long long col);

// Runs the module's own operation directly: a failure gets the traceback entry a call
// of that operation would add.
template <class Run>
auto run_own(const char* qualname, Run&& run) {
    try {
        try {
            return run();
        } catch (const Failure& failure) {
            kit::raise_failure(failure);
        }
    } catch (const PythonError&) {
        kit::add_traceback(qualname);
        throw;
    }
}

// The function behind a bound class method of `cls` when it is the module's operation
// with this body.
bool is_own_class_method(PyObject* method, PyObject* cls, kit::Body body);

// Whether `cls` answers `map`, `parse` and the corner service with the module's own
// operations and holds the four class texts it was created with, so that every call
// through it, nested ones included, can be computed directly. Looks only into the
// class dictionaries (no descriptor runs): a class whose metaclass is not `type`, or
// that replaced any of these, takes the road through its attributes.
bool is_standard_class(PyObject* cls);

}  // namespace velmor::mapgrid
