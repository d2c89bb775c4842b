#include "interpreter_number.hpp"

#include <cmath>
#include <optional>

#include "interpreter_math.hpp"
#include "kit.hpp"

namespace velmor::kit {

Number Number::of(Ref object) {
    if (PyLong_CheckExact(object.get())) {
        if (const std::optional<long long> v = integer_value(object.get())) return of_integer(*v);
    } else if (PyFloat_CheckExact(object.get())) {
        return of_real(PyFloat_AS_DOUBLE(object.get()));
    }
    Number number;
    number.kind_ = Kind::Object;
    number.object_ = std::move(object);
    return number;
}

Ref Number::to_object() const {
    switch (kind_) {
        case Kind::Integer: return kit::integer(integer_);
        case Kind::Real: return kit::real(real_);
        case Kind::Object: return object_;
    }
    return object_;
}

namespace arithmetic {
namespace {

using Kind = Number::Kind;

// The general path, for numbers of which one at least is not native: it may run code
// of a script.
bool compared(const Number& a, const Number& b, int op) {
    const Ref left = a.to_object();
    const Ref right = b.to_object();
    return compare(left.get(), right.get(), op);
}

// int == float, exactly, as the interpreter compares them.
bool integer_equals_real(std::int64_t i, double r) {
    if (!std::isfinite(r) || r != std::floor(r)) return false;
    constexpr double two63 = 9223372036854775808.0;
    if (r < -two63 || r >= two63) return false;
    return static_cast<std::int64_t>(r) == i;
}

using Operator = Ref (*)(PyObject*, PyObject*);

// The operation of the interpreter's number protocol on the two numbers' objects.
Number by_interpreter(const Number& a, const Number& b, Operator op) {
    const Ref left = a.to_object();
    const Ref right = b.to_object();
    return Number::of(op(left.get(), right.get()));
}

// Whether an operation of `a` and `b` is the interpreter's float arithmetic: both
// native and one a float, the other converted as the float's operation converts an
// int (rounded to the nearest double, as int-to-float conversion rounds).
bool of_floats(const Number& a, const Number& b) {
    if (a.kind() == Kind::Object || b.kind() == Kind::Object) return false;
    return a.kind() == Kind::Real || b.kind() == Kind::Real;
}

double float_of(const Number& v) {
    return v.kind() == Kind::Real ? v.real() : static_cast<double>(v.integer());
}

template <class Integers, class Reals>
Number native_or_not(const Number& a, const Number& b, Operator op, Integers&& integers, Reals&& reals) {
    if (a.kind() == Kind::Object || b.kind() == Kind::Object) return by_interpreter(a, b, op);
    if (a.kind() == Kind::Integer && b.kind() == Kind::Integer) {
        std::int64_t r;
        if (!integers(a.integer(), b.integer(), &r)) return Number::of_integer(r);
        return by_interpreter(a, b, op);
    }
    return Number::of_real(reals(float_of(a), float_of(b)));
}

// a < b or a > b between native numbers, exactly, as the interpreter compares an int
// and a float: nothing when a conversion to double would round.
std::optional<bool> ordered_natively(const Number& a, const Number& b, int op) {
    if (a.kind() == Kind::Object || b.kind() == Kind::Object) return std::nullopt;
    if (a.kind() == Kind::Integer && b.kind() == Kind::Integer)
        return op == Py_LT ? a.integer() < b.integer() : a.integer() > b.integer();
    constexpr std::int64_t exact = std::int64_t{1} << 53;
    const Number& other = a.kind() == Kind::Integer ? a : b;
    if (other.kind() == Kind::Integer && (other.integer() < -exact || other.integer() > exact)) return std::nullopt;
    const double x = float_of(a), y = float_of(b);
    return op == Py_LT ? x < y : x > y;
}

}  // namespace

namespace detail {

bool equals_slow(const Number& a, long long n) {
    switch (a.kind()) {
        case Kind::Integer: return a.integer() == n;
        case Kind::Real: return integer_equals_real(n, a.real());
        case Kind::Object: return compared(a, Number::of_integer(n), Py_EQ);
    }
    return false;
}

bool differs_object(const Number& a, long long n) { return compared(a, Number::of_integer(n), Py_NE); }

bool equals_slow(const Number& a, const Number& b) {
    if (a.kind() == Kind::Object || b.kind() == Kind::Object) return compared(a, b, Py_EQ);
    if (a.kind() == Kind::Integer && b.kind() == Kind::Integer) return a.integer() == b.integer();
    if (a.kind() == Kind::Real && b.kind() == Kind::Real) return a.real() == b.real();
    return a.kind() == Kind::Integer ? integer_equals_real(a.integer(), b.real())
                                     : integer_equals_real(b.integer(), a.real());
}

Number add_slow(const Number& a, const Number& b) {
    return native_or_not(
        a, b, kit::add, [](std::int64_t x, std::int64_t y, std::int64_t* r) { return __builtin_add_overflow(x, y, r); },
        [](double x, double y) { return x + y; });
}

Number subtract_slow(const Number& a, const Number& b) {
    return native_or_not(
        a, b, kit::subtract,
        [](std::int64_t x, std::int64_t y, std::int64_t* r) { return __builtin_sub_overflow(x, y, r); },
        [](double x, double y) { return x - y; });
}

Number multiply_slow(const Number& a, const Number& b) {
    return native_or_not(
        a, b, kit::multiply,
        [](std::int64_t x, std::int64_t y, std::int64_t* r) { return __builtin_mul_overflow(x, y, r); },
        [](double x, double y) { return x * y; });
}

}  // namespace detail

// Two ints divide exactly rounded, and a zero divisor fails with the int's own text:
// that is the interpreter's.
Number true_divide(const Number& a, const Number& b) {
    if (of_floats(a, b)) return Number::of_real(pymath::divide(float_of(a), float_of(b)));
    return by_interpreter(a, b, kit::true_divide);
}

// A float raised to an int converts the exponent and never leaves the reals; any other
// power is the interpreter's (a negative float to a fractional float power is a
// complex number there).
Number power_of(const Number& a, const Number& b) {
    if (a.kind() == Kind::Real && b.kind() == Kind::Integer)
        return Number::of_real(pymath::power(a.real(), static_cast<double>(b.integer())));
    return by_interpreter(a, b, kit::power_of);
}

Number absolute(const Number& a) {
    if (a.kind() == Kind::Real) return Number::of_real(std::fabs(a.real()));
    const Ref value = a.to_object();
    return Number::of(kit::absolute(value.get()));
}

bool less(const Number& a, const Number& b) {
    if (const std::optional<bool> answer = ordered_natively(a, b, Py_LT)) return *answer;
    return compared(a, b, Py_LT);
}

bool greater(const Number& a, const Number& b) {
    if (const std::optional<bool> answer = ordered_natively(a, b, Py_GT)) return *answer;
    return compared(a, b, Py_GT);
}

double math_argument(const Number& a) {
    if (a.kind() != Kind::Object) return float_of(a);
    return as_double(a.object());
}

}  // namespace arithmetic

}  // namespace velmor::kit
