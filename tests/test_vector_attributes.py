"""The attribute reader of the feature iteration, through its probe module
(tests/probe/vector_probe.cpp), against the reading algorithm written in Python
(support.vector_reference.read_attributes).

Owners: for a reader derived from the probe's own VelmorBase, the module runs its own
bytesToStr and bytesInteger directly (the native path); for a plain object with Python
helpers, and a MapGisFile opened from a file, it calls them through the interpreter.
Both must give the same dictionaries, errors and reads.
"""

from __future__ import annotations

import errno
import json
import math
import os
import struct

import pytest
from hypothesis import given, settings, strategies as st

from velmorpy import MapGisFile
from support import mapgis_writer as mw
from support.vector_reference import FileLike, load_vector_probe, outcome, read_attributes, same_error
from conftest import traceback_names

ENTRY = "src.velmorpy.MapGisFile.getFeature.__GetProperties"


@pytest.fixture(scope="module")
def probe():
    module = load_vector_probe()
    if module is None:
        pytest.skip("the probe modules are built by scripts/test.sh (VELMOR_KIT_PROBE_DIR unset)")
    return module


def description(name, code, size=None, length=None, decimal=0):
    d = {"name": name, "type": "string", "typeCode": code,
         "size": size if size is not None else mw.ATTRIBUTE_WIDTHS.get(code, 0),
         "length": length if length is not None else 9}
    if code in (4, 5):
        d["decimal"] = decimal
    return d


class PlainOwner:
    """A MapGisFile stand-in whose helpers are Python functions."""

    def __init__(self, fields, encoding="GB2312"):
        self.FieldStruct = {"fields": fields}
        self.Encoding = encoding

    def bytesToStr(self, data, encoding="GB2312"):
        return data.split(b"\0", 1)[0].decode(encoding, "ignore").rstrip()

    def bytesInteger(self, data):
        return int.from_bytes(data, "little", signed=False)


@pytest.fixture(scope="module")
def owners(probe):
    class NativeOwner(probe.VelmorBase):
        def __init__(self, fields, encoding="GB2312"):
            super().__init__()
            self.FieldStruct = {"fields": fields}
            self.Encoding = encoding

    return {"native": NativeOwner, "plain": PlainOwner}


class Logged(FileLike):
    """A file object that records its seeks and reads."""

    def __init__(self, data):
        super().__init__(data)
        self.calls = []

    def seek(self, *args):
        self.calls.append(("seek", *args))
        return super().seek(*args)

    def read(self, *args):
        self.calls.append(("read", *args))
        return super().read(*args)


def check(probe, owner, image: bytes, position: int):
    """Both ways the probe reads (from an image, from a file object) against the
    reference; answers the dictionary (or raises what all three raised)."""
    expected, expected_error = outcome(lambda: read_attributes(owner, FileLike(image), position))
    for read in (lambda: probe.VectorProbe.readImage(owner, image, position),
                 lambda: probe.VectorProbe.readFile(owner, FileLike(image), position)):
        got, error = outcome(read)
        assert same_error(error, expected_error), (error, expected_error)
        assert got == expected
        if error is not None:
            assert ENTRY in traceback_names(error)
    if expected_error is not None:
        raise expected_error
    return probe.VectorProbe.readImage(owner, image, position)


@pytest.fixture(params=["native", "plain"])
def owner(request, owners):
    return owners[request.param]


# --- values --------------------------------------------------------------------------

