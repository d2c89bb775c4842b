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
//
// Most sheet lines (7 degrees 12 minutes 30 seconds, say) have no double of their own.
// Within an ulp or two of one, the rounded quotient above may land on either side of the
// whole number it stands for, and not on the same side at every scale: the old-style
// number, made from the parent sheets' rows, then named a sheet three rows from the one
// the new number named. There the rows and columns are taken from the lines as the bounds
// write them (sheet_bounds.hpp), compared exactly with the position: the sheet is the one
// whose south bound is at or below the latitude and whose northern neighbour's south
// bound is above it, and likewise west to east. A parent's line is the same double at
// every finer scale (4m/N is the same quotient for every N of the chain) and those bounds
// rise with m, so a position's row at one scale lies inside its row at every coarser
// scale. The position lies on or above its sheet's south and west bounds, and on or below
// its north and east bounds but for the ulp or two that rounding may leave between a
// sheet's north bound and the next sheet's south bound (only in the band and the zone
// whose corner is -4 or -6, where the corner's digits are coarser than the position's),
// and a south or west bound that `map` or `parse` writes, typed back, gives that sheet:
// on a line, the sheet north and east of it. The lines taken as exact fractions would
// keep the rows nested too, but a position a hair below a line whose bound is rounded
// down would then lie outside the bounds returned (at 1:500 in the bands 4 to 8 and -8
// to -4, say), and a written bound could name the neighbouring sheet. Off the lines the rounded quotient
// gives these rows and columns already, and is kept.
#pragma once

#include <cmath>
#include <optional>
#include <string_view>

#include "sheet_corner.hpp"

