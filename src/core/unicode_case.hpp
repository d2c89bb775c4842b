// ASCII letters as the interpreter's `re` matches them under IGNORECASE.
//
// A pattern character class of ASCII letters compiled with IGNORECASE ("[A-W]",
// "[NS]", "[JK]") matches a character when the character's simple lower-case mapping,
// or one of the extra cases `re` adds for some letters, is in the class. Besides the
// two cases of each ASCII letter that lets in exactly four more characters (taken from
// the interpreter's own `re` over every code point):
//   U+0130 LATIN CAPITAL LETTER I WITH DOT ABOVE   lower case "i"
//   U+0131 LATIN SMALL LETTER DOTLESS I            an extra case of "i"
//   U+017F LATIN SMALL LETTER LONG S               an extra case of "s"
//   U+212A KELVIN SIGN                             lower case "k"
// str.upper() turns U+0131 into "I" and U+017F into "S" but keeps U+0130 and U+212A,
// so a text matched as a letter can still fail a lookup of its upper-cased form.
#pragma once

namespace velmor::unicode {

// The lower-case ASCII letter that `c` matches under IGNORECASE, or '\0'.
inline char ignorecase_ascii_letter(char32_t c) {
    if (c >= U'a' && c <= U'z') return static_cast<char>(c);
    if (c >= U'A' && c <= U'Z') return static_cast<char>(c - U'A' + U'a');
    switch (c) {
        case U'\u0130': return 'i';
        case U'\u0131': return 'i';
        case U'\u017F': return 's';
        case U'\u212A': return 'k';
        default: return '\0';
    }
}

// str.upper() of a character that ignorecase_ascii_letter() accepts (always one
// character for these); any other character is returned unchanged.
inline char32_t upper_of_letter(char32_t c) {
    if (c >= U'a' && c <= U'z') return c - U'a' + U'A';
    if (c == U'\u0131') return U'I';
    if (c == U'\u017F') return U'S';
    return c;
}

}  // namespace velmor::unicode
