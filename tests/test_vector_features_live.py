"""The feature iteration and the export against the algorithm written out in Python
(support/feature_reference.py) where scripts take part: record layouts a script
substituted, attributes changed between two features, a colour library class patched
into the module or modified meanwhile, the progress messages' publish, FeatureCount and
subscribers changed by a subscriber; and the traceback entries of the local readers.

Every case runs the module and the reference on twin readers of the same file with the
same changes, and requires the same features (float bits and key orders included), the
same exception (type and text), and for the export the same text in the file."""

from __future__ import annotations

import errno
import json
import struct

import pytest

import velmorpy
from conftest import traceback_names
from support import feature_reference as reference
from support import mapgis_writer as mw
from support.export_check import Colliding, LoggedRead, assert_export_like_reference
from support.vector_reference import bitwise, same_error

FIELDS = [mw.Field("名称", 0, size=8), mw.Field("N", 3), mw.Field("D", 5, digits=2)]


def values(k):
    return {"名称": f"名{k}", "N": k, "D": k / 3}


def line_file(vf):
    vf.add_line([(0, 0), (1, 1), (1, 1)], attributes=values(0), Color=1, Width=0.3, LineNo=2)
    vf.add_line([(2, 2)], attributes=values(1), flag=0)
    vf.add_line([(3, 3), (4, 4)], attributes=values(2), SubColor=2, XScale=0.1)
    vf.add_line([(5, 5)], attributes=values(3), Color=1)


def point_file(vf):
    for k in range(7):
        vf.add_point(k + 0.5, -k, kind=k, text="注记" if k in (0, 4, 5) else None,
                     sub=bytes(54) if k == 6 else {}, attributes=values(k))


def polygon_file(vf):
    a = vf.add_arc([(0, 0), (1, 0), (1, 1)], start=1, finish=2)
    b = vf.add_arc([(1, 1), (0, 1), (0, 0)], start=2, finish=1)
    c = vf.add_arc([(5, 5), (6, 5), (5, 5)], start=0, finish=0)
    vf.add_polygon([a, b, 0, c], attributes=values(0), FillColor=1, PatternHeight=0.1, FillPattern=3)
    vf.add_polygon([-b, -a], attributes=values(1), LineWidth=-2)
    vf.add_polygon([c], attributes=values(2), PatternColor=1)


FILES = {"line": line_file, "point": point_file, "polygon": polygon_file}


@pytest.fixture
def twins(tmp_path):
    """twins(kind) -> (reader, reader of the reference), on one file of that kind."""
    library = mw.write(tmp_path / "Pcolor.lib", mw.colour_library([(0, 255, 0, 0, 0, 0), (9, 0, 0, 200, 0, 0)]))

    def make(kind):
        vf = mw.VectorFile(kind, FIELDS)
        FILES[kind](vf)
        path = mw.write(tmp_path / f"f.{kind}", vf.build())
        return velmorpy.MapGisFile(str(path), str(library)), velmorpy.MapGisFile(str(path), str(library))

    return make


def iterate(reader):
    features, error = [], None
    try:
        for feature in reader.getFeature():
            features.append(feature)
    except Exception as e:  # noqa: BLE001 - compared by the caller
        error = e
    return features, error


def assert_listed_like_reference(reader, twin):
    features, error = iterate(reader)
    expected, expected_error = reference.listed(twin)
    assert same_error(error, expected_error), (error, expected_error)
    assert bitwise(features) == bitwise(expected)
    return features, error


def assert_like_reference(reader, twin, tmp_path):
    features, error = assert_listed_like_reference(reader, twin)
    assert reader.StyleItems == twin.StyleItems
    assert_export_like_reference(reader, twin, tmp_path)
    return features, error


# --- layouts a script substituted -----------------------------------------------------------

