"""Seeded mutations of MapGIS vector files, and the check every mutated file must pass.

Shared by the mutation test (tests/test_vector_mutation.py, a few seconds) and the long
fuzz run (tools/fuzz_vector_open.py, millions of inputs). A corpus of valid files of
every kind, with every attribute type, is built from the test-file writer; each input
is one of them with one or two mutations: a truncation (anywhere, or near the edge of
a piece), bit flips, random bytes, or a stored count or offset set to 0, -1, 1, the
extremes of its width or a random value.

The check opens the mutated file with MapGisFile and with the reference opening
(support.vector_reference) and requires the same exception (type and text) and the
same attributes, in the same order, float bits included. For a file that opens, the
attribute records of its first slots are read with the attribute reader (through the
probe module, when it was built: with the reader as the owner, and with an owner that
takes the native path) and compared with the reading algorithm the same way. When the
class has a feature iteration, the features are read too, and only ordinary
exceptions may come out of it.
"""

from __future__ import annotations

import random
import struct
import time
from dataclasses import dataclass, field

from . import mapgis_writer as mw
from .vector_reference import FileLike, bitwise, open_reference, outcome, read_attributes, same_error

ALL_TYPES = [mw.Field("TEXT", 0, size=7), mw.Field("BYTE", 1), mw.Field("SHORT", 2), mw.Field("LONG", 3),
             mw.Field("FLOAT", 4, digits=2), mw.Field("DOUBLE", 5, digits=5), mw.Field("DATE", 6),
             mw.Field("TIME", 7), mw.Field("BOOL", 8), mw.Field("OTHER", 12, size=3), mw.Field("名称", 0, size=-2)]

VALUES = {"TEXT": "喆路", "BYTE": 200, "SHORT": -3, "LONG": 123456, "FLOAT": 0.45, "DOUBLE": -0.35,
          "DATE": (2024, 5, 1), "TIME": (9, 5, 3.25), "BOOL": 1, "OTHER": "abc"}


def corpus() -> list[tuple[str, mw.VectorFile, bytes]]:
    """Small valid files of every kind: with and without fields, deleted records,
    every point kind, polygons of several rings; texts in GBK, one character outside
    GB2312 among them."""
    files = []
    for kind in mw.VECTOR_KINDS:
        for fields in ([], ALL_TYPES[:4], ALL_TYPES):
            vf = mw.VectorFile(kind, fields, encoding="gbk")
            for k in range(4):
                flag = 0 if k == 2 else 1
                attributes = VALUES if k % 2 == 0 else {}
                if kind == "line":
                    vf.add_line([(k, 0.5), (k + 1, 1.5), (k + 1, 1.5)], attributes=attributes, flag=flag, Width=0.1)
                elif kind == "point":
                    vf.add_point(k * 1.5, -k, kind=[0, 1, 5, 4][k], text="标注", attributes=attributes, flag=flag)
                else:
                    a = vf.add_arc([(0, 0), (1, 0), (1, 1)], start=1, finish=2)
                    b = vf.add_arc([(1, 1), (0, 1), (0, 0)], start=2, finish=1)
                    vf.add_polygon([a, -b, 0, b] if k % 2 else [a, b], attributes=attributes, flag=flag)
            files.append((f"{kind}-{len(fields)}", vf, vf.build(head={"crs": 3, "projectionType": 5,
                                                                      "ellipsoidCode": 2})))
    return files


def _edges(vf: mw.VectorFile, size: int) -> list[int]:
    return sorted({p for p in vf.offsets.values() if 0 <= p <= size} | {0, 336, size})


