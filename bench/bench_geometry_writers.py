"""Per-vertex time of Geometry.toWkt and Geometry.dumps beside their peers, in one run,
as ratios.

- toWkt of a geometry dictionary: beside shapely's to_wkt of the same geometry already
  built as a shapely object (its default rounding off, so that it writes every digit
  as toWkt does);
- dumps of a geometry dictionary: beside the interpreter's json.dumps(geometry,
  ensure_ascii=False, indent=4), whose text dumps returns.

The machine is shared: both sides are timed in alternating rounds and each keeps its best.

Run:  .venv/bin/python bench/bench_geometry_writers.py
"""

from __future__ import annotations

import json
import random
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))

from velmorpy import Geometry  # noqa: E402
from timing import best_per_vertex  # noqa: E402

try:
    import shapely
    from shapely.geometry import shape
except ImportError:  # a missing peer is skipped
    shapely = None


def ring(rng, n, digits):
    def value(limit):
        v = rng.uniform(-limit, limit)
        return round(v, digits) if digits is not None else v

    points = [[value(180), value(90)] for _ in range(n - 1)]
    return points + [list(points[0])]


def cases(rng):
    out = []
    # Coordinates as surveys and GPS write them (six decimals, as loads reads them from
    # text), and doubles of full precision (17 digits, results of computations).
    for label, digits in [("6 decimals", 6), ("17 digits", None)]:
        out += [
            (f"LineString 2000, {label}", {"type": "LineString", "coordinates": ring(rng, 2000, digits)[:-1]}, 1999),
            (f"Polygon 500+100, {label}",
             {"type": "Polygon", "coordinates": [ring(rng, 500, digits), ring(rng, 100, digits)]}, 600),
            (f"MultiPolygon 5x200, {label}",
             {"type": "MultiPolygon", "coordinates": [[ring(rng, 200, digits)] for _ in range(5)]}, 1000),
        ]
    return out


def row(name, ours, peers):
    text = f"{name:<42} {ours:8.1f} ns/vertex"
    for peer_name, t in peers:
        text += f" | {peer_name} {t:8.1f} ns ({t / ours:5.1f}x)"
    print(text)


def main():
    rng = random.Random(11)
    print("Geometry.toWkt, time per vertex (ratio: peer time / our time)")
    for name, geometry, vertices in cases(rng):
        functions = [lambda: Geometry.toWkt(geometry)]
        if shapely is not None:
            built = shape(geometry)
            functions.append(lambda: shapely.to_wkt(built, rounding_precision=-1, trim=True))
        ours, *peer = best_per_vertex(functions, vertices)
        row(f"toWkt {name}", ours, list(zip(["shapely to_wkt"], peer)))
    print("Geometry.dumps, time per vertex (ratio: peer time / our time)")
    for name, geometry, vertices in cases(rng):
        ours, peer = best_per_vertex([lambda: Geometry.dumps(geometry),
                                 lambda: json.dumps(geometry, ensure_ascii=False, indent=4)], vertices)
        row(f"dumps {name}", ours, [("json.dumps(indent=4)", peer)])


if __name__ == "__main__":
    main()