SUBSTITUTIONS = [
    # A flag read as a bool (True == 1 holds) and as bytes (b"\x01" != 1: every record skipped).
    ("line", "FeaturePolyline", "<?B5i1h2B1i1f1B2f3i1h", None),
    ("line", "FeaturePolyline", "<cB5i1h2B1i1f1B2f3i1h", None),
    # The colour read as a float: HEX refuses it.
    ("line", "FeaturePolyline", "<2B5i1h2B1f1f1B2f3i1h", TypeError),
    # The vertex count and the vertex position read as floats: the vertex reader refuses them;
    # an unused value as a float changes nothing.
    ("line", "FeaturePolyline", "<2B2i1f2i1h2B1i1f1B2f3i1h", TypeError),
    ("line", "FeaturePolyline", "<2B3i1f1i1h2B1i1f1B2f3i1h", TypeError),
    ("line", "FeaturePolyline", "<2B4i1f1h2B1i1f1B2f3i1h", None),
    # A style value as a half float, and as bytes (json.dumps refuses those in the export).
    ("line", "FeaturePolyline", "<2B5i1e2B1i1f1B2f3i1h", None),
    ("line", "FeaturePolyline", "<2B5i2s2B1i1f1B2f3i1h", None),
    # A longer slot (the slot size is the layout's), and a value too few.
    ("line", "FeaturePolyline", "<2B5i1h2B1i1f1B2f3i1h4x", None),
    ("line", "FeaturePolyline", "<2B5i1h2B1i1f1B2f3i", ValueError),
    # The point kind as a bool (True is kind 1), as bytes (no kind), the coordinates as floats of 4 bytes.
    ("point", "FeaturePointHead", "<1B1h1i2d8s1?1B", None),
    ("point", "FeaturePointHead", "<1B1h1i2d8s1c1B", None),
    ("point", "FeaturePointHead", "<1B1h1i2f8s8x1b1B", None),
    # The text count as a float: the file's read refuses it.
    ("point", "FeaturePointHead", "<1B1e1i2d8s1b1B", TypeError),
    ("point", "FeaturePointMarker", "<1f3f26s1i4s1i", None),
    ("point", "FeaturePointImage", "<2d1f4x", None),
    # Topology nodes as floats (compared as floats), as bytes.
    ("polygon", "Topology", "<2f2i8s", None),
    ("polygon", "Topology", "<4s4s2i8s", None),
    # The arc-list position as a float: the seek refuses it; the arc count as a bool.
    ("polygon", "FeaturePolygon", "<1B1i1f1i1h2f1h1i1B1h8s", TypeError),
    ("polygon", "FeaturePolygon", "<1B1?3x2i1h2f1h1i1B1h8s", None),
    ("polygon", "FeaturePolygon", "<1B3i1e2f1h1i1B1h8s", None),
    ("polygon", "FeaturePolyline", "<2B3i1f1i1h2B1i1f1B2f3i1h", TypeError),
]


@pytest.mark.parametrize("kind, name, layout, error", SUBSTITUTIONS, ids=[f"{k}-{n}-{l}" for k, n, l, _ in SUBSTITUTIONS])
def test_substituted_layouts_take_the_interpreters_values(twins, tmp_path, kind, name, layout, error):
    reader, twin = twins(kind)
    for r in (reader, twin):
        setattr(r, "_MapGisFile__" + name, layout)
    features, raised = assert_like_reference(reader, twin, tmp_path)
    assert type(raised) is error if error else raised is None


def test_bool_flag_and_kind_show_as_the_interpreter_has_them(twins, tmp_path):
    reader, twin = twins("point")
    reader._MapGisFile__FeaturePointHead = "<1?1h1i2d8s1?1B"
    features, _ = iterate(reader)
    # Every kind but 0 reads as True, which equals 1: each point's sub-record is read as a marker's.
    assert [f["subType"] for f in features] == [False] + [True] * 6
    assert [next(iter(f["style"])) for f in features] == ["text"] + ["subGraph"] * 6
    reader.saveAsGeoJson(str(tmp_path / "o.json"))
    assert '"subType": true' in (tmp_path / "o.json").read_text(encoding="utf-8")


# --- a script between two features ---------------------------------------------------------

def moved(entry, by):
    """Gives directory entry `entry` a new tuple whose DataStart lies `by` bytes further on."""
    def move(reader):
        start, count, end_flag = reader._featureDataHeads[entry]
        reader._featureDataHeads[entry] = (start + by, count, end_flag)
    return move


