"""MapGisFile: the class, opening a vector file and what a failed opening leaves."""

from __future__ import annotations

import errno
import math
import os
import struct
import time

import pytest
from hypothesis import given, settings, strategies as st

import velmorpy
from velmorpy import MapGisFile
from support import mapgis_writer as mw
from support.file_permissions import file_permissions_apply
from support.vector_reference import bitwise, open_reference, same_error
from conftest import traceback_names

LAYOUTS = [
    ("_MapGisFile__FeatureFileHead", "<8s3i71s2c16s2c13d1c2d28s6i20s4d", 336, 38),
    ("_MapGisFile__FeatureDataHead", "<2i1h", 10, 3),
    ("_MapGisFile__FeatureFieldHead", "<2c1h2c6s2i4s128s128s40s2c1h1i1h18s", 348, 18),
    ("_MapGisFile__FeatureField", "<20s1B1i2h1B3c2h2s", 39, 12),
    ("_MapGisFile__FeaturePointHead", "<1B1h1i2d8s1b1B", 33, 8),
    ("_MapGisFile__FeaturePointString", "<4f2h2B20s1i4s1i", 54, 12),
    ("_MapGisFile__FeaturePointMarker", "<1i3f26s1i4s1i", 54, 8),
    ("_MapGisFile__FeaturePointCircle", "<1d1i1f1B25s1i4s1i", 54, 8),
    ("_MapGisFile__FeaturePointArc", "<1d3f22s1i4s1i", 54, 8),
    ("_MapGisFile__FeaturePointImage", "<2d1f", 20, 3),
    ("_MapGisFile__FeaturePointText", "<4f2h1B3f1B8s1i4s1i", 54, 15),
    ("_MapGisFile__FeaturePolyline", "<2B5i1h2B1i1f1B2f3i1h", 57, 19),
    ("_MapGisFile__FeaturePolygon", "<1B3i1h2f1h1i1B1h8s", 40, 12),
    ("_MapGisFile__Topology", "<4i8s", 24, 5),
    ("_MapGisFile__FeatureNode", "<2d2h31s", 51, 5),
]

ATTRIBUTE_ORDER = ["subscribers", "FileName", "FileType", "BBox", "EPSG", "Parameters", "TimeStamp",
                   "RecordCount", "FeatureCount", "PcolorLibFile", "Encoding", "FieldStruct", "StyleItems",
                   "_featureDataHeads"]

FIELDS = [mw.Field("NAME", 0, size=12, length=12), mw.Field("ID", 3, length=8), mw.Field("AREA", 5, length=15, digits=6),
          mw.Field("RATE", 4, digits=2), mw.Field("FLAG", 8), mw.Field("DAY", 6), mw.Field("AT", 7),
          mw.Field("SMALL", 2), mw.Field("CODE", 1), mw.Field("名称", 9, size=6)]


class Keeping(MapGisFile):
    """Keeps what the constructor set before an error escaped it."""

    def __init__(self, *args, **kwargs):
        self.error = None
        try:
            super().__init__(*args, **kwargs)
        except BaseException as error:  # noqa: BLE001
            self.error = error


def state(reader) -> dict:
    """The reader's attributes in their order, without the test's own."""
    return {k: v for k, v in vars(reader).items() if k != "error"}


def open_descriptors() -> int:
    return len(os.listdir("/proc/self/fd"))


def sample(kind: str, fields=FIELDS, records: int = 3) -> mw.VectorFile:
    vf = mw.VectorFile(kind, fields)
    for k in range(records):
        flag = 0 if k == 1 else 1
        if kind == "line":
            vf.add_line([(k, -k), (k + 0.5, k * 2.0)], flag=flag, Color=k)
        elif kind == "point":
            vf.add_point(k + 0.25, -k - 0.5, kind=k % 6, text=f"点{k}", flag=flag)
        else:
            a = vf.add_arc([(k, 0), (k + 1, 0), (k, 1), (k, 0)], start=k + 1, finish=k + 1)
            vf.add_polygon([a], flag=flag)
    return vf


