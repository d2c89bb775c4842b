"""Nested input on a thread with a small stack (256 KiB, as threading.stack_size sets it).

Every recursive descent of the module checks the room left on the thread's stack, so an
operation on deeply nested input gives what it gives on the main thread or ends in
RecursionError, and never overflows the stack; where the interpreter's own tool
succeeds on that thread (json.dumps with indent, which recurses in Python frames, not on
the C stack), so does the module's operation. The sanitizer build uses several times
the stack per frame, so these run in both builds.
"""

from __future__ import annotations

import json
import threading

import pytest

import velmorpy
from velmorpy import Geometry
from support import feature_reference, mapgis_writer as mw

SMALL_STACK = 256 << 10
POINT = {"type": "Point", "coordinates": [1.0, 2.0]}


def on_small_stack(work):
    """Runs work() on a thread of its own with a small stack: ("value", result) or
    ("error", exception)."""
    outcome = []

    def run():
        try:
            outcome.append(("value", work()))
        except BaseException as error:  # noqa: BLE001 - handed to the test
            outcome.append(("error", error))

    before = threading.stack_size(SMALL_STACK)
    try:
        thread = threading.Thread(target=run)
        thread.start()
    finally:
        threading.stack_size(before)
    thread.join()
    return outcome[0]


def collection(depth, member=POINT):
    for _ in range(depth):
        member = {"type": "GeometryCollection", "geometries": [member]}
    return member


def nested_list(depth):
    value = [1.5, "x"]
    for _ in range(depth):
        value = [value, 0]
    return value


def indented(value):
    return json.dumps(value, ensure_ascii=False, indent=4)


# What json.dumps does on the small stack, Geometry.dumps does: the text, from the native
# writer or from the encoder it hands deep values to.
DUMPS = {
    "collection 100 deep": collection(100),
    "lists 150 deep": {"type": "LineString", "coordinates": nested_list(150)},
    "lists 190 deep in a dictionary 5 deep": {"a": {"b": {"c": {"d": {"e": nested_list(190)}}}}},
    "lists 400 deep": {"coordinates": nested_list(400)},
}


@pytest.mark.parametrize("value", DUMPS.values(), ids=list(DUMPS))
def test_dumps_succeeds_where_the_encoder_does(value):
    assert on_small_stack(lambda: indented(value)) == ("value", indented(value))
    assert on_small_stack(lambda: Geometry.dumps(value)) == ("value", indented(value))


def wkt_collection(depth):
    return "GEOMETRYCOLLECTION (" * depth + "POINT (1 2)" + ")" * depth


# Descents that may run out of stack on the small one: the main thread's answer, or
# RecursionError.
DESCENTS = {
    "toWkt of a collection": lambda: Geometry.toWkt(collection(100)),
    "loads of a collection": lambda: Geometry.loads(collection(100)),
    "loads of WKT text": lambda: Geometry.loads(wkt_collection(100)),
    "loads of GeoJSON text": lambda: Geometry.loads(json.dumps(collection(100))),
    "swapXY of a collection": lambda: Geometry.swapXY(collection(100)),
    "getXY of a collection": lambda: Geometry.getXY(collection(100)),
    "toWkt of a collection 1000 deep": lambda: Geometry.toWkt(collection(1000)),
}


@pytest.mark.parametrize("work", DESCENTS.values(), ids=list(DESCENTS))
def test_descents_answer_or_end_in_recursion_error(work):
    kind, got = on_small_stack(work)
    if kind == "error":
        assert type(got) is RecursionError, got
        return
    try:
        expected = work()
    except RecursionError:
        return  # too deep for the main thread too
    assert got == expected


# --- the export's writer of values it meets in features and in the summary --------------

export_text = feature_reference.exported_text


@pytest.mark.parametrize("depth", [60, 70, 500])
def test_export_of_deep_values(tmp_path, depth):
    class Deep(velmorpy.MapGisFile):
        def getCapabilities(self):
            return {"deep": nested_list(depth)}

        def getFeature(self):
            yield {"properties": {"n": {"value": nested_list(depth)}}, "style": {"s": [nested_list(depth)]}}

    reader = Deep(str(mw.write(tmp_path / "l.wl", mw.VectorFile("line").build())), str(tmp_path / "no.lib"))
    out = tmp_path / "o.json"
    kind, error = on_small_stack(lambda: reader.saveAsGeoJson(str(out)))
    if kind == "error":
        assert type(error) is RecursionError, error
        return
    assert out.read_text(encoding="utf-8") == export_text(reader)
