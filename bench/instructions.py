"""Instructions per call of the hot paths, counted by valgrind's callgrind.

A count of instructions does not depend on the load of the machine, so two builds can be
compared on a busy one, and a count repeats exactly for the same binary and inputs. Each
case runs in a child interpreter under `valgrind --tool=callgrind` twice, once with N
rounds of its calls and once with 2N; the difference of the two totals, divided by the
calls in N rounds, is the cost of one call with the start-up, the imports, the inputs'
making and every first-call cost cancelled. The children run with PYTHONHASHSEED=0 (the
hashes of texts steer dictionaries and sets, and so the instructions), the inputs come
from fixed seeds, and the vector file is generated here with the test-support writer
(the export benchmark's map of parcels) and handed to both children.

    gaussKruger          Projection.gaussKruger(centralMeridian=117.0, longitude=, latitude=),
                         the forward conversion of bench_gauss_kruger.py, 1000 positions
    geodesics            Projection.geodesics(p1, p2) on the float-tuple pairs of
                         bench_geodesics.py
    MapGrid.map 1:S      MapGrid.map(longitude, latitude, S) at 1:100,000, 1:10,000 and
                         1:500 on the 1000 positions of bench_mapgrid.py
    getFeature           one feature of `for feature in reader.getFeature()` over the
                         generated polygon file
    saveAsGeoJson        the export of that file to /dev/null, per MB (10^6 bytes) of the
                         GeoJSON it writes, with a "progress" subscriber as the export
                         benchmark has it and with none

The figures include the interpreter's own work around each call (the loop, the call's
dispatch, freeing the result): the same for two builds run by the same interpreter.

Run it with the interpreter of the build to measure (velmorpy importable from it; the
script itself and the file generator may come from another clone):

    .venv/bin/python bench/instructions.py [--json FILE] [--compare OLD.json] [--cases WORD ...]
    OTHER/.venv/bin/python bench/instructions.py --json new.json --compare base.json

--compare prints new/old for every case present in both and flags a case above the
allowed growth (--limit, 3 % by default); the exit status is then 1. One full run takes
about two minutes on an idle core (see --help for the sizes); run one at a time, as each
child is a full valgrind.

To see where a difference lies, keep the outputs (--keep DIR --cases WORD) and read them
with callgrind_annotate; the installed module is stripped, so name its functions with
`nm -C` on the unstripped copy in the clone's build/ folder (same addresses).
"""

from __future__ import annotations

import argparse
import hashlib
import json
import os
import platform
import re
import shutil
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path

import velmorpy

HERE = Path(__file__).resolve().parent


@dataclass(frozen=True)
class Case:
    name: str
    setup: str  # runs once in the child: makes `calls`, the calls (features, MB) of one round
    body: str  # one round of calls
    rounds: int  # N: the runs make N and 2N rounds
    unit: str  # what the figure is per: "call", "feature" or "MB"


POSITIONS = """
import random
rng = random.Random(500)
positions = [(rng.uniform(73.0, 135.0), rng.uniform(-50.0, 53.0)) for _ in range(1000)]
calls = len(positions)
"""

GAUSS_KRUGER = """
import random
from velmorpy import Projection
gk = Projection.gaussKruger
rng = random.Random(2000)
points = [(rng.uniform(114.0, 120.0), rng.uniform(18.0, 53.0)) for _ in range(1000)]
calls = len(points)
"""

GEODESICS = """
import random
from velmorpy import Projection
geodesics = Projection.geodesics
rng = random.Random(2606)
pairs = []
while len(pairs) < 1000:
    lon1, lat1 = rng.uniform(-180.0, 180.0), rng.uniform(-85.0, 85.0)
    spread = rng.choice([0.1, 2.0, 20.0, 90.0])
    lon2 = lon1 + rng.uniform(-spread, spread)
    lat2 = max(-85.0, min(85.0, lat1 + rng.uniform(-spread, spread) / 2))
    if geodesics((lon1, lat1), (lon2, lat2)) is not None:
        pairs.append(((lon1, lat1), (lon2, lat2)))
calls = len(pairs)
"""

