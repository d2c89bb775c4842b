"""MapGisFile.getFeature: laziness and file lifetime, ids and attribute slots, the line,
point and polygon branches (geometry, styles, ring assembly) and their failures.

Every file is made by the test-support writer from the record layouts."""

from __future__ import annotations

import math
import os
import struct

import pytest

import velmorpy
from tests.support import mapgis_writer as mw

FIELDS = [mw.Field("名称", 0, size=12), mw.Field("ID", 3)]


def open_count(path) -> int:
    """How many descriptors of this process name `path`."""
    target = os.path.realpath(path)
    count = 0
    for fd in os.listdir("/proc/self/fd"):
        try:
            if os.readlink(f"/proc/self/fd/{fd}") == target:
                count += 1
        except OSError:
            pass
    return count


@pytest.fixture
def lines(tmp_path):
    """A line file: valid, deleted (0), flag 2, valid, flag 255, valid."""
    vf = mw.VectorFile("line", FIELDS)
    for k, flag in enumerate([1, 0, 2, 1, 255, 1]):
        vf.add_line([(k, k), (k + 1, k)], attributes={"名称": f"线{k}", "ID": k}, flag=flag, Color=k)
    return mw.write(tmp_path / "l.wl", vf.build())


def reader_of(tmp_path, vf, name="f", **build):
    return velmorpy.MapGisFile(str(mw.write(tmp_path / name, vf.build(**build))))


# --- the frame ------------------------------------------------------------------------

def test_operation_signature_and_documentation():
    op = velmorpy.MapGisFile.getFeature
    assert (op.__name__, op.__qualname__) == ("getFeature", "MapGisFile.getFeature")
    assert op.__annotations__ == {"return": "Iterator"}
    doc = op.__doc__
    assert doc.startswith("\n") and ":return: 依次返回可枚举的单个有效要素对象，失败时抛出异常" in doc
    lines = doc.split("\n")[1:-1]
    assert all(line.startswith(" " * 8) or line == "" for line in lines)
    assert "【RecordCount】" in doc and "【FeatureCount】" in doc and "getFeature()" in doc
    assert lines[-1].strip().endswith("type、id、geometry、style、properties、timeStamp")
    with pytest.raises(TypeError):
        velmorpy.MapGisFile.getFeature()


def test_call_is_lazy_and_the_generator_is_named(lines):
    reader = velmorpy.MapGisFile(str(lines))
    gen = reader.getFeature()
    assert (gen.__name__, gen.__qualname__) == ("getFeature", "MapGisFile.getFeature")
    assert reader.StyleItems is None and open_count(lines) == 0
    os.remove(lines)
    with pytest.raises(FileNotFoundError):
        next(gen)
    with pytest.raises(StopIteration):
        next(gen)


@pytest.mark.parametrize("end", ["exhausted", "closed", "dropped", "failed"])
def test_file_is_open_exactly_while_the_iteration_runs(tmp_path, lines, end):
    if end == "failed":
        # The second valid line's vertices lie beyond the end of the file.
        vf = mw.VectorFile("line")
        vf.add_line([(0, 0)])
        vf.add_line([(1, 1)], Start=10**6)
        lines = mw.write(tmp_path / "bad.wl", vf.build())
    reader = velmorpy.MapGisFile(str(lines))
    gen = reader.getFeature()
    next(gen)
    assert open_count(lines) == 1
    if end == "exhausted":
        list(gen)
    elif end == "closed":
        gen.close()
    elif end == "dropped":
        del gen
    else:
        with pytest.raises(struct.error, match="unpack requires a buffer of 16 bytes"):
            next(gen)
    assert open_count(lines) == 0


def test_a_generator_in_a_cycle_with_its_reader_is_collected_and_closes_its_file(lines):
    import gc
    reader = velmorpy.MapGisFile(str(lines))
    reader.generator = reader.getFeature()
    reader.StyleItems = [reader] * 10      # held by the paused iteration too
    next(reader.generator)
    reader.StyleItems = [reader.generator] * 10
    next(reader.generator)
    assert open_count(lines) == 1
    del reader
    gc.collect()
    assert open_count(lines) == 0


