"""Long check of the module's float text against the interpreter's repr().

    python tools/check_float_text.py [--count COUNT] [--seed SEED]

Writes COUNT doubles (default 2000000) of every kind in tests/support/float_samples.py,
from SEED (default: the time), through Geometry.toWkt as vertices of two floats (the
pair writer) and as the ordinates of one point (one at a time), and compares the text
with repr(); and as the vertices of lines exported by MapGisFile.saveAsGeoJson (the
listed pairs of the export), against json.dumps. Prints every difference (the first
50) and a summary; exits 1 on any."""

import json
import math
import os
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests"))

from support import mapgis_writer as mw  # noqa: E402
from support.run_options import count_and_seed, parser_of_run  # noqa: E402
from support.float_samples import sample  # noqa: E402
from velmorpy import Geometry, MapGisFile  # noqa: E402

BATCH = 10_000


def differences(values):
    """(ours, repr) of every value whose text differs."""
    values = values[:len(values) // 2 * 2]
    pairs = [[values[i], values[i + 1]] for i in range(0, len(values), 2)]
    wanted = [repr(v) for v in values]
    found = []
    text = Geometry.toWkt({"type": "LineString", "coordinates": pairs})
    got = text[len("LINESTRING ("):-1].replace(",", " ").split(" ")
    found += [(g, w) for g, w in zip(got, wanted) if g != w]
    if len(got) != len(wanted):
        found.append((text[:200], "a text of {} numbers".format(len(wanted))))
    got = Geometry.toWkt({"type": "Point", "coordinates": values})[len("POINT ("):-1].split(" ")
    found += [(g, w) for g, w in zip(got, wanted) if g != w]
    found += exported_differences(pairs)
    return found


def exported_differences(pairs):
    """(ours, json.dumps) of every vertex whose text in an exported line differs."""
    vf = mw.VectorFile("line")
    for at in range(0, len(pairs), 1000):
        vf.add_line(pairs[at:at + 1000])
    with tempfile.TemporaryDirectory() as folder:
        path = mw.write(Path(folder) / "l.wl", vf.build())
        out = Path(folder) / "l.json"
        MapGisFile(str(path), str(Path(folder) / "Pcolor.lib")).saveAsGeoJson(str(out))
        text = out.read_text(encoding="utf-8")
    got = []
    for line in text.split('"coordinates": ')[1:]:
        got += line[2:line.index("]]")].split("], [")
    wanted = [f"{json.dumps(x)}, {json.dumps(y)}" for x, y in pairs]
    found = [(g, w) for g, w in zip(got, wanted) if g != w]
    if len(got) != len(wanted):
        found.append((text[:200], "a text of {} vertices".format(len(wanted))))
    return found


def main():
    count, seed = count_and_seed(parser_of_run(__doc__, 2_000_000, "doubles to write", seed=None).parse_args())
    started = time.perf_counter()
    values = sample(seed, count)
    failures = []
    for at in range(0, len(values), BATCH):
        failures += differences(values[at:at + BATCH])
    for got, wanted in failures[:50]:
        print(f"ours {got!r} repr {wanted!r}")
    finite = sum(1 for v in values if math.isfinite(v))
    print(f"seed {seed}: {len(values)} doubles ({finite} finite), each written three times, "
          f"{len(failures)} differences, {time.perf_counter() - started:.1f} s")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
