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

// The clamped row and column of the sheet of scale n containing a checked position, with
// the integer corner of its 1:1,000,000 sheet. Both quotients are finite there, so the
// floor is math.floor's, kept as a double since it is clamped at once.
inline Cell sheet_cell(double longitude, double latitude, double corner_lon, double corner_lat, long long n) {
    const double N = static_cast<double>(n);
    const double rows_below = library_floor(((latitude - corner_lat) * N) / 4.0);
    const double cols_before = library_floor(((longitude - corner_lon) * N) / 6.0);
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
