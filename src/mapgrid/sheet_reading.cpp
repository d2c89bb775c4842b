/*
 * Reads what follows a sheet head. It accepts either a new-style suffix (scale letter, then row
 * and column digits) or an old-style chain of hyphenated levels. read_rest tries the three-digit
 * suffix for B..I, then the four-digit one for J and K, and otherwise hands the text to
 * OldStyleReader. That reader starts from the cell {1, 1} of the 1:1,000,000 sheet and narrows it
 * level by level with child_by_number and child_by_quarter. It returns the equivalent new-style
 * number as text, except at 1:200,000, whose row and column it returns directly. Text that matches
 * no level raises the invalid-code message, and a number out of its range raises a range message.
 */
#include "sheet_reading.hpp"

#include "core/failure.hpp"
#include "sheet_series.hpp"
#include "sheet_text.hpp"

namespace velmor::mapgrid {
namespace {

// Raised when the text after the head matches none of the level patterns.
const char kInvalidCode[] = "Invalid [code] parameter.";

std::string quoted(std::u32string_view typed) {
    std::string out = "[";
    out += utf8_of(typed);
    out += ']';
    return out;
}

[[noreturn]] void fail_range(std::u32string_view typed, const char* range) {
    // For example "[17] should be between [1～16] in [code] parameter."
    fail(quoted(typed) + " should be between [1\uFF5E" + range + "] in [code] parameter.");
}

// ---------------------------------------------------------------------------
// New-style suffix: ^\s*([B-I])\s*(\d{3})\s*(\d{3})\s*$, then ^\s*([JK])\s*(\d{4})\s*(\d{4})\s*$

struct Suffix {
    char32_t letter;
    std::u32string_view row;
    std::u32string_view col;
};

// The digit count is exact and only white space may follow, so a return of nullopt here leaves the
// text to the old-style reader rather than failing.
std::optional<Suffix> match_suffix(std::u32string_view rest, char low, char high, std::size_t digits) {
    Cursor in(rest);
    in.skip_spaces();
    Suffix s{};
    s.letter = in.take_letter(low, high);
    if (s.letter == U'\0') return std::nullopt;
    in.skip_spaces();
    std::size_t start = in.pos();
    if (!in.take_decimals(digits)) return std::nullopt;
    s.row = in.slice(start, in.pos());
    in.skip_spaces();
    start = in.pos();
    if (!in.take_decimals(digits)) return std::nullopt;
    s.col = in.slice(start, in.pos());
    in.skip_spaces();
    if (!in.at_end()) return std::nullopt;
    return s;
}

SheetReading read_suffix(const Suffix& s) {
    const long long row = digits_value(s.row);
    const long long col = digits_value(s.col);
    // Rejects a zero in either field, e.g. "000 005" gives 0, and the message quotes both fields.
    if (!(row * col > 0))
        fail(std::string("[") + utf8_of(s.row) + " " + utf8_of(s.col) + "] should be greater than 0 in [code] parameter.");
    // This bound is checked before the letter is, so an oversized row draws the 2304 message
    // whatever the letter.
    if (row > 2304) fail_range(s.row, "2304");
    if (col > 2304) fail_range(s.col, "2304");
    const char32_t letter = unicode::upper_of_letter(s.letter);
    const SheetScale* scale = scale_of_letter(letter);
    // A letter that take_letter accepted but that has no scale draws the letter message.
    if (scale == nullptr)
        fail(quoted(std::u32string_view(&letter, 1)) + " should be one of [BCDEFGHIJK] in [code] parameter.");
    // The bound is the scale's own grid: with n = 2, a row of "003" fails with "[1～2]".
    if (row > scale->n) fail_range(s.row, std::to_string(scale->n).c_str());
    if (col > scale->n) fail_range(s.col, std::to_string(scale->n).c_str());
    SheetReading r;
    r.kind = SheetReading::Kind::NewStyle;
    r.scale = scale->denominator;
    r.n = scale->n;
    r.row = row;
    r.col = col;
    return r;
}

// ---------------------------------------------------------------------------
// Old-style levels. Every level pattern starts with ^\s*-\s*.

bool take_hyphen(Cursor& in) {
    in.skip_spaces();
    if (!in.take(U'-')) return false;
    in.skip_spaces();
    return true;
}

// Matches the pattern's closing \s*$.
bool only_spaces_left(Cursor& in) {
    in.skip_spaces();
    return in.at_end();
}

// (\d{1,2}) closed by `close`: a run of one or two decimal digits right before it.
std::optional<std::u32string_view> take_enclosed_number(Cursor& in, char32_t open, char32_t close) {
    // The whole digit run is taken before the length is checked, so "[123]" fails even though "]"
    // follows, and "[7]" gives "7".
    if (!in.take(open)) return std::nullopt;
    const std::size_t start = in.pos();
    const std::size_t run = in.take_decimal_run();
    if (run < 1 || run > 2 || !in.take(close)) return std::nullopt;
    return in.slice(start, start + run);
}

// A sheet's place in its parent, accumulated into its row and column over the whole
// 1:1,000,000 sheet: parent row and column times k plus the place.
struct Cell {
    long long row;
    long long col;
};

// The number counts 1..k*k in reading order: parent {1, 1}, k = 12 and number 14 give row 13 / 12
// + 1 = 2 and column 13 % 12 + 1 = 2.
Cell child_by_number(Cell parent, long long k, long long number) {
    return {(parent.row - 1) * k + (number - 1) / k + 1, (parent.col - 1) * k + (number - 1) % k + 1};
}

// The position runs 0..3 in reading order: position 3 adds one row and one column inside the
// parent's 2-by-2 block.
Cell child_by_quarter(Cell parent, long long position) {
    return {(parent.row - 1) * 2 + position / 2 + 1, (parent.col - 1) * 2 + position % 2 + 1};
}

class OldStyleReader {
public:
    OldStyleReader(const SheetHead& head, std::u32string_view code, const QuarterLetters& letters)
        : head_(head), code_(code), letters_(letters) {}

