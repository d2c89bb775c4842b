// Angles as decimal degrees and as degree-minute-second text.
//
// Three notations are read, tried in this order:
//   decimal   "[+-]DDD[.ddd] [°|度]"                 e.g. "-120.5°"
//   compact   "[+-]DDDMMSS[.sss][°|度]"              e.g. "1203015" = 120°30′15″
//   marked    "[+-][DDD°][MM′][SS[.sss]″]" (°/度, ′/分, ″/秒), every part optional
// exactly as the interpreter's `re` would accept them: blanks are any Unicode white
// space, fractions and the digits of the marked notation may be any Unicode decimal
// digits, the other digits are ASCII only, and where a compact digit run splits in more
// than one way the split the regex engine finds first wins (12030 is 1°20′30″).
// Decimal degrees are written back as "{sign}{d}°{m}′{s}″".
#pragma once

#include "core/utf8_text.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace velmor::projection {

// An angle split into whole degrees, whole minutes and seconds.
struct Sexagesimal {
    bool negative;
    long long degrees;
    long long minutes;
    double seconds;
};

// Reads a decimal angle (the decimal notation only) and splits it, carrying a second
// or minute count of 60 upward. Throws "Invalid [deg] parameter." or the range error.
Sexagesimal split_decimal_angle(std::u32string_view text);

// "{sign}{d}°{m}′{s}″", the seconds rounded to `digits` decimals when given (after the
// carry, so a rounded 60.0 stays as it is).
std::string sexagesimal_text(const Sexagesimal& angle, std::optional<long long> digits);

// Reads an angle in any of the three notations as signed decimal degrees. Throws
// "Invalid [dms] parameter." or the range error, which quotes the text as given.
double read_angle_text(std::u32string_view text);

}  // namespace velmor::projection
