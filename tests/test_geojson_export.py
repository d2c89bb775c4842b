"""MapGisFile.saveAsGeoJson: the exact text (against json.dumps of what getFeature
yields), the progress messages, what an error leaves in the file, and the general path
taken when a script overrides getFeature."""

from __future__ import annotations

import json
import math
import struct

import pytest

import velmorpy
from tests.support import feature_reference, json_cases
from tests.support import mapgis_writer as mw
from tests.support.vector_reference import same_error

FIELDS = [mw.Field("名称", 0, size=16), mw.Field("编号", 3), mw.Field("面积", 5, digits=2), mw.Field("F", 4, digits=1),
          mw.Field("日期", 6), mw.Field("时间", 7), mw.Field("真", 8), mw.Field("B", 1), mw.Field("I", 2)]
VALUES = {"名称": "甲\"乙\\\n\t\x01", "编号": -5, "面积": 1234.565, "F": 0.45, "日期": (2024, 5, 1),
          "时间": (9, 5, 3.25), "真": 2, "B": 255, "I": -1}


# What the export writes, by the algorithm with the interpreter's own json and re.
expected_text = feature_reference.exported_text


def line_file(vf):
    vf.add_line([(0.1, 1e16), (1e-5, -0.0), (math.inf, -math.inf), (math.nan, 2.5)], attributes=VALUES, Width=0.3)
    vf.add_line([(1, 1)], flag=0)
    vf.add_line([], attributes={"名称": "空"}, Color=5)


def point_file(vf):
    for kind in range(7):
        vf.add_point(kind + 0.5, -kind / 3, kind=kind, text="文字\x7f" if kind in (0, 4, 5) else None,
                     sub=bytes(54) if kind == 6 else {"Width": 0.1 + kind}, attributes=VALUES)


def polygon_file(vf):
    a = vf.add_arc([(39500000.123, 4400000.5), (39500100.0, 4400000.5), (39500100.0, 4400100.25)], start=1, finish=2)
    b = vf.add_arc([(39500100.0, 4400100.25), (39500000.123, 4400000.5)], start=2, finish=1)
    c = vf.add_arc([(1, 1), (2, 1), (2, 2), (1, 1)], start=0, finish=0)
    vf.add_polygon([a, b, 0, c], attributes=VALUES, FillColor=3, PatternHeight=0.2)
    vf.add_polygon([-b, -a], attributes={"名称": "反向"})


@pytest.fixture(params=[("line", line_file), ("point", point_file), ("polygon", polygon_file)],
                ids=["line", "point", "polygon"])
def reader(request, tmp_path):
    kind, fill = request.param
    vf = mw.VectorFile(kind, FIELDS)
    fill(vf)
    library = mw.write(tmp_path / "Pcolor.lib", mw.colour_library([(0, 255, 0, 0, 0, 0), (0, 0, 0, 0, 0, 15)] * 3))
    path = mw.write(tmp_path / f"{kind}.wx", vf.build())
    return velmorpy.MapGisFile(str(path), str(library))


def test_text_is_what_json_dumps_writes(reader, tmp_path):
    out = tmp_path / "out.json"
    reader.saveAsGeoJson(str(out))
    raw = out.read_bytes()
    assert raw.decode("utf-8") == expected_text(reader)
    assert b"\n" not in raw and not raw.startswith(b"\xef\xbb\xbf")
    assert "名称".encode() in raw


def test_export_twice_replaces_the_file(reader, tmp_path):
    out = tmp_path / "out.json"
    out.write_text("x" * 100000)
    reader.saveAsGeoJson(str(out))
    first = out.read_text(encoding="utf-8")
    reader.saveAsGeoJson(str(out))
    assert out.read_text(encoding="utf-8") == first
    json.loads(first)


def test_progress_messages(reader, tmp_path):
    seen = []
    reader.subscribe("progress", seen.append)
    reader.saveAsGeoJson(str(tmp_path / "o.json"))
    count = len(list(reader.getFeature()))
    assert seen == [{"index": n, "count": reader.FeatureCount} for n in range(count)]
    assert all(list(m) == ["index", "count"] for m in seen)


def test_count_is_read_for_every_message(tmp_path, reader):
    seen = []

    def slot(message):
        seen.append(message["count"])
        reader.FeatureCount = 100 + message["index"]

    reader.subscribe("progress", slot)
    reader.saveAsGeoJson(str(tmp_path / "o.json"))
    assert seen[1:] == [100 + n for n in range(len(seen) - 1)]