def test_ids_skip_deleted_slots_and_attributes_follow_the_slot(lines):
    reader = velmorpy.MapGisFile(str(lines))
    features = list(reader.getFeature())
    assert [f["id"] for f in features] == [0, 1, 2]
    assert [f["properties"]["ID"]["value"] for f in features] == [0, 3, 5]
    assert [f["properties"]["名称"]["value"] for f in features] == ["线0", "线3", "线5"]
    assert [next(reader.getFeature())["id"] for _ in range(2)] == [0, 0]


@pytest.mark.parametrize("change", [
    {"FeatureCount": 0}, {"FeatureCount": -1}, {"FeatureCount": None}, {"FileName": None}])
def test_no_features_announced_means_nothing_is_done(lines, change):
    reader = velmorpy.MapGisFile(str(lines))
    for name, value in change.items():
        setattr(reader, name, value)
    assert list(reader.getFeature()) == []
    assert reader.StyleItems is None


def test_record_count_scans_the_slots_not_the_feature_count(lines):
    reader = velmorpy.MapGisFile(str(lines))
    reader.FeatureCount = 1
    assert len(list(reader.getFeature())) == 3
    reader.RecordCount = 0
    assert list(reader.getFeature()) == []
    assert reader.StyleItems[0] == "lineNo"


def test_unknown_file_type_code_yields_nothing(lines):
    reader = velmorpy.MapGisFile(str(lines))
    reader.Parameters["fileTypeCode"] = 7
    assert list(reader.getFeature()) == []
    assert open_count(lines) == 0 and reader.StyleItems is None


# --- lines ----------------------------------------------------------------------------

LINE_KEYS = ["lineNo", "subLineNo", "lineType", "width", "color", "subColor", "xScale", "yScale", "layer",
             "transparent"]


@pytest.mark.parametrize("count", [0, -1, -(2**31)])
def test_line_with_no_or_negative_vertex_count_has_no_coordinates(tmp_path, count):
    vf = mw.VectorFile("line")
    vf.add_line([(1, 1)], Vertices=count)
    feature = next(reader_of(tmp_path, vf).getFeature())
    assert feature["geometry"] == {"type": "LineString", "coordinates": []}


@pytest.mark.parametrize("stored, expected", [
    ([(0, 0), (0, 0), (1, 1), (1, 1), (0, 0)], [[0.0, 0.0], [1.0, 1.0], [0.0, 0.0]]),
    ([(1, 2), (1, 2), (3, 4), (1, 2)], [[1.0, 2.0], [3.0, 4.0], [1.0, 2.0]]),
    ([(-0.0, 5.0), (0.0, 5.0)], [[-0.0, 5.0], [0.0, 5.0]]),
    ([], []),
    ([(7, 8)], [[7.0, 8.0]]),
])
def test_line_vertices_drop_consecutive_repeats_by_text(tmp_path, stored, expected):
    vf = mw.VectorFile("line")
    vf.add_line(stored)
    feature = next(reader_of(tmp_path, vf).getFeature())
    coordinates = feature["geometry"]["coordinates"]
    assert feature["geometry"]["type"] == "LineString"
    assert [list(map(repr, v)) for v in coordinates] == [list(map(repr, v)) for v in expected]


def test_nan_vertices_with_equal_text_merge(tmp_path):
    vf = mw.VectorFile("line")
    nan2 = struct.unpack("<d", struct.pack("<Q", 0xFFF8000000000001))[0]
    vf.add_line([(math.nan, 1.0), (nan2, 1.0), (2.0, 1.0)])
    coordinates = next(reader_of(tmp_path, vf).getFeature())["geometry"]["coordinates"]
    assert len(coordinates) == 2 and math.isnan(coordinates[0][0])


def test_line_feature_and_style(tmp_path):
    library = mw.write(tmp_path / "Pcolor.lib", mw.colour_library([(0, 255, 0, 0, 0, 0), (0, 0, 0, 0, 0, 0)]))
    vf = mw.VectorFile("line", [mw.Field("N", 3)])
    vf.add_line([(0, 0), (1, 1)], attributes={"N": 9}, LineNo=-3, SubLineNo=2, Transparent=1, Color=1, Width=0.3,
                LineType=4, XScale=0.1, YScale=2.5, SubColor=99, Layer=-7)
    path = mw.write(tmp_path / "s.wl", vf.build())
    reader = velmorpy.MapGisFile(str(path), str(library))
    feature = next(reader.getFeature())
    assert list(feature) == ["type", "id", "geometry", "style", "properties", "timeStamp"]
    assert feature["style"] == {"lineNo": -3, "subLineNo": 2, "lineType": 4, "width": 0.30000001192092896,
                                "color": "#00FFFF", "subColor": "#FFFFFF", "xScale": 0.10000000149011612,
                                "yScale": 2.5, "layer": -7, "transparent": 1}
    assert list(feature["style"]) == LINE_KEYS
    assert feature["properties"] == {"N": {"type": "long", "length": 4, "value": 9}}
    assert feature["timeStamp"] == reader.TimeStamp
    assert reader.StyleItems == LINE_KEYS


