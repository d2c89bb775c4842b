"""The plain C++ attribute-record decoder against the interpreter's struct and format.

The decoder is what the feature iteration runs once per record; here it is compiled
into a small driver (tests/native/attribute_record_driver.cpp) and fed records whose
expected values come from the reading algorithm written with io, struct and str.format.
"""

from __future__ import annotations

import io
import math
import random
import struct

import pytest
from hypothesis import given, settings, strategies as st

from support.native_driver import compile_driver

WIDTHS = {1: 1, 2: 2, 3: 4, 4: 4, 5: 8, 6: 4, 7: 10, 8: 1}
LAYOUTS = {2: "<h", 3: "<l", 4: "f", 5: "d", 6: "<1H2B", 7: "<2B1d"}


def reference(fields, record: bytes) -> list[str]:
    """The driver's lines for one record, by the reading algorithm: one read per field."""
    f = io.BytesIO(record)
    lines = []
    for code, size, decimal in fields:
        if code in LAYOUTS:
            data = f.read(struct.calcsize(LAYOUTS[code]))
            try:
                values = struct.unpack(LAYOUTS[code], data)
            except struct.error as error:
                lines.append(f"error {error}")
                break
            if code in (2, 3):
                lines.append(f"integer {values[0]}")
            elif code in (4, 5):
                value = float(("{:." + str(decimal) + "f}").format(values[0]))
                lines.append(f"real {struct.unpack('<Q', struct.pack('<d', value))[0]:016x}")
            elif code == 6:
                lines.append("text " + "{:0>4d}-{:0>2d}-{:0>2d}".format(*values))
            else:
                lines.append("text " + "{:0>2d}:{:0>2d}:{:0>6.3f}".format(*values))
        elif code in (1, 8):
            data = f.read(1)
            n = int.from_bytes(data, "little", signed=False)
            lines.append(f"unsigned {n}" if code == 1 else f"truth {int(n != 0)}")
        else:
            # A negative stored size reads nothing, not the rest of the file.
            data = f.read(size) if size > 0 else b""
            lines.append("bytes " + (data.hex() or "-"))
    return lines + ["end"]


@pytest.fixture(scope="module")
def decoder(tmp_path_factory):
    driver = compile_driver(tmp_path_factory.mktemp("driver"), "attribute_record_driver",
                            ["src/mapgis/attribute_record.cpp"])

    def run(cases):
        text = "".join(f"{len(fields)} " + "".join(f"{c} {s} {d} " for c, s, d in fields)
                       + (record.hex() or "-") + "\n" for fields, record in cases)
        out, records = [], []
        for line in driver(text).splitlines():
            out.append(line)
            if line == "end":
                records.append(out)
                out = []
        return records

    return run


def check(decoder, cases):
    got = decoder(cases)
    expected = [reference(fields, record) for fields, record in cases]
    for case, g, e in zip(cases, got, expected):
        assert g == e, case


def f32(x: float) -> bytes:
    return struct.pack("f", x)


def f64(x: float) -> bytes:
    return struct.pack("d", x)


NAN_NEG = struct.pack("<Q", 0xFFF8000000000001)

