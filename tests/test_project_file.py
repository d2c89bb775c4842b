"""MapGisProject: reading MapGIS project files into Description and Files."""

from __future__ import annotations

import math
import os
import struct

import pytest
from hypothesis import given, settings, strategies as st

import velmorpy
from velmorpy import MapGisProject
from support import mapgis_writer as mw
from support.file_permissions import file_permissions_apply

HEAD = mw.PROJECT_HEAD
ENTRY = mw.PROJECT_ENTRY

DESCRIPTION_KEYS = [
    "identification", "typeCode", "files", "title", "environment", "layoutWidth", "layoutHeight",
    "layoutRotate", "layoutXoffset", "layoutYoffset", "layoutXscale", "layoutYscale",
    "xMin", "yMin", "xMax", "yMax", "sourceFile"]

MEMBER_KEYS = [
    "type", "statusCode", "file", "description", "xmin", "ymin", "xmax", "ymax", "userType",
    "groupCode", "netWorkData", "scaleMin", "scaleMax", "labelFlag", "labelFields",
    "labelHeight", "labelColor", "labelFont", "legendType"]


def text(field: bytes, encoding: str = "GB2312") -> str:
    return field.split(b"\0", 1)[0].decode(encoding, "ignore").rstrip()


def code(field: bytes) -> int:
    return int.from_bytes(field, "little")


def reference_member(raw: bytes, encoding: str = "GB2312") -> dict:
    """The member-file dictionary of one entry, decoded with struct as an oracle."""
    v = dict(zip(ENTRY.fields, struct.unpack(ENTRY.layout, raw)))
    kind = {0: "LineString", 1: "Point", 2: "Polygon"}.get(code(v["Type"]), "Unknown")
    return {
        "type": kind, "statusCode": code(v["StatusCode"]), "file": text(v["File"], encoding),
        "description": text(v["Description"], encoding), "xmin": v["XMin"], "ymin": v["YMin"],
        "xmax": v["XMax"], "ymax": v["YMax"], "userType": code(v["UserType"]),
        "groupCode": code(v["GroupCode"]), "netWorkData": text(v["NetWorkData"], encoding),
        "scaleMin": v["ScaleMin"], "scaleMax": v["ScaleMax"], "labelFlag": code(v["LabelFlag"]),
        "labelFields": text(v["LabelFields"], encoding), "labelHeight": v["LabelHeight"],
        "labelColor": v["LabelColor"], "labelFont": code(v["LabelFont"]),
        "legendType": code(v["LegendType"]),
    }


def bitwise(d: dict) -> dict:
    """Floats by their bits, so that NaN compares equal to itself."""
    return {k: ("float", struct.pack("<d", v)) if isinstance(v, float) else v for k, v in d.items()}


@pytest.fixture
def project(tmp_path):
    """Writes a project file from header and entry fields (or raw bytes) and reads it."""
    def make(header=None, entries=(), *, raw=None, encoding="GB2312", tail=b"", cls=MapGisProject):
        data = raw if raw is not None else mw.project_file(header, entries, tail=tail)
        path = mw.write(tmp_path / "p.mpj", data)
        return cls(str(path), encoding)
    return make


def open_descriptors() -> int:
    return len(os.listdir("/proc/self/fd"))


# --- class surface --------------------------------------------------------------------

def test_class_layouts_and_constructor_signature():
    assert MapGisProject._MapGisProject__ProjectHead == "<8s1i1h4d640s60s2i7d1h1i169s128s"
    assert MapGisProject._MapGisProject__ProjectBody == "<2c128s128s4d2c32s2d1c21s1f1h2c30s"
    assert struct.calcsize(MapGisProject._MapGisProject__ProjectHead) == 1113
    assert struct.calcsize(MapGisProject._MapGisProject__ProjectBody) == 400
    own = [k for k in vars(MapGisProject) if not k.startswith("__") or k == "__init__"]
    assert own == ["_MapGisProject__ProjectHead", "_MapGisProject__ProjectBody", "__init__"]
    init = MapGisProject.__init__
    assert init.__qualname__ == "MapGisProject.__init__"
    assert init.__annotations__ == {"file": "str", "encoding": "str"}
    assert init.__defaults__ == ("GB2312",)
    assert MapGisProject.__bases__ == (velmorpy.VelmorBase,)
    assert MapGisProject.__doc__ and init.__doc__


