"""Geometry.swapXY (x and y exchanged in place) and Geometry.getXY (vertices, or the end
points of every line and ring, as tuples)."""

import copy

import pytest

from velmorpy import Geometry

from support import geometry_reference as reference
from support.geometry_fuzz import outcome, same

POLYGON = {"type": "Polygon", "coordinates": [[[0, 0], [4, 0], [4, 3], [0, 0]], [[1, 1], [2, 1], [2, 2], [1, 1]]]}
COLLECTION = {"type": "GeometryCollection", "geometries": [
    {"type": "Point", "coordinates": [1, 2]},
    {"type": "LineString", "coordinates": [[3, 4], [5, 6], [7, 8]]}]}


# ---------------------------------------------------------------------------
# swapXY

@pytest.mark.parametrize("given, after", [
    ({"type": "Point", "coordinates": [12.5, 3.5, 8.0]}, [3.5, 12.5, 8.0]),
    ({"type": "Polygon", "coordinates": [[[0, 0], [10, 0], [10, 5], [0, 0]]]}, [[[0, 0], [0, 10], [5, 10], [0, 0]]]),
    ({"type": "MultiPoint", "coordinates": [[1, 2, 3, 4]]}, [[2, 1, 3, 4]]),
    ({"type": "MultiPolygon", "coordinates": [[[[1, 2], [3, 4]]]]}, [[[[2, 1], [4, 3]]]]),
    ({"type": "MultiLineString", "coordinates": ([[1, 2]], ([3, 4],))}, ([[2, 1]], ([4, 3],))),
])
def test_swap_in_place(given, after):
    result = Geometry.swapXY(given)
    assert result is given
    assert given["coordinates"] == after


def test_swap_twice_restores():
    given = copy.deepcopy(POLYGON)
    Geometry.swapXY(Geometry.swapXY(given))
    assert given == POLYGON


def test_swap_of_a_list_exchanges_the_callers_list():
    given = [[1.5, 2.5], [3.5, 4.5]]
    result = Geometry.swapXY(given)
    assert result == {"type": "LineString", "coordinates": [[2.5, 1.5], [4.5, 3.5]]}
    assert result["coordinates"] is given


def test_swap_of_text_returns_a_new_dictionary():
    assert Geometry.swapXY("POINT (1 2)") == {"type": "Point", "coordinates": [2.0, 1.0]}


@pytest.mark.parametrize("given, error, text", [
    ({"type": "Point", "coordinates": (1, 2)}, TypeError, "'tuple' object does not support item assignment"),
    ({"type": "Point", "coordinates": [1]}, IndexError, "list index out of range"),
    ({"type": "Point", "coordinates": "ab"}, TypeError, "'str' object does not support item assignment"),
    ({"type": "point", "coordinates": [1, 2]}, Exception, "Invalid geometry type."),
    ({"type": None, "coordinates": [1, 2]}, Exception, "Invalid geometry type."),
    ({"type": "Feature", "properties": {}}, Exception, "Invalid geometry type."),
    ({"type": "GeometryCollection", "geometries": ()}, Exception, "Invalid geometry type."),
    ({"type": "GeometryCollection", "coordinates": [], "geometries": []}, Exception, "Invalid geometry type."),
    ({"coordinates": [1, 2]}, KeyError, "'type'"),
    ({"type": "LineString", "coordinates": 5}, TypeError, "'int' object is not iterable"),
])
def test_swap_errors(given, error, text):
    with pytest.raises(error) as caught:
        Geometry.swapXY(copy.deepcopy(given))
    assert type(caught.value) is error and str(caught.value) == text


def test_swap_failure_keeps_earlier_exchanges():
    given = {"type": "LineString", "coordinates": [[1, 2], [3, 4], [5]]}
    with pytest.raises(IndexError):
        Geometry.swapXY(given)
    assert given["coordinates"] == [[2, 1], [4, 3], [5]]


def test_swap_collection():
    given = copy.deepcopy(COLLECTION)
    assert Geometry.swapXY(given) is given
    assert given["geometries"][1]["coordinates"] == [[4, 3], [6, 5], [8, 7]]
    empty = {"type": "GeometryCollection", "geometries": []}
    assert Geometry.swapXY(empty) == {"type": "GeometryCollection", "geometries": []}


def test_swap_collection_members_that_are_no_dictionaries():
    line = [[1, 2], [3, 4]]
    given = {"type": "GeometryCollection", "geometries": [line, "POINT (5 6)"]}
    Geometry.swapXY(given)
    assert line == [[2.0, 1.0], [4.0, 3.0]]
    assert given["geometries"][1] == "POINT (5 6)"


def test_swap_self_containing_collection_raises_recursion_error():
    given = {"type": "GeometryCollection", "geometries": []}
    given["geometries"].append(given)
    with pytest.raises(RecursionError):
        Geometry.swapXY(given)


def test_swap_members_go_through_the_class():
    seen = []

    class Mine(Geometry):
        @classmethod
        def swapXY(cls, geometry):
            seen.append(geometry["type"])
            return super().swapXY(geometry)

    Mine.swapXY(copy.deepcopy(COLLECTION))
    assert seen == ["GeometryCollection", "Point", "LineString"]


# ---------------------------------------------------------------------------
# getXY

