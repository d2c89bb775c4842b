"""The main job: export a MapGIS polygon file to GeoJSON with a progress bar.

The sample files are made here with the project's own test-file writer
(tests/support/mapgis_writer.py): a map of land parcels as MapGIS keeps one, each
border an arc shared by the two parcels beside it, with Chinese attribute field names
and texts in code page 936 (GBK, as MapGIS writes them; one name holds a character
outside GB2312), several fill colours, patterns and layers, one parcel with a pond as a
hole, a colour library for the fill colours, and a project file that lists the parcels
(the tour in README.md uses all three). The parcels are read as GBK and exported with
MapGisFile.saveAsGeoJson while a "progress" subscriber draws a progress bar with tqdm
on the terminal (or prints a line per tenth when the output is not a terminal, or tqdm
is missing); the output path and the number of features written are printed at the end.

Run:  scripts/example.sh [OUT_DIR]   (or: .venv/bin/python examples/export_sample.py [OUT_DIR]);
the files go to examples/output/ when no OUT_DIR is given.
"""

from __future__ import annotations

import random
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT))

import velmorpy  # noqa: E402
from tests.support import mapgis_writer as mw  # noqa: E402

try:  # the example's own dependency (scripts/example.sh installs it), not the module's
    from tqdm import tqdm
except ImportError:
    tqdm = None

FIELDS = [
    mw.Field("地块名称", 0, size=24),
    mw.Field("地类", 0, size=12),
    mw.Field("编号", 3),
    mw.Field("面积", 5, digits=2),
    mw.Field("调查日期", 6),
    mw.Field("已核实", 8),
]
LAND_USE = ["耕地", "林地", "园地", "草地", "水域", "建设用地"]
OWNED = "王喆宅基地"  # a homestead named after its holder, as real parcels often are


def sample_files(folder: Path, rows: int = 40, columns: int = 50) -> tuple[Path, Path]:
    """A polygon file of parcels on a grid whose borders are shared arcs, a colour
    library for their fills, and a project file listing the parcels (README.md's tour
    uses all three)."""
    rng = random.Random(2025)
    # Code page 936 (GBK), as MapGIS on Chinese Windows writes its texts: the first
    # parcel's name holds 喆, which GB2312 lacks.
    vf = mw.VectorFile("polygon", FIELDS, encoding="gbk")
    side = 50.0
    corners = [[(round(39_438_000.0 + c * side + rng.uniform(-3, 3), 3), round(4_428_000.0 + r * side + rng.uniform(-3, 3), 3))
                for c in range(columns + 1)] for r in range(rows + 1)]

    def node(r: int, c: int) -> int:
        return 1 + r * (columns + 1) + c

    def border(a: tuple[int, int], b: tuple[int, int]) -> int:
        (x0, y0), (x1, y1) = corners[a[0]][a[1]], corners[b[0]][b[1]]
        bend = (round((x0 + x1) / 2 + rng.uniform(-2, 2), 3), round((y0 + y1) / 2 + rng.uniform(-2, 2), 3))
        return vf.add_arc([(x0, y0), bend, (x1, y1)], start=node(*a), finish=node(*b))

    across = {(r, c): border((r, c), (r, c + 1)) for r in range(rows + 1) for c in range(columns)}
    down = {(r, c): border((r, c), (r + 1, c)) for r in range(rows) for c in range(columns + 1)}
    for k in range(rows * columns):
        r, c = divmod(k, columns)
        # Around the parcel: its lower border forwards, the right one up, the upper one
        # and the left one walked backwards.
        arcs = [across[r, c], down[r, c + 1], -across[r + 1, c], -down[r, c]]
        if k == 0:
            x0, y0 = corners[0][0]
            pond = [(x0 + 10, y0 + 10), (x0 + 20, y0 + 10), (x0 + 20, y0 + 20), (x0 + 10, y0 + 20), (x0 + 10, y0 + 10)]
            arcs += [0, vf.add_arc(pond, start=0, finish=0)]
        use = k % len(LAND_USE)
        name = OWNED if k == 0 else f"示范地块{k + 1}"
        vf.add_polygon(arcs, attributes={"地块名称": name, "地类": LAND_USE[use], "编号": 1000 + k,
                                         "面积": side * side + rng.uniform(-50, 50),
                                         "调查日期": (2024, 1 + k % 12, 1 + k % 28), "已核实": k % 3 != 0},
                       FillColor=1 + use, FillPattern=use % 3, PatternHeight=2.5, PatternWidth=2.5,
                       PatternColor=7, LineWidth=1, Layer=1 + use, Transparent=0)
    source = mw.write(folder / "示范地块.wp", vf.build(head={"crs": 3, "projectionType": 5, "ellipsoidCode": 2}))
    inks = [(0, 0, 0, 0, 0, 0), (0, 60, 0, 200, 0, 0), (0, 180, 40, 200, 0, 0), (0, 40, 120, 160, 0, 0),
            (0, 90, 0, 120, 0, 40), (0, 230, 60, 0, 0, 0), (0, 0, 140, 140, 0, 0), (120, 0, 0, 0, 0, 0)]
    library = mw.write(folder / "Pcolor.lib", mw.colour_library(inks))
    (x_min, y_min), (x_max, y_max) = corners[0][0], corners[rows][columns]
    mw.write(folder / "示范工程.mpj",
             mw.project_file({"Title": "示范工程", "XMin": x_min, "YMin": y_min, "XMax": x_max, "YMax": y_max},
                             [{"Type": b"\x02", "File": source.name, "Description": "示范地块",
                               "XMin": x_min, "YMin": y_min, "XMax": x_max, "YMax": y_max}]))
    return source, library