# The vector file and colour library come as argv[2] and argv[3]; the export's size in
# MB as argv[4].
READER = """
import velmorpy
reader = velmorpy.MapGisFile(sys.argv[2], sys.argv[3])
"""


def cases() -> list[Case]:
    mapgrid = [Case(f"MapGrid.map 1:{scale:,}", POSITIONS + "from velmorpy import MapGrid\n",
                    f"for lon, lat in positions:\n    MapGrid.map(lon, lat, {scale})", 10, "call")
               for scale in (100000, 10000, 500)]
    return [
        Case("gaussKruger", GAUSS_KRUGER,
             "for lon, lat in points:\n    gk(centralMeridian=117.0, longitude=lon, latitude=lat)", 20, "call"),
        Case("geodesics", GEODESICS, "for p1, p2 in pairs:\n    geodesics(p1, p2)", 10, "call"),
        *mapgrid,
        Case("getFeature", READER + "calls = sum(1 for _ in reader.getFeature())\n",
             "for feature in reader.getFeature():\n    pass", 1, "feature"),
        Case("saveAsGeoJson, progress subscriber",
             READER + "reader.subscribe('progress', lambda message: None)\ncalls = float(sys.argv[4])\n",
             "reader.saveAsGeoJson('/dev/null')", 1, "MB"),
        Case("saveAsGeoJson, no subscriber", READER + "calls = float(sys.argv[4])\n",
             "reader.saveAsGeoJson('/dev/null')", 1, "MB"),
    ]


def driver(case: Case) -> str:
    body = "\n".join("    " + line for line in case.body.splitlines())
    return (f"import sys\n{case.setup}\n"
            f"for _ in range(int(sys.argv[1])):\n{body}\n"
            f"print(repr(calls))\n")


def total_instructions(out_file: Path) -> int:
    text = out_file.read_text()
    found = re.search(r"^totals:\s+(\d+)", text, re.MULTILINE) or re.search(r"^summary:\s+(\d+)", text, re.MULTILINE)
    if found is None:
        raise RuntimeError(f"no totals in {out_file}")
    return int(found.group(1))