VALUES = [
    # (type code, size, decimal, stored bytes, value)
    (6, 4, 0, bytes.fromhex("e8070501"), "2024-05-01"),
    (7, 10, 0, bytes([9, 5]) + struct.pack("<d", 3.25), "09:05:03.250"),
    (7, 10, 0, bytes([23, 59]) + struct.pack("<d", 59.9996), "23:59:60.000"),
    (7, 10, 0, bytes([0, 0]) + struct.pack("<d", -1.5), "00:00:-1.500"),
    (7, 10, 0, bytes([0, 0]) + struct.pack("<d", math.nan), "00:00:000nan"),
    (7, 10, 0, bytes([0, 0]) + struct.pack("<d", -math.inf), "00:00:00-inf"),
    (6, 4, 0, struct.pack("<HBB", 12345, 123, 7), "12345-123-07"),
    (8, 1, 0, b"\x02", True),
    (8, 1, 0, b"\x00", False),
    (1, 1, 0, b"\xff", 255),
    (2, 2, 0, b"\xff\xff", -1),
    (3, 4, 0, b"\xfe\xff\xff\xff", -2),
    (4, 4, 1, struct.pack("f", 0.1), 0.1),
    (4, 4, 0, struct.pack("f", 2.5), 2.0),
    (4, 4, 10, struct.pack("f", 0.1), 0.1000000015),
    (5, 8, 1, struct.pack("d", 0.45), 0.5),
    (5, 8, 1, struct.pack("d", 0.35), 0.3),
    (5, 8, 2, struct.pack("d", 0.125), 0.12),
    (0, 6, 0, "测试 ".encode("gb2312") + b"\0", "测试"),
    (9, 6, 0, b"abcdef", "abcdef"),
    (0, 0, 0, b"", ""),
]


@pytest.mark.parametrize("code, size, decimal, stored, value", VALUES)
def test_values(probe, owner, code, size, decimal, stored, value):
    fields = [description("F", code, size, decimal=decimal)]
    image = b"\xaa" * 7 + b"\x55" + stored + b"tail"
    result = check(probe, owner(fields), image, 7)
    entry = result["F"]
    assert list(entry) == (["type", "length", "decimal", "value"] if code in (4, 5) else ["type", "length", "value"])
    assert entry["value"] == value and type(entry["value"]) is type(value)
    assert entry["type"] == "string" and entry["length"] == 9


def test_negative_zero_and_non_finite_values(probe, owner):
    fields = [description("a", 5, decimal=1), description("b", 5, decimal=3), description("c", 4, decimal=2)]
    image = b"\0" + struct.pack("<dd", -0.01, -math.inf) + struct.pack("<I", 0xFFC00001)
    r = check(probe, owner(fields), image, 0)
    assert math.copysign(1.0, r["a"]["value"]) == -1.0 and r["b"]["value"] == -math.inf
    assert math.isnan(r["c"]["value"])


# Every finite double is a whole multiple of 2^-1074: at 1074 places or more its fixed
# text is exact, and reading it back gives the value itself.
PAST_THE_LAST_DIGIT = [1074, 1075, 4000, 10**6]
STORED_DOUBLES = [5e-324, -5e-324, 2.2250738585072014e-308, 1 / 3, -0.0, 0.0, 1.7976931348623157e308, math.inf,
                  -math.inf, math.nan, struct.unpack("<d", struct.pack("<Q", 0xFFF8000000000001))[0]]


@pytest.mark.parametrize("decimal", PAST_THE_LAST_DIGIT)
def test_decimal_counts_past_the_last_digit_of_every_double(probe, owner, decimal):
    fields = [description(f"D{k}", 5, decimal=decimal) for k in range(len(STORED_DOUBLES))]
    fields.append(description("F", 4, decimal=decimal))
    image = b"\0" + struct.pack(f"<{len(STORED_DOUBLES)}d", *STORED_DOUBLES) + struct.pack("<f", 1e-45)
    check(probe, owner(fields), image, 0)


