"""Per-call cost of Projection.geodesics beside pyproj's Geod.inv and GeographicLib's
Geodesic.Inverse, each called once per pair of points from Python on the same seeded
sample of WGS 84 positions (regional and long lines, no near-antipodal pairs), the
positions prebuilt as tuples of floats.

    Projection.geodesics(p1, p2)                  Vincenty, float tuples
    Projection.geodesics([lon, lat], [lon, lat])  Vincenty, int lists
    pyproj.Geod(ellps="WGS84").inv(lon1, lat1, lon2, lat2)
    geographiclib Geodesic.WGS84.Inverse(lat1, lon1, lat2, lon2)

Target: geodesics (float tuples) at least 1.45x faster per call than pyproj's
Geod.inv. The machine is shared: all calls are timed in alternating rounds and each
keeps its best, so that a busy moment does not favour any of them.
"""
import random
import time

from velmorpy import Projection

try:
    from pyproj import Geod
except ImportError:  # optional peers: skipped when missing
    Geod = None
try:
    from geographiclib.geodesic import Geodesic
except ImportError:
    Geodesic = None

PAIRS = 2000
ROUNDS = 15
TARGET = 1.45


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


def best_per_call(runs):
    """Per-call nanoseconds of each (run, pairs): alternating rounds, best of each."""
    for run, pairs in runs:  # warm up caches and the processor's clock
        run(pairs)
    best = [float("inf")] * len(runs)
    for _ in range(ROUNDS):
        for i, (run, pairs) in enumerate(runs):
            start = time.perf_counter_ns()
            run(pairs)
            best[i] = min(best[i], (time.perf_counter_ns() - start) / len(pairs))
    return best


def run_velmorpy(pairs, geodesics=Projection.geodesics):
    for p1, p2 in pairs:
        geodesics(p1, p2)


def run_pyproj(pairs, inv=Geod(ellps="WGS84").inv if Geod is not None else None):
    for (lon1, lat1), (lon2, lat2) in pairs:
        inv(lon1, lat1, lon2, lat2)


def run_geographiclib(pairs, inverse=Geodesic.WGS84.Inverse if Geodesic is not None else None):
    for (lon1, lat1), (lon2, lat2) in pairs:
        inverse(lat1, lon1, lat2, lon2)


def main():
    pairs = sample()
    int_pairs = [([round(a), round(b)], [round(c), round(d)]) for (a, b), (c, d) in pairs
                 if (round(a), round(b)) != (round(c), round(d))]
    rows = [("geodesics (float tuples)", run_velmorpy, pairs),
            ("geodesics (int lists)", run_velmorpy, int_pairs)]
    if Geod is not None:
        rows.append(("pyproj Geod.inv", run_pyproj, pairs))
    if Geodesic is not None:
        rows.append(("geographiclib Inverse", run_geographiclib, pairs))
    times = best_per_call([(run, data) for _, run, data in rows])
    ours = times[0]
    print(f"{len(pairs)} point pairs, best of {ROUNDS} alternating rounds")
    print(f"{'call':<27}{'ns per call':>13}{'x geodesics':>13}")
    for (label, _, _), ns in zip(rows, times):
        print(f"{label:<27}{ns:>13.1f}{ns / ours:>13.2f}")
    if Geod is None:
        print("pyproj is not installed: no peer figure")
    else:
        ratio = times[2] / ours
        verdict = "ok" if ratio >= TARGET else "below target"
        print(f"speed-up over pyproj Geod.inv: {ratio:.2f}x (target >= {TARGET}x) {verdict}")
    if Geodesic is not None:
        print(f"speed-up over GeographicLib: {times[-1] / ours:.2f}x")


if __name__ == "__main__":
    main()