@pytest.fixture
def reader(tmp_path):
    """Writes a file and opens it with MapGisFile (or a subclass); checks it against the
    reference opening and that no descriptor is left open."""

    def make(data: bytes, *args, cls=Keeping, name="f.wl", **kwargs):
        path = str(mw.write(tmp_path / name, data))
        before = open_descriptors()
        r = cls(path, *args, **kwargs)
        assert open_descriptors() == before
        expected, error = open_reference(path, *args, **kwargs)
        if cls is Keeping:
            assert same_error(r.error, error), (r.error, error)
            assert bitwise(state(r)) == bitwise(expected)
        return r

    return make


# --- the class -----------------------------------------------------------------------

class TestClass:
    def test_layouts_in_order(self):
        own = [k for k in vars(MapGisFile) if k.startswith("_MapGisFile__")]
        assert own == [name for name, *_ in LAYOUTS]
        for name, text, size, values in LAYOUTS:
            layout = getattr(MapGisFile, name)
            assert type(layout) is str and layout == text
            assert struct.calcsize(layout) == size
            assert len(struct.unpack(layout, bytes(size))) == values
        assert not hasattr(MapGisFile, "__FeatureFileHead")

    def test_namespace_order(self):
        names = [k for k in vars(MapGisFile) if k not in ("__module__", "__qualname__", "__doc__",
                                                          "__dict__", "__weakref__", "__firstlineno__",
                                                          "__static_attributes__")]
        operations = ["__init__", "describeProperty", "getCapabilities", "getFeature", "saveAsGeoJson"]
        assert names == [n for n, *_ in LAYOUTS] + operations[:len(names) - len(LAYOUTS)]
        assert names[len(LAYOUTS):len(LAYOUTS) + 3] == operations[:3]

    def test_class_identity(self):
        assert MapGisFile.__bases__ == (velmorpy.VelmorBase,)
        assert MapGisFile.__module__ == "src.velmorpy"
        assert MapGisFile.__qualname__ == "MapGisFile"
        assert MapGisFile.__doc__ == "\nMapGis点线面文件读取类\n    "
        assert velmorpy.MapGisFile is MapGisFile

    def test_constructor_signature(self):
        init = MapGisFile.__init__
        assert init.__qualname__ == "MapGisFile.__init__"
        assert init.__defaults__ == (None, "GB2312")
        assert init.__annotations__ == {"mapGisFile": "str", "mapGisColorLib": "str", "encoding": "str"}
        for word in ("TimeStamp", "BBox", "EPSG", "Parameters", "FileType", "RecordCount", "FeatureCount",
                     "FieldStruct", "4326", "4610", "wt", "wl", "wp", "GB2312"):
            assert word in init.__doc__

    @pytest.mark.parametrize("name, result", [("describeProperty", "Union[list, None]"),
                                              ("getCapabilities", "Union[dict, None]")])
    def test_summary_signatures(self, name, result):
        op = getattr(MapGisFile, name)
        assert op.__qualname__ == f"MapGisFile.{name}"
        assert op.__annotations__ == {"return": result}
        assert op.__doc__


# --- readers of each kind ----------------------------------------------------------------

@pytest.mark.parametrize("kind, file_type", [("line", "LineString"), ("point", "Point"), ("polygon", "Polygon")])
def test_each_kind(reader, kind, file_type):
    vf = sample(kind)
    r = reader(vf.build(head={"xMin": -1.5, "yMin": 2.0, "xMax": 3.25, "yMax": 4.0, "crs": 3,
                              "projectionType": 5, "ellipsoidCode": 2, "units": 1}), "Pcolor.lib", "gbk")
    assert r.error is None
    extra = ["ArcTotalCount", "ArcValidCount"] if kind == "polygon" else []
    assert list(state(r)) == ATTRIBUTE_ORDER + extra
    assert r.FileType == file_type and r.FileName.endswith("f.wl")
    assert r.BBox == [-1.5, 2.0, 3.25, 4.0] and type(r.BBox) is list
    assert r.EPSG == 4610
    assert r.RecordCount == 3 and r.FeatureCount == 2
    assert r.PcolorLibFile == "Pcolor.lib" and r.Encoding == "gbk" and r.StyleItems is None
    assert list(r.Parameters) == [
        "projectionTypeCode", "fileTypeCode", "ellipsoidCode", "unitsCode", "central_meridian",
        "latitude_of_origin", "standard_parallel_1", "standard_parallel_2", "false_easting",
        "false_northing", "ellipsoidElevation", "projectionElevation"]
    assert r.Parameters["fileTypeCode"] == mw.VECTOR_TYPE_CODE[kind]
    assert list(r.FieldStruct) == ["fieldCount", "fieldLength", "fieldSize", "recordCount", "featureCount", "fields"]
    assert r.FieldStruct["recordCount"] == 3 and r.FieldStruct["featureCount"] == 2
    assert len(r._featureDataHeads) == 10 and all(type(e) is tuple and len(e) == 3 for e in r._featureDataHeads)
    if kind == "polygon":
        assert (r.ArcTotalCount, r.ArcValidCount) == (3, 3)
    else:
        for name in ("ArcTotalCount", "ArcValidCount"):
            with pytest.raises(AttributeError):
                getattr(r, name)