ACTIONS = {
    "encoding": lambda r: setattr(r, "Encoding", "utf-8"),
    "vertex section moved": lambda r: r._featureDataHeads.__setitem__(1, (0, 0, 0)),
    # A record further on in each section a polygon's arcs are read from, and in its own.
    "vertices moved by one": moved(1, 16),
    "topology moved": moved(3, 24),
    "arc records moved": moved(0, 57),
    "records moved": moved(8, 40),
    "directory replaced": lambda r: setattr(r, "_featureDataHeads", [tuple(e) for e in r._featureDataHeads]),
    "directory entry not a tuple": lambda r: r._featureDataHeads.__setitem__(0, list(r._featureDataHeads[0])),
    "layout made longer": lambda r: setattr(r, "_MapGisFile__FeaturePolyline", "<2B5i1h2B1i1f1B2f3i1h4x"),
    "polygon layout": lambda r: setattr(r, "_MapGisFile__FeaturePolygon", "<1B3i1e2f1h1i1B1h8s"),
    "topology layout": lambda r: setattr(r, "_MapGisFile__Topology", "<2f2i8s"),
    # The start node read from the finish node's place, the finish node from the next.
    "topology layout shifted": lambda r: setattr(r, "_MapGisFile__Topology", "<4x4i4s"),
    "style keys": lambda r: setattr(r, "StyleItems", [f"k{n}" for n in range(30)]),
    "style keys all one": lambda r: setattr(r, "StyleItems", ["k"] * 30),
    "style keys a tuple": lambda r: setattr(r, "StyleItems", tuple(f"t{n}" for n in range(30))),
    "time stamp": lambda r: setattr(r, "TimeStamp", [1, 2.5]),
    "fields reversed": lambda r: r.FieldStruct["fields"].reverse(),
    "field code changed": lambda r: r.FieldStruct["fields"][1].__setitem__("typeCode", 5),
    "field names the same": lambda r: [f.__setitem__("name", "x") for f in r.FieldStruct["fields"]],
    "field name not a text": lambda r: r.FieldStruct["fields"][0].__setitem__("name", 7),
}


def rest_after_action(reader, twin, action):
    """Both iterations after their first feature, with `action` taken on both readers
    there; they must agree. Returns the features that followed."""
    ours, theirs = reader.getFeature(), reference.features(twin)
    assert bitwise(next(ours)) == bitwise(next(theirs))
    ACTIONS[action](reader)
    ACTIONS[action](twin)
    rest, error = iterate_rest(ours)
    expected, expected_error = iterate_rest(theirs)
    assert same_error(error, expected_error), (error, expected_error)
    assert bitwise(rest) == bitwise(expected)
    return rest


@pytest.mark.parametrize("kind", ["line", "point", "polygon"])
@pytest.mark.parametrize("action", list(ACTIONS))
def test_changes_between_features_take_effect(twins, kind, action):
    reader, twin = twins(kind)
    rest_after_action(reader, twin, action)


def closing_file(vf):
    """Polygon 1 = d, e (two arcs, so that the second is read the way the first showed);
    polygon 2 = a, b, c, where the closed arc c ends the ring of a and b (two rings).
    Read with each arc's topology record one slot further on (a: 2-1, b: 1-1, c: 7-8),
    polygon 2 is one ring of the three arcs."""
    a = vf.add_arc([(0, 0), (1, 0), (1, 1)], start=1, finish=2)
    b = vf.add_arc([(1, 1), (0, 1), (0, 0)], start=2, finish=1)
    c = vf.add_arc([(5, 5), (6, 5), (5, 6), (5, 5)], start=1, finish=1)
    d = vf.add_arc([(9, 9), (8, 9)], start=7, finish=8)
    e = vf.add_arc([(8, 9), (9, 9)], start=8, finish=7)
    vf.add_polygon([d, e], attributes=values(0))
    vf.add_polygon([a, b, c], attributes=values(1), FillColor=1)
    vf.add_polygon([-c], attributes=values(2))


@pytest.mark.parametrize("action", ["topology moved", "arc records moved", "topology layout shifted"])
def test_polygon_arcs_read_by_the_directory_and_layouts_of_the_moment(tmp_path, action):
    vf = mw.VectorFile("polygon", FIELDS)
    closing_file(vf)
    path = str(mw.write(tmp_path / "f.wp", vf.build()))
    reader, twin = velmorpy.MapGisFile(path), velmorpy.MapGisFile(path)
    rest = rest_after_action(reader, twin, action)
    # The change shows: polygon 2 is read otherwise than before it.
    assert rest[0]["geometry"] != list(velmorpy.MapGisFile(path).getFeature())[1]["geometry"]


