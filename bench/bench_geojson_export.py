"""Throughput of MapGisFile.saveAsGeoJson beside json.dumps, orjson.dumps and ogr2ogr.

A polygon file is generated with the test-support writer, large enough for at least
100 MB of GeoJSON: by default a map of parcels as MapGIS keeps one (a grid of cells
whose border arcs are each shared by the two cells they separate, every fifth cell with
a hole), or with --layout rings every polygon a closed arc of its own; attribute fields
with Chinese names and texts, fill colours from a colour library. Then, in one run:

- velmorpy: saveAsGeoJson of the file (reading, rings, styles, attributes, JSON text,
  writing), with a "progress" subscriber as a script would have; and the same export
  to /dev/null, which shows what writing the file costs;
- json.dumps: the interpreter's encoder on the same FeatureCollection, the features
  already in memory (taken from getFeature, properties reduced to their values);
- orjson.dumps: the same in-memory FeatureCollection (skipped when orjson is missing);
- ogr2ogr: GDAL writing the same FeatureCollection, GeoJSON to GeoJSON (skipped when
  gdal-bin is missing: apt-get install gdal-bin).

The runs take turns, round by round (a run slower than two seconds runs once), and each
line shows the best round: the time, the throughput in MB/s of GeoJSON written (the size
of our output, the same collection for every peer) and the ratio to velmorpy. Peak
resident memory of the export is measured in a fresh process for two file sizes: it
must not grow with the file.

Run:  .venv/bin/python bench/bench_geojson_export.py [--features N] [--vertices V] [--layout coverage|rings]
      [--rounds R]
"""

from __future__ import annotations

import argparse
import json
import random
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT))

import velmorpy  # noqa: E402
from tests.support import mapgis_writer as mw  # noqa: E402
from timing import alternating_best  # noqa: E402

FIELDS = [
    mw.Field("名称", 0, size=24),
    mw.Field("编号", 3),
    mw.Field("面积", 5, digits=3),
    mw.Field("类型", 0, size=8),
    mw.Field("高程", 4, digits=1),
]
KINDS = ["林地", "耕地", "水域", "建设用地", "草地"]


def attributes(k: int, rng: random.Random) -> dict:
    return {"名称": f"图斑{k}号", "编号": k, "面积": rng.uniform(0, 1e6), "类型": KINDS[k % len(KINDS)],
            "高程": rng.uniform(0, 3000)}


