/*
 * Holds the general paths of the Value helpers, which run when a value is not a native 64-bit
 * integer. Each one converts the value to an interpreter object and follows that interpreter's
 * rules and errors. Record::other decodes the field codes that the header's fast paths pass on.
 */
#include "feature_values.hpp"

#include <climits>
#include <cstdint>

#include "file_arguments.hpp"

namespace velmor::mapgis::features {
namespace {

// Raises TypeError with the message operator.index gives and never returns.
[[noreturn]] void not_an_integer(PyObject* value) {
    kit::raise_format(PyExc_TypeError, "'%.200s' object cannot be interpreted as an integer", Py_TYPE(value)->tp_name);
}

}  // namespace

namespace detail {

std::int64_t seek_offset_slow(const Value& value) {
    if (value.kind() == Value::Kind::Integer) return value.integer();
    return mapgis::seek_offset(value.to_object().get());
}

std::int64_t range_count_slow(const Value& value) {
    if (value.kind() == Value::Kind::Integer) return value.integer() > 0 ? value.integer() : 0;
    Ref object = value.to_object();
    // An object without __index__, such as a float, raises TypeError, as range(2.0) does.
    if (!PyIndex_Check(object.get())) not_an_integer(object.get());
    const Ref index = kit::index(object.get());
    int overflow = 0;
    const long long n = kit::as_long_long(index.get(), overflow);
    // More than any file holds: the reads fail at its end first.
    if (overflow > 0) return INT64_MAX;
    // Negative overflow, zero and negative counts all give 0, since range runs no times for them;
    // for example, -5 gives 0.
    return overflow == 0 && n > 0 ? n : 0;
}

void require_int_argument_slow(const char* parameter, const Value& value) {
    if (value.kind() == Value::Kind::Integer) return;
    kit::require_exact_argument(parameter, &PyLong_Type, value.to_object().get());
}

}  // namespace detail

Value Record::other(const LayoutField& field) const {
    // The field is decoded from the whole 64-byte copy of the record.
    const FieldValue v = decode_field(field, {bytes_, sizeof bytes_});
    switch (v.kind) {
        case FieldValue::Kind::Signed: return Value::of_integer(v.signed_value);
        case FieldValue::Kind::Unsigned:
            // An unsigned value up to INT64_MAX stays native; a 'Q' value of 2^63 is returned as
            // an interpreter object instead.
            if (v.unsigned_value <= static_cast<std::uint64_t>(INT64_MAX))
                return Value::of_integer(static_cast<std::int64_t>(v.unsigned_value));
            return Value::of(field_object(v));
        case FieldValue::Kind::Real: return Value::of_real(v.real);
        default: return Value::of(field_object(v));
    }
}

}  // namespace velmor::mapgis::features