def test_field_descriptions(reader):
    r = reader(sample("line").build())
    assert r.FieldStruct["fields"] == [
        {"name": "NAME", "type": "string", "typeCode": 0, "size": 12, "length": 12},
        {"name": "ID", "type": "long", "typeCode": 3, "size": 4, "length": 8},
        {"name": "AREA", "type": "double", "typeCode": 5, "size": 8, "length": 15, "decimal": 6},
        {"name": "RATE", "type": "float", "typeCode": 4, "size": 4, "length": 4, "decimal": 2},
        {"name": "FLAG", "type": "bool", "typeCode": 8, "size": 1, "length": 1},
        {"name": "DAY", "type": "string", "typeCode": 6, "size": 4, "length": 4},
        {"name": "AT", "type": "string", "typeCode": 7, "size": 10, "length": 10},
        {"name": "SMALL", "type": "int", "typeCode": 2, "size": 2, "length": 2},
        {"name": "CODE", "type": "byte", "typeCode": 1, "size": 1, "length": 1},
        {"name": "名称", "type": "string", "typeCode": 9, "size": 6, "length": 6},
    ]
    assert [list(d) for d in r.FieldStruct["fields"]][2] == ["name", "type", "typeCode", "size", "length", "decimal"]


@pytest.mark.parametrize("code, name", [(0, "string"), (1, "byte"), (2, "int"), (3, "long"), (4, "float"),
                                        (5, "double"), (6, "string"), (7, "string"), (8, "bool"), (9, "string"),
                                        (255, "string")])
def test_field_type_names(reader, code, name):
    r = reader(mw.VectorFile("point", [mw.Field("F", code, size=-3, length=-4, digits=200)]).build())
    (field,) = r.FieldStruct["fields"]
    assert field["type"] == name and field["typeCode"] == code
    assert (field["size"], field["length"]) == (-3, -4)
    assert ("decimal" in field) == (code in (4, 5))


@pytest.mark.parametrize("raw, expected", [
    (b"ABC\0DEF", "ABC"), (b"  A  ", "  A"), (b"\xb2\xe2\xca\xd4\xa1\xa1", "测试"), (b"A\xff", "A"),
    (b"\0tail", ""), (b"x" * 20, "x" * 20),
])
def test_field_names_are_decoded_texts(reader, raw, expected):
    r = reader(mw.VectorFile("line", [mw.Field(raw, 3)]).build())
    assert r.FieldStruct["fields"][0]["name"] == expected


@pytest.mark.parametrize("count", [0, -1, -32768])
def test_no_field_records_for_a_count_of_zero_or_below(reader, count):
    r = reader(sample("polygon").build(field_head={"fieldCount": count}))
    assert r.FieldStruct["fields"] == [] and r.FieldStruct["fieldCount"] == count


@pytest.mark.parametrize("crs, projection, ellipsoid, units, expected", [
    (0, 9, 9, 9, 0), (1, 0, 7, 4, 4326), (1, 0, 7, 3, -1), (1, 1, 7, 4, -1), (3, 3, 0, 0, 9802),
    (3, 2, 9, 9, 9822), (3, 4, 0, 0, 9804), (3, 5, 1, 0, 4214), (3, 5, 2, 7, 4610), (3, 5, 3, 0, -3),
    (2, 5, 2, 0, -2), (255, 0, 0, 0, -255), (3, 6, 1, 0, -3),
])
def test_epsg_rules(reader, crs, projection, ellipsoid, units, expected):
    head = {"crs": crs, "projectionType": projection, "ellipsoidCode": ellipsoid, "units": units}
    r = reader(sample("line", records=0).build(head=head))
    assert r.EPSG == expected
    assert (r.Parameters["projectionTypeCode"], r.Parameters["ellipsoidCode"], r.Parameters["unitsCode"]) == (
        projection, ellipsoid, units)


