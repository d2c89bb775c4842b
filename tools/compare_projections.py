"""How far the projections and the geodesic distance lie from PROJ (through pyproj) and
GeographicLib, the references a GIS user compares with: the figures README.md states.

    python tools/compare_projections.py

Prints, for each comparison, the largest distance between the two answers over a grid
of positions (and where it occurs), so the README's figures can be checked again after
any change:

    albers       spherical (radius a) beside +proj=aea on the ellipsoid, and crs 1984
                 beside crs 2000
    lambert      beside +proj=lcc on the same ellipsoid
    gaussKruger  beside +proj=tmerc, by distance from the central meridian
    geodesics    beside GeographicLib's inverse problem: how often the iteration gives
                 None near the antipode (first points drawn uniformly in degrees of
                 latitude, and evenly over the sphere), and the largest difference
                 where it converges
    MapGrid.map  at longitude 180 and latitude 90
"""

from __future__ import annotations

import argparse
import math
import random

from geographiclib.geodesic import Geodesic
from pyproj import Transformer

from velmorpy import MapGrid, Projection

SYSTEMS = (1954, 1980, 1984, 2000)


def ellipsoid(crs: int) -> str:
    """The system's ellipsoid as the module holds it, in PROJ's words."""
    record = Projection.datum[crs]
    return f"+a={record.a!r} +rf={1 / record.f!r}"


def forward(definition: str) -> Transformer:
    return Transformer.from_pipeline(f"+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad "
                                     f"+step {definition}")


def steps(first: float, last: float, step: float) -> list[float]:
    return [first + k * step for k in range(round((last - first) / step) + 1)]


def worst(pairs):
    """The largest distance of (label, ours, theirs) triples, with its label."""
    return max(((math.hypot(o[0] - t[0], o[1] - t[1]), label) for label, o, t in pairs), default=(0.0, None))


def conic(name: str, operation, proj: str, cm: float, lat0: float, p1: float, p2: float,
          longitudes: list[float], latitudes: list[float], crs: int = 2000) -> None:
    reference = forward(f"+proj={proj} +lon_0={cm} +lat_0={lat0} +lat_1={p1} +lat_2={p2} {ellipsoid(crs)}")
    pairs = [((lon, lat), operation(longitude=lon, latitude=lat, centralMeridian=cm, originLatitude=lat0,
                                    parallel1=p1, parallel2=p2, crs=crs), reference.transform(lon, lat))
             for lon in longitudes for lat in latitudes]
    distance, where = worst(pairs)
    print(f"  {name} {cm:g}/{lat0:g}, parallels {p1:g} and {p2:g}, crs {crs}, longitudes {longitudes[0]:g} to "
          f"{longitudes[-1]:g}, latitudes {latitudes[0]:g} to {latitudes[-1]:g}: "
          f"largest distance {distance:.6g} m at {where}")


def albers() -> None:
    print("albers beside +proj=aea (EPSG method 9822) on the system's ellipsoid")
    china_lon, china_lat = steps(73.0, 135.0, 0.5), steps(18.0, 54.0, 0.5)
    conic("albers", Projection.albers, "aea", 105.0, 0.0, 25.0, 47.0, china_lon, china_lat)
    conic("albers", Projection.albers, "aea", 0.0, 0.0, 20.0, 50.0, steps(-60.0, 60.0, 1.0), steps(-80.0, 85.0, 1.0))
    conic("albers", Projection.albers, "aea", 105.0, 0.0, 25.0, 47.0, china_lon, china_lat, crs=1954)
    same = all(Projection.albers(longitude=lon, latitude=lat, centralMeridian=105.0, parallel1=25.0, parallel2=47.0,
                                 crs=1984)
               == Projection.albers(longitude=lon, latitude=lat, centralMeridian=105.0, parallel1=25.0,
                                    parallel2=47.0, crs=2000)
               for lon in china_lon for lat in china_lat)
    print(f"  crs 1984 and crs 2000 give the same result everywhere: {same}")


def lambert() -> None:
    print("lambert beside +proj=lcc on the system's ellipsoid")
    for crs in SYSTEMS:
        conic("lambert", Projection.lambert, "lcc", 105.0, 0.0, 25.0, 47.0,
              steps(73.0, 135.0, 0.5), steps(18.0, 54.0, 0.5), crs=crs)
    conic("lambert", Projection.lambert, "lcc", 0.0, 0.0, 20.0, 50.0, steps(-60.0, 60.0, 1.0), steps(-10.0, 85.0, 1.0))