def iterate_rest(generator):
    out = []
    try:
        for feature in generator:
            out.append(feature)
    except Exception as e:  # noqa: BLE001
        return out, e
    return out, None


@pytest.mark.parametrize("kind", ["line", "point", "polygon"])
@pytest.mark.parametrize("action", ["style keys", "style keys all one", "time stamp", "field names the same",
                                    "field name not a text", "encoding", "vertex section moved", "topology moved",
                                    "arc records moved", "records moved", "topology layout"])
def test_subscribers_changing_the_reader_during_the_export(twins, tmp_path, kind, action):
    reader, twin = twins(kind)
    for r in (reader, twin):
        r.subscribe("progress", lambda message, r=r: ACTIONS[action](r) if message["index"] == 0 else None)
    assert_like_reference(reader, twin, tmp_path)


# --- publish, FeatureCount and subscribers, read for every message ----------------------------

def twins_of_own_classes(tmp_path, kind):
    """Two readers of one file, each of a class of its own: what a script changes on one
    class leaves the other as it was."""
    vf = mw.VectorFile(kind, FIELDS)
    FILES[kind](vf)
    path = str(mw.write(tmp_path / f"f.{kind}", vf.build()))
    library = str(mw.write(tmp_path / "Pcolor.lib", mw.colour_library([(0, 255, 0, 0, 0, 0)])))
    return [type("Reader", (velmorpy.MapGisFile,), {})(path, library) for _ in range(2)]


WATCHED = {"publish", "FeatureCount", "subscribers"}


def observing_reads(cls, log):
    def read(self, name):
        if name in WATCHED:
            log.append(name)
        return object.__getattribute__(self, name)
    cls.__getattribute__ = read


MESSAGE_CHANGES = {
    # what the subscriber of a reader does at the message of feature 1: (reader, its class, log)
    "publish on the instance": lambda r, c, log: setattr(r, "publish", lambda key, value: log.append((key, value))),
    "publish on the instance, then the class's": lambda r, c, log: setattr(
        r, "publish", lambda key, value: (log.append("instance"), delattr(r, "publish"), c.publish(r, key, value))),
    "publish on the class": lambda r, c, log: setattr(c, "publish", lambda self, key, value: log.append((key, value))),
    "publish a property": lambda r, c, log: setattr(
        c, "publish", property(lambda self: lambda key, value: log.append(("property", key, value)))),
    "count changed": lambda r, c, log: setattr(r, "FeatureCount", [r.FeatureCount]),
    "count removed": lambda r, c, log: delattr(r, "FeatureCount"),
    "count from the class": lambda r, c, log: (setattr(c, "FeatureCount", "class count"), delattr(r, "FeatureCount")),
    "count a property": lambda r, c, log: setattr(c, "FeatureCount", property(lambda self: "property count")),
    "subscribers replaced": lambda r, c, log: setattr(
        r, "subscribers", {"progress": [lambda message: log.append(("replaced", message))]}),
    "subscribers a property": lambda r, c, log: setattr(
        c, "subscribers", property(lambda self: {"progress": [lambda message: log.append(("property", message))]})),
    "subscribers removed": lambda r, c, log: delattr(r, "subscribers"),
    "progress unsubscribed": lambda r, c, log: r.unsubscribe("progress"),
    "reads observed": lambda r, c, log: observing_reads(c, log),
}


@pytest.mark.parametrize("kind", ["line", "polygon"])
@pytest.mark.parametrize("change", list(MESSAGE_CHANGES))
def test_a_subscriber_changing_how_progress_is_published(tmp_path, kind, change):
    reader, twin = twins_of_own_classes(tmp_path, kind)
    logs = [[], []]
    for r, log in zip((reader, twin), logs):
        def slot(message, r=r, log=log):
            log.append(dict(message))
            if message["index"] == 1:
                MESSAGE_CHANGES[change](r, type(r), log)
        r.subscribe("progress", slot)
    assert_export_like_reference(reader, twin, tmp_path)
    assert logs[0] == logs[1] and len(logs[0]) >= 2


