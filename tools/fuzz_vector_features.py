"""Mutation fuzzing of the feature iteration and the GeoJSON export.

Valid point, line and polygon files (made by the test-support writer, texts in GBK with
characters outside GB2312 among them) are mutated:
truncated, bit-flipped, or with a stored count or offset (every one the writer lists)
set to 0, -1, a small or huge positive or negative value. Some readers also get a
record layout of their own (an instance attribute in the layout's private name, as a
script may set one): a code changed to another of the same size (a float for an
integer, a bool or bytes for a flag, a half float for a short...), a value added or
dropped, or the whole layout made longer. Each mutant is read with one of the code pages
decoded natively (GB2312, or GBK under two of its names).

Each mutant that opens is iterated with getFeature and exported with saveAsGeoJson, and
both are compared with the algorithm written out in Python (tests/support/
feature_reference.py): the same features (float bits and key orders included) and the
same exception (type and text) when the iteration ends with one; the same text in the
output file and the same exception for the export. Every input must end there: never a
crash, a hang or a memory blow-up.

Run:  .venv/bin/python tools/fuzz_vector_features.py [--count COUNT] [--seed SEED]
"""

from __future__ import annotations

import random
import struct
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT))

import velmorpy  # noqa: E402
from tests.support import feature_reference as reference  # noqa: E402
from tests.support import mapgis_writer as mw  # noqa: E402
from tests.support.run_options import count_and_seed, parser_of_run  # noqa: E402
from tests.support.vector_reference import bitwise, same_error  # noqa: E402

FIELDS = [mw.Field("名称", 0, size=10), mw.Field("N", 3), mw.Field("D", 5, digits=2), mw.Field("T", 7),
          mw.Field("B", 8), mw.Field("S", 2), mw.Field("F", 4, digits=3), mw.Field("日", 6)]

# The layouts a feature iteration reads, by kind.
LAYOUTS = {"line": ["FeaturePolyline"],
           "point": ["FeaturePointHead", "FeaturePointString", "FeaturePointMarker", "FeaturePointCircle",
                     "FeaturePointArc", "FeaturePointImage", "FeaturePointText"],
           "polygon": ["FeaturePolygon", "FeaturePolyline", "Topology"]}
# Codes of the same size that give values of another kind.
SAME_SIZE = {"i": "fIl4s", "I": "fi", "l": "fi", "h": "eH2s", "H": "he", "B": "?bc", "b": "?Bc", "f": "iI4s",
             "d": "qQ8s", "c": "B?b", "?": "Bbc"}


def sample(kind: str, rng: random.Random) -> mw.VectorFile:
    vf = mw.VectorFile(kind, FIELDS, encoding="gbk")
    values = lambda: {"名称": "".join(rng.choice("名喆堃　") for _ in range(rng.randrange(4))),  # noqa: E731
                      "N": rng.randrange(-9, 9), "D": rng.uniform(-1, 1),
                      "T": (rng.randrange(24), rng.randrange(60), rng.uniform(0, 60)), "B": rng.randrange(2),
                      "S": rng.randrange(-99, 99), "F": rng.uniform(0, 9), "日": (2024, 1, 2)}
    for _ in range(rng.randrange(1, 6)):
        flag = rng.choice([1, 1, 1, 0])
        if kind == "line":
            vf.add_line([(rng.uniform(-9, 9), rng.uniform(-9, 9)) for _ in range(rng.randrange(5))],
                        attributes=values(), flag=flag, Color=rng.randrange(5), Width=rng.uniform(0, 2))
        elif kind == "point":
            point_kind = rng.randrange(-1, 7)
            vf.add_point(rng.uniform(-9, 9), rng.uniform(-9, 9), kind=point_kind,
                         text="注" * rng.randrange(3) if point_kind in (0, 4, 5) else None,
                         sub=bytes(54) if point_kind not in mw.POINT_SUBRECORDS else {"Width": rng.uniform(0, 3)},
                         attributes=values(), flag=flag)
        else:
            arcs = []
            for _ in range(rng.randrange(1, 4)):
                vs = [(rng.randrange(4), rng.randrange(4)) for _ in range(rng.randrange(1, 5))]
                arcs.append(vf.add_arc(vs, start=rng.randrange(3), finish=rng.randrange(3)))
            listing = [rng.choice([a, -a, 0]) for a in arcs for _ in range(rng.randrange(1, 3))]
            vf.add_polygon(listing, attributes=values(), flag=flag, FillColor=rng.randrange(4))
    return vf


def mutate(data: bytes, numbers, rng: random.Random) -> bytes:
    out = bytearray(data)
    choice = rng.randrange(4)
    if choice == 0 and out:
        return bytes(out[: rng.randrange(len(out))])
    if choice == 1 and out:
        for _ in range(rng.randrange(1, 8)):
            at = rng.randrange(len(out))
            out[at] ^= 1 << rng.randrange(8)
        return bytes(out)
    if numbers:
        _, at, code = rng.choice(numbers)
        size = struct.calcsize(code)
        bits = 8 * size
        signed = code[-1].islower()
        low, high = (-(1 << (bits - 1)), (1 << (bits - 1)) - 1) if signed else (0, (1 << bits) - 1)
        value = rng.choice([0, -1, 1, 7, 1000, 10**6, high, low, rng.randint(low, high)])
        value = min(max(value, low), high)
        if at + size <= len(out):
            out[at: at + size] = struct.pack(code, value)
    return bytes(out)


