/*
 * Reads the six ink bytes of a colour record and turns them into CMYK percentages, RGB channels
 * and "#RRGGBB" text. colour_inks turns a colour number counted from 1 into a byte offset for
 * record_inks. html_colour(Inks) chains cmyk_percentages, rgb_from_cmyk and html_colour(Rgb).
 * Every rounding goes through round_half_even, so a NaN or an infinity anywhere in the chain
 * throws.
 */
#include "colour_library.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/failure.hpp"

namespace velmor::mapgis::colour {

std::optional<Inks> record_inks(std::span<const unsigned char> block, std::size_t offset) {
    // Testing offset against the size first keeps the subtraction from wrapping; with a 40-byte
    // block and offset 16 only 24 bytes are left, fewer than 32, so the answer is nullopt.
    if (offset > block.size() || block.size() - offset < record_size) return std::nullopt;
    const unsigned char* r = block.data() + offset;
    return Inks{double(r[0]), double(r[1]), double(r[2]), double(r[3]), double(r[4]), double(r[5])};
}

std::optional<Inks> colour_inks(std::span<const unsigned char> block, long long number) {
    if (number < 1) return std::nullopt;
    const auto preceding = static_cast<unsigned long long>(number - 1);
    // Rejects numbers whose offset would overflow size_t; colour 3 passes and starts at 2 * 32 =
    // 64.
    if (preceding > SIZE_MAX / record_size) return std::nullopt;
    return record_inks(block, static_cast<std::size_t>(preceding) * record_size);
}

double round_half_even(double x) {
    if (std::isnan(x)) fail(FailureKind::ValueError, "cannot convert float NaN to integer");
    if (std::isinf(x)) fail(FailureKind::OverflowError, "cannot convert float infinity to integer");
    // As the interpreter does it: round half away from zero, then move a tie to the
    // even neighbour. Independent of the floating-point rounding mode.
    double rounded = std::round(x);
    // For a tie, halving and rounding picks the even neighbour: 2.5 rounds to 3, is 0.5 away, and
    // becomes 2 * round(1.25) = 2; -3.5 becomes 2 * round(-1.75) = -4.
    if (std::fabs(x - rounded) == 0.5) rounded = 2.0 * std::round(x / 2.0);
    return rounded;
}

namespace {

// round(100.0 * v / 255.0): the multiplication comes first.
double percentage(double v) { return round_half_even(100.0 * v / 255.0); }

// max(0, min(255, round(255 * (1 - ink) * (1 - black)))), with the fractions formed
// as percentage / 100.0.
long long channel(double ink_percent, double black_percent) {
    const double ink = ink_percent / 100.0;
    const double black = black_percent / 100.0;
    const double value = round_half_even(255.0 * (1.0 - ink) * (1.0 - black));
    // Clamping before the cast keeps the conversion in range: an ink of -10 % with no black gives
    // round(280.5) = 280, which becomes 255.
    return static_cast<long long>(std::max(0.0, std::min(255.0, value)));
}

}  // namespace

Cmyk cmyk_percentages(const Inks& inks) {
    const double magenta_yellow = percentage(inks.magenta_yellow);
    const double quarter_magenta_yellow = percentage(inks.quarter_magenta_yellow);
    const double cyan = percentage(inks.cyan);
    // Magenta's own share enters unrounded, and only the sum with the mixed inks is rounded.
    const double magenta = std::min(
        round_half_even(100.0 * inks.magenta / 255.0 + magenta_yellow + quarter_magenta_yellow * 0.25),
        100.0);
    const double yellow = std::min(
        round_half_even(100.0 * inks.yellow / 255.0 + magenta_yellow + quarter_magenta_yellow), 100.0);
    const double black = percentage(inks.black);
    return Cmyk{static_cast<long long>(cyan), static_cast<long long>(magenta),
                static_cast<long long>(yellow), static_cast<long long>(black)};
}

Rgb rgb_from_cmyk(double cyan, double magenta, double yellow, double black) {
    return Rgb{channel(cyan, black), channel(magenta, black), channel(yellow, black)};
}

std::array<char, 7> html_colour(const Rgb& rgb) {
    static constexpr char digits[] = "0123456789ABCDEF";
    // The array holds no terminating NUL; the loop writes the six digits after '#'.
    std::array<char, 7> text{'#'};
    const long long channels[3] = {rgb.red, rgb.green, rgb.blue};
    for (int i = 0; i < 3; ++i) {
        // A channel of 200 is 0xC8 and gives "C8".
        const auto v = static_cast<unsigned>(channels[i]) & 0xFFu;
        text[1 + 2 * i] = digits[v >> 4];
        text[2 + 2 * i] = digits[v & 0xF];
    }
    return text;
}

std::array<char, 7> html_colour(const Inks& inks) {
    const Cmyk cmyk = cmyk_percentages(inks);
    return html_colour(rgb_from_cmyk(static_cast<double>(cmyk.cyan), static_cast<double>(cmyk.magenta),
                                     static_cast<double>(cmyk.yellow), static_cast<double>(cmyk.black)));
}

}  // namespace velmor::mapgis::colour