def test_a_count_removed_fails_as_reading_the_argument_fails(tmp_path):
    reader, _ = twins_of_own_classes(tmp_path, "line")

    def slot(message):
        del reader.FeatureCount
        reader.unsubscribe("progress")   # no subscriber is left to be called

    reader.subscribe("progress", slot)
    with pytest.raises(AttributeError) as info:
        reader.saveAsGeoJson(str(tmp_path / "out.json"))
    assert (info.value.name, info.value.obj) == ("FeatureCount", reader)
    assert traceback_names(info.value)[-1] == "src.velmorpy.MapGisFile.saveAsGeoJson"
    assert len(json.loads((tmp_path / "out.json").read_text(encoding="utf-8"))["features"]) == 1


@pytest.mark.parametrize("name", ["publish", "FeatureCount", "subscribers"])
def test_the_readers_dict_is_looked_in_as_often_as_the_interpreter_looks(tmp_path, name):
    logs = [[], []]
    messages = [[], []]
    readers = twins_of_own_classes(tmp_path, "polygon")
    for r, log, seen in zip(readers, logs, messages):
        r.subscribe("progress", seen.append)
        value = vars(r).pop(name, None)
        vars(r)[Colliding(name, log)] = None   # first in the name's probe sequence
        if value is not None:
            setattr(r, name, value)
        log.clear()
    reader, twin = readers
    # One lookup may meet the colliding key more than once along the probe sequence.
    getattr(reader, name, None)
    per_lookup = len(logs[0])
    logs[0].clear()
    reader.saveAsGeoJson(str(tmp_path / "out.json"))
    reference.export(twin)
    assert logs[0] == logs[1] and per_lookup >= 1 and len(logs[0]) >= 3 * per_lookup
    if name == "subscribers":   # read twice by every publish, ours on both sides
        assert len(logs[0]) == 2 * len(messages[0]) * per_lookup and len(messages[0]) == 3


class Observed(velmorpy.MapGisFile):
    FileName = LoggedRead()
    FeatureCount = LoggedRead()
    RecordCount = LoggedRead()
    Parameters = LoggedRead()
    PcolorLibFile = LoggedRead()
    _featureDataHeads = LoggedRead()
    StyleItems = LoggedRead()
    TimeStamp = LoggedRead()
    Encoding = LoggedRead()
    FieldStruct = LoggedRead()

    def __init__(self, *args):
        self.__dict__["log"] = []
        super().__init__(*args)


def twins_of(reader_class, tmp_path, kind):
    """Two readers of `reader_class` on one file of that kind, with no colour library."""
    vf = mw.VectorFile(kind, FIELDS)
    FILES[kind](vf)
    path = str(mw.write(tmp_path / f"f.{kind}", vf.build()))
    return reader_class(path, str(tmp_path / "no.lib")), reader_class(path, str(tmp_path / "no.lib"))


def log_of_listing_like_reference(reader, twin):
    """The reads logged while `reader` lists its features, which must be the features and
    the reads of the reference reading `twin`."""
    reader.log.clear()
    twin.log.clear()
    assert bitwise(list(reader.getFeature())) == bitwise(list(reference.features(twin)))
    assert reader.log == twin.log
    return reader.log


@pytest.mark.parametrize("kind", ["line", "point", "polygon"])
def test_attributes_read_through_descriptors_are_read_at_every_use(tmp_path, kind):
    log = log_of_listing_like_reference(*twins_of(Observed, tmp_path, kind))
    assert log.count("StyleItems") > 10


class StampMovingTexts(velmorpy.MapGisFile):
    """Each read of TimeStamp gives the reader a new section directory whose text and
    vertex section starts a byte further on: what is read after it in the same feature
    (a point's text) must come from there."""

    @property
    def TimeStamp(self):
        heads = list(self._featureDataHeads)
        start, count, end_flag = heads[1]
        heads[1] = (start + 1, count, end_flag)
        self._featureDataHeads = heads
        return self.__dict__["_stamp"]

    @TimeStamp.setter
    def TimeStamp(self, value):
        self.__dict__["_stamp"] = value