def test_the_largest_decimal_count_rounds_without_the_text(tmp_path, run_python, monkeypatch):
    """A decimal count a script set to the largest the format takes: the fixed text would
    take gigabytes, the value is the stored one. Run with the address space limited."""
    limit = "resource.setrlimit(resource.RLIMIT_AS, (768 << 20, 768 << 20))"
    if os.environ.get("VELMOR_SANITIZED"):
        # The address sanitizer reserves more address space than any limit leaves: its
        # allocator refuses any one block above the same size instead.
        monkeypatch.setenv("ASAN_OPTIONS", os.environ.get("ASAN_OPTIONS", "") + ":max_allocation_size_mb=768")
        limit = ""
    vf = mw.VectorFile("line", [mw.Field("D", 5, digits=2), mw.Field("F", 4, digits=1)])
    stored = [1 / 3, -0.0, 5e-324, math.inf, math.nan]
    for value in stored:
        vf.add_line([(0, 0), (1, 1)], attributes={"D": value, "F": 0.1})
    path = mw.write(tmp_path / "l.wl", vf.build())
    done = run_python(f"""
        import math, resource, struct
        {limit}
        import velmorpy
        reader = velmorpy.MapGisFile({str(path)!r})
        for field in reader.FieldStruct["fields"]:
            field["decimal"] = 2**31 - 1
        for feature in reader.getFeature():
            values = [entry["value"] for entry in feature["properties"].values()]
            print(" ".join(struct.pack("<d", v).hex() for v in values))
        reader.saveAsGeoJson({str(tmp_path / "o.json")!r})
    """)
    expected = [" ".join(struct.pack("<d", v).hex() for v in (value, struct.unpack("<f", struct.pack("<f", 0.1))[0]))
                for value in stored]
    assert done.stdout.split("\n")[:-1] == expected
    written = json.loads((tmp_path / "o.json").read_text(encoding="utf-8"))
    assert [f["properties"]["D"] for f in written["features"]][:3] == [1 / 3, -0.0, 5e-324]


def test_field_list_and_dictionary(probe, owner):
    fields = [description("ID", 3, size=8), description("NAME", 0, size=4), description("ID", 1),
              description("X", 9, size=6)]
    image = b"\0" + struct.pack("<l", 5) + b"ab\0c" + b"\x07" + b"uvwxyz"
    r = check(probe, owner(fields), image, 0)
    # A code 3 field consumes 4 bytes whatever its size; a repeated name keeps its
    # first place with the later value.
    assert list(r) == ["ID", "NAME", "X"]
    assert r["ID"]["value"] == 7 and r["NAME"]["value"] == "ab" and r["X"]["value"] == "uvwxyz"


def test_one_seek_and_one_read_per_field(probe, owners):
    fields = [description("A", 0, size=3), description("B", 5, decimal=2), description("C", 7),
              description("D", 0, size=-5), description("E", 8)]
    image = bytes(40)
    for owner in owners.values():
        f = Logged(image)
        probe.VectorProbe.readFile(owner(fields), f, 10)
        # The negative text size reads nothing at all.
        assert f.calls == [("seek", 11), ("read", 3), ("read", 8), ("read", 10), ("read", 1)]


def test_empty_field_list_still_seeks(probe, owner):
    f = Logged(b"")
    assert probe.VectorProbe.readFile(owner([]), f, 99) == {}
    assert f.calls == [("seek", 100)]


@pytest.mark.parametrize("size", [-1, -2, -32768, -2**70])
def test_negative_text_size_reads_nothing(probe, owner, size):
    fields = [description("T", 0, size=size), description("N", 3)]
    r = check(probe, owner(fields), b"\0" + struct.pack("<l", 42) + b"rest", 0)
    assert r["T"]["value"] == "" and r["N"]["value"] == 42


# --- end of file --------------------------------------------------------------------------

@pytest.mark.parametrize("code, value", [(0, ""), (9, ""), (1, 0), (8, False)])
def test_text_byte_and_truth_at_the_end(probe, owner, code, value):
    fields = [description("A", 3), description("B", code, size=5)]
    r = check(probe, owner(fields), b"\0" + struct.pack("<l", 1), 0)
    assert r["B"]["value"] == value
    r = check(probe, owner(fields[1:]), b"", 1000)
    assert r["B"]["value"] == value


@pytest.mark.parametrize("code, size", [(2, 2), (3, 4), (4, 4), (5, 8), (6, 4), (7, 10)])
def test_short_numbers_raise_the_struct_error(probe, owner, code, size):
    fields = [description("A", 0, size=2), description("B", code, decimal=1)]
    with pytest.raises(struct.error) as info:
        check(probe, owner(fields), b"\0ab" + bytes(size - 1), 0)
    assert str(info.value) == f"unpack requires a buffer of {size} bytes"