def test_failing_subscriber_does_not_stop_the_export(reader, tmp_path, capsys):
    def slot(message):
        raise ValueError(f"bad {message['index']}")

    reader.subscribe("progress", slot)
    out = tmp_path / "o.json"
    reader.saveAsGeoJson(str(out))
    assert out.read_text(encoding="utf-8") == expected_text(reader)
    assert capsys.readouterr().out.splitlines()[:2] == ["Error in message slot: bad 0", "Error in message slot: bad 1"]


def test_interrupt_in_subscriber_ends_before_the_feature(reader, tmp_path):
    def slot(message):
        if message["index"] == 1:
            raise KeyboardInterrupt

    reader.subscribe("progress", slot)
    out = tmp_path / "o.json"
    with pytest.raises(KeyboardInterrupt):
        reader.saveAsGeoJson(str(out))
    text = out.read_text(encoding="utf-8")
    whole = json.loads(expected_text(reader))
    assert json.loads(text)["features"] == whole["features"][:1]
    assert text.endswith("}]}")


def test_error_inside_the_loop_leaves_a_complete_collection(tmp_path):
    vf = mw.VectorFile("line", FIELDS)
    vf.add_line([(0, 0), (1, 1)], attributes=VALUES)
    vf.add_line([(2, 2)], attributes=VALUES)
    vf.add_line([(3, 3)], Start=10**7)          # its vertex lies beyond the end of the file
    reader = velmorpy.MapGisFile(str(mw.write(tmp_path / "l.wl", vf.build())))
    out = tmp_path / "o.json"
    with pytest.raises(struct.error):
        reader.saveAsGeoJson(str(out))
    written = json.loads(out.read_text(encoding="utf-8"))
    assert [f["id"] for f in written["features"]] == [0, 1]


def test_error_before_the_loop_leaves_the_head_only(reader, tmp_path):
    reader.FileType = None
    out = tmp_path / "o.json"
    with pytest.raises(AttributeError, match="'NoneType' object has no attribute 'group'"):
        reader.saveAsGeoJson(str(out))
    assert out.read_text() == "{"


def test_no_features(tmp_path):
    vf = mw.VectorFile("polygon", FIELDS)
    reader = velmorpy.MapGisFile(str(mw.write(tmp_path / "e.wp", vf.build())))
    seen = []
    reader.subscribe("progress", seen.append)
    out = tmp_path / "o.json"
    reader.saveAsGeoJson(str(out))
    assert out.read_text(encoding="utf-8").endswith(',"features":[]}') and seen == []


@pytest.mark.parametrize("name", [b"o.json", None, 3, "path"])
def test_file_name_must_be_text(reader, tmp_path, name):
    if name == "path":
        name = tmp_path / "o.json"
    with pytest.raises(TypeError):
        reader.saveAsGeoJson(name)
    assert not (tmp_path / "o.json").exists()


def test_operation_signature_and_documentation():
    op = velmorpy.MapGisFile.saveAsGeoJson
    assert op.__qualname__ == "MapGisFile.saveAsGeoJson"
    assert op.__annotations__ == {"fileName": "str", "return": "None"}
    doc = op.__doc__
    lines = doc.split("\n")
    assert lines[0] == "" and all(line.startswith(" " * 12) or line == "" for line in lines[1:])
    stripped = [line.strip() for line in lines]
    assert (":param fileName: 欲存盘的GeoJson文件名。如果文件不存在，则会创建一个新文件；如果文件已存在，则会清空文件内容"
            in stripped)
    assert ":return: 失败时抛出异常（如：文件无法创建、文件不具有写权限、磁盘已满等）" in stripped
    assert "{'index': 当前索引位, 'count': 总数量}" in doc and "messageSlot" in doc and ".json" in doc
    assert stripped[stripped.index(":return: 失败时抛出异常（如：文件无法创建、文件不具有写权限、磁盘已满等）") + 1] == ""


def test_count_is_the_announced_feature_count_and_no_fields_give_empty_properties(tmp_path):
    vf = mw.VectorFile("polygon")
    a = vf.add_arc([(0, 0), (1, 0), (0, 1), (0, 0)], start=1, finish=1)
    vf.add_polygon([a])
    vf.add_polygon([])             # valid, but no ring: not written
    vf.add_polygon([a])
    reader = velmorpy.MapGisFile(str(mw.write(tmp_path / "p.wp", vf.build())))
    seen = []
    reader.subscribe("progress", seen.append)
    out = tmp_path / "o.json"
    reader.saveAsGeoJson(str(out))
    assert reader.FeatureCount == 3 and seen == [{"index": 0, "count": 3}, {"index": 1, "count": 3}]
    features = json.loads(out.read_text(encoding="utf-8"))["features"]
    assert [f["properties"] for f in features] == [{}, {}]