@pytest.mark.parametrize("given, endpoint, listed", [
    ({"type": "LineString", "coordinates": [[1, 2], [3, 4], [5, 6]]}, True, [(1, 2), (5, 6)]),
    ({"type": "LineString", "coordinates": [[1, 2], [3, 4], [5, 6]]}, False, [(1, 2), (3, 4), (5, 6)]),
    (POLYGON, True, [(0, 0), (0, 0), (1, 1), (1, 1)]),
    (POLYGON, False, [(0, 0), (4, 0), (4, 3), (0, 0), (1, 1), (2, 1), (2, 2), (1, 1)]),
    ({"type": "MultiPoint", "coordinates": [[1, 2], [3, 4]]}, True, [(1, 2), (3, 4)]),
    ({"type": "MultiPoint", "coordinates": [[1, 2], [3, 4]]}, False, [(1, 2), (3, 4)]),
    ({"type": "Point", "coordinates": [1, 2, 3]}, True, [(1, 2, 3)]),
    (COLLECTION, True, [(1, 2), (3, 4), (7, 8)]),
    (COLLECTION, False, [(1, 2), (3, 4), (5, 6), (7, 8)]),
    ({"type": "LineString", "coordinates": [[1, 2]]}, True, [(1, 2), (1, 2)]),
    ({"type": "LineString", "coordinates": []}, False, []),
    ({"type": "MultiPolygon", "coordinates": [[[[1, 2], [3, 4]]], [[[5, 6], [7, 8]], [[9, 9]]]]}, True,
     [(1, 2), (3, 4), (5, 6), (7, 8), (9, 9), (9, 9)]),
    ({"type": "LineString", "coordinates": [[1, 2], [3, 4], [5, 6]]}, [], [(1, 2), (3, 4), (5, 6)]),
    ({"type": "LineString", "coordinates": [[1, 2], [3, 4], [5, 6]]}, "no", [(1, 2), (5, 6)]),
    ({"type": None, "coordinates": [1, 2]}, True, []),
    ({"type": "Feature", "properties": {}}, True, []),
    ({"type": "GeometryCollection", "geometries": ()}, True, []),
    ({"type": "Point", "geometries": [{"type": "Point", "coordinates": [1, 2]}]}, True, []),
    ({"type": "GeometryCollection", "geometries": [COLLECTION, {"type": "Feature"}]}, True,
     [(1, 2), (3, 4), (7, 8)]),
])
def test_get_xy(given, endpoint, listed):
    assert Geometry.getXY(given, endpoint) == listed
    assert reference.get_xy(given, endpoint) == listed


def test_get_xy_default_and_keywords():
    line = {"type": "LineString", "coordinates": [[1, 2], [3, 4], [5, 6]]}
    assert Geometry.getXY(line) == [(1, 2), (5, 6)]
    assert Geometry.getXY(geometry=line, endpoint=False) == [(1, 2), (3, 4), (5, 6)]
    assert Geometry.getXY.__defaults__ == (True,)


def test_get_xy_keeps_exact_tuples():
    a, b = (1, 2), (3, 4)
    listed = Geometry.getXY({"type": "LineString", "coordinates": [a, b]}, False)
    assert listed[0] is a and listed[1] is b
    with pytest.raises(TypeError):
        Geometry.swapXY({"type": "LineString", "coordinates": [a, b]})


def test_get_xy_result_is_a_copy():
    given = {"type": "LineString", "coordinates": [[1, 2], [3, 4]]}
    listed = Geometry.getXY(given, False)
    listed.clear()
    assert given["coordinates"] == [[1, 2], [3, 4]]


def test_get_xy_of_a_list_normalises_it():
    given = [[1, 2], [1, 2], [3, 4]]
    assert Geometry.getXY(given) == [(1.0, 2.0), (3.0, 4.0)]
    assert given == [[1.0, 2.0], [3.0, 4.0]]


def test_endpoint_is_asked_for_every_line():
    asked = []

    class Flag:
        def __bool__(self):
            asked.append(1)
            return True

    Geometry.getXY(POLYGON, Flag())
    Geometry.getXY({"type": "MultiPoint", "coordinates": [[1, 2]]}, Flag())
    assert len(asked) == 2


@pytest.mark.parametrize("given, error, text", [
    ({"type": "LineString", "coordinates": []}, IndexError, "list index out of range"),
    ({"type": "point", "coordinates": [1, 2]}, Exception, "Invalid geometry type."),
    ({"type": "GeometryCollection", "coordinates": [], "geometries": []}, Exception, "Invalid geometry type."),
    ({"coordinates": [1, 2]}, KeyError, "'type'"),
    ({"type": "Point", "coordinates": 5}, TypeError, "'int' object is not iterable"),
])
def test_get_xy_errors(given, error, text):
    with pytest.raises(error) as caught:
        Geometry.getXY(given)
    assert type(caught.value) is error and str(caught.value) == text


def test_get_xy_members_go_through_the_class():
    class Mine(Geometry):
        @classmethod
        def getXY(cls, geometry, endpoint=True):
            if geometry["type"] == "Point":
                return ("member",)
            return super().getXY(geometry, endpoint)

    assert Mine.getXY(COLLECTION) == ["member", (3, 4), (7, 8)]


def test_get_xy_self_containing_collection_raises_recursion_error():
    given = {"type": "GeometryCollection", "geometries": []}
    given["geometries"].append(given)
    with pytest.raises(RecursionError):
        Geometry.getXY(given)


@pytest.mark.parametrize("text", ["POINT (1 2)", "1 2,3 4,5 6", "[[1, 2], [3, 4]]",
                                  "GEOMETRYCOLLECTION (POINT (1 2),POLYGON ((0 0,1 0,1 1,0 0)))"])
def test_text_input_agrees_with_reference(text):
    for function, ref in [(Geometry.getXY, reference.get_xy), (Geometry.swapXY, reference.swap_xy)]:
        assert same(outcome(function, text), outcome(ref, text))