def test_position_beyond_the_end(probe, owner):
    with pytest.raises(struct.error):
        check(probe, owner([description("A", 1), description("B", 3)]), b"\0\1", 10**12)


@pytest.mark.parametrize("position", [-2, -100, -2**63])
def test_negative_position_refused_before_any_field(probe, owner, position):
    with pytest.raises(OSError) as info:
        check(probe, owner([{"broken": 1}]), b"\0" * 8, position)
    assert info.value.errno == errno.EINVAL and str(info.value) == "[Errno 22] Invalid argument"


def test_position_minus_one_reads_from_the_start(probe, owner):
    assert check(probe, owner([description("A", 1)]), b"\x09", -1)["A"]["value"] == 9


# --- the field list as a script may leave it -------------------------------------------------

@pytest.mark.parametrize("fields, error", [
    ([{"type": "string", "typeCode": 0, "size": 1, "length": 1}], KeyError),
    ([{"name": "A", "type": "float", "typeCode": 4, "size": 4, "length": 4}], KeyError),
    ([description("A", 0, size=2.0)], TypeError),
    ([description("A", 0, size="2")], TypeError),
    ([description("A", 0, size=2**70)], OverflowError),
    ([description("A", 5, decimal=-1)], ValueError),
    ([description("A", 5, decimal=True)], ValueError),
    ([description(["unhashable"], 1)], TypeError),
    ([5], TypeError),
    (None, TypeError),
])
def test_broken_field_lists_raise_the_interpreters_errors(probe, owner, fields, error):
    with pytest.raises(error):
        check(probe, owner(fields), b"\0" + bytes(16), 0)


def test_errors_come_in_field_order(probe, owner):
    # A short number before a broken description: the number's error.
    fields = [description("A", 3), {"name": "B"}]
    with pytest.raises(struct.error):
        check(probe, owner(fields), b"\0\1", 0)
    with pytest.raises(KeyError):
        check(probe, owner(fields), b"\0" + bytes(4), 0)


@pytest.mark.parametrize("code, size, decimal, stored, value", [
    (4.0, 0, 2, struct.pack("f", 1.1), 1.1),            # compared as numbers: 4.0 == 4
    (True, 0, 0, b"\x07", 7),                            # True == 1: a byte
    ("1", 3, 0, b"abc", "abc"),                          # no code equals "1": text of its size
    (3, None, 0, b"xyz", "xyz"),                         # size None: to the end of the file
    (0, True, 0, b"ab", "a"),                            # True reads one byte
    (5, 8, 500, struct.pack("d", 1 / 3), float(format(1 / 3, ".500f"))),
    (5, 8, "2", struct.pack("d", 2 / 3), 0.67),
])
def test_unusual_descriptions(probe, owner, code, size, decimal, stored, value):
    field = {"name": "F", "type": "t", "typeCode": code, "size": size, "length": 1}
    if code in (4.0, 5):
        field["decimal"] = decimal
    if size is None:
        field["typeCode"] = 0
    r = check(probe, owner([field]), b"\0" + stored, 0)
    assert r["F"]["value"] == value


def test_field_list_and_code_page_are_read_at_each_call(probe, owner):
    fields = [description("N", 0, size=4)]
    reader = owner(fields)
    image = b"\0" + "名".encode("gbk") + b"\xff\xfe"
    assert check(probe, reader, image, 0)["N"]["value"] == "名"
    reader.Encoding = "latin-1"
    assert check(probe, reader, image, 0)["N"]["value"] == "Ãû\xff\xfe"
    fields.append(description("M", 1))
    assert list(check(probe, reader, image + b"\x05", 0)) == ["N", "M"]
    reader.FieldStruct = {"fields": []}
    assert check(probe, reader, image, 0) == {}


