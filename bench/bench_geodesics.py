"""Per-call cost of Projection.geodesics beside pyproj's Geod.inv and GeographicLib's
Geodesic.Inverse, each called once per pair of points from Python on the same seeded
sample of WGS 84 positions (regional and long lines, no near-antipodal pairs).

    Projection.geodesics(p1, p2)                  Vincenty, float tuples
    Projection.geodesics([lon, lat], [lon, lat])  Vincenty, int lists
    pyproj.Geod(ellps="WGS84").inv(lon1, lat1, lon2, lat2)
    geographiclib Geodesic.WGS84.Inverse(lat1, lon1, lat2, lon2)

Target: geodesics at least 5x faster per call than pyproj's Geod.inv.
"""
import random
import time

from geographiclib.geodesic import Geodesic
from pyproj import Geod

from velmorpy import Projection

PAIRS = 2000
ROUNDS = 15


def sample(seed=2606):
    rng = random.Random(seed)
    pairs = []
    while len(pairs) < PAIRS:
        lon1, lat1 = rng.uniform(-180.0, 180.0), rng.uniform(-85.0, 85.0)
        spread = rng.choice([0.1, 2.0, 20.0, 90.0])
        lon2 = lon1 + rng.uniform(-spread, spread)
        lat2 = max(-85.0, min(85.0, lat1 + rng.uniform(-spread, spread) / 2))
        if Projection.geodesics((lon1, lat1), (lon2, lat2)) is not None:
            pairs.append(((lon1, lat1), (lon2, lat2)))
    return pairs


def per_call(run, pairs):
    """Best time of ROUNDS passes over all pairs, per call, in nanoseconds."""
    best = float("inf")
    for _ in range(ROUNDS):
        start = time.perf_counter_ns()
        run(pairs)
        best = min(best, time.perf_counter_ns() - start)
    return best / len(pairs)


def run_velmorpy(pairs, geodesics=Projection.geodesics):
    for p1, p2 in pairs:
        geodesics(p1, p2)


def run_pyproj(pairs, inv=Geod(ellps="WGS84").inv):
    for (lon1, lat1), (lon2, lat2) in pairs:
        inv(lon1, lat1, lon2, lat2)


def run_geographiclib(pairs, inverse=Geodesic.WGS84.Inverse):
    for (lon1, lat1), (lon2, lat2) in pairs:
        inverse(lat1, lon1, lat2, lon2)


def main():
    pairs = sample()
    int_pairs = [([round(a), round(b)], [round(c), round(d)]) for (a, b), (c, d) in pairs
                 if (round(a), round(b)) != (round(c), round(d))]
    rows = [
        ("geodesics (float tuples)", per_call(run_velmorpy, pairs)),
        ("geodesics (int lists)", per_call(run_velmorpy, int_pairs)),
        ("pyproj Geod.inv", per_call(run_pyproj, pairs)),
        ("geographiclib Inverse", per_call(run_geographiclib, pairs)),
    ]
    ours = rows[0][1]
    print(f"{len(pairs)} point pairs, best of {ROUNDS} rounds")
    print(f"{'call':<27}{'ns per call':>13}{'x geodesics':>13}")
    for label, ns in rows:
        print(f"{label:<27}{ns:>13.1f}{ns / ours:>13.2f}")
    print(f"speed-up over pyproj Geod.inv: {rows[2][1] / ours:.2f}x (target >= 5x); "
          f"over GeographicLib: {rows[3][1] / ours:.2f}x")


if __name__ == "__main__":
    main()
