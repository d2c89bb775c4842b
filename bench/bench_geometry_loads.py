"""Per-vertex time of Geometry.loads beside its peers, in one run, as ratios.

- WKT text (a polygon with a hole, a multi-polygon, a long line string): beside shapely's
  from_wkt plus the conversion of the result to a GeoJSON-style dictionary (mapping),
  which is what loads gives;
- free coordinate text ("x y,x y,..."): beside the same shapely reading of the equivalent
  LINESTRING text (shapely has no reader of its own for free text);
- GeoJSON text: beside the interpreter's json.loads of the same text (loads reads it with
  json.loads and then normalises it) and shapely's from_geojson plus mapping.

The floor column is marshal.loads of the very dictionary loads returns: the same lists and
floats made (and freed) from a binary form that needs almost no reading, which any loader
returning those lists must pay.

The machine is shared: all sides are timed in alternating rounds and each keeps its best.

Run:  .venv/bin/python bench/bench_geometry_loads.py
"""

from __future__ import annotations

import json
import marshal
import random
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))

from velmorpy import Geometry  # noqa: E402
from timing import best_per_vertex  # noqa: E402

try:
    import shapely
    from shapely.geometry import mapping
except ImportError:  # a missing peer is skipped
    shapely = None


def coordinate(rng):
    return f"{rng.uniform(-180, 180):.6f} {rng.uniform(-90, 90):.6f}"


def ring(rng, n):
    points = [coordinate(rng) for _ in range(n - 1)]
    return "(" + ",".join(points + points[:1]) + ")"


def cases(rng):
    line = ",".join(coordinate(rng) for _ in range(2000))
    polygon = "POLYGON (" + ring(rng, 500) + ", " + ring(rng, 100) + ")"
    multi = "MULTIPOLYGON (" + ", ".join("(" + ring(rng, 200) + ")" for _ in range(5)) + ")"
    return [
        ("WKT LineString 2000", f"LINESTRING ({line})", f"LINESTRING ({line})", 2000),
        ("WKT Polygon 500+100", polygon, polygon, 600),
        ("WKT MultiPolygon 5x200", multi, multi, 1000),
        ("free text 2000", line, f"LINESTRING ({line})", 2000),
    ]


def row(name, ours, peers, floor=None):
    text = f"{name:<28} loads {ours:8.1f} ns/vertex"
    if floor is not None:
        text += f" | floor (marshal.loads) {floor:6.1f} ns"
    for peer_name, t in peers:
        text += f" | {peer_name} {t:8.1f} ns ({t / ours:5.1f}x)"
    print(text)


def main():
    rng = random.Random(7)
    print("Geometry.loads, time per vertex (ratio: peer time / our time)")
    for name, text, peer_text, vertices in cases(rng):
        binary = marshal.dumps(Geometry.loads(text))
        functions = [lambda: Geometry.loads(text), lambda: marshal.loads(binary)]
        if shapely is not None:
            functions.append(lambda: mapping(shapely.from_wkt(peer_text)))
        ours, floor, *peer = best_per_vertex(functions, vertices)
        row(name, ours, list(zip(["shapely from_wkt+mapping"], peer)), floor)

    coordinates = [[[rng.uniform(-180, 180), rng.uniform(-90, 90)] for _ in range(999)]]
    coordinates[0].append(list(coordinates[0][0]))
    geojson = json.dumps({"type": "Polygon", "coordinates": coordinates})
    functions = [lambda: Geometry.loads(geojson), lambda: json.loads(geojson)]
    if shapely is not None:
        functions.append(lambda: mapping(shapely.from_geojson(geojson)))
    ours, *times = best_per_vertex(functions, 1000)
    peers = list(zip(["json.loads", "shapely from_geojson+mapping"], times))
    row("GeoJSON Polygon 1000", ours, peers)


if __name__ == "__main__":
    main()