def gauss_kruger() -> None:
    print("gaussKruger beside +proj=tmerc (central meridian 117, scale 1), by distance from the meridian")
    latitudes = steps(0.0, 80.0, 0.25)
    for crs in SYSTEMS:
        reference = forward(f"+proj=tmerc +lon_0=117 +k=1 +x_0=0 +y_0=0 {ellipsoid(crs)}")

        def apart(longitude: float, latitude: float) -> float:
            easting, northing = Projection.gaussKruger(longitude=longitude, latitude=latitude, centralMeridian=117.0,
                                                       crs=crs)
            easting -= (math.floor(longitude / 6) + 1) * 1e6 + 500000.0  # the zone number and false easting
            theirs = reference.transform(longitude, latitude)
            return math.hypot(easting - theirs[0], northing - theirs[1])

        within = max((apart(117.0 + side * offset, latitude), (117.0 + side * offset, latitude))
                     for offset in steps(0.0, 3.0, 0.05) for side in (-1, 1) for latitude in latitudes)
        further = "; ".join(f"{offset:g} deg: {apart(117.0 + offset, 40.0) * 1000:.3g} mm at latitude 40,"
                            f" {apart(117.0 + offset, 0.0) * 1000:.3g} mm at the equator" for offset in (6.0, 10.0))
        print(f"  crs {crs}: within 3 deg, latitudes 0 to 80: {within[0] * 1000:.3g} mm at most (at {within[1]});"
              f" {further}")
    reference = forward(f"+proj=tmerc +lon_0=117 +k=1 +x_0=0 +y_0=0 {ellipsoid(2000)}")
    largest = 0.0
    for longitude in steps(114.0, 120.0, 0.1):
        for latitude in latitudes:
            easting, northing = reference.transform(longitude, latitude)
            back = Projection.gaussKruger(x=northing, y=easting + 20_500_000.0, centralMeridian=117.0)
            largest = max(largest, Geodesic.WGS84.Inverse(latitude, longitude, back[1], back[0])["s12"])
    print(f"  inverse of tmerc's plane coordinates within 3 deg, crs 2000: back within {largest * 1000:.3g} mm")


def geodesics() -> None:
    print("geodesics (Vincenty) beside GeographicLib's inverse problem, crs 1984")
    reference = Geodesic.WGS84
    # How often the iteration fails depends on how far from the equator the first points
    # lie: drawn uniformly in degrees of latitude, as many lie near the poles as near the
    # equator; spread evenly over the sphere, most lie at low latitudes.
    drawings = (("uniformly in degrees of latitude (89 S to 89 N)", lambda rng: rng.uniform(-89.0, 89.0)),
                ("evenly over the sphere", lambda rng: math.degrees(math.asin(rng.uniform(-1.0, 1.0)))))
    for drawing, latitude in drawings:
        print(f"  first points drawn {drawing}:")
        rng = random.Random(1984)
        for reach in (1.0, 0.5, 0.1):
            missing, total = 0, 20000
            for _ in range(total):
                lon1, lat1 = rng.uniform(-180.0, 180.0), latitude(rng)
                lon2 = lon1 + 180.0 + rng.uniform(-reach, reach)
                lat2 = max(-90.0, min(90.0, -lat1 + rng.uniform(-reach, reach)))
                missing += Projection.geodesics((lon1, lat1), (lon2, lat2)) is None
            print(f"    second point within {reach:g} deg (longitude and latitude) of the first's antipode:"
                  f" None for {missing} of {total} ({100 * missing / total:.1f} %)")
    rng = random.Random(1984)
    print(f"  (0, 0) to (180, 0): {Projection.geodesics((0.0, 0.0), (180.0, 0.0))}")
    largest, where, missing, total = 0.0, None, 0, 200000
    for k in range(total):
        lon1, lat1, lon2 = rng.uniform(-180.0, 180.0), rng.uniform(-90.0, 90.0), rng.uniform(-180.0, 180.0)
        lat2 = rng.uniform(-90.0, 90.0)
        if k % 4 == 0:  # a quarter of them near the antipode, where the iteration is weakest
            lon2, lat2 = lon1 + 180.0 + rng.uniform(-2.0, 2.0), max(-90.0, min(90.0, -lat1 + rng.uniform(-2.0, 2.0)))
        ours = Projection.geodesics((lon1, lat1), (lon2, lat2))
        if ours is None:
            missing += 1
            continue
        difference = abs(ours - reference.Inverse(lat1, lon1, lat2, lon2)["s12"])
        if difference > largest:
            largest, where = difference, ((lon1, lat1), (lon2, lat2))
    print(f"  {total} pairs (a quarter of them within 2 deg of the antipode): None for {missing};"
          f" elsewhere largest difference {largest * 1000:.4g} mm at {where}")


def map_grid() -> None:
    print("MapGrid.map at the edges of the globe")
    for longitude, latitude, scale in ((180.0, 40.0, 10000), (179.999, 40.0, 10000), (116.0, 90.0, 10000),
                                       (116.0, 90.0, 1000000), (116.0, -90.0, 10000)):
        try:
            result = MapGrid.map(longitude, latitude, scale)
        except Exception as error:  # noqa: BLE001 - the point is what it raises
            result = f"{type(error).__name__}: {error}"
        print(f"  map({longitude}, {latitude}, {scale}): {result}")


def main() -> None:
    argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter).parse_args()
    albers()
    lambert()
    gauss_kruger()
    geodesics()
    map_grid()


if __name__ == "__main__":
    main()
