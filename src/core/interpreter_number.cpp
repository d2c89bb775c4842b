#include "interpreter_number.hpp"

#include <cmath>

#include "interpreter_calls.hpp"
#include "interpreter_math.hpp"

namespace velmor::kit {

Operand Operand::object(Ref value) {
    if (PyFloat_CheckExact(value.get())) return real(PyFloat_AS_DOUBLE(value.get()));
    Operand o;
    o.kind_ = Kind::Object;
    o.object_ = std::move(value);
    return o;
}

Ref Operand::to_object() const {
    switch (kind_) {
        case Kind::Real: return Ref::check(PyFloat_FromDouble(real_));
        case Kind::Literal: return Ref::check(PyLong_FromLongLong(literal_));
        case Kind::Object: break;
    }
    return object_;
}

// Whether an operation of `a` and `b` is one of floats as the interpreter's float
// arithmetic does it: both floats, or a float and an int literal, which the float's
// operation converts exactly. Two literals make ints, and go to the interpreter.
bool native(const Operand& a, const Operand& b) noexcept {
    using Kind = Operand::Kind;
    if (a.kind_ == Kind::Object || b.kind_ == Kind::Object) return false;
    return a.kind_ == Kind::Real || b.kind_ == Kind::Real;
}

double native_value(const Operand& v) noexcept {
    return v.kind_ == Operand::Kind::Real ? v.real_ : static_cast<double>(v.literal_);
}

namespace arithmetic {
namespace {

// The operation of the interpreter's number protocol on the two operands' objects.
Operand by_interpreter(Ref (*operation)(PyObject*, PyObject*), const Operand& a, const Operand& b) {
    const Ref left = a.to_object();
    const Ref right = b.to_object();
    return Operand::object(operation(left.get(), right.get()));
}

}  // namespace

Operand add(const Operand& a, const Operand& b) {
    if (native(a, b)) return Operand::real(native_value(a) + native_value(b));
    return by_interpreter(kit::add, a, b);
}

Operand subtract(const Operand& a, const Operand& b) {
    if (native(a, b)) return Operand::real(native_value(a) - native_value(b));
    return by_interpreter(kit::subtract, a, b);
}

Operand multiply(const Operand& a, const Operand& b) {
    if (native(a, b)) return Operand::real(native_value(a) * native_value(b));
    return by_interpreter(kit::multiply, a, b);
}

Operand true_divide(const Operand& a, const Operand& b) {
    if (native(a, b)) return Operand::real(pymath::divide(native_value(a), native_value(b)));
    return by_interpreter(kit::true_divide, a, b);
}

// A float raised to an int literal converts the exponent and never leaves the reals;
// any other power is the interpreter's (a negative float to a fractional float power
// is a complex number there).
Operand power_of(const Operand& a, const Operand& b) {
    if (a.is_real() && native(a, b) && !b.is_real())
        return Operand::real(pymath::power(a.real_value(), native_value(b)));
    return by_interpreter(kit::power_of, a, b);
}

Operand absolute(const Operand& a) {
    if (a.is_real()) return Operand::real(std::fabs(a.real_value()));
    const Ref value = a.to_object();
    return Operand::object(kit::absolute(value.get()));
}

namespace {

bool compared(const Operand& a, const Operand& b, int op) {
    const Ref left = a.to_object();
    const Ref right = b.to_object();
    return kit::compare(left.get(), right.get(), op);
}

}  // namespace

bool less(const Operand& a, const Operand& b) {
    if (native(a, b)) return native_value(a) < native_value(b);
    return compared(a, b, Py_LT);
}

bool greater(const Operand& a, const Operand& b) {
    if (native(a, b)) return native_value(a) > native_value(b);
    return compared(a, b, Py_GT);
}

double math_argument(const Operand& a) {
    if (a.is_real()) return a.real_value();
    const Ref value = a.to_object();
    return kit::as_double(value.get());
}

}  // namespace arithmetic

}  // namespace velmor::kit
