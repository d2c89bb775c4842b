#include "attribute_record.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "core/failure.hpp"
#include "record_layout.hpp"

namespace velmor::mapgis::attributes {
namespace {

[[noreturn]] void short_value(std::size_t width) {
    fail(FailureKind::StructError, "unpack requires a buffer of " + std::to_string(width) + " bytes");
}

// Appends `digits` to `out` filled on the left with '0' up to `width` characters, as the
// format spec "0>width" does: the fill goes in front of everything, a sign included,
// and a longer text is never cut.
char* zero_filled(char* out, std::string_view digits, std::size_t width) {
    for (std::size_t n = digits.size(); n < width; ++n) *out++ = '0';
    for (char c : digits) *out++ = c;
    return out;
}

char* unsigned_text(char* out, std::uint64_t value, std::size_t width) {
    char digits[24];
    const auto done = std::to_chars(digits, digits + sizeof digits, value);
    return zero_filled(out, std::string_view(digits, static_cast<std::size_t>(done.ptr - digits)), width);
}

// The interpreter's "{:.<places>f}" of `value` into `out` (room for any double at
// max_native_decimal places); returns the end.
char* fixed_text(char* out, char* end, double value, unsigned places) {
    if (std::isnan(value)) {
        // The interpreter writes every NaN without a sign.
        for (char c : std::string_view("nan")) *out++ = c;
        return out;
    }
    return std::to_chars(out, end, value, std::chars_format::fixed, static_cast<int>(places)).ptr;
}

}  // namespace

namespace {

// The exact rounding by integers, for the common case: value = c 2^q with c < 2^53, so
// c 10^places (places <= 22) is below 2^127 and the rounding of value 10^places to an
// integer N, ties to even, is exact in 128 bits. When N is below 2^53 both N and
// 10^places are doubles exactly, and one correctly rounded division gives the double
// nearest to the decimal N 10^-places, which is what reading its text back gives.
std::optional<double> rounded_by_integers(double value, unsigned places) {
    static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // The same powers as integers, up to the last below 2^64.
    static constexpr std::uint64_t integer_powers[] = {
        1ULL, 10ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL, 1000000ULL, 10000000ULL, 100000000ULL, 1000000000ULL,
        10000000000ULL, 100000000000ULL, 1000000000000ULL, 10000000000000ULL, 100000000000000ULL,
        1000000000000000ULL, 10000000000000000ULL, 100000000000000000ULL, 1000000000000000000ULL,
        10000000000000000000ULL};
    using u128 = unsigned __int128;
    if (places >= std::size(powers)) return std::nullopt;
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    const std::uint64_t c = biased == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
    const int q = (biased == 0 ? 1 : biased) - 1075;
    // c 10^places, in two steps beyond 10^19.
    constexpr unsigned last_integer_power = std::size(integer_powers) - 1;
    u128 scaled = static_cast<u128>(c) * integer_powers[places < last_integer_power ? places : last_integer_power];
    if (places > last_integer_power) scaled *= integer_powers[places - last_integer_power];
    u128 n;
    if (q >= 0) {
        // A whole number of at least 2^52: scaled by anything it reaches 2^53 (and the
        // shift could overflow 128 bits), which the rounding through the text below answers.
        if (q > 0 || places > 0) return std::nullopt;
        n = scaled;
    } else {
        const int s = -q;
        if (s >= 128) {
            n = 0;
        } else {
            n = scaled >> s;
            const u128 rest = scaled & ((u128{1} << s) - 1);
            const u128 half = u128{1} << (s - 1);
            if (rest > half || (rest == half && (n & 1) != 0)) ++n;
        }
    }
    if (n >= (u128{1} << 53)) return std::nullopt;
    const double magnitude = static_cast<double>(static_cast<std::uint64_t>(n)) / powers[places];
    return std::signbit(value) ? -magnitude : magnitude;
}

}  // namespace

double rounded_to_places(double value, unsigned places) {
    // The text of every NaN is "nan", which reads back as the one quiet NaN.
    if (std::isnan(value)) return std::numeric_limits<double>::quiet_NaN();
    if (std::isinf(value) || places >= exact_places) return value;
    if (const auto rounded = rounded_by_integers(value, places)) return *rounded;
    TextBuffer text;
    char* end = fixed_text(text.data(), text.data() + text.size(), value, places);
    double back = 0.0;
    std::from_chars(text.data(), end, back);
    return back;
}

Value decode_value(const FieldPlan& field, std::span<const unsigned char> bytes, TextBuffer& buffer) {
    Value value;
    value.bytes = bytes;
    const unsigned char* p = bytes.data();
    const bool whole = bytes.size() == field.width;
    switch (field.decoding) {
        case Decoding::Text:
            value.kind = Value::Kind::Bytes;
            return value;
        case Decoding::Byte:
            value.kind = Value::Kind::Unsigned;
            value.integer = bytes.empty() ? 0 : p[0];
            return value;
        case Decoding::Truth:
            value.kind = Value::Kind::Truth;
            value.truth = !bytes.empty() && p[0] != 0;
            return value;
        default:
            break;
    }
    if (!whole) short_value(field.width);
    switch (field.decoding) {
        case Decoding::Int16:
            value.kind = Value::Kind::Integer;
            value.integer = static_cast<std::int16_t>(read_unsigned(p, 2));
            break;
        case Decoding::Int32:
            value.kind = Value::Kind::Integer;
            value.integer = static_cast<std::int32_t>(read_unsigned(p, 4));
            break;
        case Decoding::Float32:
            value.kind = Value::Kind::Real;
            value.unrounded = static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(read_unsigned(p, 4))));
            value.real = rounded_to_places(value.unrounded, field.decimal);
            break;
        case Decoding::Float64:
            value.kind = Value::Kind::Real;
            value.unrounded = std::bit_cast<double>(read_unsigned(p, 8));
            value.real = rounded_to_places(value.unrounded, field.decimal);
            break;
        case Decoding::Date: {
            value.kind = Value::Kind::Text;
            char* out = buffer.data();
            out = unsigned_text(out, read_unsigned(p, 2), 4);
            *out++ = '-';
            out = unsigned_text(out, p[2], 2);
            *out++ = '-';
            out = unsigned_text(out, p[3], 2);
            value.text = std::string_view(buffer.data(), static_cast<std::size_t>(out - buffer.data()));
            break;
        }
        case Decoding::Time: {
            value.kind = Value::Kind::Text;
            char* out = buffer.data();
            out = unsigned_text(out, p[0], 2);
            *out++ = ':';
            out = unsigned_text(out, p[1], 2);
            *out++ = ':';
            char seconds[400];
            char* seconds_end =
                fixed_text(seconds, seconds + sizeof seconds, std::bit_cast<double>(read_unsigned(p + 2, 8)), 3);
            out = zero_filled(out, std::string_view(seconds, static_cast<std::size_t>(seconds_end - seconds)), 6);
            value.text = std::string_view(buffer.data(), static_cast<std::size_t>(out - buffer.data()));
            break;
        }
        default:
            break;
    }
    return value;
}

std::size_t record_width(std::span<const FieldPlan> fields) {
    std::size_t total = 0;
    for (const FieldPlan& field : fields) total += field.width;
    return total;
}

}  // namespace velmor::mapgis::attributes
