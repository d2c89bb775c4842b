"""Geometry.loads of text: the notation decision, GeoJSON text and free coordinate text in
the four text modes (detection -1/None, point family 0, line family 1, polygon family
2). Every case is also checked against the reference loader."""

import json

import pytest

from velmorpy import Geometry

from support import geometry_reference as reference
from support.geometry_fuzz import outcome, same

DETECT, POINTS, LINES, POLYGONS = -1, 0, 1, 2
INVALID = ("Exception", "Invalid parameter.")
INVALID_CODE = ("Exception", "Invalid [code] parameter.")
INVALID_COORDINATES = ("Exception", "Invalid [coordinates] parameter.")
INDEX = ("IndexError", "list index out of range")
NONE_SUBSCRIPT = ("TypeError", "'NoneType' object is not subscriptable")


def geometry(type_name, coordinates):
    return {"type": type_name, "coordinates": coordinates}


def check(text, code, expected):
    got = outcome(Geometry.loads, text, code)
    assert same(got, outcome(reference.loads, text, code)), (got, outcome(reference.loads, text, code))
    if isinstance(expected, dict):
        assert got == ("ok", expected)
    elif expected is not None:
        assert got[0] == "error" and got[1:] == expected, got


# ---------------------------------------------------------------------------
# Free coordinate text

P12 = geometry("Point", [1.0, 2.0])
SQUARE_TOKENS = "0 0,4 0,4 3,0 0"
SQUARE = [[0.0, 0.0], [4.0, 0.0], [4.0, 3.0], [0.0, 0.0]]

FREE_TEXT = [
    ("1,2", {DETECT: P12, POINTS: P12, LINES: INVALID, POLYGONS: INVALID}),
    ("1 2", {DETECT: P12, None: P12, POINTS: P12, LINES: INVALID, POLYGONS: INVALID}),
    (SQUARE_TOKENS, {DETECT: geometry("LineString", SQUARE), POINTS: geometry("MultiPoint", SQUARE),
                     LINES: geometry("LineString", SQUARE), POLYGONS: geometry("Polygon", [SQUARE])}),
    ("0,0 4,0 4,3 0,0", {DETECT: geometry("LineString", SQUARE), POLYGONS: geometry("Polygon", [SQUARE])}),
    ("0 0,4 0,4 3", {POLYGONS: geometry("Polygon", [SQUARE])}),
    ("0 0,4 0", {POLYGONS: INVALID, POINTS: geometry("MultiPoint", [[0.0, 0.0], [4.0, 0.0]])}),
    ("1 2 3", {DETECT: INVALID, POINTS: INVALID, LINES: INVALID, POLYGONS: INVALID}),
    ("1 2 3 4 5", {DETECT: INVALID, POINTS: INVALID, LINES: INVALID, POLYGONS: INVALID}),
    ("", {DETECT: INVALID, POINTS: INVALID, LINES: INVALID, POLYGONS: INVALID}),
    (" \t\u3000 ", {DETECT: INVALID, POLYGONS: INVALID}),
    ("1 , 2", {DETECT: P12}),
    ("1\uff0c2", {DETECT: P12}),
    ("1\u30002", {DETECT: P12}),
    ("1,,2", {DETECT: P12}),
    ("1\t2", {DETECT: P12}),
    ("1\n2", {DETECT: P12}),
    ("1\x1c2", {DETECT: P12}),
    ("1\xa02", {DETECT: P12}),
    ("\u3000 1 2 \n", {DETECT: P12}),
    ("1 2,", {DETECT: INVALID}),
    (",1 2", {DETECT: INVALID}),
    ("1\u200b2", {DETECT: INVALID}),
    ("1 2 3,4 5 6", {DETECT: geometry("LineString", [[1.0, 2.0], [3.0, 4.0], [5.0, 6.0]])}),
    ("1e2 -0", {DETECT: geometry("Point", [100.0, 0.0])}),
    ("-0.0 0.0", {DETECT: geometry("Point", [-0.0, 0.0])}),
    ("1e400 -1e400", {DETECT: geometry("Point", [float("inf"), float("-inf")])}),
    ("NaN 1", {DETECT: None}),
    ("true 2", {DETECT: geometry("Point", [1.0, 2.0])}),
    ("null 2", {DETECT: ("TypeError", "float() argument must be a string or a real number, not 'NoneType'")}),
    ('"3" 2', {DETECT: geometry("Point", [3.0, 2.0])}),
    ("+1 2", {DETECT: ("JSONDecodeError", "Expecting value: line 1 column 2 (char 1)")}),
    ("1. 2", {DETECT: ("JSONDecodeError", "Expecting ',' delimiter: line 1 column 3 (char 2)")}),
    (".5 2", {DETECT: ("JSONDecodeError", "Expecting value: line 1 column 2 (char 1)")}),
    ("01 2", {DETECT: ("JSONDecodeError", "Expecting ',' delimiter: line 1 column 3 (char 2)")}),
    ("\uff11 2", {DETECT: ("JSONDecodeError", "Expecting value: line 1 column 2 (char 1)")}),
    ("1 2 1 2", {DETECT: ("Exception", reference.CNT1), POINTS: geometry("MultiPoint", [[1.0, 2.0], [1.0, 2.0]])}),
    ("1 2 1.0 2", {DETECT: geometry("LineString", [[1.0, 2.0], [1.0, 2.0]])}),
    ("123456789012345678901234567890 2", {DETECT: geometry("Point", [1.2345678901234568e+29, 2.0])}),
    ("1" * 5000 + " 2", {DETECT: ("ValueError", None)}),
    ("{} 1", {DETECT: ("TypeError", "float() argument must be a string or a real number, not 'dict'")}),
    ("[]", {DETECT: INVALID}),
    ("[1, 2", {DETECT: ("JSONDecodeError", "Expecting ',' delimiter: line 1 column 7 (char 6)")}),
    ("()", {DETECT: INVALID}),
    ("{}", {DETECT: INVALID, LINES: INVALID}),
    ('{"type":"Point","coordinates":5}', {
        DETECT: ("TypeError", "float() argument must be a string or a real number, not 'dict'"),
        LINES: INVALID}),
]


