// Numbers as the interpreter holds them, and arithmetic on them as the interpreter does
// it, one operation at a time.
//
// A value the module computes with may come from the interpreter in any type: a record's
// field a script made (numpy's numbers, a fraction, a decimal, its own), a value a
// script's struct layout unpacked (bytes, a truth value, an int beyond 64 bits). A
// Number keeps an exact int within 64 bits and an exact float natively, and anything
// else as the object. Each operation is the one the interpreter makes: native where the
// interpreter's own int or float arithmetic would run (ints that never overflow, floats
// with the interpreter's errors, an int meeting a float converted as the float's
// operation converts it), otherwise the number protocol on the objects (their own
// methods, a float meeting a script's number included), a counted call, so that the
// results keep the types those give and an operation that fails raises where and as the
// interpreter's does; a `math` function takes its argument as math_argument converts it.
//
// C++ leaves the order of a call's arguments and of an operator's operands open, while
// a script sees the order of these operations: write one operation per statement, in
// the order the expression evaluates them (the left operand first, each bracket before
// the operation that uses it).
#pragma once

#include <cstdint>

#include "ref.hpp"

namespace velmor::kit {

class Number {
public:
    enum class Kind : std::uint8_t { Integer, Real, Object };

    Number() = default;
    // An int (a literal of a formula, a field the module decoded).
    static Number of_integer(std::int64_t v) {
        Number number;
        number.integer_ = v;
        return number;
    }
    // A float, held as its double.
    static Number of_real(double v) {
        Number number;
        number.kind_ = Kind::Real;
        number.real_ = v;
        return number;
    }
    // An interpreter object; an exact int within 64 bits and an exact float are kept
    // natively.
    static Number of(Ref object);

    Kind kind() const { return kind_; }
    std::int64_t integer() const { return integer_; }
    double real() const { return real_; }
    PyObject* object() const { return object_.get(); }
    // The interpreter object this number is: the one held, or a new int or float.
    Ref to_object() const;

private:
    Kind kind_ = Kind::Integer;
    std::int64_t integer_ = 0;
    double real_ = 0.0;
    Ref object_;
};

namespace arithmetic {

namespace detail {
// The general path of the operations below, for any pair that is not of native ints.
bool equals_slow(const Number& a, long long n);
bool differs_object(const Number& a, long long n);
bool equals_slow(const Number& a, const Number& b);
Number add_slow(const Number& a, const Number& b);
Number subtract_slow(const Number& a, const Number& b);
Number multiply_slow(const Number& a, const Number& b);
}  // namespace detail

// a == n and a != n
inline bool equals(const Number& a, long long n) {
    return a.kind() == Number::Kind::Integer ? a.integer() == n : detail::equals_slow(a, n);
}
inline bool differs(const Number& a, long long n) {
    if (a.kind() == Number::Kind::Object) return detail::differs_object(a, n);
    return !equals(a, n);
}
// a == b
inline bool equals(const Number& a, const Number& b) {
    if (a.kind() == Number::Kind::Integer && b.kind() == Number::Kind::Integer) return a.integer() == b.integer();
    return detail::equals_slow(a, b);
}
// a + b, a - b, a * b, with the interpreter's ints (never overflowing).
inline Number add(const Number& a, const Number& b) {
    std::int64_t r;
    if (a.kind() == Number::Kind::Integer && b.kind() == Number::Kind::Integer &&
        !__builtin_add_overflow(a.integer(), b.integer(), &r))
        return Number::of_integer(r);
    return detail::add_slow(a, b);
}
inline Number subtract(const Number& a, const Number& b) {
    std::int64_t r;
    if (a.kind() == Number::Kind::Integer && b.kind() == Number::Kind::Integer &&
        !__builtin_sub_overflow(a.integer(), b.integer(), &r))
        return Number::of_integer(r);
    return detail::subtract_slow(a, b);
}
inline Number multiply(const Number& a, const Number& b) {
    std::int64_t r;
    if (a.kind() == Number::Kind::Integer && b.kind() == Number::Kind::Integer &&
        !__builtin_mul_overflow(a.integer(), b.integer(), &r))
        return Number::of_integer(r);
    return detail::multiply_slow(a, b);
}
// a / b
Number true_divide(const Number& a, const Number& b);
// a ** b
Number power_of(const Number& a, const Number& b);
// abs(a)
Number absolute(const Number& a);
// a < b and a > b, taken for their truth as a condition takes them
bool less(const Number& a, const Number& b);
bool greater(const Number& a, const Number& b);
// The double a `math` function computes with: the float's value, or what the object's
// conversion gives (PyFloat_AsDouble: __float__, or __index__), raising as it raises.
double math_argument(const Number& a);

}  // namespace arithmetic

}  // namespace velmor::kit
