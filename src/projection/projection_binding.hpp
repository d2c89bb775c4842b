// What the binding files of Projection share: reading the reference-system table.
#pragma once

#include <optional>

#include "core/kit.hpp"

namespace velmor::projection {

// The names, keywords and numbers the operations hand to the interpreter.
struct Names {
    PyObject* a = kit::interned("a");
    PyObject* f = kit::interned("f");
    PyObject* datum = kit::interned("datum");
    PyObject* zone = kit::interned("zone");
    PyObject* central_meridian = kit::interned("centralMeridian");
    // The keywords of a call zone(longitude=..., zoneCode=...) or the same of
    // centralMeridian.
    PyObject* zone_keywords =
        kit::tuple({Ref::borrow(kit::interned("longitude")), Ref::borrow(kit::interned("zoneCode"))}).release();
    PyObject* six = kit::shared_integer(6);
    // The key of the WGS 84 record, the very object the table is keyed by.
    PyObject* wgs84 = kit::shared_integer(1984);
};
extern kit::Prepared<const Names> names;

// cls.datum[key], looked up on the class an operation was called through, so that a
// script subclass that replaces the table changes the systems its operations use.
// An absent key raises the dictionary's own KeyError.
Ref datum_record(PyObject* cls, PyObject* key);

// (first, second): the pair of floats a projection returns.
inline Ref float_pair(double first, double second) {
    Ref pair = Ref::check(PyTuple_New(2));
    PyTuple_SET_ITEM(pair.get(), 0, kit::real(first).release());
    PyTuple_SET_ITEM(pair.get(), 1, kit::real(second).release());
    return pair;
}

// The double the native formulas compute with for a numeric field of a record ("a",
// "f"), where their double arithmetic gives what the interpreter's gives: an exact
// float, or an exact int of at most `integer_limit` in magnitude (one that converts
// exactly, and whose products that a formula forms as ints stay exact as doubles).
// Nothing for any other value: a record stores its fields unchanged, and the formulas
// then compute with the interpreter's arithmetic (formulas_by_interpreter.hpp).
inline std::optional<double> native_number(PyObject* value, long long integer_limit) {
    if (PyFloat_CheckExact(value)) return PyFloat_AS_DOUBLE(value);
    if (!PyLong_CheckExact(value)) return std::nullopt;
    const std::optional<long long> n = kit::integer_value(value);
    if (!n || *n < -integer_limit || *n > integer_limit) return std::nullopt;
    return static_cast<double>(*n);
}
// The ints that convert to a double exactly, where a formula forms no product of two.
inline constexpr long long exact_integer_limit = 1LL << 53;

}  // namespace velmor::projection