@pytest.mark.parametrize("kind, head, record_count, feature_count", [
    ("line", {"total": 1, "valid": 0}, 0, 0),
    ("line", {"total": 0, "valid": 5}, -1, 5),
    ("point", {"total": -2**31, "valid": 2**31 - 1}, -2**31 - 1, 2**31 - 1),
    ("polygon", {"totalPolygons": 2**31 - 1, "validPolygons": -7, "total": -2**31, "valid": 9}, 2**31 - 2, -7),
])
def test_counts_are_taken_as_stored(reader, kind, head, record_count, feature_count):
    r = reader(sample(kind).build(head=head))
    assert (r.RecordCount, r.FeatureCount) == (record_count, feature_count)
    assert (r.FieldStruct["recordCount"], r.FieldStruct["featureCount"]) == (record_count, feature_count)
    if kind == "polygon":
        assert (r.ArcTotalCount, r.ArcValidCount) == (-2**31 - 1, 9)


def test_projection_values_pass_through(reader):
    values = {"central_meridian": 117.0, "latitude_of_origin": -0.0, "standard_parallel_1": math.inf,
              "standard_parallel_2": math.nan, "false_easting": 500000.0, "false_northing": -1e300,
              "ellipsoidElevation": 5e-324, "projectionElevation": 1.5}
    r = reader(sample("point").build(head=values))
    assert bitwise({k: r.Parameters[k] for k in values}) == bitwise(values)


def test_directory_entries_are_kept_whatever_they_hold(reader):
    vf = sample("line")
    data = vf.build(heads=13, directory={5: {"DataStart": -1, "DataCount": -2, "DataEndFlag": -32768},
                                         12: {"DataStart": 2**31 - 1, "DataEndFlag": 7}})
    r = reader(data)
    assert len(r._featureDataHeads) == 13
    assert r._featureDataHeads[5] == (-1, -2, -32768) and r._featureDataHeads[12][::2] == (2**31 - 1, 7)


def test_unused_fields_change_nothing(reader):
    junk = {"unknownString0": b"\xff" * 71, "unknownString1": b"\xee" * 16, "unknownString2": b"\x01" * 28,
            "unknownString3": b"\x02" * 20, "west": math.nan, "south": 1.0, "westX": 2.0, "southY": 3.0,
            "xDenominator": 4.0, "unknown0": 5.0, "unknown1": 6.0, "unknown2": b"\x09", "validNodes": -1,
            "totalNodes": 2**31 - 1}
    plain = reader(sample("polygon").build(), name="a.wp")
    noisy = reader(sample("polygon").build(head=junk, field_head={"Objects": -5, "records": 9, "Flag": 3,
                                                                  "DefaultWorkPath": b"\xff" * 128}), name="b.wp")
    ignore = {"FileName", "TimeStamp"}
    assert bitwise({k: v for k, v in state(noisy).items() if k not in ignore}) == bitwise(
        {k: v for k, v in state(plain).items() if k not in ignore})


def test_line_file_with_three_directory_entries_opens(reader):
    assert reader(sample("line").build(heads=3)).error is None


def test_the_colour_library_path_is_only_stored(reader):
    assert reader(sample("point").build(), "/no/such/Pcolor.lib").PcolorLibFile == "/no/such/Pcolor.lib"


def test_keyword_arguments_and_independent_readers(tmp_path):
    path = str(mw.write(tmp_path / "k.wt", sample("point").build()))
    a = MapGisFile(encoding="gbk", mapGisFile=path, mapGisColorLib=None)
    b = MapGisFile(path)
    assert a.Encoding == "gbk" and b.Encoding == "GB2312"
    assert a.BBox == b.BBox and a.BBox is not b.BBox and a.subscribers is not b.subscribers
    assert a.FieldStruct["fields"] is not b.FieldStruct["fields"]


