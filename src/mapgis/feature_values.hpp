// The values a feature iteration reads from records and computes with, as the
// interpreter would hold them.
//
// A record read through the class's own layout gives integers and floats, kept
// natively. A layout a script substituted is unpacked by the interpreter's struct
// module, and its values may be anything struct makes (bytes, bools, integers beyond
// 64 bits, floats where integers were): those stay interpreter objects, and every
// comparison, sum and conversion below then runs through the interpreter with its
// results and its errors. Integers and floats are the same whichever way they came.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "core/kit.hpp"
#include "record_binding.hpp"

namespace velmor::mapgis::features {

// A value of a record, as the interpreter holds it (an int within 64 bits or a float
// natively, anything else as the object), and the interpreter's comparisons, sums and
// products of them (core/interpreter_number.hpp).
using Value = kit::Number;
using kit::arithmetic::add;
using kit::arithmetic::differs;
using kit::arithmetic::equals;
using kit::arithmetic::multiply;
using kit::arithmetic::subtract;

namespace detail {
// The general path of the operations below, for any value that is not a native int.
std::int64_t seek_offset_slow(const Value& value);
std::int64_t range_count_slow(const Value& value);
void require_int_argument_slow(const char* parameter, const Value& value);
}  // namespace detail

// seek(value) of a file (file_arguments.hpp).
inline std::int64_t seek_offset(const Value& value) {
    return value.kind() == Value::Kind::Integer ? value.integer() : detail::seek_offset_slow(value);
}
// How many times `for _ in range(value)` runs (any larger count than a file holds
// saturates); TypeError as range refuses other values.
inline std::int64_t range_count(const Value& value) {
    if (value.kind() == Value::Kind::Integer) return value.integer() > 0 ? value.integer() : 0;
    return detail::range_count_slow(value);
}
// The argument check of a local reader's "int" parameter: exactly an int.
inline void require_int_argument(const char* parameter, const Value& value) {
    if (value.kind() != Value::Kind::Integer) detail::require_int_argument_slow(parameter, value);
}

// One record as `a1, ..., an = struct.unpack(layout, data)` gives its values.
class Record {
public:
    // Decoded natively from the bytes of a record of the class's own layout (at most
    // `capacity` bytes).
    Record(const OwnLayout& own, std::span<const unsigned char> bytes) : own_(&own) {
        std::memcpy(bytes_, bytes.data(), std::min(bytes.size(), sizeof bytes_));
    }
    // Unpacked by the interpreter.
    explicit Record(std::vector<Ref> values) : values_(std::move(values)) {}

    Value at(std::size_t k) const {
        if (own_ == nullptr) return Value::of(values_[k]);
        const LayoutField& field = own_->fields()[k];
        const unsigned char* p = bytes_ + field.offset;
        switch (field.code) {
            case 'b': case 'h': case 'i': case 'l': case 'q': {
                // Sign-extended from the field's width (two's complement, as stored).
                const std::uint64_t sign = std::uint64_t{1} << (field.width * 8 - 1);
                return Value::of_integer(static_cast<std::int64_t>((read_unsigned(p, field.width) ^ sign) - sign));
            }
            case 'B': case 'H': case 'I': case 'L':
                return Value::of_integer(static_cast<std::int64_t>(read_unsigned(p, field.width)));
            case 'f':
                // Widening a single-precision value to double is exact.
                return Value::of_real(static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(read_unsigned(p, 4)))));
            case 'd': return Value::of_real(std::bit_cast<double>(read_unsigned(p, 8)));
            default: return other(field);
        }
    }

    // Value k, whose place in the class's own layout is F.
    template <LayoutField F>
    Value at(std::size_t k) const {
        if (own_ == nullptr) return Value::of(values_[k]);
        if constexpr (F.code == 'f') {
            return Value::of_real(static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(read_unsigned(bytes_ + F.offset, 4)))));
        } else if constexpr (F.code == 'd') {
            return Value::of_real(std::bit_cast<double>(read_unsigned(bytes_ + F.offset, 8)));
        } else if constexpr (F.width <= 4 && F.code != 's' && F.code != 'c' && F.code != '?' && F.code != 'x') {
            return Value::of_integer(integer_field<F>(bytes_));
        } else {
            return other(F);
        }
    }

private:
    // The values that are not plain integers or floats ('Q', bytes, truth values).
    Value other(const LayoutField& field) const;

    const OwnLayout* own_ = nullptr;
    unsigned char bytes_[64];
    std::vector<Ref> values_;
};

}  // namespace velmor::mapgis::features