def test_style_keys_follow_a_replaced_style_list(lines):
    reader = velmorpy.MapGisFile(str(lines))
    gen = reader.getFeature()
    next(gen)
    reader.StyleItems = [f"k{k}" for k in range(10)]
    assert list(next(gen)["style"]) == [f"k{k}" for k in range(10)]
    reader.StyleItems = ["short"]
    with pytest.raises(IndexError):
        next(gen)


# --- points ---------------------------------------------------------------------------

POINT_CASES = [
    (0, {"Height": 0.1, "Width": 2.0, "Gap": 0.5, "Angle": 30.0, "FontChinese": 3, "FontEnglish": -4,
         "FontStyle": 5, "Arrangement": 6, "FontColor": 1, "Layer": 9},
     ["text", "height", "width", "gap", "angle", "fontChinese", "fontEnglish", "fontStyle", "color", "layer",
      "arrangement", "transparent"],
     {"text": "注记", "height": 0.10000000149011612, "color": "#00FFFF", "fontEnglish": -4}),
    (1, {"Marker": 12, "Height": 1.5, "Width": 2.5, "Angle": 3.5, "Color": 2, "Layer": 4},
     ["subGraph", "height", "width", "angle", "color", "layer", "transparent"],
     {"subGraph": 12, "color": "#FFFFFF"}),
    (2, {"Radius": 1.25, "Color": 1, "Width": 0.5, "Flag": 7, "FillColor": 50, "Layer": 3},
     ["radius", "circleColor", "width", "flag", "fillColor", "layer", "transparent"],
     {"radius": 1.25, "circleColor": "#00FFFF", "fillColor": "#000000", "flag": 7}),
    (3, {"Radius": 2.0, "StartAngle": 10.0, "EndAngle": 20.0, "Width": 1.0, "Color": 0, "Layer": 1},
     ["radius", "startAngle", "endAngle", "width", "circleColor", "layer", "transparent"],
     {"startAngle": 10.0, "circleColor": "#000000"}),
    (4, {"Width": 3.0, "Height": 4.0, "Angle": 0.5},
     ["file", "height", "width", "angle", "transparent"], {"file": "图片.bmp", "height": 4.0, "width": 3.0}),
    (5, {"Height": 1.0, "Width": 2.0, "XGap": 0.25, "Angle": 5.0, "FontChinese": 1, "FontEnglish": 2,
         "FontStyle": 3, "YGap": 0.75, "LayoutHeight": 9.0, "LayoutWidth": 8.0, "Arrangement": 1, "Color": 1,
         "Layer": 5},
     ["text", "height", "width", "angle", "xGap", "yGap", "fontChinese", "fontEnglish", "fontStyle",
      "layoutHeight", "layoutWidth", "arrangement", "transparent"], {"text": "文本", "yGap": 0.75}),
]


@pytest.mark.parametrize("kind, sub, keys, some", POINT_CASES, ids=lambda v: str(v) if isinstance(v, int) else None)
def test_point_styles(tmp_path, kind, sub, keys, some):
    library = mw.write(tmp_path / "Pcolor.lib", mw.colour_library([(0, 255, 0, 0, 0, 0), (0, 0, 0, 0, 0, 0)]))
    text = {0: "注记", 4: "图片.bmp", 5: "文本"}.get(kind)
    vf = mw.VectorFile("point", [mw.Field("N", 3)])
    vf.add_point(1.5, -2.5, kind=kind, text=text, sub=sub, attributes={"N": kind}, transparent=1)
    path = mw.write(tmp_path / "p.wt", vf.build())
    reader = velmorpy.MapGisFile(str(path), str(library))
    feature = next(reader.getFeature())
    assert list(feature) == ["type", "subType", "id", "geometry", "timeStamp", "style", "properties"]
    assert feature["subType"] == kind
    assert feature["geometry"] == {"type": "Point", "coordinates": [1.5, -2.5]}
    assert list(feature["style"]) == keys
    assert feature["style"]["transparent"] == 1
    for key, value in some.items():
        assert feature["style"][key] == value, key
    assert feature["properties"]["N"]["value"] == kind
    assert len(reader.StyleItems) == 26


