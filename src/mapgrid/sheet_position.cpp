#include "sheet_position.hpp"

#include <cmath>

#include "core/failure.hpp"
#include "core/float_text.hpp"
#include "sheet_text.hpp"

namespace velmor::mapgrid {

void check_position(double longitude, double latitude) {
    if (!(longitude >= -180.0 && longitude <= 180.0))
        fail("[" + float_repr(longitude) + "] should be between [-180 \uFF5E +180] in [longitude] parameter.");
    if (!(latitude >= -90.0 && latitude <= 90.0))
        fail("[" + float_repr(latitude) + "] should be between [-90 \uFF5E +90] in [latitude] parameter.");
}

MillionSheet million_sheet(double longitude, double latitude) {
    return {!(latitude >= 0.0), static_cast<long long>(std::floor(std::fabs(latitude) / 4.0)),
            static_cast<long long>(std::floor(longitude / 6.0)) + 31};
}

std::u32string new_million_number(const MillionSheet& sheet, std::u32string_view band_letter) {
    std::u32string out = sheet.southern ? U"S" : U"";
    out += band_letter;
    append_decimal(out, sheet.column, 2);
    return out;
}

std::u32string old_million_number(const MillionSheet& sheet, std::u32string_view band_letter) {
    std::u32string out = sheet.southern ? U"S" : U"";
    out += band_letter;
    out += U'-';
    append_decimal(out, sheet.column, 2);
    return out;
}

int require_scale(std::optional<long long> scale, std::string_view shown) {
    if (scale)
        if (const auto index = scale_index(*scale)) return *index;
    fail("[" + std::string(shown) +
         "] Should be one of [1000000, 500000, 250000, 200000, 100000, 50000, 25000, 10000, 5000, 2000, 1000, "
         "500] in [scale] parameter.");
}

double floor_of_quotient(double quotient) {
    if (std::isnan(quotient)) fail(FailureKind::ValueError, "cannot convert float NaN to integer");
    if (std::isinf(quotient)) fail(FailureKind::OverflowError, "cannot convert float infinity to integer");
    return std::floor(quotient);
}

long long clamp_to_grid(double value, long long n) {
    if (value < 1.0) return 1;
    if (value > static_cast<double>(n)) return n;
    return static_cast<long long>(value);
}

Cell sheet_cell(double longitude, double latitude, double corner_lon, double corner_lat, long long n) {
    const double N = static_cast<double>(n);
    const double rows_below = floor_of_quotient(((latitude - corner_lat) * N) / 4.0);
    const double cols_before = floor_of_quotient(((longitude - corner_lon) * N) / 6.0);
    return {clamp_to_grid(N - rows_below, n), clamp_to_grid(cols_before + 1.0, n)};
}

std::u32string new_sheet_number(std::u32string_view new_million, std::u32string_view scale_letter,
                                const SheetScale& scale, Cell cell) {
    std::u32string out(new_million);
    out += scale_letter;
    append_decimal(out, cell.row, scale.digits);
    append_decimal(out, cell.col, scale.digits);
    return out;
}

long long quarter_position(Cell cell) { return (cell.row - 1) * 2 + cell.col - 1; }

std::u32string old_quarter_number(std::u32string_view old_million, std::u32string_view letter) {
    std::u32string out(old_million);
    out += U'-';
    out += letter;
    return out;
}

std::u32string old_bracketed_number(std::u32string_view old_million, Cell cell) {
    std::u32string out(old_million);
    out += U"-[";
    append_decimal(out, (cell.row - 1) * 4 + cell.col);
    out += U']';
    return out;
}

std::u32string old_hundred_thousand_number(std::u32string_view old_million, Cell cell) {
    std::u32string out(old_million);
    out += U'-';
    append_decimal(out, (cell.row - 1) * 12 + cell.col);
    return out;
}

std::u32string two_hundred_thousand_number(const MillionSheet& sheet, std::u32string_view band_letter, Cell cell) {
    std::u32string out = sheet.southern ? U"S" : U"";
    out += band_letter;
    out += U'-';
    append_decimal(out, sheet.column, 2);
    out += U"-(";
    append_decimal(out, (cell.row - 1) * 6 + cell.col, 2);
    out += U')';
    return out;
}

long long place_in_parent(Cell cell, long long k) {
    const long long r = (cell.row - 1) % k + 1;
    const long long c = (cell.col - 1) % k + 1;
    return (r - 1) * k + c;
}

std::u32string descended_number(std::u32string_view parent_old, const SheetScale& scale, long long place,
                                std::u32string_view letter) {
    std::u32string out(parent_old);
    switch (scale.suffix) {
        case Suffix::QuarterLetter:
        case Suffix::QuarterLower: out += U'-'; out += letter; break;
        case Suffix::Parenthesised:
            out += U"-(";
            append_decimal(out, place);
            out += U')';
            break;
        case Suffix::Number:
        case Suffix::None:
            out += U'-';
            append_decimal(out, place);
            break;
    }
    return out;
}

}  // namespace velmor::mapgrid