@pytest.mark.parametrize("kind", ["line", "point", "polygon"])
def test_reads_after_a_time_stamp_that_ran_code_are_fresh(tmp_path, kind):
    assert_listed_like_reference(*twins_of(StampMovingTexts, tmp_path, kind))


class Meddling(velmorpy.MapGisFile):
    """Changes the field list's descriptions while a record is being read: each text
    field read flips the next field's type code between long and double."""

    def bytesToStr(self, data, encoding="GB2312"):
        fields = (self.FieldStruct or {}).get("fields")   # None while the file is opened
        if fields:
            fields[1]["typeCode"] = 5 if fields[1]["typeCode"] == 3 else 3
            fields[1]["decimal"] = 1
        return super().bytesToStr(data, encoding)


@pytest.mark.parametrize("kind", ["line", "point", "polygon"])
def test_descriptions_changed_within_a_record_are_read_again(tmp_path, kind):
    features, _ = assert_listed_like_reference(*twins_of(Meddling, tmp_path, kind))
    assert {type(f["properties"]["N"]["value"]) for f in features} == {int, float}


RECORD_LAYOUTS = ["FeaturePolyline", "FeaturePointHead", "FeaturePointString", "FeaturePointMarker",
                  "FeaturePointCircle", "FeaturePointArc", "FeaturePointImage", "FeaturePointText",
                  "FeaturePolygon", "Topology"]


def observed_layouts_init(self, *args):
    self.__dict__["log"] = []
    for name in RECORD_LAYOUTS:
        self.__dict__["__MapGisFile__" + name] = getattr(velmorpy.MapGisFile, "_MapGisFile__" + name)
    velmorpy.MapGisFile.__init__(self, *args)


# Every record layout and the section directory read through a logged descriptor.
ObservedLayouts = type("ObservedLayouts", (velmorpy.MapGisFile,), {
    "_featureDataHeads": LoggedRead(), "__init__": observed_layouts_init,
    **{"_MapGisFile__" + name: LoggedRead() for name in RECORD_LAYOUTS}})


@pytest.mark.parametrize("kind", ["line", "point", "polygon"])
def test_layouts_and_the_directory_are_read_as_often_and_in_the_order_of_the_formulas(tmp_path, kind):
    # a record's layout is read once, for its size and its unpacking; a slot's section
    # start before its offset in the section is formed
    log = log_of_listing_like_reference(*twins_of(ObservedLayouts, tmp_path, kind))
    assert len(log) > 10


@pytest.mark.parametrize("kind, layout", [("line", "FeaturePolyline"), ("polygon", "FeaturePolygon"),
                                          ("polygon", "FeaturePolyline"), ("polygon", "Topology")])
def test_a_section_start_is_read_before_a_scripts_record_size_is_multiplied(tmp_path, monkeypatch, kind, layout):
    logs = [[]]   # the one the products go to: the constructor's, then each reading's

    class Size(int):
        def __rmul__(self, other):
            logs[-1].append(f"{other} * {int(self)}")
            return int(other) * int(self)

    calcsize = struct.calcsize
    # the size of the layout substituted below is a script's number
    monkeypatch.setattr(struct, "calcsize", lambda text: Size(calcsize(text)) if text.endswith(" ") else calcsize(text))
    reader, twin = twins_of(Observed, tmp_path, kind)
    for r in (reader, twin):
        # the same record layout, spelt otherwise: its size is asked of struct.calcsize
        setattr(r, "_MapGisFile__" + layout, getattr(velmorpy.MapGisFile, "_MapGisFile__" + layout) + " ")
        r.log.clear()
    logs.append(reader.log)
    ours = list(reader.getFeature())
    logs.append(twin.log)
    assert bitwise(ours) == bitwise(list(reference.features(twin)))
    assert reader.log == twin.log and any(" * " in entry for entry in reader.log)


# --- the colour library ------------------------------------------------------------------

