#include "record_layout.hpp"

namespace velmor::mapgis {

std::optional<std::vector<LayoutField>> layout_fields(std::string_view text) {
    std::vector<LayoutField> fields;
    if (!layout_detail::scan(text, [&fields](const LayoutField& f) { fields.push_back(f); }))
        return std::nullopt;
    return fields;
}

FieldValue decode_field(const LayoutField& field, std::span<const unsigned char> record) {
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
            value.real = static_cast<double>(
                std::bit_cast<float>(static_cast<std::uint32_t>(read_unsigned(p, 4))));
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