@pytest.mark.parametrize("text, by_mode", FREE_TEXT, ids=[repr(c[0])[:40] for c in FREE_TEXT])
def test_free_text(text, by_mode):
    for code, expected in by_mode.items():
        if isinstance(expected, tuple) and expected[1] is None:
            got = outcome(Geometry.loads, text, code)
            assert got[1] == expected[0] and same(got, outcome(reference.loads, text, code))
            continue
        check(text, code, expected)


def test_free_text_nan():
    result = Geometry.loads("NaN 1")
    assert result["coordinates"][0] != result["coordinates"][0]


def test_free_text_results_are_new_lists():
    a = Geometry.loads("1 2")
    b = Geometry.loads("1 2")
    assert a["coordinates"] is not b["coordinates"]


# ---------------------------------------------------------------------------
# GeoJSON text

POINT_JSON = '{"type": "Point", "coordinates": [-115.81, 37.24]}'
POINT_VALUE = geometry("Point", [-115.81, 37.24])
LINE_ARRAY = "[[1, 2], [3, 4]]"
LINE_VALUE = [[1.0, 2.0], [3.0, 4.0]]
RINGS_ARRAY = "[[[0, 0], [1, 0], [1, 1]]]"
RING_VALUE = [[0.0, 0.0], [1.0, 0.0], [1.0, 1.0], [0.0, 0.0]]
POLYGONS_ARRAY = "[[[[0, 0], [1, 0], [1, 1]]]]"

