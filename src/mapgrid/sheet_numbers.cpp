#include "sheet_numbers.hpp"

namespace velmor::mapgrid {
namespace {

// A letter of a class text as MapGrid is created with it (sheet_series.hpp), at a
// position the grid keeps inside the text.
char letter_of(std::string_view letters, long long position) { return letters[static_cast<std::size_t>(position)]; }

// The old-style number below 1:100,000: the 1:100,000 number, then the suffix of every
// level down to this scale.
// `near_line`: the position lies near a line of this scale (sheet_cell), and so maybe
// near one of a parent's.
void write_old_chain(NumberText::AsciiWriter& old_number, const SheetNumbers& out, double longitude,
                     double latitude, double corner_lon, double corner_lat, int index, bool near_line) {
    // The levels between 1:100,000 and this scale, this scale first.
    int levels[kScaleCount];
    int count = 0;
    for (int level = index; level != kHundredThousand; level = kScales[level].parent) levels[count++] = level;
    write_hundred_thousand_suffix(old_number, parent_cell(longitude, latitude, corner_lon, corner_lat,
                                                          kScales[kHundredThousand].n, near_line));
    while (count > 0) {
        const SheetScale& level = kScales[levels[--count]];
        const Cell cell =
            count == 0 ? out.cell : parent_cell(longitude, latitude, corner_lon, corner_lat, level.n, near_line);
        const long long place = place_in_parent(cell, level.k);
        const char letter = level.suffix == Suffix::QuarterLetter  ? letter_of(kMapWord, place - 1)
                            : level.suffix == Suffix::QuarterLower ? letter_of(kMapWord5000, place - 1)
                                                                   : '\0';
        write_place_suffix(old_number, level, place, letter);
    }
}

// Both numbers below 1:1,000,000 but at 1:200,000, whose old-style number is its new one.
void write_numbers(NumberText::AsciiWriter& new_number, NumberText::AsciiWriter& old_number,
                   const SheetNumbers& out, const MillionSheet& million, char band, double longitude,
                   double latitude, double corner_lon, double corner_lat, int index, bool near_line) {
    const SheetScale& s = kScales[index];
    write_new_million(new_number, million, band);
    write_new_suffix(new_number, letter_of(kScaleCode, s.code_index), s, out.cell);
    write_old_million(old_number, million, band);
    switch (index) {
        case kFiveHundredThousand:
            write_quarter_suffix(old_number, letter_of(kMapWord, quarter_position(out.cell)));
            break;
        case kTwoHundredFiftyThousand: write_bracketed_suffix(old_number, out.cell); break;
        case kHundredThousand: write_hundred_thousand_suffix(old_number, out.cell); break;
        default:
            write_old_chain(old_number, out, longitude, latitude, corner_lon, corner_lat, index, near_line);
            break;
    }
}

}  // namespace

// Each writer hands its text the length when it goes, which is before `out` is returned.
SheetNumbers standard_numbers(const MillionSheet& million, Corner corner, double longitude, double latitude,
                              int index) {
    const char band = letter_of(kMapCode, million.band);
    SheetNumbers out;
    if (index == kMillion) {
        NumberText::AsciiWriter new_number(out.new_number), old_number(out.old_number);
        write_new_million(new_number, million, band);
        write_old_million(old_number, million, band);
    } else {
        const double corner_lon = static_cast<double>(corner.longitude);
        const double corner_lat = static_cast<double>(corner.latitude);
        out.n = kScales[index].n;
        bool near_line = false;
        out.cell = sheet_cell(longitude, latitude, corner_lon, corner_lat, out.n, near_line);
        if (index == kTwoHundredThousand) {
            {
                // The writer settles the text's length as it goes out of scope.
                NumberText::AsciiWriter new_number(out.new_number);
                write_two_hundred_thousand(new_number, million, band, out.cell);
            }
            out.old_number = out.new_number;
        } else {
            NumberText::AsciiWriter new_number(out.new_number), old_number(out.old_number);
            write_numbers(new_number, old_number, out, million, band, longitude, latitude, corner_lon, corner_lat,
                          index, near_line);
        }
    }
    return out;
}

}  // namespace velmor::mapgrid