def mutate(rng: random.Random, vf: mw.VectorFile, data: bytes) -> tuple[str, bytes]:
    """One or two mutations of ``data``: (description, mutated bytes)."""
    steps = []
    out = bytearray(data)
    for _ in range(1 if rng.random() < 0.7 else 2):
        choice = rng.random()
        if choice < 0.2:
            if rng.random() < 0.5:
                at = rng.randrange(len(out) + 1)
            else:
                at = max(0, min(len(out), rng.choice(_edges(vf, len(out))) + rng.randint(-3, 3)))
            del out[at:]
            steps.append(f"truncate {at}")
        elif choice < 0.45:
            for _ in range(rng.randint(1, 8)):
                if out:
                    bit = rng.randrange(len(out) * 8)
                    out[bit // 8] ^= 1 << (bit % 8)
            steps.append("flip bits")
        elif choice < 0.55:
            if out:
                at = rng.randrange(len(out))
                n = rng.randint(1, 16)
                out[at:at + n] = bytes(rng.getrandbits(8) for _ in range(n))
            steps.append("random bytes")
        else:
            name, at, code = rng.choice(vf.numbers)
            bits = struct.calcsize(code) * 8
            signed = code[-1].islower()
            low, high = (-(1 << (bits - 1)), (1 << (bits - 1)) - 1) if signed else (0, (1 << bits) - 1)
            value = rng.choice([0, 1, -1 if signed else high, low, high, rng.randint(low, high),
                                rng.randint(0, min(high, 4096))])
            if at + struct.calcsize(code) <= len(out):
                out[at:at + struct.calcsize(code)] = struct.pack(code, value)
            steps.append(f"{name}={value}")
    return "; ".join(steps), bytes(out)


ORDINARY = (Exception,)


@dataclass
class Tally:
    inputs: int = 0
    opened: int = 0
    errors: dict[str, int] = field(default_factory=dict)
    attribute_records: int = 0
    seconds: float = 0.0
    slowest: float = 0.0

    def add(self, outcome: str) -> None:
        self.errors[outcome] = self.errors.get(outcome, 0) + 1


class AttributeReads:
    """Reads the first attribute slots of an opened file through the probe and
    compares every way of reading them with the reading algorithm."""

    def __init__(self, probe, slots: int = 6):
        self.probe = probe
        self.slots = slots
        self.records = 0

        class NativeOwner(probe.VelmorBase):
            def __init__(self, field_struct, encoding):
                super().__init__()
                self.FieldStruct = field_struct
                self.Encoding = encoding

        self.native = NativeOwner

    def __call__(self, reader, image: bytes) -> int:
        code = reader.Parameters["fileTypeCode"]
        start = reader._featureDataHeads[9 if code == 2 else 2][0]
        fs = reader.FieldStruct
        native = self.native(fs, reader.Encoding)
        reads = 0
        for i in range(1, min(reader.RecordCount, self.slots) + 1):
            position = start + fs["fieldSize"] + i * fs["fieldLength"]
            expected, expected_error = outcome(lambda: read_attributes(reader, FileLike(image), position))
            for owner in (reader, native):
                got, error = outcome(lambda: self.probe.VectorProbe.readImage(owner, image, position))
                if not same_error(error, expected_error) or got != expected:
                    raise AssertionError(f"attribute slot {i} at {position}: {got!r} / {error!r}, "
                                         f"reference {expected!r} / {expected_error!r}")
            reads += 1
        self.records += reads
        return reads


def check(reader_class, path: str, encoding: str = "GB2312", *, features: int = 64,
          attributes: AttributeReads | None = None) -> str:
    """Opens ``path`` both ways; raises AssertionError on any difference. Answers the
    outcome: "opened" or the exception's type name."""
    reader = reader_class.__new__(reader_class)
    error = None
    try:
        reader.__init__(path, None, encoding)
    except Exception as e:  # noqa: BLE001 - compared with the reference below
        error = e
    expected, expected_error = open_reference(path, None, encoding)
    if not same_error(error, expected_error):
        raise AssertionError(f"{path}: raised {error!r}, reference {expected_error!r}")
    if bitwise(vars(reader)) != bitwise(expected):
        raise AssertionError(f"{path}: attributes {vars(reader)!r} differ from {expected!r}")
    if error is not None:
        return type(error).__name__
    if attributes is not None:
        with open(path, "rb") as f:
            attributes(reader, f.read())
    iterate = getattr(reader, "getFeature", None)
    if iterate is not None:
        try:
            for n, _ in enumerate(iterate()):
                if n >= features:
                    break
        except ORDINARY:
            pass
    return "opened"


def run(reader_class, directory, *, count: int, seed: int, budget: float | None = None,
        on_input=None, probe=None) -> Tally:
    """Checks ``count`` mutated inputs (or as many as ``budget`` seconds allow)."""
    rng = random.Random(seed)
    files = corpus()
    tally = Tally()
    path = str(directory / "mutant.wl")
    attributes = AttributeReads(probe) if probe is not None else None
    start = time.perf_counter()
    for i in range(count):
        name, vf, data = files[rng.randrange(len(files))]
        what, mutated = mutate(rng, vf, data)
        with open(path, "wb") as f:
            f.write(mutated)
        pick = rng.random()
        encoding = ("GB2312" if pick < 0.6 else rng.choice(["GBK", "cp936"]) if pick < 0.9
                    else rng.choice(["utf-8", "latin-1", "utf-16-le"]))
        if on_input is not None:
            on_input(i, name, what)
        t = time.perf_counter()
        try:
            result = check(reader_class, path, encoding, attributes=attributes)
        except AssertionError as failure:
            raise AssertionError(f"input {i} (seed {seed}, {name}: {what}): {failure}") from None
        t = time.perf_counter() - t
        tally.slowest = max(tally.slowest, t)
        tally.inputs += 1
        tally.opened += result == "opened"
        tally.add(result)
        if budget is not None and time.perf_counter() - start > budget:
            break
    tally.seconds = time.perf_counter() - start
    tally.attribute_records = attributes.records if attributes is not None else 0
    return tally