# --- accepted files -------------------------------------------------------------------

HEADER = {
    "Title": "测试工程", "Environment": "C:\\MapGIS\\Slib", "XMin": -1.5, "YMin": 2.25,
    "XMax": 100.0, "YMax": 200.5, "layoutXoffset": 1.0, "layoutYoffset": 2.0,
    "layoutXscale": 3.0, "layoutYscale": 4.0, "LayoutRotate": 5.0, "LayoutWidth": 6.0,
    "LayoutHeight": 7.0, "Dictionary": 11, "Start": 12, "ProjectType": 13, "LegendStart": 14,
    "DefaultParameter": b"\x01" * 169, "UnUsed": b"\x02" * 128,
}

ENTRY_FIELDS = {
    "Type": 2, "StatusCode": 0xFF, "File": "区界.wp", "Description": "  说明 ", "XMin": 1.0,
    "YMin": 2.0, "XMax": 3.0, "YMax": 4.0, "UserType": 5, "GroupCode": 6, "NetWorkData": "net",
    "ScaleMin": 0.5, "ScaleMax": 1e6, "LabelFlag": 1, "LabelFields": "NAME",
    "LabelHeight": 0.1, "LabelColor": -1, "LabelFont": 7, "LegendType": 8, "UnUsed": b"\xff" * 30,
}


def test_description_and_files(project, tmp_path):
    p = project(HEADER, [ENTRY_FIELDS, {"Type": 1, "File": "点.wt"}])
    assert list(vars(p)) == ["subscribers", "Description", "Files"]
    assert p.Description == {
        "identification": "WMAP`D2:", "typeCode": 9, "files": 2, "title": "测试工程",
        "environment": "C:\\MapGIS\\Slib", "layoutWidth": 6.0, "layoutHeight": 7.0,
        "layoutRotate": 5.0, "layoutXoffset": 1.0, "layoutYoffset": 2.0, "layoutXscale": 3.0,
        "layoutYscale": 4.0, "xMin": -1.5, "yMin": 2.25, "xMax": 100.0, "yMax": 200.5,
        "sourceFile": str(tmp_path / "p.mpj")}
    assert list(p.Description) == DESCRIPTION_KEYS
    first, second = p.Files
    assert list(first) == MEMBER_KEYS and list(second) == MEMBER_KEYS
    assert first == {
        "type": "Polygon", "statusCode": 255, "file": "区界.wp", "description": "  说明",
        "xmin": 1.0, "ymin": 2.0, "xmax": 3.0, "ymax": 4.0, "userType": 5, "groupCode": 6,
        "netWorkData": "net", "scaleMin": 0.5, "scaleMax": 1e6, "labelFlag": 1,
        "labelFields": "NAME", "labelHeight": 0.10000000149011612, "labelColor": -1,
        "labelFont": 7, "legendType": 8}
    assert first["labelHeight"] != 0.1
    assert second["type"] == "Point" and second["file"] == "点.wt"
    assert type(p.Files) is list and type(p.Description) is dict


def test_source_file_is_the_text_given(tmp_path, monkeypatch):
    mw.write(tmp_path / "a" / "p.mpj", mw.project_file())
    monkeypatch.chdir(tmp_path)
    name = "".join(["a/", "./p.mpj"])
    p = MapGisProject(name)
    assert p.Description["sourceFile"] is name


@pytest.mark.parametrize("kind, name", [(0, "LineString"), (1, "Point"), (2, "Polygon"),
                                        (3, "Unknown"), (255, "Unknown")])
def test_member_kinds(project, kind, name):
    assert project(None, [{"Type": kind}]).Files[0]["type"] == name


