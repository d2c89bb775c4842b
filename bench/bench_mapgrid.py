"""Per-call cost of MapGrid.map and MapGrid.parse at 1:100,000, 1:10,000 and 1:500, beside
a tight plain-Python transcription of the same rules (mapgrid_transcription.py: `math.floor`
and `str.format` on the numbers, the parent sheet's old number by a direct call, no regular
expressions), one call per position or number from Python.

    map     MapGrid.map(longitude, latitude, scale)   1:100,000: one sheet computation;
            1:10,000 adds the 1:100,000 parent for the old-style number, 1:500 its chain
            1:1,000 .. 1:100,000 (six sheet computations in the transcription)
    parse   MapGrid.parse(new-style number)            e.g. J47K17281921
            MapGrid.parse(old-style number)            e.g. J-47-107-(57)-c-7-3-3, rewritten into
                                                       the new-style number and parsed again

Targets for map: at least 7x, 12x and 30x the transcription at 1:100,000, 1:10,000 and 1:500.
Before timing, both sides are checked to give the same results (and the same messages) over
a grid of positions at every scale, and for the numbers the grid gives. The machine is shared:
the sides are timed in alternating rounds and each keeps its best.
"""
import math
import random

import mapgrid_transcription as peer
from timing import alternating_best  # noqa: E402
from velmorpy import MapGrid

SCALES = [1000000, 500000, 250000, 200000, 100000, 50000, 25000, 10000, 5000, 2000, 1000, 500]
MAP_TARGETS = {100000: 7.0, 10000: 12.0, 500: 30.0}
ROUNDS = 15

rng = random.Random(500)
POSITIONS = [(rng.uniform(73.0, 135.0), rng.uniform(-50.0, 53.0)) for _ in range(1000)]
NEW_CODES = {scale: [MapGrid.map(lon, lat, scale)["new"] for lon, lat in POSITIONS] for scale in MAP_TARGETS}
OLD_CODES = {scale: [MapGrid.map(lon, lat, scale)["old"] for lon, lat in POSITIONS] for scale in MAP_TARGETS}


# ---------------------------------------------------------------------------
# The two sides agree

def outcome(function, *args):
    try:
        return "result", function(*args)
    except Exception as error:  # noqa: BLE001 - the message is what is compared
        return type(error).__name__, str(error)


def checked_positions():
    """Grid lines of many scales, band edges in both hemispheres, both ends of the ranges,
    the clamped edges, values out of range, doubles beside lines that have none of their
    own, and the positions that are timed."""
    grid = [(-180 + i * 3.75, -90 + j * 3.0) for i in range(97) for j in range(61)]
    edges = [(-1e-17, 37.0), (-4e-16, -36.0), (-5e-324, 37.0), (math.nextafter(180.0, 0.0), 37.0),
             (101.0, -1e-300), (0.0, -0.0), (101.5, 37.0), (101.25, 37.5), (181.0, 0.0), (0.0, 91.0),
             (math.nan, 0.0), (0.0, math.nan)]
    beside_lines = [(lon, lat) for lon in (90.38020833333333, 101 + 1 / 48, -101 - 5 / 192)
                    for lat in (7.208333333333333, 7.208333333333334, 62.666666666666664, -1.0000000000000002,
                                -37 - 1 / 576, 37 + 1 / 3)]
    return grid + edges + beside_lines + POSITIONS


def check_agreement():
    codes = set()
    for lon, lat in checked_positions():
        for scale in SCALES + [7]:
            ours = outcome(MapGrid.map, lon, lat, scale)
            assert ours == outcome(peer.map_sheet, lon, lat, scale), (lon, lat, scale)
            if ours[0] == "result":
                codes.update((ours[1]["new"], ours[1]["old"]))
    for code in codes:
        assert outcome(MapGrid.parse, code) == outcome(peer.parse, code), code
    return len(codes)


# ---------------------------------------------------------------------------
# Timing

def run_map(function, scale):
    def calls():
        for lon, lat in POSITIONS:
            function(lon, lat, scale)
    return calls


def run_parse(function, codes):
    def calls():
        for code in codes:
            function(code)
    return calls


def best_per_call(functions):
    """Per-call nanoseconds of each function (each runs once over all positions)."""
    return [seconds * 1e9 / len(POSITIONS) for seconds in alternating_best(functions, ROUNDS)]


def main():
    numbers = check_agreement()
    print(f"agreement: {len(checked_positions())} positions at {len(SCALES)} scales and one invalid scale, "
          f"{numbers} numbers parsed")

    rows = []
    for scale, target in MAP_TARGETS.items():
        rows.append((f"map, 1:{scale:,}", run_map(MapGrid.map, scale), run_map(peer.map_sheet, scale), target))
    for scale in MAP_TARGETS:
        rows.append((f"parse, new-style 1:{scale:,}", run_parse(MapGrid.parse, NEW_CODES[scale]),
                     run_parse(peer.parse, NEW_CODES[scale]), None))
    for scale in MAP_TARGETS:
        rows.append((f"parse, old-style 1:{scale:,}", run_parse(MapGrid.parse, OLD_CODES[scale]),
                     run_parse(peer.parse, OLD_CODES[scale]), None))

    print(f"{'MapGrid':<27}{'velmorpy ns':>13}{'Python ns':>12}{'speed-up':>10}")
    for label, ours, theirs, target in rows:
        mine, other = best_per_call([ours, theirs])
        ratio = other / mine
        verdict = "" if target is None else f"  target {target:g}x: {'ok' if ratio >= target else 'below target'}"
        print(f"{label:<27}{mine:>13.1f}{other:>12.1f}{ratio:>9.1f}x{verdict}")
    print("speed-up = transcription time / velmorpy time per call")


if __name__ == "__main__":
    main()
