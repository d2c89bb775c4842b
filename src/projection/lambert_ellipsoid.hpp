// The ellipsoid functions of the Lambert conformal conic projection.
//
// Snyder, "Map Projections: A Working Manual", USGS PP 1395, eqs. 14-15, 15-9,
// 15-7 and 7-9. All angles in radians.
#pragma once

#include "core/failure.hpp"

namespace velmor::projection::lambert_functions {

// Which function a failure came from, for the traceback a script sees.
enum class Function { calc_m, calc_t, calc_r, calc_phi, solve_phi };
// The name of its traceback entry below the module: "Projection.lambert.calc_m"...
const char* traceback_name(Function f);

// A math error in the functions below leaves as the Failure it is, carrying the
// functions it passed through, innermost first (solve_phi fails through calc_phi).

// m = cos φ / sqrt(1 - e² sin² φ): the radius of the parallel over the semi-major axis.
double calc_m(double phi, double es);

// t = tan(π/4 - φ/2) / ((1 - e sin φ) / (1 + e sin φ))^(e/2).
double calc_t(double phi, double e);

// ρ = a F t^n: the cone radius of the latitude whose t is given.
double calc_r(double a, double F, double t, double n);

// One step of φ = π/2 - 2 atan(t ((1 - e sin φ) / (1 + e sin φ))^(e/2)).
double calc_phi(double t_i, double e, double phi);

// The fixed-point iteration of calc_phi from `init`: stops once a step changes the
// latitude by no more than 1e-9 rad, or after ten steps (eleven evaluations), and
// returns the latest estimate either way.
double solve_phi(double t_i, double e, double init);

}  // namespace velmor::projection::lambert_functions
