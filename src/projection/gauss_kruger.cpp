// Gauss-Krüger (transverse Mercator) projection by the classical series of the
// national survey manuals.
//
// Method
//   Forward: the meridian arc X(B) as the sine series of the latitude up to sin 12B,
//   plus the power series in l = Δλ cos B of the Gauss-Krüger formulae, carried to
//   l^4 in the northing and l^5 in the easting, with t = tan B and η² = e′² cos² B:
//     x = X + N t cos²B l²/2 [1 + cos²B l² ((5 - t² + 9η² + 4η⁴)/12
//                                          + (61 - 58t² + t⁴) cos²B l²/360)]
//     y = N l cos B [1 + cos²B l² ((1 - t² + η²)/6
//                                  + (5 - 18t² + t⁴ + 14η² - 58η²t²) cos²B l²/120)]
//   Inverse: the footpoint latitude B_f solves X(B_f) = x by Newton's method, started
//   from x / (a (1 - e²)) · A and stopped when a pass moves it by no more than 1e-5
//   arc-seconds; longitude and latitude follow from the inverse series in y / N_f.
//
// Error
//   Truncating the series costs, against an exact transverse Mercator on the same
//   ellipsoid: about 2e-7 m on the central meridian, 2e-6 m within 1.5 degrees of it,
//   1e-4 m within 3 degrees and about 1.2e-2 m at 6 degrees; the inverse recovers
//   longitude to 1e-8 degrees and latitude to 1e-9 degrees within 3 degrees. The
//   coefficients are fixed published values for each system, not derived from the
//   flattening, so the figures above are those of the tables.
//
// Order of evaluation
//   Every expression is evaluated left to right with the grouping written below, and
//   the build keeps the compiler from fusing or reassociating it: the last digits of
//   the results are part of the contract.
#include "gauss_kruger.hpp"

#include <cmath>
#include <numbers>

#include "checked_math.hpp"
#include "core/failure.hpp"
#include "core/float_text.hpp"
#include "zones.hpp"

