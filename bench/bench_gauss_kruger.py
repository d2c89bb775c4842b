"""Per-call cost of Projection.gaussKruger beside PROJ (through pyproj) doing the same
conversion: a transverse Mercator on the CGCS 2000 ellipsoid about the meridian 117,
scale 1, with the zone's false easting, one point per call from Python, the inputs
prebuilt as tuples of floats.

    forward   Projection.gaussKruger(centralMeridian=117.0, longitude=..., latitude=...)
              vs  Transformer.transform(longitude, latitude)
    forward, meridian derived from the longitude (the class's own centralMeridian)
    inverse   Projection.gaussKruger(centralMeridian=117.0, x=..., y=...)
              vs  Transformer.transform(easting, northing, direction="INVERSE")

Target: gaussKruger at least 2.2x faster per call than pyproj's scalar transform.
The machine is shared: both sides are timed in alternating rounds and each keeps its
best, so that a busy moment does not favour either.
"""
import random

import velmorpy
from timing import alternating_best  # noqa: E402

try:
    from pyproj import CRS, Transformer
except ImportError:  # the peer is optional: our own figures are still printed
    Transformer = None

gk = velmorpy.Projection.gaussKruger
TARGET = 2.2
ROUNDS = 15

rng = random.Random(2000)
POINTS = [(rng.uniform(114.0, 120.0), rng.uniform(18.0, 53.0)) for _ in range(1000)]
PLANES = [gk(centralMeridian=117.0, longitude=lon, latitude=lat) for lon, lat in POINTS]


def forward_ours():
    for lon, lat in POINTS:
        gk(centralMeridian=117.0, longitude=lon, latitude=lat)


def forward_derived():
    for lon, lat in POINTS:
        gk(longitude=lon, latitude=lat)


def inverse_ours():
    for east, north in PLANES:
        gk(centralMeridian=117.0, x=north, y=east)


def proj_runs():
    geographic = CRS.from_proj4("+proj=longlat +a=6378137.0 +rf=298.257222101 +no_defs")
    plane = CRS.from_proj4("+proj=tmerc +lon_0=117 +lat_0=0 +k=1 +x_0=20500000 +y_0=0 "
                           "+a=6378137.0 +rf=298.257222101 +units=m +no_defs")
    transform = Transformer.from_crs(geographic, plane, always_xy=True).transform

    # the two sides compute the same conversion
    for (lon, lat), (east, north) in zip(POINTS[:50], PLANES[:50]):
        peer_east, peer_north = transform(lon, lat)
        assert abs(east - peer_east) < 1e-3 and abs(north - peer_north) < 1e-3

    def forward_proj():
        for lon, lat in POINTS:
            transform(lon, lat)

    def inverse_proj():
        for east, north in PLANES:
            transform(east, north, direction="INVERSE")

    return forward_proj, inverse_proj


def best_per_call(functions):
    """Per-call nanoseconds of each function (each runs once over all points)."""
    return [seconds * 1e9 / len(POINTS) for seconds in alternating_best(functions, ROUNDS)]


def main():
    forward_proj, inverse_proj = proj_runs() if Transformer is not None else (None, None)
    rows = [
        ("forward", forward_ours, forward_proj),
        ("forward, derived meridian", forward_derived, forward_proj),
        ("inverse", inverse_ours, inverse_proj),
    ]
    print(f"{'gaussKruger':<27}{'velmorpy ns':>13}{'pyproj ns':>12}{'speed-up':>10}")
    for label, ours, theirs in rows:
        if theirs is None:
            (mine,) = best_per_call([ours])
            print(f"{label:<27}{mine:>13.1f}{'-':>12}{'-':>10}")
            continue
        mine, peer = best_per_call([ours, theirs])
        verdict = "ok" if peer / mine >= TARGET else "below target"
        print(f"{label:<27}{mine:>13.1f}{peer:>12.1f}{peer / mine:>9.2f}x  {verdict}")
    if Transformer is None:
        print("pyproj is not installed: no peer figures")
    print(f"speed-up = pyproj time / velmorpy time per call; target >= {TARGET}x")


if __name__ == "__main__":
    main()