GEOJSON = [
    (POINT_JSON, {DETECT: POINT_VALUE, None: POINT_VALUE, POINTS: POINT_VALUE, LINES: INVALID_CODE,
                  POLYGONS: INVALID_CODE}),
    ("[-115.81, 37.24]", {DETECT: POINT_VALUE, None: POINT_VALUE, POINTS: POINT_VALUE, LINES: INVALID,
                          POLYGONS: INVALID}),
    (LINE_ARRAY, {DETECT: geometry("LineString", LINE_VALUE), None: geometry("LineString", LINE_VALUE),
                  POINTS: geometry("MultiPoint", LINE_VALUE), LINES: geometry("LineString", LINE_VALUE),
                  POLYGONS: INVALID}),
    (RINGS_ARRAY, {DETECT: geometry("Polygon", [RING_VALUE]), POLYGONS: geometry("Polygon", [RING_VALUE]),
                   LINES: geometry("MultiLineString", [[[0.0, 0.0], [1.0, 0.0], [1.0, 1.0]]]),
                   POINTS: ("TypeError", "float() argument must be a string or a real number, not 'list'")}),
    (POLYGONS_ARRAY, {DETECT: geometry("MultiPolygon", [[RING_VALUE]]),
                      POLYGONS: geometry("MultiPolygon", [[RING_VALUE]]), LINES: INVALID}),
    ("[[[[[0, 0]]]]]", {DETECT: INVALID_COORDINATES, POINTS: None, LINES: INVALID, POLYGONS: INVALID}),
    ('{"coordinates": [[1, 2], [3, 4]]}', {DETECT: geometry("LineString", LINE_VALUE),
                                           POINTS: geometry("MultiPoint", LINE_VALUE)}),
    ('{"type": null, "coordinates": [[1, 2], [3, 4]]}', {
        DETECT: geometry("LineString", LINE_VALUE), None: geometry("LineString", LINE_VALUE),
        POINTS: INVALID_CODE, LINES: INVALID_CODE, POLYGONS: INVALID_CODE}),
    ('{"type": "Point", "coordinates": "[1]"}', {DETECT: INVALID_COORDINATES, POINTS: INVALID_COORDINATES,
                                                 LINES: INVALID_CODE}),
    ('{"coordinates": {"a": [1]}}', {DETECT: INVALID_COORDINATES, POLYGONS: INVALID_COORDINATES}),
    ('{"type": "GeometryCollection", "geometries": [{"type": "LineString", "coordinates": [[1, 2], [3, 4]]}]}', {
        DETECT: {"type": "GeometryCollection", "geometries": [geometry("LineString", LINE_VALUE)]},
        POINTS: {"type": "GeometryCollection", "geometries": [geometry("LineString", LINE_VALUE)]}}),
    ('{"type": "GeometryCollection", "coordinates": [1, 2]}', {DETECT: INVALID, POINTS: INVALID}),
    ('{"type": "Feature", "geometry": [1, 2]}', {DETECT: INVALID, POINTS: INVALID_CODE, LINES: INVALID_CODE}),
    ('{"properties": [1, 2]}', {DETECT: INVALID, POINTS: NONE_SUBSCRIPT, POLYGONS: NONE_SUBSCRIPT}),
    ('"[1, 2]"', {DETECT: INVALID, POINTS: NONE_SUBSCRIPT, LINES: NONE_SUBSCRIPT}),
    ('{"type": "Point", "bbox": [1, 2]}', {
        DETECT: ("TypeError", "Argument 'vertex' has incorrect type (expected list, got NoneType)"),
        POINTS: ("TypeError", "Argument 'vertex' has incorrect type (expected list, got NoneType)")}),
    ('{"type": "LineString", "bbox": [1, 2]}', {DETECT: ("TypeError", "object of type 'NoneType' has no len()")}),
    ('{"type": "MultiPoint", "bbox": [1, 2]}', {DETECT: ("TypeError", "'NoneType' object is not iterable")}),
    ("[ ]", {DETECT: INDEX, POINTS: INDEX, LINES: INDEX, POLYGONS: INDEX}),
    ("[[]]", {DETECT: INDEX, POINTS: None, LINES: INDEX, POLYGONS: INDEX}),
    ('[{"type": "Point", "coordinates": [1, 2]}]', {
        DETECT: ("Exception", reference.DIM),
        POINTS: ("TypeError", "float() argument must be a string or a real number, not 'dict'"),
        LINES: ("KeyError", "0"),
        POLYGONS: ("Exception", reference.SHOULD_BE_LIST)}),
    ("POINT ([1 2])", {DETECT: ("JSONDecodeError", "Expecting value: line 1 column 1 (char 0)")}),
    ("[1, 2] x", {DETECT: ("JSONDecodeError", "Extra data: line 1 column 8 (char 7)")}),
    ("{'type': 'Point', 'coordinates': [1, 2]}", {
        DETECT: ("JSONDecodeError", "Expecting property name enclosed in double quotes: line 1 column 2 (char 1)")}),
    ("[1, 2,]", {DETECT: ("JSONDecodeError", "Illegal trailing comma before end of array: line 1 column 6 (char 5)")}),
    ("  [1,\n 2]  ", {DETECT: geometry("Point", [1.0, 2.0])}),
]


@pytest.mark.parametrize("text, by_mode", GEOJSON, ids=[c[0][:40] for c in GEOJSON])
def test_geojson_text(text, by_mode):
    for code, expected in by_mode.items():
        check(text, code, expected)


def test_geojson_members_other_than_the_three_are_dropped():
    text = json.dumps({"type": "Point", "bbox": [0, 0], "coordinates": [1, 2], "properties": {"a": 1}})
    assert list(Geometry.loads(text)) == ["type", "coordinates"]


@pytest.mark.parametrize("code", [3, -2, 10**30])
@pytest.mark.parametrize("text", ["", "1 2", "POINT(1 2)", "[1, 2]"])
def test_text_with_another_code_is_refused_first(text, code):
    with pytest.raises(Exception) as caught:
        Geometry.loads(text, code)
    assert type(caught.value) is Exception
    assert str(caught.value) == f"[{code}] should be one of [-1,0,1,2] in [code] parameter."


def test_deep_json_text_raises_recursion_error():
    with pytest.raises(RecursionError):
        Geometry.loads("[" * 100_000 + "]" * 100_000)


def test_hand_backs_reach_a_redefined_loads():
    seen = []

    class Mine(Geometry):
        @classmethod
        def loads(cls, coordinates, code=-1):
            seen.append((type(coordinates).__name__, code))
            return super().loads(coordinates, code)

    Mine.loads("[[1, 2], [3, 4]]", None)
    Mine.loads('{"coordinates": [1, 2]}', 0)
    Mine.loads('{"geometries": [{"coordinates": [1, 2]}]}', 1)
    assert seen == [("str", None), ("list", -1), ("str", 0), ("str", 1), ("dict", -1), ("dict", -1)]