    SheetReading read(std::u32string_view rest) const;

private:
    SheetReading rewritten(char letter, Cell cell) const;
    SheetReading below_hundred_thousand(Cell sheet, std::u32string_view after) const;
    SheetReading below_ten_thousand(Cell sheet, std::u32string_view after) const;

    // Held by reference, so the reader lives only inside read_rest, while the head and the code it
    // refers to are alive.
    const SheetHead& head_;
    std::u32string_view code_;
    const QuarterLetters& letters_;
};

SheetReading OldStyleReader::rewritten(char letter, Cell cell) const {
    // Builds hemisphere, asterisk and row, zone, scale letter, then row and column padded to the
    // scale's digits: head "J-47" with "-[6]" gives the cell {2, 2} and "NJ47C002002".
    const SheetScale* scale = scale_of_letter(static_cast<char32_t>(letter));
    SheetReading r;
    r.kind = SheetReading::Kind::Rewritten;
    r.text = head_.hemisphere_piece() + head_.row_piece() + head_.zone_piece() + static_cast<char32_t>(letter);
    append_decimal(r.text, cell.row, scale->digits);
    append_decimal(r.text, cell.col, scale->digits);
    return r;
}

SheetReading OldStyleReader::read(std::u32string_view rest) const {
    // 1:500,000: ^\s*-\s*([A-D])\s*$
    {
        // Each level gets a fresh cursor over `rest`, so a failed try consumes nothing from the
        // next one.
        Cursor in(rest);
        if (take_hyphen(in)) {
            const char32_t letter = in.take_letter('a', 'd');
            if (letter != U'\0' && only_spaces_left(in))
                return rewritten('B', child_by_quarter({1, 1}, letters_.mapword(unicode::upper_of_letter(letter))));
        }
    }
    // 1:250,000: ^\s*-\s*\[(\d{1,2})\]\s*$
    {
        Cursor in(rest);
        if (take_hyphen(in)) {
            const auto digits = take_enclosed_number(in, U'[', U']');
            if (digits && only_spaces_left(in)) {
                const long long n = digits_value(*digits);
                // The range is checked only once the bracketed form has matched, so "[0]" or
                // "[17]" raises an error instead of falling through to the next level.
                if (!(n > 0 && n <= 16)) fail_range(*digits, "16");
                return rewritten('C', child_by_number({1, 1}, 4, n));
            }
        }
    }
    // 1:200,000: ^\s*-\s*\((\d{1,2})\)\s*$, answered directly.
    {
        Cursor in(rest);
        if (take_hyphen(in)) {
            const auto digits = take_enclosed_number(in, U'(', U')');
            if (digits && only_spaces_left(in)) {
                const long long n = digits_value(*digits);
                if (!(n > 0 && n <= 36)) fail_range(*digits, "36");
                SheetReading r;
                r.kind = SheetReading::Kind::TwoHundredThousand;
                r.scale = 200000;
                r.n = 6;
                // The place counts across six columns: 14 gives row 13 / 6 + 1 = 3 and column 14 -
                // 12 = 2.
                r.row = (n - 1) / 6 + 1;
                r.col = n - (r.row - 1) * 6;
                return r;
            }
        }
    }
    // 1:100,000: ^\s*-\s*(\d{1,3})(.*)$
    Cursor in(rest);
    // This is the last pattern, so a mismatch raises the invalid-code message instead of
    // returning.
    if (!take_hyphen(in)) fail(kInvalidCode);
    const std::size_t start = in.pos();
    std::size_t run = in.take_decimal_run();
    if (run == 0) fail(kInvalidCode);
    // Only the first three digits form the number: "-1234" reads 123 and leaves "4", which then
    // fails because no hyphen follows.
    if (run > 3) run = 3;
    const std::u32string_view digits = rest.substr(start, run);
    const long long n = digits_value(digits);
    if (!(n > 0 && n <= 144)) fail_range(digits, "144");
    const Cell sheet = child_by_number({1, 1}, 12, n);
    const std::u32string_view after = strip(rest.substr(start + run));
    // For example "-14" gives the cell {2, 2} at scale letter D.
    if (after.empty()) return rewritten('D', sheet);
    return below_hundred_thousand(sheet, after);
}

SheetReading OldStyleReader::below_hundred_thousand(Cell sheet, std::u32string_view after) const {
    // 1:50,000: ^\s*-\s*([A-D])(.*)$; otherwise the 1:10,000 chain.
    Cursor in(after);
    if (!take_hyphen(in)) fail(kInvalidCode);
    const char32_t letter = in.take_letter('a', 'd');
    // No letter after the hyphen: the same text goes to the 1:10,000 chain, which expects "(n)".
    if (letter == U'\0') return below_ten_thousand(sheet, after);
    const Cell quarter = child_by_quarter(sheet, letters_.mapword(unicode::upper_of_letter(letter)));
    // `after` has been stripped, so the end follows the letter directly when nothing else was
    // typed.
    if (in.at_end()) return rewritten('E', quarter);
    // 1:25,000: ^\s*-\s*([1-4])\s*$, else the range message quoting the whole code.
    const char32_t digit = take_hyphen(in) ? in.take_ascii_digit(U'1', U'4') : U'\0';
    // Anything after the letter other than "-1" to "-4" raises the range message quoting the whole
    // code, not the invalid-code message.
    if (digit == U'\0' || !only_spaces_left(in))
        fail(quoted(code_) + " should be between [1\uFF5E4] in [code] parameter.");
    return rewritten('F', child_by_number(quarter, 2, digit - U'0'));
}

SheetReading OldStyleReader::below_ten_thousand(Cell sheet, std::u32string_view after) const {
    // 1:10,000: ^\s*-\s*\((\d{1,2})\)(.*)$
    Cursor in(after);
    std::optional<std::u32string_view> digits;
    if (take_hyphen(in)) digits = take_enclosed_number(in, U'(', U')');
    if (!digits) fail(kInvalidCode);
    const long long n = digits_value(*digits);
    if (!(n > 0 && n <= 64)) fail_range(*digits, "64");
    // The place runs 1..64 over an 8-by-8 block: 64 adds eight rows and eight columns minus one
    // each, giving the block's last cell.
    Cell cell = child_by_number(sheet, 8, n);
    std::u32string_view text = strip(after.substr(in.pos()));
    if (text.empty()) return rewritten('G', cell);

    // 1:5,000: ^\s*-\s*([abcd])(.*)$
    in = Cursor(text);
    const char32_t letter = take_hyphen(in) ? in.take_letter('a', 'd') : U'\0';
    if (letter == U'\0') fail(kInvalidCode);
    // An upper-case letter is shifted to lower case, because mapword5000 is looked up with
    // lower-case letters.
    const char32_t lower = letter + (letter <= U'D' ? U'a' - U'A' : 0);
    cell = child_by_quarter(cell, letters_.mapword5000(lower));
    text = strip(text.substr(in.pos()));
    if (text.empty()) return rewritten('H', cell);

    // 1:2,000, 1:1,000 and 1:500: ^\s*-\s*([1-9])(.*)$, then twice ^\s*-\s*([1-4])(.*)$;
    // what follows the 1:500 digit is not looked at.
    struct DigitLevel {
        char32_t high;
        long long k;
        char letter;
    };
    // 1:2,000 takes a digit from 1 to 9 on a 3-by-3 split; the two finer levels each take 1 to 4
    // on a 2-by-2 split.
    static constexpr DigitLevel levels[] = {{U'9', 3, 'I'}, {U'4', 2, 'J'}, {U'4', 2, 'K'}};
    for (const DigitLevel& level : levels) {
        in = Cursor(text);
        const char32_t digit = take_hyphen(in) ? in.take_ascii_digit(U'1', level.high) : U'\0';
        if (digit == U'\0') fail(kInvalidCode);
        cell = child_by_number(cell, level.k, digit - U'0');
        // After the last digit the loop stops without looking at what follows.
        if (level.letter == 'K') break;
        text = strip(text.substr(in.pos()));
        if (text.empty()) return rewritten(level.letter, cell);
    }
    return rewritten('K', cell);
}

}  // namespace

SheetReading read_rest(std::u32string_view rest, const SheetHead& head, std::u32string_view code,
                       const QuarterLetters& letters) {
    // Nothing after the head gives a default reading.
    if (rest.empty()) return SheetReading{};
    // The three-digit suffix is tried before the four-digit one, and only an exact match of either
    // is read as new-style.
    if (auto suffix = match_suffix(rest, 'b', 'i', 3)) return read_suffix(*suffix);
    if (auto suffix = match_suffix(rest, 'j', 'k', 4)) return read_suffix(*suffix);
    return OldStyleReader(head, code, letters).read(rest);
}

}  // namespace velmor::mapgrid
