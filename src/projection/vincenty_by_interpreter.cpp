// Vincenty's inverse method (vincenty.cpp) with the interpreter's arithmetic on the
// flattening and the axis. The quantities of a pass on the auxiliary sphere are floats
// whatever the record holds (the math functions make them), so only C and lambda, and
// after the iteration the ellipsoid's terms, meet the record's numbers.
#include "formulas_by_interpreter.hpp"

namespace velmor::projection::by_interpreter {

using namespace kit::arithmetic;

VincentyState vincenty_iterate(const Number& f, double U1, double U2, double L) {
    Number lambda = real(L);
    const ReducedLatitudes u{pymath::sin(U1), pymath::cos(U1), pymath::sin(U2), pymath::cos(U2)};

    VincentyState s{};
    for (int pass = 0; pass < vincenty_passes; ++pass) {
        const double sinLambda = pymath::sin(math_argument(lambda));
        const double cosLambda = pymath::cos(math_argument(lambda));
        double sinAlpha;
        if (!vincenty_pass(u, sinLambda, cosLambda, s, sinAlpha)) {
            s.outcome = VincentyState::Outcome::Coincident;
            return s;
        }
        // C = f / 16 * cosSqAlpha * (4 + f * (4 - 3 * cosSqAlpha))
        Number C = true_divide(f, integer(16));
        C = multiply(C, real(s.cos_sq_alpha));
        Number bracket = multiply(f, real(4 - 3 * s.cos_sq_alpha));
        bracket = add(integer(4), bracket);
        C = multiply(C, bracket);

        // lambda = L + (1 - C) * f * sinAlpha * (sigma + C * sinSigma * (cos2SigmaM + C * cosSigma *
        //          (-1 + 2 * cos2SigmaM ** 2))), where cos2SigmaM is the int 0 on an equatorial line
        const Number cos2SigmaM = s.cos_sq_alpha == 0.0 ? integer(0) : real(s.cos2_sigma_m);
        Number term = subtract(integer(1), C);
        term = multiply(term, f);
        term = multiply(term, real(sinAlpha));
        Number sum = multiply(C, real(s.sin_sigma));
        Number inner = multiply(C, real(s.cos_sigma));
        Number square = power_of(cos2SigmaM, integer(2));
        square = multiply(integer(2), square);
        square = add(integer(-1), square);
        inner = multiply(inner, square);
        inner = add(cos2SigmaM, inner);
        sum = multiply(sum, inner);
        sum = add(real(s.sigma), sum);
        term = multiply(term, sum);
        const Number previous = lambda;
        lambda = add(real(L), term);

        const Number change = absolute(subtract(lambda, previous));
        if (less(change, real(vincenty_threshold))) {
            s.outcome = VincentyState::Outcome::Converged;
            return s;
        }
    }
    s.outcome = VincentyState::Outcome::NotConverged;
    return s;
}

namespace {

// 1 + u / 16384 * (4096 + u * (-768 + u * (320 - 175 * u))) and its kin: `first` plus
// u / `divisor` times the nested bracket of the four coefficients, the innermost first.
Number series(long long first, const Number& u, long long divisor, const long long (&coefficients)[4]) {
    const Number head = true_divide(u, integer(divisor));
    Number bracket = multiply(integer(coefficients[3]), u);
    bracket = subtract(integer(coefficients[2]), bracket);
    bracket = multiply(u, bracket);
    bracket = add(integer(coefficients[1]), bracket);
    bracket = multiply(u, bracket);
    bracket = add(integer(coefficients[0]), bracket);
    const Number product = multiply(head, bracket);
    if (first == 0) return product;
    return add(integer(first), product);
}

// -k + m * x ** 2, as written with int literals.
Number shifted_square(long long k, long long m, const Number& x) {
    Number value = power_of(x, integer(2));
    value = multiply(integer(m), value);
    return add(integer(-k), value);
}

}  // namespace

Number vincenty_length(const VincentyState& s, const Number& f, const Number& a) {
    // b = (1 - f) * a
    Number b = subtract(integer(1), f);
    b = multiply(b, a);
    // uSq = cosSqAlpha * (a ** 2 - b ** 2) / b ** 2
    const Number a2 = power_of(a, integer(2));
    const Number b2 = power_of(b, integer(2));
    Number uSq = subtract(a2, b2);
    uSq = multiply(real(s.cos_sq_alpha), uSq);
    uSq = true_divide(uSq, power_of(b, integer(2)));
    // A = 1 + uSq / 16384 * (4096 + uSq * (-768 + uSq * (320 - 175 * uSq)))
    const Number A = series(1, uSq, 16384, {4096, -768, 320, 175});
    // B = uSq / 1024 * (256 + uSq * (-128 + uSq * (74 - 47 * uSq)))
    const Number B = series(0, uSq, 1024, {256, -128, 74, 47});

    // deltaSigma = B * sinSigma * (cos2SigmaM + B / 4 * (cosSigma * (-1 + 2 * cos2SigmaM ** 2) -
    //              B / 6 * cos2SigmaM * (-3 + 4 * sinSigma ** 2) * (-3 + 4 * cos2SigmaM ** 2)))
    const Number cos2SigmaM = s.cos_sq_alpha == 0.0 ? integer(0) : real(s.cos2_sigma_m);
    const Number head = multiply(B, real(s.sin_sigma));
    Number quarter = true_divide(B, integer(4));
    Number left = shifted_square(1, 2, cos2SigmaM);
    left = multiply(real(s.cos_sigma), left);
    Number right = true_divide(B, integer(6));
    right = multiply(right, cos2SigmaM);
    right = multiply(right, shifted_square(3, 4, real(s.sin_sigma)));
    right = multiply(right, shifted_square(3, 4, cos2SigmaM));
    left = subtract(left, right);
    quarter = multiply(quarter, left);
    quarter = add(cos2SigmaM, quarter);
    const Number deltaSigma = multiply(head, quarter);

    // b * A * (sigma - deltaSigma)
    const Number scaled = multiply(b, A);
    return multiply(scaled, subtract(real(s.sigma), deltaSigma));
}

}  // namespace velmor::projection::by_interpreter
