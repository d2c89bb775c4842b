"""The normalisation at the end of every Geometry.loads: family check, duplicate removal by
repr text, vertex counts, ring closing, conversion of x and y, all in place on the
caller's lists, with nothing rolled back on failure."""

import copy
import math

import pytest

from velmorpy import Geometry

from support import geometry_reference as reference
from support.geometry_fuzz import outcome, same


def load(type_name, coordinates, code=-1):
    return Geometry.loads({"type": type_name, "coordinates": coordinates}, code)


def both(type_name, coordinates, code=-1):
    """Runs module and reference on copies; both outcomes and in-place effects agree."""
    mine, theirs = copy.deepcopy(coordinates), copy.deepcopy(coordinates)
    got = outcome(load, type_name, mine, code)
    want = outcome(reference.normalise, type_name, theirs, code)
    assert same(got, want), (got, want)
    assert same(mine, theirs), (mine, theirs)
    return got, mine


NAN = float("nan")

CASES = [
    ("Point", [1, 2], [1.0, 2.0]),
    ("Point", [1, 2, "z", None], [1.0, 2.0, "z", None]),
    ("Point", [1], reference.DIM),
    ("Point", [], reference.DIM),
    ("Point", [[1, 2]], TypeError),
    ("Point", [True, " 2.5 "], [1.0, 2.5]),
    ("Point", [b"3", "1_0"], [3.0, 10.0]),
    ("Point", ["x", 2], ValueError),
    ("Point", [10**400, 2], OverflowError),
    ("Point", ["inf", "nan"], [math.inf, NAN]),
    ("LineString", [[0, 0], [0, 0], [1, 1], [1, 1], [0, 0]], [[0.0, 0.0], [1.0, 1.0], [0.0, 0.0]]),
    ("LineString", [[0, 0], [0.0, 0.0]], [[0.0, 0.0], [0.0, 0.0]]),
    ("LineString", [[0.0, 0.0], [-0.0, 0.0]], [[0.0, 0.0], [-0.0, 0.0]]),
    ("LineString", [[NAN, 1], [float("-nan"), 1], [2, 2]], [[NAN, 1.0], [2.0, 2.0]]),
    ("LineString", [[0, 0, 5], [0, 0, 6]], reference.CNT1),
    ("LineString", [[1, 2], (1, 2), [3, 4]], reference.DIM),
    ("LineString", [[True, 1], [1, 1]], [[1.0, 1.0], [1.0, 1.0]]),
    ("LineString", [[1, 2], [1, 2.0]], [[1.0, 2.0], [1.0, 2.0]]),
    ("LineString", [[10**30, 1], [10**30, 1], [2, 2]], [[1e30, 1.0], [2.0, 2.0]]),
    ("LineString", [1, 2], TypeError),
    ("LineString", [None, None], TypeError),
    ("LineString", [], reference.CNT1),
    ("LineString", [[1, 2], [3, 4], ["a", 1]], ValueError),
    ("LineString", [[1, 2], "ab", "ab"], reference.DIM),
    ("LineString", [[1, 2], "a", "ab"], reference.DIM),
    ("LineString", [[1, 2], {"a": 1}], KeyError),
    ("LineString", [[1, 2], {1, 2}], TypeError),
    ("MultiPoint", [[1, 2], [1, 2], [1, 2]], [[1.0, 2.0]] * 3),
    ("MultiPoint", [], []),
    ("MultiPoint", [[1, 2], None], reference.DIM),
    ("MultiPoint", [[1, 2], 5], reference.DIM),
    ("MultiPoint", [[1, 2], (3, 4)], reference.DIM),
    ("MultiLineString", [], []),
    ("MultiLineString", [[[0, 0], [1, 1]], [[2, 2], [2, 2]]], reference.CNT1),
    ("MultiLineString", [[[0, 0], [1, 1]], 5], TypeError),
    ("MultiLineString", [((0, 0), (1, 1))], reference.DIM),
    ("Polygon", [], []),
    ("Polygon", [[[0, 0], [1, 0], [1, 1]]], [[[0.0, 0.0], [1.0, 0.0], [1.0, 1.0], [0.0, 0.0]]]),
    ("Polygon", [[[0, 0], [1, 0], [0, 0]]], [[[0.0, 0.0], [1.0, 0.0], [0.0, 0.0]]]),
    ("Polygon", [[[0, 0], [1, 0], [1, 1], [0.0, 0.0]]],
     [[[0.0, 0.0], [1.0, 0.0], [1.0, 1.0], [0.0, 0.0], [0.0, 0.0]]]),
    ("Polygon", [[[0, 0, 1], [1, 0], [1, 1], [0, 0, 2]]],
     [[[0.0, 0.0, 1], [1.0, 0.0], [1.0, 1.0], [0.0, 0.0, 2], [0.0, 0.0, 1]]]),
    ("Polygon", [[[0, 0], [0, 0], [1, 1]]], reference.CNT2),
    ("Polygon", [((0, 0), (1, 0), (0, 0))], reference.DIM),
    ("Polygon", [((0, 0), (1, 0), (1, 1))], AttributeError),
    ("Polygon", [[(0, 0), [1, 0], [1, 1]]], reference.DIM),
    ("MultiPolygon", [], []),
    ("MultiPolygon", [[]], [[]]),
    ("MultiPolygon", [([[0, 0], [1, 0], [1, 1]],)], reference.SHOULD_BE_LIST),
    ("MultiPolygon", [[([0, 0], [1, 0], [1, 1])]], reference.SHOULD_BE_LIST),
    ("MultiPolygon", [[[[0, 0], [1, 0], [1, 1]]], [[[5, 5], [5, 5], [6, 6]]]], reference.CNT2),
    ("MultiPolygon", [[[[0, 0], [1, 0], [1, 1]]], 7], reference.SHOULD_BE_LIST),
]


