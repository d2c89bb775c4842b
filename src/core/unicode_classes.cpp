/*
 * Classifies code points as white space or decimal digits. ASCII is answered by direct tests;
 * anything else is found by binary search in the sorted generated tables.
 */
#include "unicode_classes.hpp"

#include <algorithm>
#include <iterator>

namespace velmor::unicode {
namespace {

// A run of consecutive digit code points whose values count up from first_value. lower_bound
// searches kDigitRuns by last, so the runs must be sorted and disjoint.
struct DigitRun {
    char32_t first;
    char32_t last;
    int first_value;
};

#include "unicode_classes.inc"

}  // namespace

bool is_space(char32_t c) {
    if (c < 0x80) return c == U' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F);
    return std::binary_search(std::begin(kSpaces), std::end(kSpaces), c);
}

int decimal_value(char32_t c) {
    if (c < 0x80) return is_ascii_digit(c) ? static_cast<int>(c - U'0') : -1;
    // The first run whose last code point is not below c.
    const auto* run = std::lower_bound(std::begin(kDigitRuns), std::end(kDigitRuns), c,
                                       [](const DigitRun& r, char32_t v) { return r.last < v; });
    // Example: a run 100..109 with value 0. c=103 gives 3. c=95 finds the same run but lies below
    // its first, so it falls in a gap and gives -1.
    if (run == std::end(kDigitRuns) || c < run->first) return -1;
    return run->first_value + static_cast<int>(c - run->first);
}

std::string ascii_digits(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        const int v = decimal_value(c);
        // ASCII non-digits are kept and any other non-digit becomes '?', so the output has exactly
        // one byte per input character.
        out.push_back(v >= 0 ? static_cast<char>('0' + v) : static_cast<char>(c < 0x80 ? c : '?'));
    }
    return out;
}

}  // namespace velmor::unicode
