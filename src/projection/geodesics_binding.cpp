// Projection.geodesics: the geodesic length between two positions (Vincenty).
//
// A position is anything indexable by 0 and 1 (longitude, latitude). Its items are
// used as the interpreter's arithmetic would use them, so equality, subtraction and
// conversion go through the interpreter for anything but the plain cases; lists and
// tuples of floats or ints take direct paths without allocating. So does a record
// whose fields are floats (or small ints); any other number in it is computed with as
// the interpreter computes (formulas_by_interpreter.hpp).
#include <cmath>

#include "core/interpreter_math.hpp"
#include "formulas_by_interpreter.hpp"
#include "operations.hpp"
#include "projection_binding.hpp"
#include "vincenty.hpp"

namespace velmor::projection {
namespace {

using kit::Call;

// point[i] of anything but an exact list or tuple. Out of line, as are the other
// conversions below that may go through the interpreter, so that the steps for plain
// positions stay small enough to be taken in line.
[[gnu::noinline]] Ref subscripted_item(PyObject* point, Py_ssize_t i) {
    Ref index = Ref::check(PyLong_FromSsize_t(i));
    return kit::get_item(point, index.get());
}

// point[i], fetched afresh at every use as the formula reads it.
Ref item(PyObject* point, Py_ssize_t i) {
    if (PyList_CheckExact(point)) {
        if (i < PyList_GET_SIZE(point)) return Ref::borrow(PyList_GET_ITEM(point, i));
        kit::raise(PyExc_IndexError, "list index out of range");
    }
    if (PyTuple_CheckExact(point)) {
        if (i < PyTuple_GET_SIZE(point)) return Ref::borrow(PyTuple_GET_ITEM(point, i));
        kit::raise(PyExc_IndexError, "tuple index out of range");
    }
    return subscripted_item(point, i);
}

// `a == b` as a condition: the comparison's answer taken for its truth (no identity
// shortcut: a NaN is not equal to itself).
[[gnu::noinline]] bool compared_equal(PyObject* a, PyObject* b) {
    Ref answer = kit::compare_object(a, b, Py_EQ);
    return kit::is_true(answer.get());
}
bool equal(PyObject* a, PyObject* b) {
    if (PyFloat_CheckExact(a) && PyFloat_CheckExact(b)) return PyFloat_AS_DOUBLE(a) == PyFloat_AS_DOUBLE(b);
    return compared_equal(a, b);
}

// `point1[i] == point2[i]`: point1's item is read first, as the expression reads it (the
// order of two reads given as one call's arguments would be the compiler's).
bool items_equal(PyObject* point1, PyObject* point2, Py_ssize_t i) {
    const Ref a = item(point1, i);
    const Ref b = item(point2, i);
    return equal(a.get(), b.get());
}

// The real-number conversion math.radians applies.
[[gnu::noinline]] double converted_real(PyObject* v) {
    if (!PyLong_CheckExact(v)) return kit::as_double(v);
    const double d = PyLong_AsDouble(v);
    if (d == -1.0 && PyErr_Occurred()) throw_python_error();
    return d;
}
double real_of(PyObject* v) {
    if (PyFloat_CheckExact(v)) return PyFloat_AS_DOUBLE(v);
    return converted_real(v);
}

// float(a - b): two ints subtract exactly before the conversion.
double difference(PyObject* a, PyObject* b) {
    if (PyFloat_CheckExact(a) && PyFloat_CheckExact(b)) return PyFloat_AS_DOUBLE(a) - PyFloat_AS_DOUBLE(b);
    if (PyLong_CheckExact(a) && PyLong_CheckExact(b)) {
        int overflow_a = 0, overflow_b = 0;
        const long long x = kit::as_long_long(a, overflow_a);
        const long long y = kit::as_long_long(b, overflow_b);
        long long d = 0;
        if (overflow_a == 0 && overflow_b == 0 && !__builtin_sub_overflow(x, y, &d)) return static_cast<double>(d);
    }
    Ref d = kit::subtract(a, b);
    return real_of(d.get());
}

// L = radians(point2[0] - point1[0]): the minuend is read first.
double longitude_difference(PyObject* point1, PyObject* point2) {
    const Ref longitude2 = item(point2, 0);
    const Ref longitude1 = item(point1, 0);
    return pymath::radians(difference(longitude2.get(), longitude1.get()));
}

// U1 or U2 with a flattening the native formulas do not take: (1 - f) is formed
// before the latitude is read, as atan((1 - f) * tan(radians(point[1]))) forms it.
double reduced_latitude_by_interpreter(const kit::Number& f, PyObject* point) {
    using namespace kit::arithmetic;
    const kit::Number one_minus_f = subtract(kit::Number::of_integer(1), f);
    const double tangent = pymath::tan(pymath::radians(real_of(item(point, 1).get())));
    const kit::Number product = multiply(one_minus_f, kit::Number::of_real(tangent));
    return pymath::atan(math_argument(product));
}

// The ints of a record that the native formulas take: the length squares the axis and
// b = (1 - f) * a, which are ints when both fields are, so both stay within 2**26.
constexpr long long geodesic_integer_limit = 1LL << 26;

// Whether the native length gives the formula's value for the two fields: b is an int
// when both are, and its square is exact as a double only within 2**26 too.
bool native_axis_product(PyObject* f_value, double f, PyObject* a_value, double a) {
    if (!PyLong_CheckExact(f_value) || !PyLong_CheckExact(a_value)) return true;
    return std::fabs((1.0 - f) * a) <= static_cast<double>(geodesic_integer_limit);
}

Ref geodesics(Call& call) {
    PyObject* cls = call.arg(0);
    PyObject* p1 = call.arg(1);
    PyObject* p2 = call.arg(2);
    PyObject* crs = call.arg(3);

    // Coincident positions answer 0.0 before anything is read or converted.
    if (items_equal(p1, p2, 0) && items_equal(p1, p2, 1)) return kit::real(0.0);

    // The record is looked up again for the axis, after the iteration, unless no code
    // ran since this lookup began: the table then still holds the record found here.
    const kit::KeptWhileNoCodeRuns unchanged;
    Ref record = datum_record(cls, crs);
    const Ref f_value = kit::read_attribute(record.get(), names->f);
    const std::optional<double> f = native_number(f_value.get(), geodesic_integer_limit);

    VincentyState state;
    if (f) {
        const double U1 = reduced_latitude(*f, real_of(item(p1, 1).get()));
        const double U2 = reduced_latitude(*f, real_of(item(p2, 1).get()));
        state = vincenty_iterate(*f, U1, U2, longitude_difference(p1, p2));
    } else {
        const kit::Number flattening = kit::Number::of(f_value);
        const double U1 = reduced_latitude_by_interpreter(flattening, p1);
        const double U2 = reduced_latitude_by_interpreter(flattening, p2);
        state = by_interpreter::vincenty_iterate(flattening, U1, U2, longitude_difference(p1, p2));
    }
    switch (state.outcome) {
        case VincentyState::Outcome::Coincident: return kit::real(0.0);
        case VincentyState::Outcome::NotConverged: return kit::none();
        case VincentyState::Outcome::Converged: break;
    }
    // The semi-major axis is read only once the iteration has converged.
    if (!unchanged.holds()) record = datum_record(cls, crs);
    const Ref a_value = kit::read_attribute(record.get(), names->a);
    const std::optional<double> a = native_number(a_value.get(), geodesic_integer_limit);
    if (f && a && native_axis_product(f_value.get(), *f, a_value.get(), *a))
        return kit::real(vincenty_length(state, *f, *a));
    const kit::Number length =
        by_interpreter::vincenty_length(state, kit::Number::of(f_value), kit::Number::of(a_value));
    return length.to_object();
}

}  // namespace

kit::Operation geodesics_operation() {
    return kit::Operation{
        "geodesics",
        kit::Kind::ClassMethod,
        {{"cls"},
         {"point1", "Union[list, tuple]"},
         {"point2", "Union[list, tuple]"},
         {"crs", "int", kit::integer_default(1984)}},
        "Union[float, None]",
        "\n        用Vincenty反解公式计算两点间椭球面大地线（测地线）长度。\n"
        "        例：Projection.geodesics((108.9423662424, 34.2610116842), (116.3913112879, 39.9055966108))\n"
        "        约为 910985.911 米。\n"
        "        :param point1: 第一点（经度, 纬度），十进制度\n"
        "        :param point2: 第二点（经度, 纬度），十进制度\n"
        "        :param crs: 坐标参照系代号（1954、1980、1984、2000），省略时取默认值：1984\n"
        "        :return: 大地线长度（米），200次迭代不收敛（如近对跖点）时为None\n        ",
        geodesics};
}

}  // namespace velmor::projection
