// The graticule of a view window: the sheet edges of the scale that belongs to a zoom
// level, cut to the window, meridians west to east and then parallels south to north.
//
// The window is snapped outward to whole grid lines (ceil/floor of edge / step, times
// the step). The lines are then visited by running sums from the snapped start, one
// floating-point addition of the step per line, and never as start + k * step: the
// yielded coordinates, the clip test and the loop end all see the accumulated
// rounding, which is part of the answer (at 1:500 the running latitude passes 90 one
// step early, so a world window has one parallel fewer than its summary counts).
// The summary counts lines by floor division of the snapped span by the step, as the
// interpreter's float `//` computes it, so the two may differ by one.
#pragma once

#include <optional>

namespace velmor::mapgrid {

struct ZoomRow {
    long long scale;
    double lng_step;  // deltaLng: 6 / n
    double lat_step;  // deltaLat: 4 / n
};

// 16 and above: 1:500; 15 down to 6: their own rows; everything else 1:1,000,000.
ZoomRow zoom_row(long long zoom);

struct Window {
    double north;
    double south;
    double west;
    double east;
};

struct GraticuleLine {
    bool meridian;  // "longitude" (south to north) or "latitude" (west to east)
    double from_lng, from_lat, to_lng, to_lat;
};

struct GraticuleSummary {
    long long meridians;
    long long parallels;
};

class Graticule {
public:
    // Checks the window (the first failing check raises its message), then snaps it.
    Graticule(const Window& window, const ZoomRow& row);

    const ZoomRow& row() const { return row_; }
    GraticuleSummary summary() const;
    // The next line, or nothing once the last parallel is passed.
    std::optional<GraticuleLine> next();

private:
    Window window_;
    ZoomRow row_;
    Window snapped_;
    bool meridians_done_ = false;
    double lng_;
    double lat_;
};

}  // namespace velmor::mapgrid
