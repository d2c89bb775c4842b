// Sheet bounds from the south-west corner of the 1:1,000,000 sheet.
//
// A sheet in row `row` (from the north edge) and column `col` (from the west edge) of
// an n-by-n division is bounded, in the order and grouping its users write, by
//   south = corner_lat + ((n - row) * 4.0) / n      north = south_expression + 4.0 / n
//   west  = corner_lon + ((col - 1) * 6.0) / n      east  = west_expression + 6.0 / n
// each a single rounded double operation; the corner is an integer made float by the
// addition. Written differently ((n - row + 1) * 4.0 / n, say) the last digit differs,
// and that digit is part of the answer.
#pragma once

namespace velmor::mapgrid {

// The four terms added to the corner.
struct SheetOffsets {
    double south;   // ((n - row) * 4.0) / n
    double height;  // 4.0 / n
    double west;    // ((col - 1) * 6.0) / n
    double width;   // 6.0 / n
};

inline SheetOffsets sheet_offsets(long long n, long long row, long long col) {
    const double N = static_cast<double>(n);
    return {(static_cast<double>(n - row) * 4.0) / N, 4.0 / N, (static_cast<double>(col - 1) * 6.0) / N, 6.0 / N};
}

struct Boundary {
    double north;
    double south;
    double west;
    double east;
};

inline Boundary place(const SheetOffsets& o, double corner_lon, double corner_lat) {
    return {(corner_lat + o.south) + o.height, corner_lat + o.south, corner_lon + o.west,
            (corner_lon + o.west) + o.width};
}

}  // namespace velmor::mapgrid
