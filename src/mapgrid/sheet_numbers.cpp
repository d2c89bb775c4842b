#include "sheet_numbers.hpp"

namespace velmor::mapgrid {
namespace {

// A letter of a class text as MapGrid is created with it (sheet_series.hpp), at a
// position the grid keeps inside the text.
struct Letter {
    char32_t code;
    std::u32string_view view() const { return {&code, 1}; }
};

Letter letter_of(std::string_view letters, long long position) {
    return {static_cast<unsigned char>(letters[static_cast<std::size_t>(position)])};
}

}  // namespace

SheetNumbers standard_numbers(const MillionSheet& million, Corner corner, double longitude, double latitude,
                              int index) {
    const Letter band_letter = letter_of(kMapCode, million.band);
    const std::u32string_view band = band_letter.view();
    SheetNumbers out;
    if (index == kMillion) {
        write_new_million(out.new_number, million, band);
        write_old_million(out.old_number, million, band);
        return out;
    }
    const SheetScale& s = kScales[index];
    const double corner_lon = static_cast<double>(corner.longitude);
    const double corner_lat = static_cast<double>(corner.latitude);
    out.n = s.n;
    out.cell = sheet_cell(longitude, latitude, corner_lon, corner_lat, s.n);
    if (index == kTwoHundredThousand) {
        write_two_hundred_thousand(out.new_number, million, band, out.cell);
        out.old_number = out.new_number;
        return out;
    }
    write_new_million(out.new_number, million, band);
    write_new_suffix(out.new_number, letter_of(kScaleCode, s.code_index).view(), s, out.cell);
    write_old_million(out.old_number, million, band);
    switch (index) {
        case kFiveHundredThousand:
            write_quarter_suffix(out.old_number, letter_of(kMapWord, quarter_position(out.cell)).view());
            return out;
        case kTwoHundredFiftyThousand: write_bracketed_suffix(out.old_number, out.cell); return out;
        case kHundredThousand: write_hundred_thousand_suffix(out.old_number, out.cell); return out;
        default: break;
    }
    // The levels between 1:100,000 and this scale, this scale first.
    int levels[kScaleCount];
    int count = 0;
    for (int level = index; level != kHundredThousand; level = kScales[level].parent) levels[count++] = level;
    write_hundred_thousand_suffix(out.old_number, sheet_cell(longitude, latitude, corner_lon, corner_lat,
                                                             kScales[kHundredThousand].n));
    while (count > 0) {
        const SheetScale& level = kScales[levels[--count]];
        const Cell cell = count == 0 ? out.cell : sheet_cell(longitude, latitude, corner_lon, corner_lat, level.n);
        const long long place = place_in_parent(cell, level.k);
        const Letter letter = level.suffix == Suffix::QuarterLetter  ? letter_of(kMapWord, place - 1)
                              : level.suffix == Suffix::QuarterLower ? letter_of(kMapWord5000, place - 1)
                                                                     : Letter{U'\0'};
        write_place_suffix(out.old_number, level, place, letter.view());
    }
    return out;
}

}  // namespace velmor::mapgrid
