"""Per-call cost of Projection.gaussKruger beside PROJ (through pyproj) doing the same
conversion: a transverse Mercator on the CGCS 2000 ellipsoid about the meridian 117,
scale 1, with the zone's false easting, one point per call from Python.

    forward   Projection.gaussKruger(centralMeridian=117.0, longitude=..., latitude=...)
              vs  Transformer.transform(longitude, latitude)
    forward, meridian derived from the longitude (one more class-method call inside)
    inverse   Projection.gaussKruger(centralMeridian=117.0, x=..., y=...)
              vs  Transformer.transform(easting, northing, direction="INVERSE")

Target: gaussKruger at least 5x faster per call than pyproj's scalar transform.
"""
import random
import timeit

from pyproj import CRS, Transformer

import velmorpy

gk = velmorpy.Projection.gaussKruger
GEOGRAPHIC = CRS.from_proj4("+proj=longlat +a=6378137.0 +rf=298.257222101 +no_defs")
PLANE = CRS.from_proj4("+proj=tmerc +lon_0=117 +lat_0=0 +k=1 +x_0=20500000 +y_0=0 "
                       "+a=6378137.0 +rf=298.257222101 +units=m +no_defs")
tm = Transformer.from_crs(GEOGRAPHIC, PLANE, always_xy=True)

rng = random.Random(2000)
POINTS = [(rng.uniform(114.0, 120.0), rng.uniform(18.0, 53.0)) for _ in range(1000)]
PLANES = [tm.transform(lon, lat) for lon, lat in POINTS]
REPEATS = 7


def forward_ours():
    for lon, lat in POINTS:
        gk(centralMeridian=117.0, longitude=lon, latitude=lat)


def forward_derived():
    for lon, lat in POINTS:
        gk(longitude=lon, latitude=lat)


def forward_proj():
    for lon, lat in POINTS:
        tm.transform(lon, lat)


def inverse_ours():
    for east, north in PLANES:
        gk(centralMeridian=117.0, x=north, y=east)


def inverse_proj():
    for east, north in PLANES:
        tm.transform(east, north, direction="INVERSE")


def per_call(function):
    for _ in range(5):  # warm up caches and the processor's clock before timing
        function()
    best = min(timeit.repeat(function, number=20, repeat=REPEATS))
    return best / (20 * len(POINTS)) * 1e9


def main():
    # the two sides compute the same conversion
    for (lon, lat), (east, north) in zip(POINTS[:50], PLANES[:50]):
        easting, northing = gk(centralMeridian=117.0, longitude=lon, latitude=lat)
        assert abs(easting - east) < 1e-3 and abs(northing - north) < 1e-3

    rows = [
        ("forward", forward_ours, forward_proj),
        ("forward, derived meridian", forward_derived, forward_proj),
        ("inverse", inverse_ours, inverse_proj),
    ]
    print(f"{'gaussKruger':<27}{'velmorpy ns':>13}{'pyproj ns':>12}{'speed-up':>10}")
    for label, ours, theirs in rows:
        mine, peer = per_call(ours), per_call(theirs)
        print(f"{label:<27}{mine:>13.1f}{peer:>12.1f}{peer / mine:>9.1f}x")
    print("speed-up = pyproj time / velmorpy time per call; target >= 5x")


if __name__ == "__main__":
    main()