namespace velmor::mapgrid {

// What the check below raises: the range message of a position that is out of range
// (the longitude's first).
[[noreturn]] void fail_position(double longitude, double latitude);

// The range checks of a position, longitude first.
inline void check_position(double longitude, double latitude) {
    if (!(longitude >= -180.0 && longitude <= 180.0 && latitude >= -90.0 && latitude <= 90.0))
        fail_position(longitude, latitude);
}

// The C library's floor, called rather than expanded in line by the compiler: the
// library picks the processor's rounding instruction when it is loaded, which the
// portable expansion (a chain of a dozen dependent operations) cannot use. The value is
// the same, math.floor's.
extern "C" double library_floor(double) __asm__("floor");

struct MillionSheet {
    bool southern;
    long long band;    // floor(|latitude| / 4): index of the band letter, 0..22
    long long column;  // floor(longitude / 6) + 31: 1..60, 61 for longitude 180
};

inline MillionSheet million_sheet(double longitude, double latitude) {
    return {!(latitude >= 0.0), static_cast<long long>(library_floor(std::fabs(latitude) / 4.0)),
            static_cast<long long>(library_floor(longitude / 6.0)) + 31};
}

// The index in kScales of `scale`, or the scale message quoting `shown` (the
// integer as the interpreter writes it); `scale` is empty when it is beyond 64 bits.
int require_scale(std::optional<long long> scale, std::string_view shown);

struct Cell {
    long long row;
    long long col;
};

// The clamp of a row or column to 1..n.
inline long long clamp_to_grid(double value, long long n) {
    if (value < 1.0) return 1;
    if (value > static_cast<double>(n)) return n;
    return static_cast<long long>(value);
}

// How near a whole number the quotient ((position - corner) * N) / span may come before
// the line it stands for is looked at: far more than the few ulps by which the rounded
// quotient and the bounds can stray from the exact line (below 1e-10 of a sheet), far
// less than any position a user means to lie off a line.
inline constexpr double kNearLine = 0x1p-20;

// The sheets south of (span 4.0) or west of (span 6.0) a position's sheet in its
// 1:1,000,000 sheet, by the rounded quotient: floor(((position - corner) * N) / span).
// `near_line` is set when the quotient lies within kNearLine of a whole number.
inline double sheets_before(double position, double corner, double N, double span, bool& near_line) {
    const double quotient = ((position - corner) * N) / span;
    const double count = library_floor(quotient);
    near_line |= std::fabs((quotient - count) - 0.5) > 0.5 - kNearLine;
    return count;
}

// The same count for a position near a line, by the lines as the bounds write them: the
// position lies at or above the lower bound corner + ((count * span) / N) of its sheet and
// below that of the next. The rounded quotient is off by at most one sheet.
inline double sheets_before_on_line(double position, double corner, double N, double span) {
    bool unused = false;
    const double count = sheets_before(position, corner, N, span, unused);
    if (position < corner + ((count * span) / N)) return count - 1.0;
    if (position >= corner + (((count + 1.0) * span) / N)) return count + 1.0;
    return count;
}

// The clamped row and column of the sheet of scale n containing a checked position, with
// the corner of its 1:1,000,000 sheet (the integer corner, or a script's corner service's
// value taken as a double). Both quotients are finite there, so the floor is
// math.floor's, kept as a double since it is clamped at once. `near_line` is set when
// the position lies near a line of this scale, and so, maybe, of a coarser one: every
// line of a parent scale is a line of its children.
inline Cell sheet_cell(double longitude, double latitude, double corner_lon, double corner_lat, long long n,
                       bool& near_line) {
    const double N = static_cast<double>(n);
    double rows_below = sheets_before(latitude, corner_lat, N, 4.0, near_line);
    double cols_before = sheets_before(longitude, corner_lon, N, 6.0, near_line);
    if (near_line) [[unlikely]] {
        rows_below = sheets_before_on_line(latitude, corner_lat, N, 4.0);
        cols_before = sheets_before_on_line(longitude, corner_lon, N, 6.0);
    }
    return {clamp_to_grid(N - rows_below, n), clamp_to_grid(cols_before + 1.0, n)};
}

inline Cell sheet_cell(double longitude, double latitude, double corner_lon, double corner_lat, long long n) {
    bool near_line = false;
    return sheet_cell(longitude, latitude, corner_lon, corner_lat, n, near_line);
}

// The same at a parent's scale, where it is already known whether the position lies near a
// line of the child (`near_line`); away from the child's lines it lies away from the
// parent's.
inline Cell parent_cell(double longitude, double latitude, double corner_lon, double corner_lat, long long n,
                        bool near_line) {
    const double N = static_cast<double>(n);
    bool unused = false;
    const double rows_below = near_line ? sheets_before_on_line(latitude, corner_lat, N, 4.0)
                                        : sheets_before(latitude, corner_lat, N, 4.0, unused);
    const double cols_before = near_line ? sheets_before_on_line(longitude, corner_lon, N, 6.0)
                                         : sheets_before(longitude, corner_lon, N, 6.0, unused);
    return {clamp_to_grid(N - rows_below, n), clamp_to_grid(cols_before + 1.0, n)};
}

// The place of a 1:500,000 sheet in its 1:1,000,000 sheet, 0..3 in reading order (its
// letter's position in __mapword).
inline long long quarter_position(Cell cell) { return (cell.row - 1) * 2 + cell.col - 1; }

// The place p = (r - 1) * k + c of a sheet in its k-by-k parent, r and c counted from 1.
inline long long place_in_parent(Cell cell, long long k) {
    // The k of the series are 2, 3 and 8: a remainder by one of them is a multiplication
    // or a mask, where a remainder by a variable is a division. Rows and columns are 1..n.
    const auto remainder = [k](long long v) -> long long {
        const auto u = static_cast<unsigned long long>(v);
        switch (k) {
            case 2: return static_cast<long long>(u % 2);
            case 3: return static_cast<long long>(u % 3);
            case 8: return static_cast<long long>(u % 8);
            default: return v % k;
        }
    };
    const long long r = remainder(cell.row - 1) + 1;
    const long long c = remainder(cell.col - 1) + 1;
    return (r - 1) * k + c;
}

}  // namespace velmor::mapgrid