def counted(valgrind: str, case: Case, rounds: int, inputs: list[str], folder: Path,
            keep: Path | None) -> tuple[int, float]:
    """The instructions of a child making `rounds` rounds, and the calls of one round."""
    out = folder / f"callgrind.{os.getpid()}.{rounds}.out"
    if keep is not None:
        out = keep / f"{re.sub(r'[^A-Za-z0-9]+', '_', case.name).strip('_')}.{rounds}.callgrind"
        out.with_suffix(".py").write_text(driver(case))
    environment = dict(os.environ, PYTHONHASHSEED="0", PYTHONDONTWRITEBYTECODE="1")
    environment.pop("PYTHONPATH", None)
    command = [valgrind, "--tool=callgrind", f"--callgrind-out-file={out}", sys.executable, "-c", driver(case),
               str(rounds), *inputs]
    done = subprocess.run(command, cwd=folder, env=environment, capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError(f"{case.name}: the child failed ({done.returncode})\n{done.stderr[-3000:]}")
    try:
        return total_instructions(out), float(done.stdout.split()[-1])
    finally:
        if keep is None:
            out.unlink(missing_ok=True)


def generate_inputs(tree: Path, folder: Path, features: int, vertices: int) -> tuple[Path, Path, int]:
    """The polygon file and colour library of the export benchmark, and the export's size."""
    sys.path[:0] = [str(tree / "bench"), str(tree)]
    import bench_geojson_export as export_bench

    library = export_bench.colour_library(folder / "Pcolor.lib")
    source = export_bench.coverage_file(folder / "parcels.wp", features, vertices)
    out = folder / "parcels.json"
    velmorpy.MapGisFile(str(source), str(library)).saveAsGeoJson(str(out))
    size = out.stat().st_size
    out.unlink()
    return source, library, size


def digest(path: Path) -> str:
    return hashlib.sha256(path.read_bytes()).hexdigest()


def compare(figures: dict, old: dict, limit: float) -> bool:
    """Prints new/old per case; whether every case is within the allowed growth."""
    for key in ("python", "inputs"):
        if old["meta"].get(key) != figures["meta"].get(key):
            print(f"warning: the old run had other {key}: {old['meta'].get(key)}\n"
                  f"                                  now: {figures['meta'].get(key)}")
    print(f"\n{'case':<36}{'old':>14}{'new':>14}{'new/old':>10}")
    within = True
    for name, new in figures["cases"].items():
        if name not in old["cases"]:
            print(f"{name:<36}{'-':>14}{new['per']:>14,.0f}")
            continue
        before = old["cases"][name]["per"]
        ratio = new["per"] / before
        flag = ""
        if ratio > 1 + limit / 100:
            flag = f"  above +{limit:g} %"
            within = False
        print(f"{name:<36}{before:>14,.0f}{new['per']:>14,.0f}{ratio:>10.4f}{flag}")
    return within


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--json", type=Path, help="write the figures to this file")
    parser.add_argument("--compare", type=Path, help="figures of an earlier run to compare with")
    parser.add_argument("--limit", type=float, default=3.0, help="allowed growth in %% (default 3)")
    parser.add_argument("--cases", nargs="+", metavar="WORD", help="only the cases whose name holds one of the words")
    parser.add_argument("--features", type=int, default=8000, help="polygons in the generated file (default 8000)")
    parser.add_argument("--vertices", type=int, default=40, help="vertices per polygon (default 40)")
    parser.add_argument("--tree", type=Path, default=HERE.parent,
                        help="the clone whose bench/ and tests/support generate the file (default: this script's)")
    parser.add_argument("--keep", type=Path, metavar="DIR",
                        help="keep each child's callgrind output and driver in DIR, for callgrind_annotate")
    parser.add_argument("--valgrind", default=shutil.which("valgrind") or "valgrind")
    args = parser.parse_args()

    started = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="instructions-") as folder:
        folder = Path(folder)
        source, library, size = generate_inputs(args.tree.resolve(), folder, args.features, args.vertices)
        mb = size / 1e6
        chosen = [case for case in cases()
                  if not args.cases or any(word in case.name for word in args.cases)]
        inputs = [str(source), str(library), repr(mb)]
        valgrind_version = subprocess.run([args.valgrind, "--version"], capture_output=True, text=True).stdout.strip()
        print(f"velmorpy {velmorpy.__file__}\npython {sys.version.split()[0]} ({os.path.realpath(sys.executable)}), "
              f"{valgrind_version}\ninput: {args.features} polygons of {args.vertices} vertices, "
              f"GeoJSON {mb:.2f} MB", flush=True)
        print(f"\n{'case':<36}{'instructions':>14}{'per':>9}{'N':>5}{'seconds':>9}", flush=True)
        results = {}
        if args.keep is not None:
            args.keep.mkdir(parents=True, exist_ok=True)
            args.keep = args.keep.resolve()
        for case in chosen:
            began = time.monotonic()
            once, per_round = counted(args.valgrind, case, case.rounds, inputs, folder, args.keep)
            twice, again = counted(args.valgrind, case, 2 * case.rounds, inputs, folder, args.keep)
            assert again == per_round, (case.name, per_round, again)
            per = (twice - once) / (case.rounds * per_round)
            results[case.name] = {"per": per, "unit": case.unit, "rounds": case.rounds,
                                  "per_round": per_round, "totals": [once, twice]}
            print(f"{case.name:<36}{per:>14,.0f}{case.unit:>9}{case.rounds:>5}{time.monotonic() - began:>9.1f}",
                  flush=True)
        figures = {
            "meta": {
                "velmorpy": velmorpy.__file__,
                "python": f"{sys.version.split()[0]} {os.path.realpath(sys.executable)}",
                "machine": platform.machine(),
                "valgrind": valgrind_version,
                "inputs": {"features": args.features, "vertices": args.vertices, "geojson_bytes": size,
                           "vector_file_sha256": digest(source), "colour_library_sha256": digest(library)},
                "seconds": round(time.monotonic() - started, 1),
            },
            "cases": results,
        }
    print(f"\none run: {figures['meta']['seconds']:.0f} s")
    if args.json:
        args.json.write_text(json.dumps(figures, indent=2, ensure_ascii=False) + "\n")
    if args.compare:
        return 0 if compare(figures, json.loads(args.compare.read_text()), args.limit) else 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