def polygon_map(tmp_path, rows, columns, shared):
    """A grid of cells; with `shared` each inner border arc serves the two cells beside it."""
    vf = mw.VectorFile("polygon", FIELDS[:2])

    def arc(a, b):
        (x0, y0), (x1, y1) = a, b
        return vf.add_arc([(x0, y0), ((x0 + x1) / 2 + 0.125, (y0 + y1) / 2 - 1e-7), (x1, y1)],
                          start=hash(a) % 1000 + 1, finish=hash(b) % 1000 + 1)

    made = {}

    def border(a, b):
        if not shared:
            return arc(a, b)
        if (a, b) not in made:
            made[a, b] = arc(a, b)
        return made[a, b]

    for r in range(rows):
        for c in range(columns):
            p = [(39_500_000.5 + c, 4_400_000.25 + r), (39_500_001.5 + c, 4_400_000.25 + r),
                 (39_500_001.5 + c, 4_400_001.25 + r), (39_500_000.5 + c, 4_400_001.25 + r)]
            ring = [border(p[0], p[1]), border(p[1], p[2]), -border(p[3], p[2]), -border(p[0], p[3])]
            vf.add_polygon(ring, attributes={"名称": f"块{r}-{c}", "编号": r * columns + c})
    return velmorpy.MapGisFile(str(mw.write(tmp_path / "map.wp", vf.build())), str(tmp_path / "Pcolor.lib"))


@pytest.mark.parametrize("shared", [True, False], ids=["shared arcs", "arcs of their own"])
def test_many_polygons_sharing_arcs_or_not(tmp_path, shared):
    reader = polygon_map(tmp_path, 40, 30, shared)
    out = tmp_path / "o.json"
    reader.saveAsGeoJson(str(out))
    assert out.read_text(encoding="utf-8") == expected_text(reader)


def test_overridden_get_feature_takes_the_general_path(tmp_path):
    class Shifted(velmorpy.MapGisFile):
        def getFeature(self):
            for feature in super().getFeature():
                feature["style"] = {"t": (1, 2.5, None, True)}
                feature["extra"] = {7: "seven", 1.5: math.nan}
                yield feature

    vf = mw.VectorFile("line", FIELDS)
    vf.add_line([(0, 0), (1, 1)], attributes=VALUES)
    # A colour library of its own: the default places are shared with whatever else runs.
    reader = Shifted(str(mw.write(tmp_path / "l.wl", vf.build())), str(tmp_path / "Pcolor.lib"))
    out = tmp_path / "o.json"
    reader.saveAsGeoJson(str(out))
    assert out.read_text(encoding="utf-8") == expected_text(reader)


def test_unserialisable_value_fails_as_json_dumps_does(tmp_path):
    class Odd(velmorpy.MapGisFile):
        def getFeature(self):
            yield {"properties": {}, "bad": object()}

    vf = mw.VectorFile("line")
    reader = Odd(str(mw.write(tmp_path / "l.wl", vf.build())))
    out = tmp_path / "o.json"
    with pytest.raises(TypeError, match="not JSON serializable"):
        reader.saveAsGeoJson(str(out))
    assert out.read_text().endswith(',"features":[]}')


def transcribed_export(reader, name):
    """The export by its algorithm through whatever getFeature yields, written to `name`;
    the exception it ends with."""
    return feature_reference.write_export(reader, name, reader.getFeature, publish=False)


def valued_reader(tmp_path, value):
    class Valued(velmorpy.MapGisFile):
        def getFeature(self):
            yield {"type": "Feature", "style": value, "properties": {"v": {"value": value}}}
            yield {"type": "Feature", "properties": {"w": {"value": [value, 1]}}}

    return Valued(str(mw.write(tmp_path / "l.wl", mw.VectorFile("line").build())), str(tmp_path / "no.lib"))


@pytest.mark.parametrize("value", json_cases.VALUES.values(), ids=list(json_cases.VALUES))
def test_values_are_written_as_json_dumps_writes_them(tmp_path, value):
    reader = valued_reader(tmp_path, value)
    out, expected = tmp_path / "o.json", tmp_path / "e.json"
    try:
        reader.saveAsGeoJson(str(out))
        error = None
    except Exception as e:  # noqa: BLE001 - compared below
        error = e
    assert same_error(error, transcribed_export(reader, str(expected)))
    assert out.read_bytes() == expected.read_bytes()


