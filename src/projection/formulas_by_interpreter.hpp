// The projections' formulas with the interpreter's arithmetic, for a record whose `a`
// or `f` holds a number the native formulas do not take (native_number in
// projection_binding.hpp): an int of numpy's, a fraction, a decimal, a script's own.
//
// The record stores its fields unchanged, and every formula that meets a field is the
// interpreter's arithmetic on it (core/interpreter_number.hpp): the operations run one
// by one in the order the formula evaluates them, so the results take the types the
// field's operations give (numpy's float64 from one of its ints), and the first
// operation a field's type does not support raises the interpreter's TypeError. Terms
// that only floats enter are the native formulas' own; the `math` functions convert
// their arguments as the interpreter's do.
#pragma once

#include <optional>

#include "albers.hpp"
#include "core/kit.hpp"
#include "gauss_kruger.hpp"
#include "lambert.hpp"
#include "vincenty.hpp"

namespace velmor::projection::by_interpreter {

using kit::Number;

// A float of a formula, and one of its int literals.
inline Number real(double value) noexcept { return Number::of_real(value); }
inline Number integer(long long value) noexcept { return Number::of_integer(value); }

// webMercator: (x, y) of a checked point, and (longitude, latitude) back.
Ref web_mercator_forward(const Number& a, double longitude, double latitude);
Ref web_mercator_inverse(const Number& a, double x, double y);

// geodesics: the iteration with the flattening `f`, from the reduced latitudes and the
// longitude difference L; the state of its last pass holds floats only.
VincentyState vincenty_iterate(const Number& f, double U1, double U2, double L);
// ... and the length from that state, with `f` and the axis `a`.
Number vincenty_length(const VincentyState& state, const Number& f, const Number& a);

// gaussKruger on the axis `a`, both directions (the native ones with an `a` of their
// own; gauss_kruger.hpp).
Ref gauss_kruger_forward(const GaussKrugerSeries& series, const Number& a, double central_meridian,
                         bool meridian_derived, double longitude, double latitude);
Ref gauss_kruger_inverse(const GaussKrugerSeries& series, const Number& a,
                         std::optional<double> central_meridian, double x, double y);

// albers on the sphere of radius `a`; the cone does not depend on it.
Ref albers_forward(const AlbersCone& cone, const Number& a, double longitude, double latitude);
Ref albers_inverse(const AlbersCone& cone, const Number& a, double x, double y);

// lambert: the cone of the ellipsoid (a, f), whose `a` is the axis as the cone radius
// function took it; then both directions, which take `a` again.
LambertCone lambert_cone(const ConeParameters& parameters, const Number& a, const Number& f);
Ref lambert_forward(const LambertCone& cone, const Number& a, double longitude, double latitude);
Ref lambert_inverse(const LambertCone& cone, const Number& a, double x, double y);

}  // namespace velmor::projection::by_interpreter
