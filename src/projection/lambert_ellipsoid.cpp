// Method: Snyder, "Map Projections: A Working Manual", USGS PP 1395 (1987), pp. 107-
// 109. The inverse latitude is the fixed-point iteration of eq. 7-9, which converges
// linearly with ratio about e²/2 per step; from the spherical start it reaches the
// 1e-9 rad threshold in four to five steps, and the latitude it returns is within
// about 1e-10 degrees of the one whose t was given.
//
// Every function is evaluated exactly as written, from the left; a math error of one
// of them leaves it with the function's traceback entry, as a local function of the
// operation would.
#include "lambert_ellipsoid.hpp"

#include <cmath>
#include <numbers>

#include "checked_math.hpp"
#include "core/failure.hpp"

namespace velmor::projection::lambert_functions {

namespace m = checked;
constexpr double pi = std::numbers::pi;

const char* traceback_name(Function f) {
    switch (f) {
        case Function::calc_m: return "Projection.lambert.calc_m";
        case Function::calc_t: return "Projection.lambert.calc_t";
        case Function::calc_r: return "Projection.lambert.calc_r";
        case Function::calc_phi: return "Projection.lambert.calc_phi";
        case Function::solve_phi: return "Projection.lambert.solve_phi";
    }
    return "";
}

namespace {

// Runs the body of one function; a failure records the function on its way out.
template <class Body>
double traced(Function where, Body body) {
    return as_local_function(traceback_name(where), body);
}

}  // namespace

double calc_m(double phi, double es) {
    return traced(Function::calc_m, [&] {
        return m::div(m::cos(phi), m::sqrt(1 - es * m::pow(m::sin(phi), 2)));
    });
}

double calc_t(double phi, double e) {
    return traced(Function::calc_t, [&] {
        const double esinphi = e * m::sin(phi);
        return m::div(m::tan(pi / 4 - phi / 2),
                      m::pow(m::div(1 - esinphi, 1 + esinphi), e / 2));
    });
}

double calc_r(double a, double F, double t, double n) {
    return traced(Function::calc_r, [&] { return (a * F) * m::pow(t, n); });
}

double calc_phi(double t_i, double e, double phi) {
    return traced(Function::calc_phi, [&] {
        const double esinphi = e * m::sin(phi);
        return pi / 2 - 2 * m::atan(t_i * m::pow(m::div(1 - esinphi, 1 + esinphi), e / 2));
    });
}

double solve_phi(double t_i, double e, double init) {
    return traced(Function::solve_phi, [&] {
        int i = 0;
        double phi = init;
        double newphi = calc_phi(t_i, e, phi);
        while (std::fabs(newphi - phi) > 1e-9 && i < 10) {
            i += 1;
            phi = newphi;
            newphi = calc_phi(t_i, e, phi);
        }
        return newphi;
    });
}

}  // namespace velmor::projection::lambert_functions