# (fields as (code, size, decimal), record bytes after the skipped byte)
CASES = {
    "byte FF": ([(1, 1, 0)], b"\xff"),
    "int16 -1": ([(2, 2, 0)], b"\xff\xff"),
    "int32 -2": ([(3, 4, 0)], b"\xfe\xff\xff\xff"),
    "float 0.1 at one place": ([(4, 4, 1)], f32(0.1)),
    "float 2.5 at no place": ([(4, 4, 0)], f32(2.5)),
    "float 1.1 at two places": ([(4, 4, 2)], f32(1.1)),
    "float 0.1 at ten places": ([(4, 4, 10)], f32(0.1)),
    "double 0.45 at one place": ([(5, 8, 1)], f64(0.45)),
    "double 0.35 at one place": ([(5, 8, 1)], f64(0.35)),
    "double 0.125 at two places": ([(5, 8, 2)], f64(0.125)),
    "double -0.01 keeps its sign": ([(5, 8, 1)], f64(-0.01)),
    "double 2.5 ties to even": ([(5, 8, 0)], f64(2.5)),
    "double 3.5 ties to even": ([(5, 8, 0)], f64(3.5)),
    "double NaN": ([(5, 8, 3)], f64(math.nan)),
    "double negative NaN": ([(5, 8, 3)], NAN_NEG),
    "double infinities": ([(5, 8, 3), (5, 8, 0)], f64(math.inf) + f64(-math.inf)),
    "double max at 255 places": ([(5, 8, 255)], f64(1.7976931348623157e308)),
    "double tiny at 255 places": ([(5, 8, 255)], f64(5e-324)),
    "double 1e22 at no place": ([(5, 8, 0)], f64(1e22)),
    # From 1074 places on, every double's text is exact: the value itself.
    "doubles at 1074 places": ([(5, 8, 1074)] * 5, f64(5e-324) + f64(-1 / 3) + f64(-0.0) + f64(1e308) + NAN_NEG),
    "doubles at 1075 places": ([(5, 8, 1075)] * 3, f64(2.2250738585072014e-308) + f64(math.inf) + f64(0.1)),
    "float at 5000 places": ([(4, 4, 5000)], f32(1e-45)),
    "double 0.5 at no place": ([(5, 8, 0)], f64(0.5)),
    "date 2024-05-01": ([(6, 4, 0)], bytes.fromhex("e8070501")),
    "date zeros": ([(6, 4, 0)], bytes(4)),
    "date never cut": ([(6, 4, 0)], struct.pack("<HBB", 12345, 123, 7)),
    "date impossible": ([(6, 4, 0)], struct.pack("<HBB", 2023, 13, 0)),
    "time 09:05:03.250": ([(7, 10, 0)], bytes([9, 5]) + struct.pack("<d", 3.25)),
    "time rounds to sixty": ([(7, 10, 0)], bytes([23, 59]) + struct.pack("<d", 59.9996)),
    "time negative": ([(7, 10, 0)], bytes([0, 0]) + struct.pack("<d", -1.5)),
    "time NaN": ([(7, 10, 0)], bytes([0, 0]) + NAN_NEG),
    "time minus infinity": ([(7, 10, 0)], bytes([255, 255]) + struct.pack("<d", -math.inf)),
    "time huge seconds": ([(7, 10, 0)], bytes([1, 2]) + struct.pack("<d", 1e300)),
    "time negative zero": ([(7, 10, 0)], bytes([1, 2]) + struct.pack("<d", -0.0)),
    "bool 02 and 00": ([(8, 1, 0), (8, 1, 0)], b"\x02\x00"),
    "text cut by size": ([(0, 3, 0), (0, 2, 0)], b"abcde"),
    "text size zero reads nothing": ([(0, 0, 0), (3, 4, 0)], struct.pack("<l", 9)),
    "text negative size reads nothing": ([(0, -1, 0), (3, 4, 0)], struct.pack("<l", 9)),
    "text most negative size": ([(0, -32768, 0), (1, 1, 0)], b"\x07"),
    "unknown code reads its size": ([(9, 6, 0), (255, 2, 0)], b"abcdefgh"),
    "fixed width whatever the size": ([(3, 8, 0), (1, 0, 0)], struct.pack("<l", 5) + b"\x07"),
    "empty record, no fields": ([], b""),
}


@pytest.mark.parametrize("name", list(CASES))
def test_values(decoder, name):
    check(decoder, [CASES[name]])


END_OF_FILE = {
    "text short": ([(0, 10, 0)], b"abc"),
    "text at end": ([(1, 1, 0), (0, 4, 0)], b"\x01"),
    "byte at end is 0": ([(1, 1, 0)], b""),
    "truth at end is false": ([(8, 1, 0)], b""),
    "int16 short": ([(2, 2, 0)], b"\x01"),
    "int32 short after a text": ([(0, 2, 0), (3, 4, 0)], b"ab\x01\x02"),
    "float short": ([(4, 4, 2)], b""),
    "double short": ([(5, 8, 2)], b"\0" * 7),
    "date short": ([(6, 4, 0)], b"\0\0\0"),
    "time short": ([(7, 10, 0)], b"\0" * 9),
    "fields after a failure are not read": ([(3, 4, 0), (0, 4, 0)], b"\0\0"),
}


@pytest.mark.parametrize("name", list(END_OF_FILE))
def test_end_of_file(decoder, name):
    check(decoder, [END_OF_FILE[name]])


field = st.tuples(st.sampled_from([0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 200]),
                  st.integers(-3, 12), st.integers(0, 20))


@settings(max_examples=300, deadline=None)
@given(st.lists(st.tuples(st.lists(field, max_size=8), st.binary(max_size=60)), min_size=1, max_size=20))
def test_any_record_decodes_like_the_reference(decoder, cases):
    check(decoder, cases)


def test_rounding_of_random_values_at_every_place_count(decoder):
    rng = random.Random(8)
    cases = []
    for _ in range(3000):
        bits = rng.getrandbits(64)
        pick = rng.random()
        if pick < 0.5:
            # Values with few significant digits, where ties occur.
            bits = struct.unpack("<Q", struct.pack("<d", rng.randint(-10**6, 10**6) / 10 ** rng.randint(0, 6)))[0]
        elif pick < 0.6:
            # Whole numbers around 2^53, where the places no longer fit.
            bits = struct.unpack("<Q", struct.pack("<d", float(rng.randint(2**51, 2**55))))[0]
        cases.append(([(5, 8, rng.choice([0, 1, 2, 3, 6, 10, 17, 19, 20, 21, 22, 23, 30, 255]))],
                      struct.pack("<Q", bits)))
        cases.append(([(4, 4, rng.randint(0, 12))], struct.pack("<I", rng.getrandbits(32))))
    check(decoder, cases)
