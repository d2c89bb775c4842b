// Web Mercator (web_mercator.cpp) with the interpreter's arithmetic on the radius.
#include "formulas_by_interpreter.hpp"
#include "projection_binding.hpp"
#include "web_mercator.hpp"

namespace velmor::projection::by_interpreter {

using namespace kit::arithmetic;

// (radians(longitude) * a, log(tan(radians(90 + latitude) / 2)) * a): the easting is
// formed, with its product, before the logarithm of the northing.
Ref web_mercator_forward(const Number& a, double longitude, double latitude) {
    check_web_mercator_point(longitude, latitude);
    const Number x = multiply(real(pymath::radians(longitude)), a);
    const double y_factor = pymath::log(pymath::tan(pymath::radians(90.0 + latitude) / 2.0));
    const Number y = multiply(real(y_factor), a);
    return kit::tuple({x.to_object(), y.to_object()});
}

// (degrees(x / a), degrees(2 * atan(exp(y / a)) - pi / 2))
Ref web_mercator_inverse(const Number& a, double x, double y) {
    const Number x_on_sphere = true_divide(real(x), a);
    const double longitude = pymath::degrees(math_argument(x_on_sphere));
    const Number y_on_sphere = true_divide(real(y), a);
    const double latitude =
        pymath::degrees(2.0 * pymath::atan(pymath::exp(math_argument(y_on_sphere))) - pymath::pi / 2.0);
    return float_pair(longitude, latitude);
}

}  // namespace velmor::projection::by_interpreter