def test_file_name_is_the_text_given(tmp_path, monkeypatch):
    mw.write(tmp_path / "d" / "x.wl", sample("line").build())
    monkeypatch.chdir(tmp_path)
    name = "".join(["d/", "./x.wl"])
    assert MapGisFile(name).FileName is name


@pytest.mark.parametrize("zone, offset", [("CST-8", "+0800"), ("UTC0", "+0000"), ("EST5", "-0500")])
def test_time_stamp_is_local_modification_time(tmp_path, monkeypatch, zone, offset):
    path = mw.write(tmp_path / "t.wl", sample("line").build())
    os.utime(path, (1_700_000_000.75, 1_700_000_000.75))
    monkeypatch.setenv("TZ", zone)
    time.tzset()
    try:
        stamp = MapGisFile(str(path)).TimeStamp
    finally:
        monkeypatch.undo()
        time.tzset()
    assert stamp.endswith(offset)
    expected = {"+0800": "2023-11-15T06:13:20+0800", "+0000": "2023-11-14T22:13:20+0000",
                "-0500": "2023-11-14T17:13:20-0500"}[offset]
    assert stamp == expected


# --- files that do not open ------------------------------------------------------------

@pytest.mark.parametrize("make_path", [
    pytest.param(lambda p: str(p / "missing.wl"), id="missing"),
    pytest.param(lambda p: str(p), id="folder"),
    pytest.param(lambda p: (os.symlink(p / "nowhere", p / "dangling"), str(p / "dangling"))[1], id="dangling link"),
])
def test_no_regular_file(tmp_path, make_path):
    path = make_path(tmp_path)
    r = Keeping(path, None, "no-such-codec")
    assert type(r.error) is FileNotFoundError
    assert r.error.args == (path,) and r.error.errno is None and str(r.error) == path
    assert list(state(r)) == ATTRIBUTE_ORDER[:-1] and r.FileName is None and r.Encoding == "no-such-codec"
    assert "src.velmorpy.MapGisFile.__init__" in traceback_names(r.error)


BAD_MAGIC = [b"WMAP`D24", b"WMAP`D2\0", b"wmap`d21", b"WMAP`D2:", b"\0MAP`D21", b"WMAP`D2 "]


@pytest.mark.parametrize("magic", BAD_MAGIC)
def test_identification_not_of_a_vector_file(reader, magic):
    r = reader(sample("line").build(head={"identification": magic}))
    assert type(r.error) is Exception and str(r.error).endswith("f.wl] invalid file format.")
    assert r.BBox is None and not hasattr(r, "_featureDataHeads")


def test_identification_is_compared_after_decoding(reader):
    # Trailing white space goes before the comparison; a 16-bit code page reads other text.
    assert reader(sample("line").build(head={"identification": b"WMAP`D21"}), None, "utf-8").error is None
    assert type(reader(sample("line").build(), None, "utf-16-le").error) is Exception


@pytest.mark.parametrize("magic, code", [(b"WMAP`D21", 1), (b"WMAP`D22", 0), (b"WMAP`D23", 1), (b"WMAP`D21", 3),
                                         (b"WMAP`D22", -1), (b"WMAP`D23", 2**31 - 1)])
def test_identification_and_code_of_different_kinds(reader, magic, code):
    r = reader(sample("polygon").build(head={"identification": magic, "fileTypeCode": code}))
    assert type(r.error) is Exception and "invalid file format." in str(r.error)
    # Read before the kind test: box, EPSG, parameters and directory.
    assert r.BBox is not None and r.Parameters["fileTypeCode"] == code and len(r._featureDataHeads) == 10
    assert r.FileType is None and r.RecordCount is None


def test_the_message_holds_the_path_as_given(tmp_path, monkeypatch):
    mw.write(tmp_path / "data" / "roads.wl", sample("line").build(head={"fileTypeCode": 2}))
    monkeypatch.chdir(tmp_path)
    with pytest.raises(Exception) as info:
        MapGisFile("data/roads.wl")
    assert type(info.value) is Exception and str(info.value) == "[data/roads.wl] invalid file format."


@pytest.mark.parametrize("size", [0, 1, 8, 335])
def test_short_head(reader, size):
    r = reader(sample("line").build()[:size])
    assert type(r.error) is struct.error and str(r.error) == "unpack requires a buffer of 336 bytes"


