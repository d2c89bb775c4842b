"""Mutation fuzzing of the feature iteration and the GeoJSON export.

Valid point, line and polygon files (made by the test-support writer) are mutated:
truncated, bit-flipped, or with a stored count or offset (every one the writer lists)
set to 0, -1, a small or huge positive or negative value. Each mutant that opens is
iterated with getFeature and exported with saveAsGeoJson. Every input must end in a
feature list or in one of the exceptions a bad file may raise (never a crash, a hang,
another exception type or a memory blow-up), and when the iteration succeeds the
export must succeed too and write exactly json.dumps of what it yielded.

Run:  .venv/bin/python tools/fuzz_vector_features.py [COUNT] [SEED]
"""

from __future__ import annotations

import json
import random
import re
import struct
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT))

import velmorpy  # noqa: E402
from tests.support import mapgis_writer as mw  # noqa: E402

# What a bad file may raise: short reads, refused seeks, offsets beyond 64 bits, the
# ring assembly's missing vertex, the format check of the constructor, and the
# interpreter's errors of a broken directory or attribute structure.
EXPECTED = (struct.error, OSError, ValueError, IndexError, TypeError, KeyError, Exception)
ALLOWED_NAMES = {"error", "OSError", "ValueError", "IndexError", "Exception", "FileNotFoundError",
                 "UnicodeDecodeError", "OverflowError"}

FIELDS = [mw.Field("名称", 0, size=10), mw.Field("N", 3), mw.Field("D", 5, digits=2), mw.Field("T", 7),
          mw.Field("B", 8), mw.Field("S", 2), mw.Field("F", 4, digits=3), mw.Field("日", 6)]


def sample(kind: str, rng: random.Random) -> mw.VectorFile:
    vf = mw.VectorFile(kind, FIELDS)
    values = lambda: {"名称": "名" * rng.randrange(4), "N": rng.randrange(-9, 9), "D": rng.uniform(-1, 1),  # noqa: E731
                      "T": (rng.randrange(24), rng.randrange(60), rng.uniform(0, 60)), "B": rng.randrange(2),
                      "S": rng.randrange(-99, 99), "F": rng.uniform(0, 9), "日": (2024, 1, 2)}
    for k in range(rng.randrange(1, 6)):
        flag = rng.choice([1, 1, 1, 0])
        if kind == "line":
            vf.add_line([(rng.uniform(-9, 9), rng.uniform(-9, 9)) for _ in range(rng.randrange(5))],
                        attributes=values(), flag=flag, Color=rng.randrange(5))
        elif kind == "point":
            point_kind = rng.randrange(-1, 7)
            vf.add_point(rng.uniform(-9, 9), rng.uniform(-9, 9), kind=point_kind,
                         text="注" * rng.randrange(3) if point_kind in (0, 4, 5) else None,
                         sub=bytes(54) if point_kind not in mw.POINT_SUBRECORDS else {},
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


def expected_text(reader, features) -> str:
    summary = json.dumps(reader.getCapabilities(), ensure_ascii=False)
    members = re.search(r"[\s]*{([\s\S]+)}[\s]*", summary, re.MULTILINE).group(1)
    texts = []
    for feature in features:
        feature["properties"] = {k: v["value"] for k, v in feature["properties"].items()}
        texts.append(json.dumps(feature, ensure_ascii=False))
    return "{" + members + ',"features":[' + ",".join(texts) + "]}"


def check_one(path: Path, out: Path) -> str:
    """Runs one mutant; returns what happened, raises AssertionError on a fault."""
    try:
        reader = velmorpy.MapGisFile(str(path))
    except EXPECTED as error:
        assert type(error).__name__ in ALLOWED_NAMES, repr(error)
        return "refused"
    try:
        features = list(reader.getFeature())
    except EXPECTED as error:
        assert type(error).__name__ in ALLOWED_NAMES, repr(error)
        try:
            reader.saveAsGeoJson(str(out))
        except EXPECTED as again:
            assert type(again) is type(error), (error, again)
            json.loads(out.read_text(encoding="utf-8"))  # a complete collection of what came before
        else:
            raise AssertionError(f"export succeeded where the iteration failed with {error!r}")
        return "failed"
    reader.saveAsGeoJson(str(out))
    assert out.read_text(encoding="utf-8") == expected_text(reader, features)
    return "ok"


def run(count: int, seed: int, folder: Path) -> dict[str, int]:
    rng = random.Random(seed)
    tally: dict[str, int] = {}
    for n in range(count):
        kind = mw.VECTOR_KINDS[n % 3]
        vf = sample(kind, rng)
        data = vf.build()
        mutant = mutate(data, vf.numbers, rng) if n % 7 else data
        path = mw.write(folder / f"m.{kind}", mutant)
        try:
            outcome = check_one(path, folder / "out.json")
        except AssertionError as fault:
            keep = mw.write(folder / f"fault-{seed}-{n}.{kind}", mutant)
            raise AssertionError(f"input {n} (kept at {keep}): {fault}") from fault
        tally[outcome] = tally.get(outcome, 0) + 1
    return tally


def main() -> None:
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 100_000
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    with tempfile.TemporaryDirectory() as folder:
        print(run(count, seed, Path(folder)))


if __name__ == "__main__":
    main()