@pytest.mark.parametrize("count, entries, files", [
    (0, [], 0),
    (-1, [ENTRY_FIELDS], 0),
    (-32768, [ENTRY_FIELDS], 0),      # 0x8000 as stored
    (1, [ENTRY_FIELDS, ENTRY_FIELDS], 1),  # entries after the count are ignored
])
def test_entry_count_from_the_header(project, count, entries, files):
    p = project({"Files": count}, entries)
    assert p.Description["files"] == count
    assert len(p.Files) == files


def test_header_only_file_of_exactly_1113_bytes(project):
    p = project(raw=mw.project_head(Files=0))
    assert p.Files == [] and p.Description["files"] == 0


def test_unused_header_fields_and_trailing_bytes_change_nothing(project):
    plain = project(None, [ENTRY_FIELDS])
    noisy = project({"Dictionary": -5, "Start": 99999, "LegendStart": 7, "ProjectType": -1,
                     "DefaultParameter": b"\xff" * 169, "UnUsed": b"\xee" * 128},
                    [ENTRY_FIELDS], tail=b"\xff" * 1000)
    assert noisy.Description == {**plain.Description, "sourceFile": noisy.Description["sourceFile"]}
    assert noisy.Files == plain.Files


@pytest.mark.parametrize("field, expected", [
    (b"ABC\0DEF", "ABC"),
    (b"  A  ", "  A"),
    (b"\xb2\xe2\xca\xd4\xa1\xa1", "测试"),   # ideographic space stripped
    (b"A\xff", "A"),                          # undecodable byte dropped
    (b"\0tail", ""),
    (b"x" * 60, "x" * 60),                    # fills the field, no terminator
])
def test_text_fields(project, field, expected):
    p = project({"Title": field}, [{"NetWorkData": field[:32], "LabelFields": field[:21]}])
    assert p.Description["title"] == expected
    assert p.Files[0]["netWorkData"] == text(field[:32])
    assert p.Files[0]["labelFields"] == text(field[:21])


def test_other_code_page(project):
    head = {"Title": "Проект".encode("cp1251")}
    p = project(head, [{"File": "Слой.wl".encode("cp1251")}], encoding="cp1251")
    assert p.Description["title"] == "Проект" and p.Files[0]["file"] == "Слой.wl"
    assert p.Description["identification"] == "WMAP`D2:"


def test_numbers_pass_through_unchanged(project):
    inf, nan = float("inf"), float("nan")
    p = project({"XMin": nan, "LayoutWidth": -inf, "TypeCode": 9},
                [{"XMax": inf, "LabelHeight": nan, "LabelColor": 0x7FFF, "ScaleMin": -0.0}])
    assert math.isnan(p.Description["xMin"]) and p.Description["layoutWidth"] == -inf
    entry = p.Files[0]
    assert entry["xmax"] == inf and math.isnan(entry["labelHeight"])
    assert entry["labelColor"] == 32767
    assert math.copysign(1.0, entry["scaleMin"]) == -1.0


@pytest.mark.parametrize("bits", [0x3DCCCCCD, 0x7F800001, 0xFF800001, 0x7FC00001, 0x7FBFFFFF, 0x00000001])
def test_single_precision_fields_widen_as_the_interpreter_does(project, bits):
    raw = mw.project_entry()
    raw = raw[:362] + struct.pack("<I", bits) + raw[366:]
    got = project(raw=mw.project_head(Files=1) + raw).Files[0]["labelHeight"]
    expected = struct.unpack("<f", struct.pack("<I", bits))[0]
    assert struct.pack("<d", got) == struct.pack("<d", expected)


@settings(max_examples=150, deadline=None)
@given(st.lists(st.binary(min_size=400, max_size=400), max_size=4),
       st.binary(min_size=1113 - 14, max_size=1113 - 14),
       st.sampled_from(["GB2312", "gbk", "utf-8", "latin-1"]))