@pytest.mark.parametrize("type_name, coordinates, expected", CASES,
                         ids=[f"{c[0]}-{i}" for i, c in enumerate(CASES)])
def test_normalisation(type_name, coordinates, expected):
    got, after = both(type_name, coordinates)
    if isinstance(expected, str):
        assert got[:3] == ("error", "Exception", expected)
    elif isinstance(expected, type):
        assert got[0] == "error" and got[1] == expected.__name__
    else:
        assert got[0] == "ok" and same(got[1]["coordinates"], expected)


@pytest.mark.parametrize("type_name, code, accepted", [
    ("Point", 0, True), ("MultiPoint", None, True), ("Point", 1, False), ("MultiPoint", 2, False),
    ("LineString", 1, True), ("MultiLineString", 0, False), ("LineString", 2, False),
    ("Polygon", 2, True), ("MultiPolygon", 1, False), ("Polygon", 5, False),
])
def test_family_check_comes_first(type_name, code, accepted):
    coordinates = {"Point": [1, 2], "MultiPoint": [[1, 2]], "LineString": [[0, 0], [0, 0], [1, 1]],
                   "MultiLineString": [[[0, 0], [1, 1]]], "Polygon": [[[0, 0], [1, 0], [1, 1]]],
                   "MultiPolygon": [[[[0, 0], [1, 0], [1, 1]]]]}[type_name]
    got, after = both(type_name, coordinates, code)
    if accepted:
        assert got[0] == "ok"
    else:
        family = {"Point": "0", "MultiPoint": "0", "LineString": "1", "MultiLineString": "1"}.get(type_name, "2")
        assert got[2] == f"[{code}] should be one of [-1,{family}] in [code] parameter."
        assert after == coordinates  # nothing changed


class TestInPlace:
    def test_lists_keep_their_identity(self):
        v1, v2, v3, v4 = [0, 0], [0, 0], [1, 1], [1, 0]
        ring = [v1, v2, v3, v4]
        rings = [ring]
        result = load("Polygon", rings)
        assert result["coordinates"] is rings
        assert rings[0] is ring
        assert ring[:3] == [v1, v3, v4] and ring[0] is v1 and ring[1] is v3 and ring[2] is v4
        assert ring[3] is not v1 and ring[3] == v1  # the closing entry is a list of its own

    def test_closing_copy_of_a_tuple_first_vertex_is_a_list(self):
        ring = [[0, 0], [1, 0], [1, 1]]
        ring[0] = (0, 0)
        with pytest.raises(Exception, match="Dimension"):
            load("Polygon", [ring])
        assert ring[-1] == [0, 0] and type(ring[-1]) is list

    def test_failure_rolls_nothing_back(self):
        line = [[1, 2], [1, 2], [3, 4], ["x", 5]]
        with pytest.raises(ValueError):
            load("LineString", line)
        assert line == [[1.0, 2.0], [3.0, 4.0], ["x", 5]]

    def test_float_members_stay_the_same_objects(self):
        x = 1.5
        vertex = [x, 2]
        load("Point", vertex)
        assert vertex[0] is x

    def test_rings_of_a_polygon_are_not_type_tested(self):
        ring = ((0, 0), (1, 0), (0, 0))
        with pytest.raises(Exception, match="Dimension"):
            load("Polygon", [ring])


class TestReprComparison:
    def test_custom_repr_is_called_once_per_entry_in_order(self):
        calls = []

        class Coordinate:
            def __init__(self, name):
                self.name = name

            def __repr__(self):
                calls.append(self.name)
                return "same"

            def __float__(self):
                return 1.0

        line = [[Coordinate("a"), 0], [Coordinate("b"), 0], [1, 1]]
        result = load("LineString", line)
        assert calls == ["a", "b"]
        assert result["coordinates"] == [[1.0, 0.0], [1.0, 1.0]]

    def test_mutation_during_repr_does_not_crash(self):
        line = []

        class Shrinker:
            def __repr__(self):
                line.clear()
                return "x"

        line.extend([[Shrinker(), 0], [1, 1], [2, 2]])
        with pytest.raises(IndexError):
            load("LineString", line)

    def test_float_conversion_that_empties_the_vertex(self):
        vertex = []

        class Emptier:
            def __float__(self):
                vertex.clear()
                return 1.0

        vertex.extend([Emptier(), 2])
        with pytest.raises(IndexError):
            load("Point", vertex)


def test_set_point_errors_carry_its_traceback_entry():
    import traceback
    with pytest.raises(ValueError) as caught:
        Geometry.loads([["x", 1], [2, 3]])
    names = [frame.name for frame in traceback.extract_tb(caught.value.__traceback__)]
    assert names[-2:] == ["src.velmorpy.Geometry.loads", "src.velmorpy.Geometry.loads.setPoint"]
