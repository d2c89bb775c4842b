#include "colour_library_arithmetic.hpp"

namespace velmor::mapgis {
namespace {

// Constants of the formulas as interpreter objects. Kept for the life of the process,
// like the module itself.
struct Numbers {
    PyObject* zero = kit::integer(0).release();
    PyObject* one = kit::integer(1).release();
    PyObject* hundred = kit::integer(100).release();
    PyObject* full = kit::integer(255).release();
    PyObject* hundred_real = kit::real(100.0).release();
    PyObject* full_real = kit::real(255.0).release();
    PyObject* quarter = kit::real(0.25).release();
};

kit::Prepared<const Numbers> numbers;

Ref round_(PyObject* x) { return kit::call(kit::builtin("round"), {x}); }

// min(a, b) and max(a, b) as the builtins decide: the first argument unless the
// second is strictly smaller (larger), asked as `b < a` (`b > a`).
Ref min_(const Ref& a, const Ref& b) { return kit::compare(b.get(), a.get(), Py_LT) ? b : a; }
Ref max_(PyObject* a, const Ref& b) { return kit::compare(b.get(), a, Py_GT) ? b : Ref::borrow(a); }

// round(100.0 * v / 255.0)
Ref percentage(PyObject* v) {
    const Numbers& k = *numbers;
    return round_(kit::true_divide(kit::multiply(k.hundred_real, v).get(), k.full_real).get());
}

// max(0, min(255, round(255 * (1 - ink) * (1 - black))))
Ref channel_by_interpreter(PyObject* ink, PyObject* black) {
    const Numbers& k = *numbers;
    // (255 * (1 - ink)) * (1 - black), each step after the one before it
    Ref ink_left = kit::subtract(k.one, ink);
    Ref share = kit::multiply(k.full, ink_left.get());
    Ref black_left = kit::subtract(k.one, black);
    Ref product = kit::multiply(share.get(), black_left.get());
    return max_(k.zero, min_(Ref::borrow(k.full), round_(product.get())));
}

}  // namespace

std::optional<double> native_colour_number(PyObject* value, double limit) {
    if (PyFloat_CheckExact(value)) {
        const double x = PyFloat_AS_DOUBLE(value);
        if (!(x >= -limit && x <= limit)) return std::nullopt;
        return x;
    }
    if (PyLong_CheckExact(value) || PyBool_Check(value)) {
        int overflow = 0;
        const long long n = kit::as_long_long(value, overflow);
        if (overflow != 0) return std::nullopt;
        const double x = static_cast<double>(n);
        if (!(x >= -limit && x <= limit)) return std::nullopt;
        return x;
    }
    return std::nullopt;
}

Ref cmyk_by_interpreter(const std::vector<Ref>& f) {
    const Numbers& k = *numbers;
    Ref mixed = percentage(f[4].get());
    Ref quarter_mixed = percentage(f[5].get());
    Ref cyan = percentage(f[1].get());
    Ref magenta_share = kit::true_divide(kit::multiply(k.hundred_real, f[2].get()).get(), k.full_real);
    // (share + M100Y100) + M25Y100 * 0.25, the sum on the left first
    Ref magenta_mixed = kit::add(magenta_share.get(), mixed.get());
    Ref quarter = kit::multiply(quarter_mixed.get(), k.quarter);
    Ref magenta = min_(round_(kit::add(magenta_mixed.get(), quarter.get()).get()), Ref::borrow(k.hundred));
    Ref yellow_share = kit::true_divide(kit::multiply(k.hundred_real, f[3].get()).get(), k.full_real);
    Ref yellow = min_(round_(kit::add(kit::add(yellow_share.get(), mixed.get()).get(), quarter_mixed.get()).get()),
                      Ref::borrow(k.hundred));
    Ref black = percentage(f[0].get());
    return kit::tuple({cyan, magenta, yellow, black});
}

Ref rgb_by_interpreter(const std::vector<Ref>& cmyk) {
    const Numbers& k = *numbers;
    Ref c = kit::true_divide(cmyk[0].get(), k.hundred_real);
    Ref m = kit::true_divide(cmyk[1].get(), k.hundred_real);
    Ref y = kit::true_divide(cmyk[2].get(), k.hundred_real);
    Ref black = kit::true_divide(cmyk[3].get(), k.hundred_real);
    Ref red = channel_by_interpreter(c.get(), black.get());
    Ref green = channel_by_interpreter(m.get(), black.get());
    Ref blue = channel_by_interpreter(y.get(), black.get());
    return kit::tuple({red, green, blue});
}

}  // namespace velmor::mapgis