def test_any_entry_bytes_decode_like_the_reference(tmp_path_factory, raw_entries, rest, encoding):
    head = mw.PROJECT_MAGIC + struct.pack("<ih", 9, len(raw_entries)) + rest
    path = mw.write(tmp_path_factory.mktemp("mpj") / "p.mpj", head + b"".join(raw_entries))
    p = MapGisProject(str(path), encoding)
    fields = dict(zip(HEAD.fields, struct.unpack(HEAD.layout, head)))
    assert p.Description["title"] == text(fields["Title"], encoding)
    assert p.Description["environment"] == text(fields["Environment"], encoding)
    assert bitwise({k: p.Description[k] for k in ("xMin", "layoutRotate", "yMax")}) == bitwise(
        {"xMin": fields["XMin"], "layoutRotate": fields["LayoutRotate"], "yMax": fields["YMax"]})
    assert [bitwise(f) for f in p.Files] == [bitwise(reference_member(r, encoding)) for r in raw_entries]


# --- files that give no project ------------------------------------------------------

@pytest.mark.parametrize("make_path", [
    pytest.param(lambda p: str(p / "missing.mpj"), id="missing"),
    pytest.param(lambda p: str(p), id="folder"),
    pytest.param(lambda p: "/dev/null", id="device"),
])
def test_no_regular_file_leaves_both_attributes_none(tmp_path, make_path):
    p = MapGisProject(make_path(tmp_path), "no-such-codec")
    assert p.Description is None and p.Files is None
    assert p.subscribers == {}


@pytest.mark.parametrize("header", [
    {"TypeCode": 8},
    {"Identification": b"WMAP`D2"},          # ends early in a zero byte
    {"Identification": b"wmap`d2:"},
    {"Identification": b"WMAP`D22"},         # a vector file's magic
    {"Identification": b"WMAP`D2:", "TypeCode": -9},
])
def test_invalid_header_raises_format_invalid(tmp_path, monkeypatch, header):
    mw.write(tmp_path / "sub" / "x.mpj", mw.project_file(header))
    monkeypatch.chdir(tmp_path)
    before = open_descriptors()
    with pytest.raises(Exception) as info:
        MapGisProject("sub/x.mpj")
    assert type(info.value) is Exception
    assert str(info.value) == "[sub/x.mpj] format invalid."
    assert open_descriptors() == before


def test_identification_is_compared_after_decoding(project):
    # Under a 16-bit code page the magic decodes to other text.
    with pytest.raises(Exception, match="format invalid"):
        project(encoding="utf-16-le")
    assert project(encoding="utf-8").Description["identification"] == "WMAP`D2:"


@pytest.mark.parametrize("encoding, error", [("utf-8\x00", ValueError), ("\udc80", UnicodeEncodeError)])
@pytest.mark.parametrize("identification", [b"WMAP`D2:", b"\x00MAP`D2:"])
def test_a_bad_codec_name_is_reported_not_taken_for_a_bad_header(project, encoding, error, identification):
    # an identification empty before its first zero byte decodes to nothing, but the
    # codec name is refused first, as decoding refuses it
    with pytest.raises(error):
        project({"Identification": identification}, encoding=encoding)


class Keeping(MapGisProject):
    """Keeps what the constructor set before an error escaped it."""
    def __init__(self, *args):
        try:
            super().__init__(*args)
        except BaseException as error:
            self.error = error


@pytest.mark.parametrize("size", [0, 1, 1000, 1112])
def test_short_header_raises_the_struct_error(project, size):
    data = mw.project_file()[:size]
    before = open_descriptors()
    with pytest.raises(struct.error, match=r"^unpack requires a buffer of 1113 bytes$"):
        project(raw=data)
    assert open_descriptors() == before
    kept = project(raw=data, cls=Keeping)
    assert kept.Description is None and kept.Files is None


@pytest.mark.parametrize("complete, partial", [(0, 0), (2, 0), (1, 399), (2, 1)])
def test_truncated_entries_keep_the_complete_ones(project, complete, partial):
    entries = [dict(ENTRY_FIELDS, Type=k % 3) for k in range(complete + 1)]
    data = mw.project_file({"Files": complete + 1}, entries)
    data = data[:1113 + 400 * complete + partial]
    with pytest.raises(struct.error, match=r"^unpack requires a buffer of 400 bytes$"):
        project(raw=data)
    kept = project(raw=data, cls=Keeping)
    assert isinstance(kept.error, struct.error)
    assert kept.Description["files"] == complete + 1
    assert [f["type"] for f in kept.Files] == ["LineString", "Point", "Polygon"][:complete]


