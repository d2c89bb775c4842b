// Packed little-endian record layouts, decoded in plain C++.
//
// Every fixed record of a MapGIS file is described once, by a layout text in the
// notation of the interpreter's struct module ("<4B2B26s"). The readers keep that text
// as a class attribute; the record's size and the position of each value are derived
// from the same text here, so no offset is ever written down twice.
//
// Only what these files use is understood: the little-endian, unaligned form "<", and
// the codes x (pad byte), c, b, B, ? (one byte each), h, H (2), i, I, l, L (4), q, Q (8),
// f (4-byte float), d (8-byte float) and s (a byte string of the given count), each with
// an optional decimal repeat count. Any other text is reported as not understood, and
// the caller hands it to the interpreter's struct module instead, so that a layout a
// script substitutes behaves (and fails) exactly as the interpreter decides.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace velmor::mapgis {

// One value of a record: its struct code, where it starts and how many bytes it takes.
struct LayoutField {
    char code;
    std::size_t offset;
    std::size_t width;
};

namespace layout_detail {

constexpr std::size_t code_width(char code) {
    switch (code) {
        case 'x': case 'c': case 'b': case 'B': case '?': case 's': return 1;
        case 'h': case 'H': return 2;
        case 'i': case 'I': case 'l': case 'L': case 'f': return 4;
        case 'q': case 'Q': case 'd': return 8;
        default: return 0;
    }
}

// Walks the layout and calls visit(field) for each value; answers the record size,
// or nullopt when the text is not a layout understood here. Counts are bounded so a
// hostile text cannot overflow the size.
template <class Visit>
constexpr std::optional<std::size_t> scan(std::string_view text, Visit&& visit) {
    constexpr std::size_t most_bytes = std::size_t{1} << 30;
    if (text.empty() || text.front() != '<') return std::nullopt;
    std::size_t offset = 0;
    std::size_t i = 1;
    while (i < text.size()) {
        std::size_t count = 1;
        if (text[i] >= '0' && text[i] <= '9') {
            count = 0;
            while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
                count = count * 10 + static_cast<std::size_t>(text[i] - '0');
                if (count > most_bytes) return std::nullopt;
                ++i;
            }
            if (i == text.size()) return std::nullopt;
        }
        const char code = text[i++];
        const std::size_t width = code_width(code);
        if (width == 0) return std::nullopt;
        const std::size_t span = code == 's' ? count : count * width;
        if (span > most_bytes - offset) return std::nullopt;
        if (code == 's') {
            visit(LayoutField{code, offset, count});
            offset += count;
        } else {
            for (std::size_t k = 0; k < count; ++k) {
                if (code != 'x') visit(LayoutField{code, offset, width});
                offset += width;
            }
        }
    }
    return offset;
}

}  // namespace layout_detail

// The size in bytes of a record of this layout (the struct module's calcsize).
constexpr std::optional<std::size_t> layout_size(std::string_view text) {
    return layout_detail::scan(text, [](const LayoutField&) {});
}

// The number of values a record of this layout unpacks into.
constexpr std::optional<std::size_t> layout_value_count(std::string_view text) {
    std::size_t n = 0;
    if (!layout_detail::scan(text, [&n](const LayoutField&) { ++n; })) return std::nullopt;
    return n;
}

// Value `index` of a layout (a pad byte's code 'x' when there is none): where the
// readers know a record's layout at compile time, each value's place is known there too.
constexpr LayoutField layout_field(std::string_view text, std::size_t index) {
    LayoutField found{'x', 0, 0};
    std::size_t n = 0;
    layout_detail::scan(text, [&](const LayoutField& f) {
        if (n++ == index) found = f;
    });
    return found;
}

// The values of a layout in order, or nullopt when the text is not understood.
std::optional<std::vector<LayoutField>> layout_fields(std::string_view text);

// One decoded value. Byte strings ("s", "c") are views into the record.
struct FieldValue {
    enum class Kind { Bytes, Signed, Unsigned, Real, Truth };
    Kind kind = Kind::Bytes;
    std::span<const unsigned char> bytes{};
    std::int64_t signed_value = 0;
    std::uint64_t unsigned_value = 0;
    double real = 0.0;
    bool truth = false;
};

// Little-endian unsigned integer of `width` bytes (at most 8) starting at `p`: the
// widths of the codes in one load each.
inline std::uint64_t read_unsigned(const unsigned char* p, std::size_t width) {
    const auto load = [p](auto v) {
        std::memcpy(&v, p, sizeof v);
        return static_cast<std::uint64_t>(v);
    };
    if constexpr (std::endian::native == std::endian::little) switch (width) {
        case 1: return p[0];
        case 2: return load(std::uint16_t{});
        case 4: return load(std::uint32_t{});
        case 8: return load(std::uint64_t{});
        default: break;
    }
    std::uint64_t v = 0;
    for (std::size_t k = width; k-- > 0;) v = (v << 8) | p[k];
    return v;
}

// An integer field whose place and code are known at compile time, from the bytes of a
// whole record.
template <LayoutField F>
inline std::int64_t integer_field(const unsigned char* record) {
    static_assert(F.width >= 1 && F.width <= 4, "an integer of at most 32 bits");
    const std::uint64_t raw = read_unsigned(record + F.offset, F.width);
    if constexpr (F.code == 'b' || F.code == 'h' || F.code == 'i' || F.code == 'l') {
        // Sign-extended from the field's width (two's complement, as stored).
        constexpr std::uint64_t sign = std::uint64_t{1} << (F.width * 8 - 1);
        return static_cast<std::int64_t>((raw ^ sign) - sign);
    } else {
        static_assert(F.code == 'B' || F.code == 'H' || F.code == 'I' || F.code == 'L', "an integer code");
        return static_cast<std::int64_t>(raw);
    }
}

// Decodes one field of `record`; the caller guarantees the record holds the field.
inline FieldValue decode_field(const LayoutField& field, std::span<const unsigned char> record) {
    const unsigned char* p = record.data() + field.offset;
    FieldValue value;
    switch (field.code) {
        case 's':
        case 'c':
            value.kind = FieldValue::Kind::Bytes;
            value.bytes = record.subspan(field.offset, field.width);
            break;
        case '?':
            value.kind = FieldValue::Kind::Truth;
            value.truth = p[0] != 0;
            break;
        case 'B': case 'H': case 'I': case 'L': case 'Q':
            value.kind = FieldValue::Kind::Unsigned;
            value.unsigned_value = read_unsigned(p, field.width);
            break;
        case 'b': case 'h': case 'i': case 'l': case 'q': {
            value.kind = FieldValue::Kind::Signed;
            const std::uint64_t raw = read_unsigned(p, field.width);
            const unsigned bits = static_cast<unsigned>(field.width * 8);
            // Sign-extend from the field's width (two's complement, as stored).
            const std::uint64_t sign = std::uint64_t{1} << (bits - 1);
            value.signed_value = static_cast<std::int64_t>((raw ^ sign) - sign);
            break;
        }
        case 'f':
            // Widening a single-precision value to double is exact.
            value.kind = FieldValue::Kind::Real;
            value.real = static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(read_unsigned(p, 4))));
            break;
        case 'd':
            value.kind = FieldValue::Kind::Real;
            value.real = std::bit_cast<double>(read_unsigned(p, 8));
            break;
        default:
            break;
    }
    return value;
}

}  // namespace velmor::mapgis