def test_colour_library_class_taken_from_the_module_at_the_first_item(twins, monkeypatch):
    made, asked = [], []

    class Counting(velmorpy.MapGisColorLib):
        def __init__(self, name=None):
            made.append(name)
            super().__init__(name)

        def HEX(self, index=1, defaultColor="#000000"):
            asked.append((index, defaultColor))
            return f"#{index}"

    reader, _ = twins("line")
    generator = reader.getFeature()
    monkeypatch.setattr(velmorpy, "MapGisColorLib", Counting)
    features = list(generator)
    assert made == [reader.PcolorLibFile]
    assert asked == [(1, "#000000"), (0, "#FFFFFF"), (0, "#000000"), (2, "#FFFFFF"), (1, "#000000"), (0, "#FFFFFF")]
    assert [f["style"]["color"] for f in features] == ["#1", "#0", "#1"]


def test_a_modified_colour_library_class_answers_from_then_on(twins, tmp_path, monkeypatch):
    reader, twin = twins("polygon")
    ours, theirs = reader.getFeature(), reference.features(twin)
    assert bitwise(next(ours)) == bitwise(next(theirs))
    monkeypatch.setattr(velmorpy.MapGisColorLib, "RGB", lambda self, index=1, defaultColor=(0, 0, 0): (1, 2, 3))
    rest, theirs_rest = list(ours), list(theirs)
    assert bitwise(rest) == bitwise(theirs_rest)
    assert rest[-1]["style"]["patternColor"] == "#010203"


def test_no_colour_library_when_nothing_is_announced(twins, monkeypatch):
    made = []
    monkeypatch.setattr(velmorpy, "MapGisColorLib", lambda name: made.append(name))
    reader, _ = twins("line")
    reader.FeatureCount = 0
    assert list(reader.getFeature()) == [] and made == []
    reader.FeatureCount = 3
    reader.RecordCount = 0
    assert list(reader.getFeature()) == [] and made == [reader.PcolorLibFile]


# --- traceback entries ----------------------------------------------------------------------

@pytest.mark.parametrize("damage, reader_entry", [
    (lambda r: r._featureDataHeads.__setitem__(1, (10**9, 0, 0)), "src.velmorpy.MapGisFile.getFeature.__GetCoordinates"),
    (lambda r: setattr(r, "_MapGisFile__FeaturePolyline", "<2B2i1f2i1h2B1i1f1B2f3i1h"),
     "src.velmorpy.MapGisFile.getFeature.__GetCoordinates"),
    (lambda r: r.FieldStruct["fields"][1].pop("type"), "src.velmorpy.MapGisFile.getFeature.__GetProperties"),
    (lambda r: r.FieldStruct.__setitem__("fieldSize", 0.5), "src.velmorpy.MapGisFile.getFeature.__GetProperties"),
])
def test_errors_carry_the_entries_of_the_readers_they_left(twins, damage, reader_entry):
    reader, _ = twins("line")
    damage(reader)
    with pytest.raises(Exception) as info:
        list(reader.getFeature())
    names = traceback_names(info.value)
    assert reader_entry in names and "src.velmorpy.MapGisFile.getFeature" in names


def test_a_bool_vertex_count_is_refused_with_the_note(twins):
    reader, twin = twins("line")
    for r in (reader, twin):
        r._MapGisFile__FeaturePolyline = "<2B2i1?3x2i1h2B1i1f1B2f3i1h"
    _, error = iterate(reader)
    _, expected = reference.listed(twin)
    assert same_error(error, expected) and error.__notes__ == expected.__notes__


# --- writing fails ----------------------------------------------------------------------------

def test_a_failing_closing_write_is_the_error_and_keeps_the_first_as_context(twins):
    reader, _ = twins("line")
    with pytest.raises(OSError) as info:
        reader.saveAsGeoJson("/dev/full")
    assert info.value.errno == errno.ENOSPC
    reader._featureDataHeads[1] = (10**9, 0, 0)
    with pytest.raises(OSError) as info:
        reader.saveAsGeoJson("/dev/full")
    assert info.value.errno == errno.ENOSPC and isinstance(info.value.__context__, struct.error)


def test_export_of_a_getfeature_taken_from_the_instance(twins, tmp_path):
    reader, twin = twins("point")
    reader.getFeature = lambda: iter([{"properties": {"a": {"value": 1}}, "extra": (1, None)}])
    out = tmp_path / "o.json"
    reader.saveAsGeoJson(str(out))
    assert json.loads(out.read_text(encoding="utf-8"))["features"] == [{"properties": {"a": 1}, "extra": [1, None]}]
