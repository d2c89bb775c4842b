/*
 * Finds the head of a sheet number: an optional N or S prefix, an optional asterisk, a row letter
 * and a two-digit zone from 01 to 60. search() tries one head pattern at the start of the text and
 * at the start of each later line. At each start it tries the pattern first with a prefix, then
 * without one. find_sheet_head tries the hyphen form over the whole text before the compact form,
 * while find_corner_head uses the corner form. SheetHead then rebuilds the upper-cased pieces of
 * the new-style number from the letters as they were typed.
 */
#include "sheet_head.hpp"

#include "sheet_text.hpp"

namespace velmor::mapgrid {
namespace {

// Chooses the pattern attempt() follows: Hyphen requires a "-" between row and zone, Compact
// allows none, and Corner allows one but takes no asterisk.
enum class Form { Hyphen, Compact, Corner };

struct HeadMatch {
    char32_t prefix = U'\0';
    bool asterisk = false;
    char32_t row = U'\0';
    char32_t zone[2] = {U'\0', U'\0'};
    std::size_t end = 0;  // just after the zone digits
};

// (([1-5][0-9])|(0[1-9])|(60)): the alternatives differ in their first digit.
bool take_zone(Cursor& in, char32_t (&zone)[2]) {
    const char32_t first = in.peek();
    char32_t second = U'\0';
    // The first digit picks the only alternative it can begin: "47" takes any second digit, "07"
    // needs 1..9 (so "00" fails), and "6" accepts only "60"; a first digit outside 0..6 leaves
    // `second` empty.
    if (first >= U'1' && first <= U'5') {
        in.advance();
        second = in.take_ascii_digit(U'0', U'9');
    } else if (first == U'0') {
        in.advance();
        second = in.take_ascii_digit(U'1', U'9');
    } else if (first == U'6') {
        in.advance();
        second = in.take_ascii_digit(U'0', U'0');
    }
    if (second == U'\0') return false;
    zone[0] = first;
    zone[1] = second;
    return true;
}

// One attempt of a head pattern at `start`, where the leading white space has been
// skipped; `with_prefix` chooses the first branch of ([NS]?), which the engine tries
// before the empty one.
std::optional<HeadMatch> attempt(std::u32string_view text, std::size_t start, bool with_prefix, Form form) {
    Cursor in(text, start);
    HeadMatch m;
    if (with_prefix) {
        m.prefix = in.take_letter('n', 'n');
        if (m.prefix == U'\0') m.prefix = in.take_letter('s', 's');
        if (m.prefix == U'\0') return std::nullopt;
        in.skip_spaces();
    }
    // The corner pattern has no \*?, so an asterisk there makes the row letter fail to match.
    if (form != Form::Corner) m.asterisk = in.take(U'*');
    m.row = in.take_letter('a', 'w');
    if (m.row == U'\0') return std::nullopt;
    in.skip_spaces();
    if (form == Form::Hyphen) {
        if (!in.take(U'-')) return std::nullopt;
        in.skip_spaces();
    } else if (form == Form::Corner && in.take(U'-')) {
        in.skip_spaces();
    }
    if (!take_zone(in, m.zone)) return std::nullopt;
    m.end = in.pos();
    return m;
}

std::optional<HeadMatch> search(std::u32string_view text, Form form) {
    // The position the last attempt started at, after its white space; npos until the first
    // attempt.
    std::size_t last_tried = std::u32string_view::npos;
    std::size_t line_start = 0;
    while (true) {
        // A line start inside the white space skipped for the last attempt leads there too.
        if (last_tried == std::u32string_view::npos || line_start > last_tried) {
            Cursor in(text, line_start);
            in.skip_spaces();
            last_tried = in.pos();
            // The prefix is tried first: "NJ47" gives prefix N and row J, while "N47" fails this
            // attempt and the next one reads N as the row.
            if (auto m = attempt(text, last_tried, true, form)) return m;
            if (auto m = attempt(text, last_tried, false, form)) return m;
        }
        const std::size_t newline = text.find(U'\n', line_start);
        if (newline == std::u32string_view::npos) return std::nullopt;
        line_start = newline + 1;
    }
}

}  // namespace

std::u32string SheetHead::hemisphere_piece() const {
    // No prefix counts as the northern hemisphere.
    return prefix != U'\0' && unicode::upper_of_letter(prefix) == U'S' ? U"S" : U"N";
}

std::u32string SheetHead::row_piece() const {
    std::u32string out = asterisk ? U"*" : U"";
    out += unicode::upper_of_letter(row);
    return out;
}

std::u32string SheetHead::zone_piece() const { return {zone[0], zone[1]}; }

SheetHead::Joined SheetHead::joined_pieces() const {
    Joined j{};
    // At most five characters (sign, asterisk, row, two digits), which is the size of `text`.
    j.text[j.length++] = prefix != U'\0' && unicode::upper_of_letter(prefix) == U'S' ? U'S' : U'N';
    if (asterisk) j.text[j.length++] = U'*';
    j.text[j.length++] = unicode::upper_of_letter(row);
    j.text[j.length++] = zone[0];
    j.text[j.length++] = zone[1];
    return j;
}

std::optional<SheetHead> find_sheet_head(std::u32string_view code) {
    // A hyphen head on a later line wins over a compact head on an earlier one.
    auto m = search(code, Form::Hyphen);
    if (!m) m = search(code, Form::Compact);
    if (!m) return std::nullopt;
    Cursor after(code, m->end);
    return SheetHead{m->prefix, m->asterisk, m->row, {m->zone[0], m->zone[1]}, after.rest_of_line()};
}

std::optional<CornerHead> find_corner_head(std::u32string_view code) {
    const auto m = search(code, Form::Corner);
    if (!m) return std::nullopt;
    const bool southern = m->prefix != U'\0' && unicode::upper_of_letter(m->prefix) == U'S';
    // The zone digits are ASCII, so "47" gives 4 * 10 + 7 = 47.
    const int zone = static_cast<int>(m->zone[0] - U'0') * 10 + static_cast<int>(m->zone[1] - U'0');
    return CornerHead{southern, unicode::upper_of_letter(m->row), zone};
}

}  // namespace velmor::mapgrid
