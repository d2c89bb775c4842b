// What follows the head of a sheet number: nothing (a 1:1,000,000 sheet), a new-style
// suffix, or old-style levels.
//
// New-style suffixes ("B002002", "K17281921") name the scale and the sheet's row and
// column inside its 1:1,000,000 sheet. Old-style levels ("-107-(57)-c-7-3-3") name a
// sheet by its place in its parent, level by level; they are decoded here into the row
// and column of the deepest level and rewritten as the new-style number of the same
// sheet, which the caller parses again through the class. Only the 1:200,000 series
// has no new-style number and is answered directly.
#pragma once

#include <string>
#include <string_view>

#include "sheet_head.hpp"

namespace velmor::mapgrid {

// Positions of quarter letters in the class texts, looked up through the class the
// parse was called on.
class QuarterLetters {
public:
    virtual ~QuarterLetters() = default;
    // Position of an upper-case letter A..D in __mapword.
    virtual long long mapword(char32_t upper) const = 0;
    // Position of a lower-case letter a..d in __mapword5000.
    virtual long long mapword5000(char32_t lower) const = 0;
};

// The class texts as MapGrid is created with them.
class StandardQuarterLetters final : public QuarterLetters {
public:
    long long mapword(char32_t upper) const override { return upper - U'A'; }
    long long mapword5000(char32_t lower) const override { return lower - U'a'; }
};

struct SheetReading {
    enum class Kind { Million, NewStyle, TwoHundredThousand, Rewritten };
    Kind kind = Kind::Million;
    long long scale = 0;  // NewStyle, TwoHundredThousand
    long long n = 0;      // sheets along each side of the 1:1,000,000 sheet
    long long row = 0;    // from the north edge, 1..n
    long long col = 0;    // from the west edge, 1..n
    std::u32string text;  // Rewritten: the new-style number of the same sheet
};

// Reads the rest of a sheet number: `rest` is the text after the zone digits with
// its white space stripped, `code` the whole text as given (the 1:25,000 message
// quotes it). Throws the messages of the new-style checks and of the old-style
// levels.
SheetReading read_rest(std::u32string_view rest, const SheetHead& head, std::u32string_view code,
                       const QuarterLetters& letters);

}  // namespace velmor::mapgrid
