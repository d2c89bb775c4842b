// Attribute records of MapGIS vector files, decoded in plain C++.
//
// An attribute record is one skipped byte followed by the field values back to back, in
// the order of the field list, each as wide as its type code says: code 1 and 8 one
// byte, 2 two, 3, 4 and 6 four, 5 eight, 7 ten; code 0 and codes outside 0..8 are texts
// of the field's stored `size` (a size of zero or below reads nothing). The record
// length the field head declares plays no part.
//
// The bytes a field is given are what a read of its width returned, so they may be
// short at the end of the file. A short text, byte or truth field decodes what is there
// (a byte of nothing is 0, a truth of nothing false); a short field of codes 2 to 7 is
// the struct module's error for that layout's size.
//
// Floating-point values are rounded to the field's decimal count the way formatting
// with "{:.<n>f}" and reading the text back does: the exact binary value rounded to n
// places, ties to even (std::to_chars with a precision is exact, std::from_chars
// correctly rounded), so 0.45 stays 0.5 and 0.35 gives 0.3 at one place. Dates and times
// are written as "{:0>4d}-{:0>2d}-{:0>2d}" and "{:0>2d}:{:0>2d}:{:0>6.3f}" write them:
// zero padding that never cuts, and the interpreter's "nan", "inf", "-inf".
//
// Nothing here allocates: texts are formatted into a caller's buffer, which is reused
// from one value to the next.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace velmor::mapgis::attributes {

enum class Decoding : unsigned char { Text, Byte, Int16, Int32, Float32, Float64, Date, Time, Truth };

// The decoding a type code chooses: codes 0 to 8 their own, any other code text.
constexpr Decoding decoding_of(long long type_code) {
    switch (type_code) {
        case 1: return Decoding::Byte;
        case 2: return Decoding::Int16;
        case 3: return Decoding::Int32;
        case 4: return Decoding::Float32;
        case 5: return Decoding::Float64;
        case 6: return Decoding::Date;
        case 7: return Decoding::Time;
        case 8: return Decoding::Truth;
        default: return Decoding::Text;
    }
}

// Whether the field's entry carries a decimal count (and its value is rounded).
constexpr bool has_decimal(Decoding d) { return d == Decoding::Float32 || d == Decoding::Float64; }

// The bytes a field consumes. A text field's stored size may be negative (the field
// record holds it as a signed 16-bit value); it then reads nothing, like a size of 0.
constexpr std::size_t width_of(Decoding d, long long size) {
    switch (d) {
        case Decoding::Byte: case Decoding::Truth: return 1;
        case Decoding::Int16: return 2;
        case Decoding::Int32: case Decoding::Float32: case Decoding::Date: return 4;
        case Decoding::Float64: return 8;
        case Decoding::Time: return 10;
        case Decoding::Text: return size > 0 ? static_cast<std::size_t>(size) : 0;
    }
    return 0;
}

// One field of the list, as the decoder needs it.
struct FieldPlan {
    Decoding decoding = Decoding::Text;
    std::size_t width = 0;
    unsigned decimal = 0;  // places to round to (floating-point fields)
};

constexpr FieldPlan plan_field(long long type_code, long long size, unsigned decimal = 0) {
    const Decoding d = decoding_of(type_code);
    return {d, width_of(d, size), decimal};
}

// Decimal counts up to this are rounded natively; the file stores 0..255.
inline constexpr unsigned max_native_decimal = 400;
// Every finite double is a whole multiple of 2^-1074, whose decimal fraction has 1074
// digits: at this many places or more its fixed text is exact, and reading it back
// gives the value itself, so these counts need no text at all (a script may set a
// count of two billion, whose text would take gigabytes).
inline constexpr unsigned exact_places = 1074;

// Room for any date or time text and any rounding text up to max_native_decimal places.
using TextBuffer = std::array<char, 768>;

struct Value {
    enum class Kind {
        Bytes,     // a text field's bytes, to be decoded with the reader's code page
        Unsigned,  // a byte field: `bytes` as an unsigned little-endian number
        Integer,
        Real,
        Text,      // a formatted date or time
        Truth,
    };
    Kind kind = Kind::Bytes;
    std::span<const unsigned char> bytes{};  // what was read (every kind)
    std::int64_t integer = 0;                // Unsigned, Integer
    double real = 0.0;                       // Real, rounded to the field's places
    double unrounded = 0.0;                  // Real, as stored (widened)
    bool truth = false;                      // Truth
    std::string_view text{};                 // Text, in the caller's buffer
};

// Decodes one field from what a read of its width returned. Throws
// Failure(StructError) "unpack requires a buffer of N bytes" for a short numeric, date or
// time field. A rounded value's decimal count is at most max_native_decimal or at least
// exact_places.
Value decode_value(const FieldPlan& field, std::span<const unsigned char> bytes, TextBuffer& buffer);

// The "{:.<places>f}" text of `value` read back as a float (places as for decode_value).
double rounded_to_places(double value, unsigned places);

// Reads consecutive fields from the bytes of one record (short at the end of the file):
// each take() continues where the last stopped, as reads from a file do.
class RecordCursor {
public:
    explicit RecordCursor(std::span<const unsigned char> record) : record_(record) {}
    std::span<const unsigned char> take(std::size_t width) {
        const std::size_t n = width < record_.size() - at_ ? width : record_.size() - at_;
        const std::span<const unsigned char> piece = record_.subspan(at_, n);
        at_ += n;
        return piece;
    }

private:
    std::span<const unsigned char> record_;
    std::size_t at_ = 0;
};

// The bytes a whole record's values take after the skipped byte.
std::size_t record_width(std::span<const FieldPlan> fields);

// Decodes every field of a record in list order, calling visit(index, value); `record`
// starts after the skipped byte. Stops with the first failure.
template <class Visit>
void decode_record(std::span<const unsigned char> record, std::span<const FieldPlan> fields, TextBuffer& buffer,
                   Visit&& visit) {
    RecordCursor cursor(record);
    for (std::size_t i = 0; i < fields.size(); ++i)
        visit(i, decode_value(fields[i], cursor.take(fields[i].width), buffer));
}

}  // namespace velmor::mapgis::attributes
