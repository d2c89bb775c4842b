/*
 * Picks the grid step for a zoom level, checks a view window, snaps it outward to whole steps and
 * then walks its grid lines one at a time. Graticule keeps both the original and the snapped
 * window and two running positions. next() first exhausts the meridians, then the parallels,
 * clipping each line to both windows. summary() counts the lines from the snapped span on its own,
 * apart from the walk.
 */
#include "graticule.hpp"

#include <cmath>
#include <string>

#include "core/failure.hpp"
#include "core/float_text.hpp"
#include "core/interpreter_math.hpp"

namespace velmor::mapgrid {
namespace {

// Indexed by 16 minus zoom: row 0 serves 16 and up, and row 10 serves zoom 6. Each latitude step
// is two thirds of its longitude step.
constexpr ZoomRow kZoomRows[] = {
    // zoom 16 and above, then 15 down to 6
    {500, 0.0026041666666666665, 0.001736111111111111},
    {1000, 0.005208333333333333, 0.003472222222222222},
    {2000, 0.010416666666666666, 0.006944444444444444},
    {5000, 0.03125, 0.020833333333333332},
    {10000, 0.0625, 0.041666666666666664},
    {25000, 0.125, 0.08333333333333333},
    {50000, 0.25, 0.16666666666666666},
    {100000, 0.5, 0.3333333333333333},
    {200000, 1.0, 0.6666666666666666},
    {250000, 1.5, 1.0},
    {500000, 3.0, 2.0},
};
constexpr ZoomRow kWorldRow = {1000000, 6.0, 4.0};

void check_window(const Window& w) {
    // Written as a negated range test, so a NaN edge also fails.
    if (!(w.north >= -90.0 && w.north <= 90.0))
        fail("[" + float_repr(w.north) + "] should be between [-90 \uFF5E +90] in [north] parameter.");
    if (!(w.south >= -90.0 && w.south <= 90.0))
        fail("[" + float_repr(w.south) + "] should be between [-90 \uFF5E +90] in [south] parameter.");
    if (w.north < w.south)
        fail("[north:" + float_repr(w.north) + "] should be greater than [south:" + float_repr(w.south) +
             "] in parameters.");
    if (!(w.west >= -180.0 && w.west <= 180.0))
        fail("[" + float_repr(w.west) + "] should be between [-180 \uFF5E +180] in [west] parameter.");
    if (!(w.east >= -180.0 && w.east <= 180.0))
        fail("[" + float_repr(w.east) + "] should be between [-180 \uFF5E +180] in [east] parameter.");
    if (w.west > w.east)
        fail("[east:" + float_repr(w.east) + "] should be greater than [west:" + float_repr(w.west) +
             "] in parameters.");
}

// math.floor / math.ceil give integers, which have no negative zero: adding 0.0 turns
// a -0.0 from the C functions into the 0.0 the integer becomes as a float.
double whole_floor(double x) { return std::floor(x) + 0.0; }
double whole_ceil(double x) { return std::ceil(x) + 0.0; }

}  // namespace

ZoomRow zoom_row(long long zoom) {
    if (zoom >= 16) return kZoomRows[0];
    // Zoom 15 gives index 1 (1:1000), and zoom 6 gives index 10 (1:500000).
    if (zoom >= 6) return kZoomRows[16 - zoom];
    return kWorldRow;
}

Graticule::Graticule(const Window& window, const ZoomRow& row) : window_(window), row_(row) {
    check_window(window);
    // At 1:1,000,000 (latitude step 4), north 37.5 snaps to ceil(9.375) * 4 = 40, and south 37.5
    // snaps to 36.
    snapped_.north = whole_ceil(window.north / row.lat_step) * row.lat_step;
    snapped_.south = whole_floor(window.south / row.lat_step) * row.lat_step;
    snapped_.west = whole_floor(window.west / row.lng_step) * row.lng_step;
    snapped_.east = whole_ceil(window.east / row.lng_step) * row.lng_step;
    lng_ = snapped_.west;
    lat_ = snapped_.south;
}

GraticuleSummary Graticule::summary() const {
    // int() of the float quotient truncates; the spans are at most 360 degrees.
    const double meridians = pymath::floor_divide(snapped_.east - snapped_.west, row_.lng_step);
    const double parallels = pymath::floor_divide(snapped_.north - snapped_.south, row_.lat_step);
    // The +1 counts both end lines: a span of 4 at step 4 gives 2 parallels.
    return {static_cast<long long>(meridians) + 1, static_cast<long long>(parallels) + 1};
}

std::optional<GraticuleLine> Graticule::next() {
    const Window& w = window_;
    const Window& s = snapped_;
    // Once the meridians run out, the flag sends every later call straight to the parallels.
    while (!meridians_done_ && lng_ <= s.east) {
        const double lng = lng_;
        lng_ += row_.lng_step;
        // Snapped lines outside the original window are skipped. Each endpoint takes the inner of
        // the window edge and the snapped edge, which also covers a snap that rounding pushed
        // inward.
        if (w.west <= lng && lng <= w.east)
            return GraticuleLine{true, lng, w.south > s.south ? w.south : s.south, lng,
                                 w.north < s.north ? w.north : s.north};
    }
    meridians_done_ = true;
    while (lat_ <= s.north) {
        const double lat = lat_;
        lat_ += row_.lat_step;
        if (w.south <= lat && lat <= w.north)
            return GraticuleLine{false, w.west > s.west ? w.west : s.west, lat, w.east < s.east ? w.east : s.east,
                                 lat};
    }
    // Later calls keep returning nothing, because both running positions stay past their ends.
    return std::nullopt;
}

}  // namespace velmor::mapgrid
