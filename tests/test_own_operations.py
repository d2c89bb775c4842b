"""Where the module runs its own operation in place of a call through an object or a
class, it does so only while the class's entry still holds that operation: a static or
class method wrapper given another function in place (its __init__ run again, which
leaves the class as it was) is called like any other function from then on, by the
feature iteration and the export (bytesToStr, bytesInteger) and by MapGrid.parse and
MapGrid.map, and given its own function back it is the module's own again."""

from __future__ import annotations

import pytest

import velmorpy
from support import feature_reference as reference
from support import mapgis_writer as mw
from support.export_check import assert_export_like_reference
from support.vector_reference import bitwise, same_error

FIELDS = [mw.Field("名称", 0, size=8), mw.Field("B", 1), mw.Field("T", 8), mw.Field("N", 3)]


def values(k):
    return {"名称": f"名{k}", "B": 200 + k, "T": k % 2, "N": k}


@pytest.fixture
def wrapper_given(request):
    """wrapper_given(cls, name, function): the wrapper in cls's namespace given
    `function` in place, its own function given back after the test."""
    restored = []

    def give(cls, name, function):
        wrapper = vars(cls)[name]
        original = wrapper.__func__
        restored.append((wrapper, original))
        wrapper.__init__(function)

    yield give
    for wrapper, original in reversed(restored):
        wrapper.__init__(original)


def texts_as_hex(data, encoding="GB2312"):
    return data.hex()


def integer_reversed(data):
    return int.from_bytes(data, "big") + 1


REPLACED = {"bytesToStr": texts_as_hex, "bytesInteger": integer_reversed}


def reader_twins(tmp_path, kind):
    vf = mw.VectorFile(kind, FIELDS)
    for k in range(3):
        if kind == "point":
            vf.add_point(k, k, kind=0, text=f"注记{k}", attributes=values(k))
        else:
            vf.add_line([(k, k), (k + 1, k)], attributes=values(k), Color=1)
    path = str(mw.write(tmp_path / f"f.{kind}", vf.build()))
    return velmorpy.MapGisFile(path), velmorpy.MapGisFile(path)


@pytest.mark.parametrize("kind", ["line", "point"])
@pytest.mark.parametrize("name", ["bytesToStr", "bytesInteger"])
def test_a_static_method_given_another_function_in_place(tmp_path, wrapper_given, kind, name):
    reader, twin = reader_twins(tmp_path, kind)
    first = list(reader.getFeature())
    wrapper_given(velmorpy.VelmorBase, name, REPLACED[name])
    assert getattr(reader, name) is REPLACED[name]
    features, error = [], None
    try:
        features = list(reader.getFeature())
    except Exception as e:  # noqa: BLE001
        error = e
    expected, expected_error = reference.listed(twin)
    assert same_error(error, expected_error)
    assert bitwise(features) == bitwise(expected) and bitwise(features) != bitwise(first)
    assert_export_like_reference(reader, twin, tmp_path)


def corner_elsewhere(cls, code):
    return {"longitude": 7, "latitude": 8}


@pytest.mark.parametrize("code", ["J50", "J-50", "J50B001001", "J-50-5"])
def test_a_class_method_given_another_function_in_place(wrapper_given, code):
    before = velmorpy.MapGrid.parse(code)

    class Elsewhere(velmorpy.MapGrid):
        _MapGrid__corner1000000 = classmethod(corner_elsewhere)

    expected = Elsewhere.parse(code)
    wrapper_given(velmorpy.MapGrid, "_MapGrid__corner1000000", corner_elsewhere)
    assert velmorpy.MapGrid.parse(code) == expected != before


OWN_MAP = vars(velmorpy.MapGrid)["map"].__func__


def map_elsewhere(cls, longitude, latitude, scale=1000000):
    """MapGrid's own map but at 1:100,000, where the old-style number is one of its own."""
    if scale == 100000:
        return {"new": "", "old": "X-99-1", "boundary": {}}
    return OWN_MAP(cls, longitude, latitude, scale)


@pytest.mark.parametrize("name, function, scale", [
    *(("_MapGrid__corner1000000", corner_elsewhere, scale) for scale in (1000000, 100000, 10000, 500)),
    *(("map", map_elsewhere, scale) for scale in (50000, 10000, 500)),
])
def test_map_after_a_class_method_is_given_another_function_in_place(wrapper_given, name, function, scale):
    """MapGrid is called last before the change, so that what its namespaces hold is
    remembered; the wrapper's new function answers all the same, and the own one given
    back answers as before."""
    Elsewhere = type("Elsewhere", (velmorpy.MapGrid,), {name: classmethod(function)})
    expected = Elsewhere.map(101, 37, scale)
    before = velmorpy.MapGrid.map(101, 37, scale)
    own = vars(velmorpy.MapGrid)[name].__func__
    wrapper_given(velmorpy.MapGrid, name, function)
    assert velmorpy.MapGrid.map(101, 37, scale) == expected != before
    wrapper_given(velmorpy.MapGrid, name, own)
    assert velmorpy.MapGrid.map(101, 37, scale) == before