def test_wrong_code_with_a_broken_directory_reports_the_directory(reader):
    r = reader(sample("point").build(head={"fileTypeCode": 0, "start": 10**9}))
    assert type(r.error) is struct.error and str(r.error) == "unpack requires a buffer of 10 bytes"


def test_bad_magic_beats_a_broken_directory(reader):
    r = reader(sample("point").build(head={"identification": b"XXXX", "start": -5}))
    assert type(r.error) is Exception


@pytest.mark.parametrize("kind, build, error, text", [
    ("line", {"head": {"start": -1}}, OSError, None),
    ("line", {"head": {"start": -2**31}}, OSError, None),
    ("line", {"head": {"start": 2**31 - 1}}, struct.error, "unpack requires a buffer of 10 bytes"),
    ("point", {"head": {"heads": 2**31 - 1}}, struct.error, "unpack requires a buffer of 10 bytes"),
    ("line", {"heads": 2}, IndexError, "list index out of range"),
    ("polygon", {"heads": 9}, IndexError, "list index out of range"),
    ("point", {"heads": 0}, IndexError, "list index out of range"),
    ("line", {"directory": {2: {"DataStart": -1}}}, OSError, None),
    ("polygon", {"directory": {9: {"DataStart": 0x7FFFFFFF}}}, struct.error, "unpack requires a buffer of 348 bytes"),
    ("point", {"field_head": {"fieldCount": 32767}}, struct.error, "unpack requires a buffer of 39 bytes"),
])
def test_out_of_range_offsets_and_counts(reader, kind, build, error, text):
    r = reader(sample(kind).build(**build))
    assert type(r.error) is error
    if error is OSError:
        assert r.error.errno == errno.EINVAL
    else:
        assert str(r.error) == text
    assert "src.velmorpy.MapGisFile.__init__" in traceback_names(r.error)


def test_truncated_field_records_leave_five_keys(reader):
    vf = sample("line")
    data = vf.build()
    r = reader(data[:vf.offsets["fields"] + 39 * 3 + 20])
    assert type(r.error) is struct.error and str(r.error) == "unpack requires a buffer of 39 bytes"
    assert list(r.FieldStruct) == ["fieldCount", "fieldLength", "fieldSize", "recordCount", "featureCount"]


def test_unknown_code_page(reader):
    r = reader(sample("line").build(), None, "no-such-codec")
    assert type(r.error) is LookupError and r.BBox is None


@file_permissions_apply
def test_open_errors_propagate(tmp_path):
    path = mw.write(tmp_path / "p.wl", sample("line").build())
    path.chmod(0)
    r = Keeping(str(path))
    assert type(r.error) is PermissionError and r.TimeStamp is not None and r.BBox is None


