// The new-style and old-style numbers of the sheet of a position, as `map` writes them.
//
// Each number is written by appending its pieces to a NumberText in place, so that no
// text is copied on the way:
//   1:1,000,000  new "{sign}{band}{column:0>2d}"         old "{sign}{band}-{column:0>2d}"
//   below it     new: the 1:1,000,000 number, the scale letter, row and column padded
//                to the scale's digits (three, four at 1:1,000 and 1:500)
//   1:500,000    old: the 1:1,000,000 old number and "-{letter}", the letter at
//                quarter_position() in __mapword
//   1:250,000    "-[{place}]"; 1:100,000 "-{place}", the place counted over the whole
//                1:1,000,000 sheet
//   1:200,000    both "{sign}{band}-{zone:0>2d}-({place:0>2d})", the zone being the
//                column of the 1:1,000,000 sheet the position was placed in
//   below 1:100,000, old: the parent's old number, a hyphen and the place in the parent
//                (place_in_parent()): a letter at place - 1 of __mapword or
//                __mapword5000, the place plainly, or "(place)" at 1:10,000
#pragma once

#include <string_view>

#include "number_text.hpp"
#include "sheet_corner.hpp"
#include "sheet_position.hpp"
#include "sheet_series.hpp"

namespace velmor::mapgrid {

// Each writer writes to a NumberText, with the letters of the class's texts as code
// points, or to its AsciiWriter in a standard class's one pass, with MapGrid's own
// letters as bytes.
template <class Out, class Letter>
void write_new_million(Out& out, const MillionSheet& sheet, const Letter& band_letter) {
    if (sheet.southern) out.push(U'S');
    out.append(band_letter);
    out.append_decimal(sheet.column, 2);
}

template <class Out, class Letter>
void write_old_million(Out& out, const MillionSheet& sheet, const Letter& band_letter) {
    if (sheet.southern) out.push(U'S');
    out.append(band_letter);
    out.push(U'-');
    out.append_decimal(sheet.column, 2);
}

// What follows the 1:1,000,000 number in a new-style number.
template <class Out, class Letter>
void write_new_suffix(Out& out, const Letter& scale_letter, const SheetScale& scale, Cell cell) {
    out.append(scale_letter);
    out.append_decimal(cell.row, scale.digits);
    out.append_decimal(cell.col, scale.digits);
}

// What follows the 1:1,000,000 old number at 1:500,000, 1:250,000 and 1:100,000.
template <class Out, class Letter>
void write_quarter_suffix(Out& out, const Letter& letter) {
    out.push(U'-');
    out.append(letter);
}

template <class Out>
void write_bracketed_suffix(Out& out, Cell cell) {
    out.append("-[");
    out.append_decimal((cell.row - 1) * 4 + cell.col);
    out.push(U']');
}

template <class Out>
void write_hundred_thousand_suffix(Out& out, Cell cell) {
    out.push(U'-');
    out.append_decimal((cell.row - 1) * 12 + cell.col);
}

template <class Out, class Letter>
void write_two_hundred_thousand(Out& out, const MillionSheet& sheet, const Letter& band_letter, Cell cell) {
    if (sheet.southern) out.push(U'S');
    out.append(band_letter);
    out.push(U'-');
    out.append_decimal(sheet.column, 2);
    out.append("-(");
    out.append_decimal((cell.row - 1) * 6 + cell.col, 2);
    out.push(U')');
}

// What a sheet below 1:100,000 adds to its parent's old number.
template <class Out, class Letter>
void write_place_suffix(Out& out, const SheetScale& scale, long long place, const Letter& letter) {
    switch (scale.suffix) {
        case Suffix::QuarterLetter:
        case Suffix::QuarterLower:
            out.push(U'-');
            out.append(letter);
            break;
        case Suffix::Parenthesised:
            out.append("-(");
            out.append_decimal(place);
            out.push(U')');
            break;
        case Suffix::Number:
        case Suffix::None:
            out.push(U'-');
            out.append_decimal(place);
            break;
    }
}

struct SheetNumbers {
    NumberText new_number;
    NumberText old_number;
    long long n = 1;  // sheets along each side of the 1:1,000,000 sheet
    Cell cell{1, 1};  // the sheet's row and column (1:1,000,000: 1, 1)
};

// The numbers of the sheet of a position at the scale kScales[index], for a class whose
// four texts are those MapGrid is created with and whose corner service and `map` are
// the module's own. Below 1:100,000 the old-style number is the 1:100,000 number
// followed by the suffix of every level down to this scale, written in one pass: each
// level's row and column are those a call of `map` at that level's scale computes, so
// the text is the one the chain of calls would give.
SheetNumbers standard_numbers(const MillionSheet& million, Corner corner, double longitude, double latitude,
                              int index);

}  // namespace velmor::mapgrid
