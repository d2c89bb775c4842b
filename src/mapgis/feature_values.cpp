#include "feature_values.hpp"

#include <climits>
#include <cmath>
#include <cstring>
#include <algorithm>

#include "file_arguments.hpp"

namespace velmor::mapgis::features {
namespace {

// The general path, for values of which one at least is not a native number: it may
// run code of a script.
bool compare(const Value& a, PyObject* b, int op) { return kit::compare(a.to_object().get(), b, op); }

// int == float, exactly, as the interpreter compares them.
bool integer_equals_real(std::int64_t i, double r) {
    if (!std::isfinite(r) || r != std::floor(r)) return false;
    constexpr double two63 = 9223372036854775808.0;
    if (r < -two63 || r >= two63) return false;
    return static_cast<std::int64_t>(r) == i;
}

using Operator = Ref (*)(PyObject*, PyObject*);

Value by_interpreter(const Value& a, const Value& b, Operator op) {
    const Ref left = a.to_object(), right = b.to_object();
    return Value::of(op(left.get(), right.get()));
}

template <class Integers, class Reals>
Value arithmetic(const Value& a, const Value& b, Operator op, Integers&& integers, Reals&& reals) {
    using K = Value::Kind;
    if (a.kind() == K::Object || b.kind() == K::Object) return by_interpreter(a, b, op);
    if (a.kind() == K::Integer && b.kind() == K::Integer) {
        std::int64_t r;
        if (!integers(a.integer(), b.integer(), &r)) return Value::of_integer(r);
        return by_interpreter(a, b, op);
    }
    const double x = a.kind() == K::Real ? a.real() : static_cast<double>(a.integer());
    const double y = b.kind() == K::Real ? b.real() : static_cast<double>(b.integer());
    return Value::of_real(reals(x, y));
}

[[noreturn]] void not_an_integer(PyObject* value) {
    kit::raise_format(PyExc_TypeError, "'%.200s' object cannot be interpreted as an integer", Py_TYPE(value)->tp_name);
}

}  // namespace

Value Value::of(Ref object) {
    if (PyLong_CheckExact(object.get())) {
        if (const std::optional<long long> v = kit::integer_value(object.get())) return of_integer(*v);
    } else if (PyFloat_CheckExact(object.get())) {
        return of_real(PyFloat_AS_DOUBLE(object.get()));
    }
    Value value;
    value.kind_ = Kind::Object;
    value.object_ = std::move(object);
    return value;
}

Ref Value::to_object() const {
    switch (kind_) {
        case Kind::Integer: return kit::integer(integer_);
        case Kind::Real: return kit::real(real_);
        case Kind::Object: return object_;
    }
    return object_;
}

namespace detail {

bool equals_slow(const Value& a, long long n) {
    switch (a.kind()) {
        case Value::Kind::Integer: return a.integer() == n;
        case Value::Kind::Real: return integer_equals_real(n, a.real());
        case Value::Kind::Object: return compare(a, kit::integer(n).get(), Py_EQ);
    }
    return false;
}

bool differs_object(const Value& a, long long n) { return compare(a, kit::integer(n).get(), Py_NE); }

bool equals_slow(const Value& a, const Value& b) {
    using K = Value::Kind;
    if (a.kind() == K::Object || b.kind() == K::Object) return compare(a, b.to_object().get(), Py_EQ);
    if (a.kind() == K::Integer && b.kind() == K::Integer) return a.integer() == b.integer();
    if (a.kind() == K::Real && b.kind() == K::Real) return a.real() == b.real();
    return a.kind() == K::Integer ? integer_equals_real(a.integer(), b.real()) : integer_equals_real(b.integer(), a.real());
}

Value add_slow(const Value& a, const Value& b) {
    return arithmetic(
        a, b, kit::add, [](std::int64_t x, std::int64_t y, std::int64_t* r) { return __builtin_add_overflow(x, y, r); },
        [](double x, double y) { return x + y; });
}

Value subtract_slow(const Value& a, const Value& b) {
    return arithmetic(
        a, b, kit::subtract,
        [](std::int64_t x, std::int64_t y, std::int64_t* r) { return __builtin_sub_overflow(x, y, r); },
        [](double x, double y) { return x - y; });
}

Value multiply_slow(const Value& a, const Value& b) {
    return arithmetic(
        a, b, kit::multiply,
        [](std::int64_t x, std::int64_t y, std::int64_t* r) { return __builtin_mul_overflow(x, y, r); },
        [](double x, double y) { return x * y; });
}

std::int64_t seek_offset_slow(const Value& value) {
    if (value.kind() == Value::Kind::Integer) return value.integer();
    return mapgis::seek_offset(value.to_object().get());
}

std::int64_t range_count_slow(const Value& value) {
    if (value.kind() == Value::Kind::Integer) return value.integer() > 0 ? value.integer() : 0;
    Ref object = value.to_object();
    if (!PyIndex_Check(object.get())) not_an_integer(object.get());
    const Ref index = kit::index(object.get());
    int overflow = 0;
    const long long n = kit::as_long_long(index.get(), overflow);
    // More than any file holds: the reads fail at its end first.
    if (overflow > 0) return INT64_MAX;
    return overflow == 0 && n > 0 ? n : 0;
}

void require_int_argument_slow(const char* parameter, const Value& value) {
    if (value.kind() == Value::Kind::Integer) return;
    kit::require_exact_argument(parameter, &PyLong_Type, value.to_object().get());
}

}  // namespace detail

Value Record::other(const LayoutField& field) const {
    const FieldValue v = decode_field(field, {bytes_, sizeof bytes_});
    switch (v.kind) {
        case FieldValue::Kind::Signed: return Value::of_integer(v.signed_value);
        case FieldValue::Kind::Unsigned:
            if (v.unsigned_value <= static_cast<std::uint64_t>(INT64_MAX))
                return Value::of_integer(static_cast<std::int64_t>(v.unsigned_value));
            return Value::of(field_object(v));
        case FieldValue::Kind::Real: return Value::of_real(v.real);
        default: return Value::of(field_object(v));
    }
}

}  // namespace velmor::mapgis::features