@pytest.mark.parametrize("kind", [6, -1])
def test_unknown_point_kind_has_no_style(tmp_path, kind):
    vf = mw.VectorFile("point", [mw.Field("N", 3)])
    vf.add_point(0.0, 0.0, kind=kind, sub=bytes(54), attributes={"N": 5})
    feature = next(reader_of(tmp_path, vf, "u.wt").getFeature())
    assert (feature["subType"], feature["style"], feature["properties"]["N"]["value"]) == (kind, None, 5)


@pytest.mark.parametrize("stored, count, expected", [
    (b"abc\0def", 7, "abc"),
    (b"ab  ", 4, "ab"),
    (b"abc", 0, ""),
    (b"abc", -1, ""),       # a negative count reads nothing
    (b"abc", -5, ""),
    (b"abc", 50, "abc"),    # running past the end of the file reads what is there
])
def test_point_text(tmp_path, stored, count, expected):
    vf = mw.VectorFile("point")
    vf.add_point(0.0, 0.0, kind=0, text=stored, pointStringCount=count)
    feature = next(reader_of(tmp_path, vf, "t.wt").getFeature())
    assert feature["style"]["text"] == expected


# --- polygons -------------------------------------------------------------------------

A = [(0, 0), (1, 0)]
B = [(1, 0), (1, 1)]
C = [(1, 1), (0, 0)]


def rings_of(tmp_path, arcs, listing):
    """The rings of one polygon over `arcs` ((vertices, start, finish) by arc number 1..)."""
    vf = mw.VectorFile("polygon")
    for vertices, start, finish in arcs:
        vf.add_arc(vertices, start=start, finish=finish)
    vf.add_polygon(listing)
    features = list(reader_of(tmp_path, vf, "g.wp").getFeature())
    return [f["geometry"]["coordinates"] for f in features]


def pts(*vs):
    return [[float(x), float(y)] for x, y in vs]


RING_CASES = {
    "closed arc alone": ([([(0, 0), (2, 0), (2, 2), (0, 0)], 3, 3)], [1],
                         [[pts((0, 0), (2, 0), (2, 2), (0, 0))]]),
    "chain then zero then closed arc": (
        [(A + [(1, 1)], 1, 2), ([(1, 1), (0, 0)], 2, 1), ([(5, 5), (6, 5), (5, 5)], 3, 3)], [1, 2, 0, 3],
        [[pts((0, 0), (1, 0), (1, 1), (0, 0)), pts((5, 5), (6, 5), (5, 5))]]),
    "closed arc closes a complete ring": (
        [(A + [(1, 1)], 1, 2), ([(1, 1), (0, 0)], 2, 1), ([(5, 5), (6, 5), (5, 5)], 3, 3)], [1, 2, 3],
        [[pts((0, 0), (1, 0), (1, 1), (0, 0)), pts((5, 5), (6, 5), (5, 5))]]),
    "closed arc joins an incomplete ring": (
        [(A, 1, 2), ([(1, 0), (2, 2), (1, 0)], 3, 3)], [1, 2],
        [[pts((0, 0), (1, 0), (2, 2), (1, 0))]]),
    "arc listed twice counts once": ([(A, 1, 2), (B, 2, 3)], [1, 2, 1], [[pts((0, 0), (1, 0), (1, 1))]]),
    "negative number walks the arc backwards": (
        [(A, 1, 2), ([(0, 0), (1, 0)], 1, 2)], [1, -2], [[pts((0, 0), (1, 0), (0, 0))]]),
    "first arc stored the other way round": (
        [([(1, 0), (0, 0)], 2, 1), (B, 2, 3)], [1, 2], [[pts((0, 0), (1, 0), (1, 1))]]),
    "start node 0 is never reversed": (
        [([(1, 0), (0, 0)], 0, 1), (B, 0, 3)], [1, 2], [[pts((1, 0), (0, 0), (1, 1))]]),
    # a (2->1), b (2->3), c (3->1): c closes the ring; a is turned at the close.
    "arc closing a ring after an unturned first arc": (
        [([(1, 0), (0, 0)], 2, 1), (B, 2, 3), (C, 3, 1)], [1, 2, 3],
        [[pts((0, 0), (1, 0), (1, 1), (0, 0))]]),
    "node-0 loop with different ends joins the chain": (
        [(A, 1, 2), ([(1, 0), (3, 3)], 0, 0)], [1, 2], [[pts((0, 0), (1, 0), (3, 3))]]),
    "node-0 loop with equal ends is a ring of its own": (
        [(A, 1, 2), ([(4, 4), (5, 5), (4, 4)], 0, 0)], [1, 2],
        [[pts((0, 0), (1, 0)), pts((4, 4), (5, 5), (4, 4))]]),
    "later ring empty stays": ([(A, 1, 2), ([], 4, 5)], [1, 0, 2], [[pts((0, 0), (1, 0)), []]]),
    "no arcs: no feature": ([(A, 1, 2)], [], []),
    "only zeros: no feature": ([(A, 1, 2)], [0, 0], []),
}


