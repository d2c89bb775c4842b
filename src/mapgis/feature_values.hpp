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

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/kit.hpp"
#include "record_binding.hpp"

namespace velmor::mapgis::features {

class Value {
public:
    enum class Kind : std::uint8_t { Integer, Real, Object };

    Value() = default;
    static Value of_integer(std::int64_t v) {
        Value value;
        value.integer_ = v;
        return value;
    }
    static Value of_real(double v) {
        Value value;
        value.kind_ = Kind::Real;
        value.real_ = v;
        return value;
    }
    // An interpreter object; an exact int within 64 bits and an exact float are kept
    // natively.
    static Value of(Ref object);

    Kind kind() const { return kind_; }
    std::int64_t integer() const { return integer_; }
    double real() const { return real_; }
    PyObject* object() const { return object_.get(); }
    // The interpreter object this value is.
    Ref to_object() const;

private:
    Kind kind_ = Kind::Integer;
    std::int64_t integer_ = 0;
    double real_ = 0.0;
    Ref object_;
};

// a == n and a != n (the interpreter's comparisons).
bool equals(const Value& a, long long n);
bool differs(const Value& a, long long n);
// a == b
bool equals(const Value& a, const Value& b);
// a + b, a - b, a * b, with the interpreter's integers (never overflowing).
Value add(const Value& a, const Value& b);
Value subtract(const Value& a, const Value& b);
Value multiply(const Value& a, const Value& b);

// seek(value) of a file (file_arguments.hpp).
std::int64_t seek_offset(const Value& value);
// How many times `for _ in range(value)` runs (any larger count than a file holds
// saturates); TypeError as range refuses other values.
std::int64_t range_count(const Value& value);
// The argument check of a local reader's "int" parameter: exactly an int.
void require_int_argument(const char* parameter, const Value& value);

// One record as `a1, ..., an = struct.unpack(layout, data)` gives its values.
class Record {
public:
    // Decoded natively from the bytes of a record of the class's own layout.
    Record(const OwnLayout& own, std::span<const unsigned char> bytes);
    // Unpacked by the interpreter.
    explicit Record(std::vector<Ref> values) : values_(std::move(values)) {}

    Value at(std::size_t k) const;

private:
    const OwnLayout* own_ = nullptr;
    std::array<unsigned char, 64> bytes_{};
    std::vector<Ref> values_;
};

}  // namespace velmor::mapgis::features
