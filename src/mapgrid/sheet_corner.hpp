// The south-west corner of a 1:1,000,000 sheet from the head of its number.
#pragma once

#include "sheet_series.hpp"

namespace velmor::mapgrid {

struct Corner {
    long long longitude;  // west edge: (zone - 1) * 6 - 180
    long long latitude;   // south edge: 4 * band, or -(4 * band + 4) in the south
};

inline Corner corner_of(bool southern, long long band_position, long long zone) {
    const long long south = 4 * band_position;
    return {(zone - 1) * 6 - 180, southern ? -(south + 4) : south};
}

// The position of an upper-cased row letter in the band letters MapGrid is created
// with, or -1 (a letter matched only through case folding, such as the Kelvin sign,
// upper-cases to itself and has none).
inline long long standard_band_position(char32_t upper) {
    return upper >= U'A' && upper <= U'W' ? static_cast<long long>(upper - U'A') : -1;
}

}  // namespace velmor::mapgrid
