// The MapGIS colour library Pcolor.lib and its colour conversions, in plain C++.
//
// The file is a 156-byte header that nothing reads, then 32-byte colour records; the
// record of colour number n (counted from 1) starts (n - 1) * 32 bytes into the block
// that follows the header. A record stores black, cyan, magenta and yellow and two
// mixed inks (100 % magenta + 100 % yellow, 25 % magenta + 100 % yellow) as bytes
// 0..255 standing for 0..100 %.
//
// Method: each byte becomes a percentage round(100.0 * v / 255.0); the mixed inks add
// their own rounded percentages to magenta (in full and a quarter) and yellow (both in
// full), which are capped at 100. RGB is round(255 * (1 - c) * (1 - k)) per channel
// with c, k the percentages over 100.0, clamped to 0..255.
//
// Exactness: every step is IEEE double arithmetic in the order written (multiply by
// 100.0 before dividing by 255.0; (255 * (1 - c)) * (1 - k)), compiled without
// contraction, and every rounding is the interpreter's round(): nearest, ties to the
// even neighbour. The results are therefore bit-for-bit the interpreter's, including
// the cases where double arithmetic lands just below a tie (cyan 230 gives red 25,
// where exact arithmetic would give 26).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "record_layout.hpp"

namespace velmor::mapgis::colour {

// Record layouts of the library, kept by the class as its private attributes.
inline constexpr std::string_view head_layout = "<8s1h146s";
inline constexpr std::string_view record_layout = "<4B2B26s";
inline constexpr std::size_t head_size = *layout_size(head_layout);
inline constexpr std::size_t record_size = *layout_size(record_layout);
static_assert(head_size == 156 && record_size == 32);
static_assert(*layout_value_count(record_layout) == 7);

// The ink fields of one record, in the order the record stores them. Held as doubles:
// they enter the formulas as exact numbers, whatever layout produced them.
struct Inks {
    double black;
    double cyan;
    double magenta;
    double yellow;
    double magenta_yellow;          // 100 % magenta + 100 % yellow
    double quarter_magenta_yellow;  // 25 % magenta + 100 % yellow
};

// The inks of the record that starts `offset` bytes into `block`, or nullopt when the
// block holds no whole record there.
std::optional<Inks> record_inks(std::span<const unsigned char> block, std::size_t offset);

// The inks of colour `number` (counted from 1), whose record starts (number - 1) * 32
// bytes into `block`, or nullopt when the block holds no whole record for it.
std::optional<Inks> colour_inks(std::span<const unsigned char> block, long long number);

// Inputs of at most this magnitude keep every intermediate exact and every result
// within a long long, so the native formulas below give the interpreter's values.
inline constexpr double native_limit = 4611686018427387904.0;  // 2**62

struct Cmyk {
    long long cyan, magenta, yellow, black;  // percentages
};

struct Rgb {
    long long red, green, blue;
};

// The interpreter's round(x) for a double, as a double holding the integer. Throws
// Failure(ValueError) for NaN and Failure(OverflowError) for an infinity, with the
// interpreter's messages.
double round_half_even(double x);

// CMYK percentages of a record. Inputs must lie within native_limit.
Cmyk cmyk_percentages(const Inks& inks);

// RGB of CMYK percentages (any finite or non-finite doubles; non-finite products
// throw as round() does).
Rgb rgb_from_cmyk(double cyan, double magenta, double yellow, double black);

// "#RRGGBB" with two upper-case hexadecimal digits per channel; channels 0..255.
std::array<char, 7> html_colour(const Rgb& rgb);
// The "#RRGGBB" of a record: the RGB of its CMYK percentages.
std::array<char, 7> html_colour(const Inks& inks);

}  // namespace velmor::mapgis::colour