def style(k: int) -> dict:
    return dict(FillColor=1 + k % 8, PatternColor=1 + (k // 8) % 8, FillPattern=k % 4, PatternHeight=0.1 * (k % 3),
                Layer=k % 10)


def coverage_file(path: Path, features: int, vertices: int, seed: int = 1) -> Path:
    """A polygon file as MapGIS keeps a map of land parcels: a grid of cells whose
    borders are arcs, each inner arc shared by the two cells it separates (walked forward
    by one, backward by the other), every cell a ring of `vertices` vertices through its
    four arcs, every fifth with a hole; coordinates in metres as a Gauss-Krüger zone
    would hold them, to the millimetre."""
    rng = random.Random(seed)
    vf = mw.VectorFile("polygon", FIELDS)
    side = max(round(features ** 0.5), 1)
    rows, columns = (features + side - 1) // side, side
    step = 500.0
    inner = max(vertices // 4 - 1, 0)

    def node(r: int, c: int) -> tuple[float, float]:
        return (39_500_000 + c * step + rng.uniform(-50, 50), 4_400_000 + r * step + rng.uniform(-50, 50))

    nodes = [[node(r, c) for c in range(columns + 1)] for r in range(rows + 1)]

    def arc(a: tuple[int, int], b: tuple[int, int]) -> int:
        (x0, y0), (x1, y1) = nodes[a[0]][a[1]], nodes[b[0]][b[1]]
        points = [(x0, y0)] + [(round(x0 + (x1 - x0) * t / (inner + 1) + rng.uniform(-20, 20), 3),
                               round(y0 + (y1 - y0) * t / (inner + 1) + rng.uniform(-20, 20), 3))
                              for t in range(1, inner + 1)] + [(x1, y1)]
        return vf.add_arc([(round(x, 3), round(y, 3)) for x, y in points],
                          start=1 + a[0] * (columns + 1) + a[1], finish=1 + b[0] * (columns + 1) + b[1])

    across = {(r, c): arc((r, c), (r, c + 1)) for r in range(rows + 1) for c in range(columns)}
    down = {(r, c): arc((r, c), (r + 1, c)) for r in range(rows) for c in range(columns + 1)}
    for k in range(features):
        r, c = divmod(k, columns)
        ring = [across[r, c], down[r, c + 1], -across[r + 1, c], -down[r, c]]
        if k % 5 == 0:
            x, y = nodes[r][c]
            hole = [(round(x + 100 + 50 * dx, 3), round(y + 100 + 50 * dy, 3)) for dx, dy in ((0, 0), (1, 0), (1, 1), (0, 1))]
            ring += [0, vf.add_arc(hole + hole[:1], start=0, finish=0)]
        vf.add_polygon(ring, attributes=attributes(k, rng), **style(k))
    return mw.write(path, vf.build())


def rings_file(path: Path, features: int, vertices: int, seed: int = 1) -> Path:
    """A polygon file of `features` polygons, each one closed arc of its own of `vertices`
    vertices (every fifth with a hole): no arc is shared."""
    rng = random.Random(seed)
    vf = mw.VectorFile("polygon", FIELDS)
    for k in range(features):
        x0 = 39_500_000 + rng.uniform(0, 100_000)
        y0 = 4_400_000 + rng.uniform(0, 100_000)
        ring = [(round(x0 + rng.uniform(0, 500), 3), round(y0 + rng.uniform(0, 500), 3)) for _ in range(vertices - 1)]
        ring.append(ring[0])
        arcs = [vf.add_arc(ring, start=k + 1, finish=k + 1)]
        if k % 5 == 0:
            hole = [(x + 1.0, y + 1.0) for x, y in ring[: max(vertices // 4, 3)]]
            hole.append(hole[0])
            arcs += [0, vf.add_arc(hole, start=0, finish=0)]
        vf.add_polygon(arcs, attributes=attributes(k, rng), **style(k))
    return mw.write(path, vf.build())


LAYOUTS = {"coverage": coverage_file, "rings": rings_file}


def colour_library(path: Path) -> Path:
    rng = random.Random(7)
    return mw.write(path, mw.colour_library([[rng.randrange(256) for _ in range(6)] for _ in range(16)]))


def in_memory_collection(reader: velmorpy.MapGisFile) -> dict:
    """The FeatureCollection the export writes, as interpreter values."""
    summary = reader.getCapabilities()
    features = []
    for feature in reader.getFeature():
        feature["properties"] = {k: v["value"] for k, v in feature["properties"].items()}
        features.append(feature)
    summary["features"] = features
    return summary


# The high-water mark of this process's own memory (ru_maxrss would include the
# parent's peak from before the exec).
PEAK = """
import sys, velmorpy
reader = velmorpy.MapGisFile(sys.argv[1], sys.argv[3])
reader.subscribe("progress", lambda message: None)
reader.saveAsGeoJson(sys.argv[2])
with open("/proc/self/status") as status:
    print(next(line.split()[1] for line in status if line.startswith("VmHWM:")))
"""


def peak_memory_kib(source: Path, out: Path, library: Path) -> int:
    done = subprocess.run([sys.executable, "-c", PEAK, str(source), str(out), str(library)],
                          capture_output=True, text=True, check=True)
    return int(done.stdout.split()[-1])


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--features", type=int, default=70_000)
    parser.add_argument("--vertices", type=int, default=40)
    parser.add_argument("--rounds", type=int, default=5, help="rounds of every run, taken in turns")
    parser.add_argument("--layout", choices=sorted(LAYOUTS), default="coverage",
                        help="coverage: cells sharing their border arcs (as MapGIS keeps a map); "
                             "rings: every polygon one arc of its own")
    args = parser.parse_args()
    polygon_file = LAYOUTS[args.layout]

    with tempfile.TemporaryDirectory() as folder:
        folder = Path(folder)
        library = colour_library(folder / "Pcolor.lib")
        print(f"generating {args.features} polygons of {args.vertices} vertices ({args.layout}) ...", flush=True)
        source = polygon_file(folder / "large.wp", args.features, args.vertices)
        out = folder / "large.json"

        reader = velmorpy.MapGisFile(str(source), str(library))
        reader.subscribe("progress", lambda message: None)
        reader.saveAsGeoJson(str(out))
        size = out.stat().st_size
        mb = size / 1e6
        print(f"MapGIS file {source.stat().st_size / 1e6:.1f} MB -> GeoJSON {mb:.1f} MB, "
              f"{reader.FeatureCount} features")
        collection = in_memory_collection(reader)
        # The export writes the collection's own members without blanks around "features".
        members = re.search(r"[\s]*{([\s\S]+)}[\s]*", json.dumps(reader.getCapabilities(), ensure_ascii=False),
                            re.MULTILINE).group(1)
        assert out.read_text(encoding="utf-8").startswith("{" + members + ',"features":[')

        runs = {
            # Each round writes a new file: truncating the last round's 100 MB, still being
            # written back by the kernel, would time the disk rather than the export.
            "velmorpy saveAsGeoJson": (lambda: reader.saveAsGeoJson(str(out)), lambda: out.unlink(missing_ok=True)),
            # The same export with nothing stored: what the writes to the file system cost.
            "velmorpy to /dev/null": lambda: reader.saveAsGeoJson("/dev/null"),
            "json.dumps (in memory)": lambda: json.dumps(collection, ensure_ascii=False).encode(),
        }
        try:
            import orjson
        except ImportError:
            print("orjson: not installed, skipped")
        else:
            runs["orjson.dumps (in memory)"] = lambda: orjson.dumps(collection)
        ogr2ogr = shutil.which("ogr2ogr")
        if ogr2ogr is None:
            print("ogr2ogr: not installed (apt-get install gdal-bin), skipped")
        else:
            target = folder / "ogr.json"

            def run_ogr() -> None:
                subprocess.run([ogr2ogr, "-f", "GeoJSON", str(target), str(out)], check=True, capture_output=True)

            runs["ogr2ogr GeoJSON -> GeoJSON"] = (run_ogr, lambda: target.unlink(missing_ok=True))
        # A run is a function, or a pair (function, preparation untimed before each round).
        pairs = [run if isinstance(run, tuple) else (run, None) for run in runs.values()]
        times = alternating_best([run for run, _ in pairs], args.rounds, warmup=0,
                                 prepare=[before for _, before in pairs], once_over=2.0)
        best = dict(zip(runs, times))
        ours = best["velmorpy saveAsGeoJson"]

        print(f"{'':28} {'time':>9} {'MB/s':>9} {'vs velmorpy':>12}")
        for name, seconds in best.items():
            print(f"{name:28} {seconds:8.3f}s {mb / seconds:9.0f} {seconds / ours:11.1f}x")

        del collection
        small = polygon_file(folder / "small.wp", max(args.features // 8, 1), args.vertices, seed=2)
        small_peak = peak_memory_kib(small, folder / "small.json", library)
        large_peak = peak_memory_kib(source, folder / "large2.json", library)
        print(f"peak resident memory of the export: {small.stat().st_size / 1e6:.1f} MB file {small_peak / 1024:.1f} MiB, "
              f"{source.stat().st_size / 1e6:.1f} MB file {large_peak / 1024:.1f} MiB")


if __name__ == "__main__":
    main()
