// Formulas evaluated with the interpreter's arithmetic, one operation at a time.
//
// A value a script hands in (a field of a record it made, say) may be a number of any
// type: numpy's, a fraction, a decimal, a script's own. A formula that meets one runs as
// the interpreter runs it: each operation is the number protocol's (the operands' own
// methods, a float meeting a script's number included), so that the results keep the
// types those give and an operation that fails raises where and as the interpreter's
// does; a `math` function takes its argument as math_argument converts it. Every
// operation that may reach a script's code is a counted call.
//
// Where both operands are floats or int literals of the formula the operation stays in
// double arithmetic with the interpreter's errors (pymath), and an exact float that an
// operation hands back is held as its double: a formula pays for the interpreter only
// in the steps an object of another type reaches.
//
// C++ leaves the order of a call's arguments and of an operator's operands open, while
// a script sees the order of these operations: write one operation per statement, in
// the order the formula evaluates them (the left operand first, each bracket before the
// operation that uses it).
#pragma once

#include "ref.hpp"

namespace velmor::kit {

class Operand {
public:
    // A float, held as its double.
    static Operand real(double value) noexcept {
        Operand o;
        o.kind_ = Kind::Real;
        o.real_ = value;
        return o;
    }
    // An int literal of a formula (the 2 of `2 * f`): an int, which a fraction or a
    // script's number may take otherwise than the float 2.0. Within ±2**53.
    static Operand literal(long long value) noexcept {
        Operand o;
        o.kind_ = Kind::Literal;
        o.literal_ = value;
        return o;
    }
    // Any object as it is; an exact float is held as its double.
    static Operand object(Ref value);

    bool is_real() const noexcept { return kind_ == Kind::Real; }
    // The double of a float (is_real()).
    double real_value() const noexcept { return real_; }
    // The interpreter's object: the one held, or a new float or int of the value.
    Ref to_object() const;

private:
    enum class Kind { Real, Literal, Object };
    friend bool native(const Operand& a, const Operand& b) noexcept;
    friend double native_value(const Operand& v) noexcept;

    Kind kind_ = Kind::Real;
    double real_ = 0.0;
    long long literal_ = 0;
    Ref object_;
};

namespace arithmetic {

// a + b, a - b, a * b, a / b, a ** b
Operand add(const Operand& a, const Operand& b);
Operand subtract(const Operand& a, const Operand& b);
Operand multiply(const Operand& a, const Operand& b);
Operand true_divide(const Operand& a, const Operand& b);
Operand power_of(const Operand& a, const Operand& b);
// abs(a)
Operand absolute(const Operand& a);
// a < b and a > b, taken for their truth as a condition takes them
bool less(const Operand& a, const Operand& b);
bool greater(const Operand& a, const Operand& b);
// The double a `math` function computes with: the float's value, or what the object's
// conversion gives (PyFloat_AsDouble: __float__, or __index__), raising as it raises.
double math_argument(const Operand& a);

}  // namespace arithmetic

}  // namespace velmor::kit