class Progress:
    """Follows the "progress" messages: a tqdm bar on a terminal (redrawn a few times a
    second at most), else a line per tenth. The message for a feature comes before that
    feature is written: the bar is full only once the export has returned.

    Used as a context manager, which closes the bar however the export ends (an error,
    Ctrl-C): an open bar would leave the terminal's line half drawn."""

    def __init__(self, count: int, stream=None) -> None:
        self.stream = sys.stdout if stream is None else stream
        self.count = count
        self.announced = 0  # features announced so far, one message before each is written
        self.shown = 0
        self.tenths = 0
        self.bar = None
        if self.stream.isatty() and tqdm is not None:
            self.bar = tqdm(total=count, file=self.stream, desc="导出进度", unit=" features",
                            bar_format="{desc} |{bar}| {n_fmt}/{total_fmt} [{elapsed}<{remaining}, {rate_fmt}]")

    def __enter__(self) -> Progress:
        return self

    def __exit__(self, *exception) -> None:
        self.close()

    def __call__(self, message: dict) -> None:
        self.announced = message["index"] + 1
        self.show(message["index"])

    def finish(self) -> None:
        """The export has returned: every feature announced is written."""
        self.show(self.announced)
        self.close()

    def close(self) -> None:
        """Closes the bar (again is harmless)."""
        if self.bar is not None:
            self.bar.close()

    def show(self, done: int) -> None:
        if self.bar is not None:
            self.bar.update(done - self.shown)
        while self.bar is None and self.tenths < 10 and done * 10 >= (self.tenths + 1) * max(self.count, 1):
            self.tenths += 1
            print(f"progress {done}/{self.count} ({self.tenths * 10}%)", file=self.stream, flush=True)
        self.shown = done


def main() -> None:
    out_dir = Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "examples" / "output"
    out_dir.mkdir(parents=True, exist_ok=True)
    source, library = sample_files(out_dir)

    reader = velmorpy.MapGisFile(str(source), str(library), encoding="GBK")
    summary = reader.getCapabilities()
    print(f"velmorpy {velmorpy.__version__}: {source.name}, {summary['fileType']}, "
          f"{summary['crs']['properties']['name']}, {len(reader.describeProperty())} fields")
    target = out_dir / "示范地块.geojson"
    with Progress(reader.FeatureCount) as progress:
        reader.subscribe("progress", progress)
        reader.saveAsGeoJson(str(target))
        progress.finish()
    print(f"GeoJSON written to {target} ({target.stat().st_size / 1e6:.2f} MB), {progress.announced} features")


if __name__ == "__main__":
    main()