def substituted(layout: str, rng: random.Random) -> str:
    """The layout with one code changed, a value added or dropped, or padding added."""
    codes = []
    for count, code in __import__("re").findall(r"(\d*)([a-zA-Z?])", layout[1:]):
        if code == "s":
            codes.append(f"{count}s")
        else:
            codes += [code] * int(count or 1)
    k = rng.randrange(len(codes))
    what = rng.randrange(4)
    if what == 0 and codes[k] in SAME_SIZE:
        codes[k] = rng.choice(SAME_SIZE[codes[k]])
    elif what == 1:
        codes.insert(k, rng.choice("iBdh"))
    elif what == 2:
        del codes[k]
    else:
        codes.append(f"{rng.randrange(1, 9)}x")
    return "<" + "".join(codes)


def prepare(reader, kind: str, overrides: dict) -> None:
    for name, layout in overrides.items():
        setattr(reader, "_MapGisFile__" + name, layout)


ENCODINGS = ["GB2312", "GBK", "cp936"]


def check_one(path: Path, out: Path, kind: str, overrides: dict, library: Path, encoding: str = "GB2312") -> str:
    """Runs one mutant; returns what happened, raises AssertionError on a difference.
    Both readers get the same colour library (the default places are shared with
    whatever else runs on the machine)."""
    try:
        reader = velmorpy.MapGisFile(str(path), str(library), encoding)
    except Exception:  # noqa: BLE001 - the opening is the vector-open fuzz run's subject
        return "refused"
    twin = velmorpy.MapGisFile(str(path), str(library), encoding)
    prepare(reader, kind, overrides)
    prepare(twin, kind, overrides)

    features, error = [], None
    try:
        for feature in reader.getFeature():
            features.append(feature)
    except Exception as e:  # noqa: BLE001 - compared below
        error = e
    expected, expected_error = reference.listed(twin)
    if bitwise(features) != bitwise(expected) or not same_error(error, expected_error):
        raise AssertionError(f"getFeature: {len(features)} features, {error!r}; "
                             f"reference {len(expected)} features, {expected_error!r}")
    if reader.StyleItems != twin.StyleItems:
        raise AssertionError(f"StyleItems {reader.StyleItems!r}, reference {twin.StyleItems!r}")

    export_error = None
    try:
        reader.saveAsGeoJson(str(out))
    except Exception as e:  # noqa: BLE001 - compared below
        export_error = e
    text, expected_error = reference.export(twin)
    written = out.read_bytes().decode("utf-8")
    if written != text or not same_error(export_error, expected_error):
        at = next((k for k, (a, b) in enumerate(zip(written, text)) if a != b), min(len(written), len(text)))
        raise AssertionError(f"saveAsGeoJson: {export_error!r}, reference {expected_error!r}; text from {at}: "
                             f"{written[at - 60:at + 60]!r}, reference {text[at - 60:at + 60]!r}")
    return "ok" if error is None else type(error).__name__


def run(count: int, seed: int, folder: Path, budget: float | None = None) -> dict[str, int]:
    rng = random.Random(seed)
    tally: dict[str, int] = {}
    library = mw.write(folder / "Pcolor.lib", mw.colour_library([(0, 255, 0, 0, 0, 0), (9, 0, 40, 200, 0, 0),
                                                                (0, 0, 0, 0, 255, 0)]))
    start = time.perf_counter()
    for n in range(count):
        kind = mw.VECTOR_KINDS[n % 3]
        vf = sample(kind, rng)
        data = vf.build()
        mutant = mutate(data, vf.numbers, rng) if n % 7 else data
        overrides = {}
        if rng.random() < 0.15:
            name = rng.choice(LAYOUTS[kind])
            overrides[name] = substituted(getattr(velmorpy.MapGisFile, "_MapGisFile__" + name), rng)
        encoding = rng.choice(ENCODINGS)
        path = mw.write(folder / f"m.{kind}", mutant)
        try:
            outcome = check_one(path, folder / "out.json", kind, overrides, library, encoding)
        except AssertionError as fault:
            keep = mw.write(folder / f"fault-{seed}-{n}.{kind}", mutant)
            raise AssertionError(f"input {n} (kept at {keep}, layouts {overrides}, {encoding}): {fault}") from fault
        tally[outcome] = tally.get(outcome, 0) + 1
        if budget is not None and time.perf_counter() - start > budget:
            break
    return tally


def main() -> None:
    count, seed = count_and_seed(parser_of_run(__doc__, 100_000, "mutated files").parse_args())
    start = time.perf_counter()
    with tempfile.TemporaryDirectory() as folder:
        tally = run(count, seed, Path(folder))
    print(f"{sum(tally.values())} inputs in {time.perf_counter() - start:.0f} s: {tally}")


if __name__ == "__main__":
    main()