@pytest.mark.parametrize("name", list(RING_CASES))
def test_ring_assembly(tmp_path, name):
    arcs, listing, expected = RING_CASES[name]
    assert rings_of(tmp_path, arcs, listing) == expected


def test_node_zero_loop_mismatch_of_signed_zero(tmp_path):
    arcs = [(A, 1, 2), ([(0.0, 1.0), (2, 2), (-0.0, 1.0)], 0, 0)]
    assert rings_of(tmp_path, arcs, [1, 2]) == [[pts((0, 0), (1, 0), (2, 2), (-0.0, 1.0))]]


@pytest.mark.parametrize("arcs, listing", [
    ([(A, 1, 2), ([], 0, 0)], [1, 2]),      # test 2 needs the first vertex of an empty arc
    ([([], 1, 2)], [1]),                     # the first ring has no vertices
])
def test_ring_assembly_index_errors(tmp_path, arcs, listing):
    with pytest.raises(IndexError):
        rings_of(tmp_path, arcs, listing)


def test_polygon_feature_style_and_skipped_records(tmp_path):
    library = mw.write(tmp_path / "Pcolor.lib", mw.colour_library([(0, 255, 0, 0, 0, 0)]))
    vf = mw.VectorFile("polygon", [mw.Field("N", 3)])
    a = vf.add_arc([(0, 0), (1, 0), (0, 1), (0, 0)], start=1, finish=1)
    vf.add_polygon([a], attributes={"N": 1}, flag=0)
    vf.add_polygon([], attributes={"N": 2})       # no ring: no feature, no id
    vf.add_polygon([a], attributes={"N": 3}, FillColor=1, FillPattern=-2, PatternHeight=0.1, PatternWidth=2.0,
                   LineWidth=-1, PatternColor=0, Transparent=3, Layer=-9)
    path = mw.write(tmp_path / "s.wp", vf.build())
    reader = velmorpy.MapGisFile(str(path), str(library))
    features = list(reader.getFeature())
    assert [(f["id"], f["properties"]["N"]["value"]) for f in features] == [(0, 3)]
    assert features[0]["style"] == {"fillColor": "#00FFFF", "fillPattern": -2, "patternHeight": 0.10000000149011612,
                                    "patternWidth": 2.0, "lineWidth": -1, "patternColor": "#FFFFFF", "layer": -9,
                                    "transparent": 3}
    assert features[0]["geometry"]["type"] == "Polygon"


# --- mutated files ----------------------------------------------------------------------

def test_seeded_mutations_run_the_iteration_and_the_export_like_the_reference(tmp_path):
    """A few seconds of tools/fuzz_vector_features.py: mutated files of every kind, some
    read through substituted layouts, iterated and exported as the algorithm does."""
    from tools import fuzz_vector_features as fuzz
    tally = fuzz.run(1500, seed=20240917, folder=tmp_path, budget=5.0)
    assert sum(tally.values()) >= 150
    assert tally.get("ok", 0) > 0 and {"error", "IndexError", "ValueError"} & set(tally), tally