def test_unknown_code_page_raises_lookup_error(project):
    before = open_descriptors()
    kept = project(encoding="no-such-codec", cls=Keeping)
    assert isinstance(kept.error, LookupError)
    assert kept.Description is None and kept.Files is None
    assert open_descriptors() == before


@file_permissions_apply
def test_open_errors_propagate(tmp_path):
    path = mw.write(tmp_path / "p.mpj", mw.project_file())
    path.chmod(0)
    with pytest.raises(PermissionError):
        MapGisProject(str(path))


# --- layouts are read through the object ------------------------------------------------

def test_layout_set_by_a_subclass_is_unpacked_by_the_interpreter(project):
    class PaddedTail(MapGisProject):
        _MapGisProject__ProjectHead = "<8s1i1h4d640s60s2i7d1h1i169s127sx"
    p = project(HEADER, [ENTRY_FIELDS], cls=PaddedTail)
    assert p.Description["title"] == "测试工程" and p.Files[0]["file"] == "区界.wp"

    class BigEndian(MapGisProject):
        _MapGisProject__ProjectHead = ">8s1i1h4d640s60s2i7d1h1i169s128s"
    with pytest.raises(Exception, match="format invalid"):
        project(HEADER, cls=BigEndian)

    class FewerValues(MapGisProject):
        _MapGisProject__ProjectBody = "<2c128s128s4d2c32s2d1c21s1f1h32s"
    with pytest.raises(ValueError, match=r"^not enough values to unpack \(expected 20, got 18\)$"):
        project(None, [ENTRY_FIELDS], cls=FewerValues)


# --- argument checking -------------------------------------------------------------------

@pytest.mark.parametrize("call, message", [
    (lambda: MapGisProject(None), "Argument 'file' has incorrect type (expected str, got NoneType)"),
    (lambda: MapGisProject(b"x.mpj"), "Argument 'file' has incorrect type (expected str, got bytes)"),
    (lambda: MapGisProject("x.mpj", None), "Argument 'encoding' has incorrect type (expected str, got NoneType)"),
    (lambda: MapGisProject(), "__init__() takes at least 2 positional arguments (1 given)"),
    (lambda: MapGisProject(encoding="x"), "__init__() takes at least 2 positional arguments (1 given)"),
    (lambda: MapGisProject("a", "b", "c"), "__init__() takes at most 3 positional arguments (4 given)"),
    (lambda: MapGisProject(path="x"), "__init__() got an unexpected keyword argument 'path'"),
    (lambda: MapGisProject("x", file="y"), "__init__() got multiple values for keyword argument 'file'"),
])
def test_argument_errors(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == message


def test_refused_call_sets_no_attributes():
    obj = Keeping.__new__(Keeping)
    with pytest.raises(TypeError):
        MapGisProject.__init__(obj, None)
    assert vars(obj) == {}


def test_keyword_arguments(project, tmp_path):
    mw.write(tmp_path / "k.mpj", mw.project_file(None, [ENTRY_FIELDS]))
    p = MapGisProject(encoding="gbk", file=str(tmp_path / "k.mpj"))
    assert p.Files[0]["file"] == "区界.wp"


# --- decoding goes through the object ----------------------------------------------------

def test_byte_helpers_are_called_on_the_object(project):
    calls = []

    class Tracing(MapGisProject):
        def bytesToStr(self, data, encoding="GB2312"):
            calls.append(("text", data[:4], encoding))
            return super().bytesToStr(data, encoding)

        def bytesInteger(self, data):
            calls.append(("code", data))
            return 1

    p = project({"Title": "T"}, [{"Type": 0}], encoding="gbk", cls=Tracing)
    assert p.Files[0]["type"] == "Point" and p.Files[0]["legendType"] == 1
    assert calls[:3] == [("text", b"WMAP", "gbk"), ("text", b"T\0\0\0", "gbk"), ("text", b"\0\0\0\0", "gbk")]
    assert [c[0] for c in calls[3:]] == ["code", "code", "text", "text", "code", "code", "text",
                                         "code", "text", "code", "code"]