@pytest.mark.parametrize("call, message", [
    (lambda: MapGisFile(None), "Argument 'mapGisFile' has incorrect type (expected str, got NoneType)"),
    (lambda: MapGisFile(b"x.wl"), "Argument 'mapGisFile' has incorrect type (expected str, got bytes)"),
    (lambda: MapGisFile("x", 5), "Argument 'mapGisColorLib' has incorrect type (expected str, got int)"),
    (lambda: MapGisFile("x", None, None), "Argument 'encoding' has incorrect type (expected str, got NoneType)"),
    (lambda: MapGisFile(), "__init__() takes at least 2 positional arguments (1 given)"),
    (lambda: MapGisFile("a", "b", "c", "d"), "__init__() takes at most 4 positional arguments (5 given)"),
    (lambda: MapGisFile(file="x"), "__init__() got an unexpected keyword argument 'file'"),
    (lambda: MapGisFile("x", mapGisFile="y"), "__init__() got multiple values for keyword argument 'mapGisFile'"),
])
def test_argument_errors(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == message


def test_refused_call_sets_nothing():
    obj = Keeping.__new__(Keeping)
    with pytest.raises(TypeError):
        MapGisFile.__init__(obj, "x", encoding=None)
    assert vars(obj) == {}


def test_subclass_of_str_refused_with_a_note(tmp_path):
    class Path(str):
        pass
    with pytest.raises(TypeError) as info:
        MapGisFile(Path("x"))
    assert info.value.__notes__


# --- reading goes through the object ------------------------------------------------------

def test_byte_helpers_are_called_on_the_object(reader):
    calls = []

    class Tracing(MapGisFile):
        def bytesToStr(self, data, encoding="GB2312"):
            calls.append(("text", bytes(data[:4]), encoding))
            return super().bytesToStr(data, encoding)

        def bytesInteger(self, data):
            calls.append(("code", data))
            return super().bytesInteger(data)

    fields = [mw.Field("A", 3), mw.Field("B", 0, size=2)]
    r = reader(mw.VectorFile("line", fields).build(head={"crs": b"\x03", "units": b"\x02"}), None, "gbk", cls=Tracing)
    assert calls == [("text", b"WMAP", "gbk"), ("code", b"\0"), ("code", b"\0"), ("code", b"\x02"),
                     ("code", b"\x03"), ("text", b"A\0\0\0", "gbk"), ("text", b"B\0\0\0", "gbk")]
    assert r.EPSG == -3


def test_helpers_answering_other_values_are_compared_as_the_interpreter_compares(reader):
    class Loose(MapGisFile):
        def bytesInteger(self, data):
            return float(int.from_bytes(data, "little"))   # 3.0 == 3

        def bytesToStr(self, data, encoding="GB2312"):
            text = super().bytesToStr(data, encoding)
            return Text(text)

    class Text(str):
        pass

    r = reader(sample("point").build(head={"crs": 3, "projectionType": 5, "ellipsoidCode": 1}), cls=Loose)
    assert r.EPSG == 4214 and r.FileType == "Point"
    assert r.Parameters["unitsCode"] == 0.0 and type(r.Parameters["unitsCode"]) is float
    r = reader(sample("point").build(head={"crs": 7}), cls=Loose)
    assert r.EPSG == -7.0 and type(r.EPSG) is float


def test_layouts_are_read_through_the_object(reader):
    class BigEndianDirectory(Keeping):
        _MapGisFile__FeatureDataHead = ">2i1h"

    data = sample("line").build(heads=4)
    r = reader(data, cls=BigEndianDirectory)
    assert r._featureDataHeads == [struct.unpack(">2i1h", data[336 + 10 * k:346 + 10 * k]) for k in range(4)]
    assert r.error is not None

    class Padded(Keeping):
        _MapGisFile__FeatureFieldHead = "<2c1h2c6s2i4s128s128s40s2c1h1i1h17sx"
        _MapGisFile__FeatureField = "<20s1B1i2h1B3c2h1sx"

    r = reader(sample("polygon").build(), cls=Padded)
    assert r.error is None
    assert [f["name"] for f in r.FieldStruct["fields"]] == [f.name for f in FIELDS]


class TwoValueEntries(Keeping):
    _MapGisFile__FeatureDataHead = "<1i6s"


class ShadowingInstance(Keeping):
    def __init__(self, *args):
        self._MapGisFile__FeatureDataHead = "<1i6s"
        super().__init__(*args)


@pytest.mark.parametrize("cls", [TwoValueEntries, ShadowingInstance])
def test_directory_entries_are_what_the_layout_unpacks(reader, cls):
    r = reader(sample("point").build(heads=3), cls=cls)
    assert [len(e) for e in r._featureDataHeads] == [2, 2, 2]
    assert type(r.error) is ValueError and str(r.error) == "not enough values to unpack (expected 3, got 2)"


@settings(max_examples=120, deadline=None)
@given(head=st.binary(min_size=336 - 8, max_size=336 - 8), magic=st.sampled_from([b"WMAP`D21", b"WMAP`D22", b"WMAP`D23"]),
       tail=st.binary(max_size=800), encoding=st.sampled_from(["GB2312", "gbk", "utf-8", "latin-1"]))
def test_any_head_opens_like_the_reference(tmp_path_factory, head, magic, tail, encoding):
    path = str(mw.write(tmp_path_factory.mktemp("v") / "h.wl", magic + head + tail))
    r = Keeping(path, None, encoding)
    expected, error = open_reference(path, None, encoding)
    assert same_error(r.error, error), (r.error, error)
    assert bitwise(state(r)) == bitwise(expected)
