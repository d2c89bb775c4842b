// The sheet that contains a position, at any scale of the series.
//
// The 1:1,000,000 sheet comes first: its band letter from floor(|latitude| / 4), the
// prefix "S" south of the equator (-0.0 counts as north), its column from
// floor(longitude / 6) + 31. Below it every scale divides that sheet into n by n
// sheets, rows counted from its north edge and columns from its west edge:
//   row = n - floor(((latitude - corner_lat) * n) / 4.0)
//   col = floor(((longitude - corner_lon) * n) / 6.0) + 1
// A position on a grid line belongs to the sheet north and east of it, except where
// that sheet lies outside the 1:1,000,000 sheet reported for the position: at a
// southern band edge (latitude -4k: the band rule puts it in the band south of the
// parallel) and for negative longitudes so close to 0 that longitude - corner_lon
// rounds to 6.0. There the row or column leaves 1..n, and it is clamped back, so that
// numbers and bounds name the sheet inside the reported 1:1,000,000 sheet.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sheet_bounds.hpp"
#include "sheet_series.hpp"

namespace velmor::mapgrid {

// The range checks of a position, longitude first.
void check_position(double longitude, double latitude);

struct MillionSheet {
    bool southern;
    long long band;    // floor(|latitude| / 4): index of the band letter, 0..22
    long long column;  // floor(longitude / 6) + 31: 1..60, 61 for longitude 180
};

MillionSheet million_sheet(double longitude, double latitude);

// "{sign}{band}{column:0>2d}" and "{sign}{band}-{column:0>2d}".
std::u32string new_million_number(const MillionSheet& sheet, std::u32string_view band_letter);
std::u32string old_million_number(const MillionSheet& sheet, std::u32string_view band_letter);

// The index in kScales of `scale`, or the scale message quoting `shown` (the
// integer as the interpreter writes it); `scale` is empty when it is beyond 64 bits.
int require_scale(std::optional<long long> scale, std::string_view shown);

struct Cell {
    long long row;
    long long col;
};

// math.floor of a row or column quotient, kept as a double (it is clamped at once);
// NaN and infinities fail as math.floor fails, though a checked position never gives them.
double floor_of_quotient(double quotient);

// The clamped row and column of the sheet of scale n containing the position, with
// the corner of its 1:1,000,000 sheet.
Cell sheet_cell(double longitude, double latitude, double corner_lon, double corner_lat, long long n);

// The clamp of a row or column to 1..n.
long long clamp_to_grid(double value, long long n);

// The new-style number of a sheet below 1:1,000,000: the 1:1,000,000 number, the
// scale letter, then row and column padded to the scale's digits.
std::u32string new_sheet_number(std::u32string_view new_million, std::u32string_view scale_letter,
                                const SheetScale& scale, Cell cell);

// Old-style numbers made directly from the 1:1,000,000 number:
// 1:500,000 "{old}-{letter}" (the letter at quarter_position() in __mapword),
// 1:250,000 "{old}-[{place}]", 1:100,000 "{old}-{place}".
long long quarter_position(Cell cell);
std::u32string old_quarter_number(std::u32string_view old_million, std::u32string_view letter);
std::u32string old_bracketed_number(std::u32string_view old_million, Cell cell);
std::u32string old_hundred_thousand_number(std::u32string_view old_million, Cell cell);

// 1:200,000: "{sign}{band}-{zone:0>2d}-({place:0>2d})", the zone being the column of
// the 1:1,000,000 sheet the position was placed in.
std::u32string two_hundred_thousand_number(const MillionSheet& sheet, std::u32string_view band_letter, Cell cell);

// Below 1:100,000 the old number is the parent's old number, a hyphen and the place
// p = (r - 1) * k + c of the sheet in its k-by-k parent, r and c counted from 1:
// a letter at p - 1 of __mapword or __mapword5000, p plainly, or "(p)" at 1:10,000.
long long place_in_parent(Cell cell, long long k);
std::u32string descended_number(std::u32string_view parent_old, const SheetScale& scale, long long place,
                                std::u32string_view letter);

}  // namespace velmor::mapgrid
