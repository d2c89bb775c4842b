"""The main job: export a MapGIS polygon file to GeoJSON with a progress bar.

The sample file is made here with the project's own test-file writer
(tests/support/mapgis_writer.py): land parcels with Chinese attribute field names and
texts, several fill colours, patterns and layers, one parcel with a hole, and a colour
library for the fill colours. It is exported with MapGisFile.saveAsGeoJson while a
"progress" subscriber draws a progress bar on the terminal (or prints a few lines when
the output is not a terminal); the output path and the feature count are printed at
the end.

Run:  scripts/example.sh   (or: .venv/bin/python examples/export_sample.py [OUT_DIR])
"""

from __future__ import annotations

import random
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT))

import velmorpy  # noqa: E402
from tests.support import mapgis_writer as mw  # noqa: E402

FIELDS = [
    mw.Field("地块名称", 0, size=24),
    mw.Field("地类", 0, size=12),
    mw.Field("编号", 3),
    mw.Field("面积", 5, digits=2),
    mw.Field("调查日期", 6),
    mw.Field("已核实", 8),
]
LAND_USE = ["耕地", "林地", "园地", "草地", "水域", "建设用地"]


def sample_files(folder: Path, parcels: int = 2000) -> tuple[Path, Path]:
    """A polygon file of square-ish parcels on a grid, and a colour library."""
    rng = random.Random(2025)
    vf = mw.VectorFile("polygon", FIELDS)
    side = 50.0
    columns = 50
    for k in range(parcels):
        x0 = 39_438_000.0 + (k % columns) * side
        y0 = 4_428_000.0 + (k // columns) * side
        jitter = [round(rng.uniform(-3, 3), 3) for _ in range(4)]
        ring = [(x0 + jitter[0], y0), (x0 + side, y0 + jitter[1]), (x0 + side + jitter[2], y0 + side),
                (x0, y0 + side + jitter[3])]
        ring.append(ring[0])
        arcs = [vf.add_arc(ring, start=k + 1, finish=k + 1)]
        if k == 0:
            pond = [(x0 + 10, y0 + 10), (x0 + 20, y0 + 10), (x0 + 20, y0 + 20), (x0 + 10, y0 + 20), (x0 + 10, y0 + 10)]
            arcs += [0, vf.add_arc(pond, start=0, finish=0)]
        use = k % len(LAND_USE)
        vf.add_polygon(arcs, attributes={"地块名称": f"示范地块{k + 1}", "地类": LAND_USE[use], "编号": 1000 + k,
                                         "面积": side * side + rng.uniform(-50, 50),
                                         "调查日期": (2024, 1 + k % 12, 1 + k % 28), "已核实": k % 3 != 0},
                       FillColor=1 + use, FillPattern=use % 3, PatternHeight=2.5, PatternWidth=2.5,
                       PatternColor=7, LineWidth=1, Layer=1 + use, Transparent=0)
    source = mw.write(folder / "示范地块.wp", vf.build(head={"crs": 3, "projectionType": 5, "ellipsoidCode": 2}))
    inks = [(0, 0, 0, 0, 0, 0), (0, 60, 0, 200, 0, 0), (0, 180, 40, 200, 0, 0), (0, 40, 120, 160, 0, 0),
            (0, 90, 0, 120, 0, 40), (0, 230, 60, 0, 0, 0), (0, 0, 140, 140, 0, 0), (120, 0, 0, 0, 0, 0)]
    library = mw.write(folder / "Pcolor.lib", mw.colour_library(inks))
    return source, library


class ProgressBar:
    """Draws the "progress" messages: a bar on a terminal, else a line per tenth."""

    def __init__(self, stream=sys.stdout, width: int = 40) -> None:
        self.stream = stream
        self.width = width
        self.terminal = stream.isatty()
        self.last = -1

    def __call__(self, message: dict) -> None:
        done = message["index"] + 1
        count = max(message["count"], 1)
        share = min(done / count, 1.0)
        if self.terminal:
            filled = int(share * self.width)
            self.stream.write(f"\r导出进度 [{'#' * filled}{'.' * (self.width - filled)}] {share:6.1%} {done}/{count}")
            if done >= count:
                self.stream.write("\n")
            self.stream.flush()
        elif int(share * 10) > self.last:
            self.last = int(share * 10)
            print(f"progress {done}/{count} ({share:.0%})", file=self.stream, flush=True)


def main() -> None:
    out_dir = Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "examples" / "output"
    out_dir.mkdir(parents=True, exist_ok=True)
    source, library = sample_files(out_dir)

    reader = velmorpy.MapGisFile(str(source), str(library))
    summary = reader.getCapabilities()
    print(f"velmorpy {velmorpy.__version__}: {source.name}, {summary['fileType']}, "
          f"{summary['crs']['properties']['name']}, {len(reader.describeProperty())} fields")
    reader.subscribe("progress", ProgressBar())
    target = out_dir / "示范地块.geojson"
    reader.saveAsGeoJson(str(target))

    features = sum(1 for _ in reader.getFeature())
    print(f"GeoJSON written to {target} ({target.stat().st_size / 1e6:.2f} MB), {features} features")


if __name__ == "__main__":
    main()