namespace velmor::projection {

namespace {

namespace m = checked;
constexpr double pi = std::numbers::pi;

constexpr GaussKrugerSeries beijing1954{
    0.006693421622965863, 0.006738525414683408,  1.00505177390264,
    0.00253118883004163,  2.65613240640923e-06,  3.46857013689054e-09,
    4.91369956981997e-12, 7.25789039272222e-15,  1.07308289277072e-17};
constexpr GaussKrugerSeries xian1980{
    0.006694384999587975, 0.00673950181947295,   1.00505250559297,
    0.00253155620900067,  2.65690155540383e-06,  3.47007559905791e-09,
    4.91654216666523e-12, 7.26313725279036e-15,  1.07400991193685e-17};
constexpr GaussKrugerSeries wgs1984{
    0.006694379990096569, 0.006739496742231083,  1.00505250178823,
    0.00253155429865335,  2.65689755559121e-06,  3.47006776962726e-09,
    4.91652738216042e-12, 7.2631099616205e-15,   1.07400508977617e-17};
constexpr GaussKrugerSeries cgcs2000{
    0.0066943800229006855, 0.006739496775478855, 1.00505250181315,
    0.00253155431116305,   2.65689758178354e-06, 3.47006782089741e-09,
    4.91652747897505e-12,  7.26311014033353e-15, 1.07400512135351e-17};

// The zone number the forward easting carries in its millions. East of Greenwich it
// is the 6-degree zone counted from 0 degrees (floor(λ/6) + 1; +inf has none and fails
// as the floor of an infinity does); Greenwich itself gets 0. West of it the number
// is the one `zone` gives, 31 to 60 (with 1 for longitudes so close to 0 that they
// round into zone 1), so that it names the very zone whose central meridian the
// operation derives, and -180 is numbered like +180. A longitude that is NaN or
// below -180 gets none: the range check rejects it next.
double zone_prefix(double longitude) {
    if (longitude > 0.0) return m::floor_integer(longitude / 6.0) + 1.0;
    if (longitude == 0.0) return 0.0;
    if (longitude >= -180.0) return static_cast<double>(zone_number(longitude, false));
    return 0.0;
}

// The prefix when the meridian was derived: the number of the 6-degree zone of the
// meridian actually used, so that the inverse finds that meridian again. A few ulps
// below a zone edge (41.999999999999986) the derived meridian is already the next
// zone's, while floor(λ/6) + 1 would still name the lower zone. Elsewhere both agree,
// and Greenwich keeps its 0. `central_meridian` has passed the range check.
double derived_zone_prefix(double longitude, double central_meridian) {
    if (longitude == 0.0) return 0.0;
    return zone_prefix(central_meridian);
}

[[noreturn]] void central_meridian_out_of_range(double central_meridian) {
    fail("Invalid [centralMeridian: " + float_repr(central_meridian) +
         "] parameter. Should be between -180 and +180.");
}

bool within(double value, double bound) { return -bound <= value && value <= bound; }

// a (1 - e²)(A B - B/2 sin 2B + ... + G/12 sin 12B) without the factor a (1 - e²).
double arc_series(const GaussKrugerSeries& s, double b) {
    return s.a1 * b - s.b1 * m::sin(2 * b) + s.c1 * m::sin(4 * b) - s.d1 * m::sin(6 * b) +
           s.e1 * m::sin(8 * b) - s.f1 * m::sin(10 * b) + s.g1 * m::sin(12 * b);
}

// The arc series and its derivative with respect to B at one latitude, as the
// footpoint iteration needs both: the sine and cosine of each multiple of B come
// from one call (the same values as the two separate ones).
struct ArcAndSlope {
    double arc;
    double slope;
};

ArcAndSlope arc_and_slope(const GaussKrugerSeries& s, double b) {
    const double s2 = m::sin(2 * b), c2 = m::cos(2 * b);
    const double s4 = m::sin(4 * b), c4 = m::cos(4 * b);
    const double s6 = m::sin(6 * b), c6 = m::cos(6 * b);
    const double s8 = m::sin(8 * b), c8 = m::cos(8 * b);
    const double s10 = m::sin(10 * b), c10 = m::cos(10 * b);
    const double s12 = m::sin(12 * b), c12 = m::cos(12 * b);
    return {s.a1 * b - s.b1 * s2 + s.c1 * s4 - s.d1 * s6 + s.e1 * s8 - s.f1 * s10 + s.g1 * s12,
            s.a1 - (2 * s.b1) * c2 + (4 * s.c1) * c4 - (6 * s.d1) * c6 + (8 * s.e1) * c8 -
                (10 * s.f1) * c10 + (12 * s.g1) * c12};
}

}  // namespace

const GaussKrugerSeries* gauss_kruger_series(long long crs) {
    switch (crs) {
        case 1954: return &beijing1954;
        case 1980: return &xian1980;
        case 1984: return &wgs1984;
        case 2000: return &cgcs2000;
        default: return nullptr;
    }
}

namespace {

// In line in both callers: the forward projection pays no call for it.
[[gnu::always_inline]] inline GaussKrugerTerms forward_terms(const GaussKrugerSeries& s, double central_meridian,
                                                             bool meridian_derived, double longitude,
                                                             double latitude) {
    // Computed first, as its floor fails on an infinite longitude before the checks.
    double zone = zone_prefix(longitude);

    if (!within(central_meridian, 180.0)) central_meridian_out_of_range(central_meridian);
    if (!within(longitude, 180.0))
        fail("Invalid [longitude: " + float_repr(longitude) +
             "] parameter. Should be between -180 and +180.");
    if (!within(latitude, 90.0))
        fail("Invalid [latitude: " + float_repr(latitude) +
             "] parameter. Should be between -90 and +90.");
    if (meridian_derived) zone = derived_zone_prefix(longitude, central_meridian);

    double difference = longitude - central_meridian;
    if (meridian_derived) {
        if (difference > 180.0)
            difference -= 360.0;
        else if (difference < -180.0)
            difference += 360.0;
    }

    const double b = latitude * pi / 180;
    const double deltal = difference * pi / 180;
    const double deltal2 = deltal * deltal;
    const double t = m::tan(b);
    const double t2 = t * t;
    const double t4 = t2 * t2;
    const double cosb = m::cos(b);
    const double cosb2 = cosb * cosb;
    const double yy = s.e22 * cosb2;
    const double n = m::sqrt(1 - s.e12 * m::pow_square_of_unit(m::sin(b)));

    const double northing_series =
        t * cosb2 * deltal2 *
        (0.5 + cosb2 * deltal2 *
                   ((5 - t2 + 9 * yy + 4 * yy * yy) / 24 +
                    (61 - 58 * t2 + t4) * cosb2 * deltal2 / 720));
    const double northing_factor = (1 - s.e12) * arc_series(s, b) + m::div(northing_series, n);
    const double easting_factor =
        deltal * cosb *
        (1 + cosb2 * deltal2 *
                 ((1 - t2 + yy) / 6 + (5 - 18 * t2 + t4 + 14 * yy - 58 * yy * t2) * cosb2 * deltal2 / 120));
    return {zone, northing_factor, easting_factor, n};
}

}  // namespace

GaussKrugerTerms gauss_kruger_forward_terms(const GaussKrugerSeries& s, double central_meridian,
                                            bool meridian_derived, double longitude, double latitude) {
    return forward_terms(s, central_meridian, meridian_derived, longitude, latitude);
}

GaussKrugerPlane gauss_kruger_forward(const GaussKrugerSeries& s, double a,
                                      double central_meridian, bool meridian_derived,
                                      double longitude, double latitude) {
    const GaussKrugerTerms terms = forward_terms(s, central_meridian, meridian_derived, longitude, latitude);
    const double cartesian_x = a * terms.northing_factor;
    const double cartesian_y = m::div(a * terms.easting_factor, terms.w);
    return {terms.zone * 1000000.0 + 500000.0 + cartesian_y, cartesian_x};
}

namespace {

[[gnu::always_inline]] inline GaussKrugerInverseStart inverse_start(std::optional<double> central_meridian,
                                                                    double y) {
    // The zone number in the millions of y; a 6-degree zone unless a number above 30
    // has to name the meridian itself (3-degree zones 31 to 120).
    bool has_zone = false;
    bool zone6 = !central_meridian.has_value();
    double zone = 0.0;
    if (y >= 1000000) {
        zone = m::floor_integer(y / 1000000);
        has_zone = true;
        if (zone > 30 && !central_meridian) zone6 = false;
        y = y - zone * 1000000.0;
    }
    if (!central_meridian) {
        if (!has_zone) fail("Invalid [y] parameter.");
        // Both products are exact or correctly rounded, as the integer arithmetic
        // followed by a conversion to float would give them.
        central_meridian = zone6 ? 6 * zone - 3 : 3 * zone;
    }
    const double cm = *central_meridian;
    if (!within(cm, 180.0)) central_meridian_out_of_range(cm);

    // A positive y still holds the 500 km false easting; zero or below is taken as the
    // plain distance from the meridian.
    if (y > 0) y = y - 500000.0;
    return {cm, y};
}

}  // namespace

GaussKrugerInverseStart gauss_kruger_inverse_start(std::optional<double> central_meridian, double y) {
    return inverse_start(central_meridian, y);
}

GaussKrugerGeographic gauss_kruger_inverse(const GaussKrugerSeries& s, double a,
                                           std::optional<double> central_meridian,
                                           double x, double y_given) {
    const GaussKrugerInverseStart start = inverse_start(central_meridian, y_given);
    const double cm = start.central_meridian;
    const double y = start.y;

    // Footpoint latitude: Newton's method on the meridian arc. The result is the
    // latitude at which the arc was last evaluated.
    const double a0 = a * (1 - s.e12);
    double b0 = m::div(x, a * (1 - s.e12)) * s.a1;
    double bf = 0.0;
    const double delta = 2.777777777777778e-09 * pi / 180;
    for (int pass = 0; std::fabs(bf - b0) > delta && pass < gauss_kruger_footpoint_passes; ++pass) {
        bf = b0;
        const ArcAndSlope series = arc_and_slope(s, bf);
        const double fb = a0 * series.arc;
        const double fb1 = a0 * series.slope;
        b0 = bf + m::div(x - fb, fb1);
    }

    const double sinbf = m::sin(bf);
    const double sqrtsinbf2 = m::sqrt(1 - s.e12 * sinbf * sinbf);
    const double n = m::div(a, sqrtsinbf2);
    const double t = m::tan(bf);
    const double t2 = t * t;
    const double t4 = t2 * t2;
    const double cosbf = m::cos(bf);
    const double yy = s.e22 * cosbf * cosbf;
    const double yn = m::div(y, n);
    const double yn2 = yn * yn;

    const double longitude =
        cm + m::div(yn * (1 - (1 + 2 * t2 + yy) * yn2 / 6 +
                          (5 + 28 * t2 + 24 * t4 + 6 * yy + 8 * yy * t2) * yn2 * yn2 / 120),
                    cosbf) *
                 180 / pi;
    const double latitude =
        (bf - m::div(t, m::div(2 * a0, m::pow(sqrtsinbf2, 3))) * y * yn *
                  (1 - (5 + 3 * t2 + yy - 9 * yy * t2) * yn2 / 12 +
                   (61 + 90 * t2 + 45 * t4) * yn2 * yn2 / 360)) *
        180 / pi;
    return {longitude, latitude};
}

}  // namespace velmor::projection