@pytest.mark.parametrize("value, error, text", json_cases.ERRORS.values(), ids=list(json_cases.ERRORS))
def test_values_fail_as_json_dumps_fails(tmp_path, value, error, text):
    reader = valued_reader(tmp_path, value)
    out, expected = tmp_path / "o.json", tmp_path / "e.json"
    with pytest.raises(error, match=text) as caught:
        reader.saveAsGeoJson(str(out))
    assert same_error(caught.value, transcribed_export(reader, str(expected)))
    assert out.read_bytes() == expected.read_bytes()


def test_replaced_style_keys_and_time_stamp_are_written(tmp_path):
    vf = mw.VectorFile("line", FIELDS)
    vf.add_line([(0, 0)], attributes=VALUES)
    vf.add_line([(1, 1)], attributes=VALUES)
    reader = velmorpy.MapGisFile(str(mw.write(tmp_path / "l.wl", vf.build())))

    def slot(message):
        reader.StyleItems = ["k"] * 10          # every key the same: one entry, the last value
        reader.TimeStamp = ["t", message["index"]]

    reader.subscribe("progress", slot)
    out = tmp_path / "o.json"
    reader.saveAsGeoJson(str(out))
    features = json.loads(out.read_text(encoding="utf-8"))["features"]
    assert features[1]["style"] == {"k": 0}
    assert features[1]["timeStamp"] == ["t", 0]


# --- large exports: the text is written in pieces by a thread of its own -------------------------

def large_polygon_file(tmp_path, polygons=1500, vertices=120, seed=3):
    """Polygons of one closed arc each whose ordinates are doubles of every kind the float
    text knows (few places at every scale, full precision, the exponent edges): their
    copies and texts fill several pieces of the output."""
    import random

    from tests.support.float_samples import random_value

    rng = random.Random(seed)

    def ordinate():
        v = random_value(rng)
        return v if math.isfinite(v) else rng.choice([0.5, -0.0, 1e-5])

    vf = mw.VectorFile("polygon", FIELDS[:2])
    for k in range(polygons):
        ring = [(ordinate(), ordinate()) for _ in range(vertices - 1)]
        ring.append(ring[0])
        arcs = [vf.add_arc(ring, start=k + 1, finish=k + 1)]
        if k % 3 == 0:
            arcs += [0, vf.add_arc([(39_500_000.125 + k, 4_400_000.5), (1.5, 2.25), (39_500_000.125 + k, 4_400_000.5)],
                                   start=0, finish=0)]
        vf.add_polygon(arcs, attributes={"名称": f"块{k}", "编号": k})
    return velmorpy.MapGisFile(str(mw.write(tmp_path / "large.wp", vf.build())))


@pytest.fixture(scope="module")
def large_reader(tmp_path_factory):
    return large_polygon_file(tmp_path_factory.mktemp("large"))


def test_large_export_is_what_json_dumps_writes(large_reader, tmp_path):
    out = tmp_path / "o.json"
    large_reader.saveAsGeoJson(str(out))
    assert out.stat().st_size > 4 << 20
    assert out.read_text(encoding="utf-8") == expected_text(large_reader)


def test_large_export_interrupted_late_leaves_the_features_before(large_reader, tmp_path):
    stop = 1400

    def slot(message):
        if message["index"] == stop:
            raise KeyboardInterrupt

    large_reader.subscribe("progress", slot)
    out = tmp_path / "o.json"
    try:
        with pytest.raises(KeyboardInterrupt):
            large_reader.saveAsGeoJson(str(out))
    finally:
        large_reader.unsubscribe("progress", slot)
    written = json.loads(out.read_text(encoding="utf-8"))["features"]
    assert written == json.loads(expected_text(large_reader))["features"][:stop]


def test_large_export_to_a_full_device_fails_with_its_error(large_reader):
    import errno

    seen = []
    slot = seen.append
    large_reader.subscribe("progress", slot)
    try:
        with pytest.raises(OSError) as info:
            large_reader.saveAsGeoJson("/dev/full")
    finally:
        large_reader.unsubscribe("progress", slot)
    assert info.value.errno == errno.ENOSPC
    # A piece failed before the end: the export stopped there (the closing writes fail
    # too, the first failure as their context).
    assert 0 < len(seen) < large_reader.FeatureCount
    assert isinstance(info.value.__context__, OSError)