def test_unknown_code_page(probe, owner):
    reader = owner([description("N", 0, size=2)], "no-such-codec")
    with pytest.raises(LookupError):
        check(probe, reader, b"\0ab", 0)
    with pytest.raises(LookupError) as info:
        probe.VectorProbe.readImage(reader, b"\0ab", 0)
    names = traceback_names(info.value)
    assert ENTRY in names and names.index(ENTRY) < len(names) - 1
    # Nothing to decode: no codec is looked up.
    assert check(probe, owner([description("N", 0, size=2)], "no-such-codec"), b"\0\0b", 0)["N"]["value"] == ""


def test_code_page_that_is_not_text(probe, owner):
    with pytest.raises(TypeError):
        check(probe, owner([description("N", 0, size=2)], None), b"\0ab", 0)


def test_helpers_of_a_subclass_take_part(probe):
    class Overriding(probe.VelmorBase):
        def __init__(self):
            super().__init__()
            self.FieldStruct = {"fields": [description("T", 0, size=2), description("B", 1), description("Q", 8)]}
            self.Encoding = "ascii"

        def bytesToStr(self, data, encoding="GB2312"):
            return ("text", data, encoding)

        def bytesInteger(self, data):
            return ("code", data)

    r = check(probe, Overriding(), b"\0ab\x03\x00", 0)
    assert r["T"]["value"] == ("text", b"ab", "ascii")
    assert r["B"]["value"] == ("code", b"\x03")
    assert r["Q"]["value"] is True      # ("code", b"\0") != 0


def test_mapgis_file_as_the_owner(probe, tmp_path):
    fields = [mw.Field("名称", 0, size=8), mw.Field("ID", 3), mw.Field("AREA", 5, digits=2), mw.Field("DAY", 6),
              mw.Field("AT", 7), mw.Field("OK", 8), mw.Field("B", 1), mw.Field("F", 4, digits=1)]
    vf = mw.VectorFile("polygon", fields)
    values = {"名称": "湖泊", "ID": 12, "AREA": 0.125, "DAY": (2024, 5, 1), "AT": (9, 5, 3.25), "OK": 1, "B": 200,
              "F": 0.25}
    for k in range(3):
        a = vf.add_arc([(0, 0), (1, 1)], start=1, finish=1)
        vf.add_polygon([a], attributes=values if k != 1 else {})
    data = vf.build()
    reader = MapGisFile(str(mw.write(tmp_path / "a.wp", data)))
    length = reader.FieldStruct["fieldLength"]
    offset = reader._featureDataHeads[9][0] + reader.FieldStruct["fieldSize"]
    r = check(probe, reader, data, offset + 1 * length)
    assert {k: v["value"] for k, v in r.items()} == {
        "名称": "湖泊", "ID": 12, "AREA": 0.12, "DAY": "2024-05-01", "AT": "09:05:03.250", "OK": True, "B": 200,
        "F": 0.2}
    assert r["AREA"] == {"type": "double", "length": 8, "decimal": 2, "value": 0.12}
    empty = check(probe, reader, data, offset + 2 * length)
    assert empty["名称"]["value"] == "" and empty["DAY"]["value"] == "0000-00-00"


field_strategy = st.builds(
    lambda name, code, size, decimal: description(name, code, size, decimal=decimal),
    st.sampled_from(["A", "B", "名", "A"]), st.sampled_from([0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 77]),
    st.integers(-3, 12), st.integers(0, 12))


@settings(max_examples=250, deadline=None)
@given(fields=st.lists(field_strategy, max_size=8), image=st.binary(max_size=80), position=st.integers(-3, 90),
       native=st.booleans(), encoding=st.sampled_from(["GB2312", "utf-8", "latin-1"]))
def test_any_record_reads_like_the_reference(probe, owners, fields, image, position, native, encoding):
    owner = owners["native" if native else "plain"](fields, encoding)
    try:
        check(probe, owner, image, position)
    except Exception:  # noqa: BLE001 - the same error from every way of reading is what check asserts
        pass
