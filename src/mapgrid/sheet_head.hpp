// The head of a sheet number: hemisphere prefix, row letter and zone.
//
// Three head patterns are searched, each at the start of the text or of any later line
// (MULTILINE), with IGNORECASE:
//   parse, hyphen form   ^\s*([NS]?)\s*(\*?[A-W]{1})\s*-\s*(([1-5][0-9])|(0[1-9])|(60))(.*)$
//   parse, compact form  ^[\s]*([NS]?)[\s]*(\*?[A-W]{1})[\s]*(([1-5][0-9])|(0[1-9])|(60))(.*)$
//   the corner service   ^[\s]*([NS]?)[\s]*([A-W]{1})[\s]*[-]?[\s]*(([1-5][0-9])|(0[1-9])|(60))
// At one start the engine first tries the prefix (a single N or S followed by a row
// letter) and then reads that N or S as the row letter itself; "\s" includes "\n", so
// a head may run over line ends. Line starts inside one run of white space all lead to
// the same attempt, which is made once.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmor::mapgrid {

struct SheetHead {
    char32_t prefix;           // the hemisphere letter as typed, '\0' when none
    bool asterisk;             // "*" typed before the row letter
    char32_t row;              // the row letter as typed
    char32_t zone[2];          // the two zone digits (ASCII)
    std::u32string_view rest;  // what follows the zone up to the end of its line

    // The pieces of the new-style number: "S" or "N"; the row letter upper-cased,
    // after its asterisk; the zone digits as typed.
    std::u32string hemisphere_piece() const;
    std::u32string row_piece() const;
    std::u32string zone_piece() const;

    // The three pieces joined, the text the corner service is asked with (NJ47).
    struct Joined {
        char32_t text[5];
        std::size_t length;
        std::u32string_view view() const { return {text, length}; }
    };
    Joined joined_pieces() const;
};

// The hyphen form searched over the whole text, then the compact form.
std::optional<SheetHead> find_sheet_head(std::u32string_view code);

struct CornerHead {
    bool southern;      // the prefix upper-cases to "S"
    char32_t row_upper; // the row letter upper-cased (it may lie outside A..W: U+0130, U+212A)
    int zone;           // 1..60
};

std::optional<CornerHead> find_corner_head(std::u32string_view code);

}  // namespace velmor::mapgrid
