"""MapGisFile.describeProperty and getCapabilities: the file summary."""

from __future__ import annotations

import os

import pytest

from velmorpy import MapGisFile
from support import mapgis_writer as mw
from conftest import traceback_names

FIELDS = [mw.Field("NAME", 0, size=10), mw.Field("AREA", 5, digits=3)]


@pytest.fixture
def opened(tmp_path):
    def make(kind="polygon", fields=FIELDS, name="f.wp", cls=MapGisFile, **build):
        vf = mw.VectorFile(kind, fields)
        data = vf.build(**build)
        return cls(str(mw.write(tmp_path / name, data)))
    return make


def test_summary(opened):
    r = opened(head={"crs": 3, "projectionType": 5, "ellipsoidCode": 2, "validPolygons": 7,
                     "xMin": 1.0, "yMin": 2.0, "xMax": 3.0, "yMax": 4.0})
    s = r.getCapabilities()
    assert list(s) == ["type", "fileType", "timeStamp", "name", "bbox", "crs", "properties"]
    assert s == {"type": "FeatureCollection", "fileType": "Polygon", "timeStamp": r.TimeStamp, "name": "f",
                 "bbox": [1.0, 2.0, 3.0, 4.0],
                 "crs": {"type": "name", "properties": {"name": "EPSG:4610", "parameters": r.Parameters, "crs": None}},
                 "properties": {"fieldCount": 2, "featureCount": 7}}
    assert list(s["crs"]) == ["type", "properties"]
    assert list(s["crs"]["properties"]) == ["name", "parameters", "crs"]
    assert list(s["properties"]) == ["fieldCount", "featureCount"]


def test_box_and_parameters_are_shared_the_rest_is_new(opened):
    r = opened()
    a, b = r.getCapabilities(), r.getCapabilities()
    assert a is not b and a["crs"] is not b["crs"] and a["properties"] is not b["properties"]
    assert a["crs"]["properties"] is not b["crs"]["properties"]
    assert a["bbox"] is b["bbox"] is r.BBox
    assert a["crs"]["properties"]["parameters"] is r.Parameters
    a["bbox"].append(9.0)
    assert r.BBox[-1] == 9.0


@pytest.mark.parametrize("epsg, text", [(4326, "EPSG:4326"), (0, "EPSG:0"), (-3, "EPSG:-3"), (True, "EPSG:True"),
                                        (2.5, "EPSG:2.5"), ("x", "EPSG:x")])
def test_epsg_name_is_formatted(opened, epsg, text):
    r = opened()
    r.EPSG = epsg
    assert r.getCapabilities()["crs"]["properties"]["name"] == text


@pytest.mark.parametrize("path, name", [("data/WP.WP", "WP"), ("roads.main.WL", "roads.main"), (".WL", ".WL"),
                                        ("roads", "roads"), ("a.b/c", "c"), ("..x", "..x"), ("dir/x.", "x")])
def test_name_is_the_base_name_without_its_last_extension(tmp_path, monkeypatch, path, name):
    mw.write(tmp_path / path, mw.VectorFile("line").build())
    monkeypatch.chdir(tmp_path)
    assert MapGisFile(path).getCapabilities()["name"] == name


def test_describe_property_returns_the_readers_own_list(opened):
    r = opened()
    fields = r.describeProperty()
    assert fields is r.FieldStruct["fields"] is r.describeProperty()
    fields.append({"name": "X"})
    assert len(r.describeProperty()) == 3


def test_no_fields(opened):
    r = opened(fields=[])
    assert r.describeProperty() == [] and r.describeProperty() is r.describeProperty()
    assert r.getCapabilities()["properties"] == {"fieldCount": 0, "featureCount": 0}


def test_none_attributes(opened):
    r = opened()
    r.FieldStruct = None
    assert r.describeProperty() is None
    assert "properties" not in r.getCapabilities()
    r.FileType = None
    assert r.getCapabilities() is None


def test_changed_attributes(opened):
    r = opened()
    r.FieldStruct = {"fieldCount": 1, "featureCount": 2}
    assert r.describeProperty() is None
    assert r.getCapabilities()["properties"] == {"fieldCount": 1, "featureCount": 2}


@pytest.mark.parametrize("field_struct, operation, error, text", [
    ([1, 2], "describeProperty", AttributeError, "'list' object has no attribute 'get'"),
    ({"fields": (1,)}, "describeProperty", TypeError, "Expected list, got tuple"),
    ({"fields": "x"}, "describeProperty", TypeError, "Expected list, got str"),
    ({"featureCount": 1}, "getCapabilities", KeyError, "'fieldCount'"),
    ({"fieldCount": 1}, "getCapabilities", KeyError, "'featureCount'"),
])
def test_errors_after_changes(opened, field_struct, operation, error, text):
    r = opened()
    r.FieldStruct = field_struct
    with pytest.raises(error) as info:
        getattr(r, operation)()
    assert str(info.value) == text
    assert f"src.velmorpy.MapGisFile.{operation}" in traceback_names(info.value)


def test_file_name_that_is_no_path(opened):
    r = opened()
    r.FileName = 5
    with pytest.raises(TypeError):
        r.getCapabilities()


@pytest.mark.parametrize("operation", ["describeProperty", "getCapabilities"])
def test_one_positional_argument(opened, operation):
    r = opened()
    with pytest.raises(TypeError) as info:
        getattr(r, operation)(1)
    assert str(info.value) == f"{operation}() takes exactly 1 positional argument (2 given)"
    assert getattr(MapGisFile, operation)(r) is not None


def test_attributes_are_read_in_key_order(opened):
    seen = []

    class Watching(MapGisFile):
        def __getattribute__(self, name):
            if name[0].isupper():
                seen.append(name)
            return super().__getattribute__(name)

    r = opened(cls=Watching)
    seen.clear()
    r.getCapabilities()
    assert seen == ["FileType", "TimeStamp", "FileName", "BBox", "EPSG", "Parameters", "FieldStruct"]
    seen.clear()
    r.FileType = None
    seen.clear()
    assert r.getCapabilities() is None and seen == ["FileType"]
    seen.clear()
    r.describeProperty()
    assert seen == ["FieldStruct"]


def test_the_file_is_not_touched(opened, tmp_path):
    r = opened()
    os.remove(r.FileName)
    assert r.getCapabilities()["name"] == "f" and r.describeProperty()
