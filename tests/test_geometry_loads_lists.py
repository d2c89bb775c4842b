"""Geometry.loads of coordinate lists and geometry dictionaries: the dispatch on the kind
of input, structural inference by nesting depth and code, the reading of geometry dictionaries
and collections, in-place effects and refusals."""

import copy
import pytest

from velmorpy import Geometry

from support import geometry_reference as reference

DIM = reference.DIM
CNT1 = reference.CNT1
CNT2 = reference.CNT2

POINT = [1, 2]
LINE = [[0, 0], [1, 1]]
RINGS = [[[0, 0], [1, 0], [1, 1]]]
POLYGONS = [[[[0, 0], [1, 0], [1, 1]]]]
FIVE_LEVELS = [[[[[0, 0]]]]]


def code_error(code, choices):
    return f"[{code}] should be one of {choices} in [code] parameter."


# depth, code -> type name or refusal message (the inference table, with the
# normalisation's own refusal of the code at depth 4).
INFERENCE = [
    (POINT, -1, "Point"), (POINT, None, "Point"), (POINT, 0, "Point"),
    (POINT, 1, code_error(1, "[-1,0]")), (POINT, 2, code_error(2, "[-1,0]")),
    (POINT, 7, code_error(7, "[-1,0]")),
    (LINE, -1, "LineString"), (LINE, None, code_error(None, "[-1,0,1]")), (LINE, 0, "MultiPoint"),
    (LINE, 1, "LineString"), (LINE, 2, code_error(2, "[-1,0,1]")), (LINE, -7, code_error(-7, "[-1,0,1]")),
    (RINGS, -1, "Polygon"), (RINGS, None, code_error(None, "[-1,1,2]")),
    (RINGS, 0, code_error(0, "[-1,1,2]")), (RINGS, 1, "MultiLineString"), (RINGS, 2, "Polygon"),
    (POLYGONS, -1, "MultiPolygon"), (POLYGONS, None, "MultiPolygon"), (POLYGONS, 2, "MultiPolygon"),
    (POLYGONS, 0, code_error(0, "[-1,2]")), (POLYGONS, 1, code_error(1, "[-1,2]")),
    (POLYGONS, 9, code_error(9, "[-1,2]")),
    (FIVE_LEVELS, -1, "Invalid [coordinates] parameter."),
    (FIVE_LEVELS, 3, "Invalid [coordinates] parameter."),
]


@pytest.mark.parametrize("coordinates, code, expected", INFERENCE)
def test_inference_by_depth_and_code(coordinates, code, expected):
    given = copy.deepcopy(coordinates)
    if expected in reference.NAMES:
        result = Geometry.loads(given, code)
        assert list(result) == ["type", "coordinates"]
        assert result["type"] == expected
        assert result["coordinates"] is given
    else:
        with pytest.raises(Exception) as caught:
            Geometry.loads(given, code)
        assert type(caught.value) is Exception
        assert str(caught.value) == expected


def test_inference_reads_first_elements_only():
    # a number first: depth 1, whatever follows; the normalisation then meets the list
    given = [1, [2, 3]]
    with pytest.raises(TypeError, match="not 'list'"):
        Geometry.loads(given)
    assert given == [1.0, [2, 3]]


class Sub(list):
    pass


@pytest.mark.parametrize("coordinates, error, text", [
    ([(1, 2), (3, 4)], TypeError, "not 'tuple'"),
    ([Sub([1, 2]), Sub([3, 4])], TypeError, "not 'Sub'"),
    ([Sub([1, 2])], Exception, "Dimension should be greater than 1"),
])
def test_tuples_and_list_subclasses_end_the_descent(coordinates, error, text):
    # depth 1: a Point (with two or more elements) whose members the normalisation converts
    with pytest.raises(error, match=text):
        Geometry.loads(coordinates)


@pytest.mark.parametrize("coordinates", [[], [[]], [[[]]], [[[[]]]]])
def test_empty_lists_on_the_way_down_raise_index_error(coordinates):
    with pytest.raises(IndexError, match="list index out of range"):
        Geometry.loads(coordinates)


def test_single_number_is_too_few_dimensions():
    with pytest.raises(Exception, match=r"^Invalid \[coordinates\] parameter\. Dimension"):
        Geometry.loads([5])


# ---------------------------------------------------------------------------
# Dictionaries

DICT_CASES = [
    ({"type": "LineString", "coordinates": [[0, 0], [1, 1]]}, -1, "LineString"),
    ({"type": "LineString", "coordinates": [[0, 0], [1, 1]]}, 0, code_error(0, "[-1,1]")),
    ({"coordinates": [[0, 0], [1, 1]]}, 0, "MultiPoint"),
    ({"type": None, "coordinates": [[0, 0], [1, 1]]}, None, code_error(None, "[-1,0,1]")),
    ({"type": None, "coordinates": [[[0, 0], [1, 0], [1, 1]]]}, 2, "Polygon"),
    ({"type": "Point", "coordinates": (1, 2)}, -1, reference.SHOULD_BE_LIST),
    ({"coordinates": (1, 2)}, -1, reference.SHOULD_BE_LIST),
    ({"type": "Point", "coordinates": [1, 2], "geometries": 5}, -1, "Point"),
    ({}, -1, reference.NOT_FOUND),
    ({"type": "Point"}, -1, reference.NOT_FOUND),
    ({"type": "GeometryCollection", "coordinates": [1, 2]}, -1, "Invalid parameter."),
    ({"type": "point", "coordinates": [1, 2]}, -1, "Invalid parameter."),
    ({"type": 5, "coordinates": [1, 2]}, -1, "Invalid parameter."),
    ({"geometries": 5}, -1, reference.SHOULD_BE_LIST),
    ({"geometries": (1,)}, -1, reference.SHOULD_BE_LIST),
    ({"geometries": [[1, 2]]}, -1, reference.SHOULD_BE_DICT),
]


@pytest.mark.parametrize("given, code, expected", DICT_CASES)
def test_geometry_dictionary(given, code, expected):
    if expected in reference.NAMES:
        result = Geometry.loads(given, code)
        assert result["type"] == expected
        assert result["coordinates"] is given["coordinates"]
        assert list(result) == ["type", "coordinates"]
    else:
        with pytest.raises(Exception) as caught:
            Geometry.loads(given, code)
        assert type(caught.value) is Exception and str(caught.value) == expected


def test_dictionary_result_is_new_and_drops_other_keys():
    given = {"bbox": [0, 0, 1, 1], "type": "Point", "coordinates": [1, 2], "extra": 1}
    result = Geometry.loads(given)
    assert result == {"type": "Point", "coordinates": [1.0, 2.0]}
    assert result is not given
    assert list(given) == ["bbox", "type", "coordinates", "extra"]
    assert given["coordinates"] == [1.0, 2.0]  # normalised in place


def test_type_value_is_carried_as_found():
    class Name(str):
        pass

    name = Name("Point")
    result = Geometry.loads({"type": name, "coordinates": [1, 2]})
    assert result["type"] is name


class TestCollections:
    def test_members_load_with_code_minus_one(self):
        point = [1, 2]
        line = [[0, 0], [0, 0], [1, 1]]
        given = {"type": "Point", "geometries": [{"type": "Point", "coordinates": point},
                                                 {"coordinates": line}]}
        result = Geometry.loads(given, 2)
        assert list(result) == ["type", "geometries"]
        assert result["type"] == "GeometryCollection"
        assert result["geometries"] == [{"type": "Point", "coordinates": [1.0, 2.0]},
                                        {"type": "LineString", "coordinates": [[0.0, 0.0], [1.0, 1.0]]}]
        assert result["geometries"][0]["coordinates"] is point
        assert result["geometries"][1]["coordinates"] is line
        assert result["geometries"] is not given["geometries"]

    @pytest.mark.parametrize("code", [-1, None, 0, 1, 2, 99])
    def test_empty_collection_whatever_the_code(self, code):
        assert Geometry.loads({"geometries": []}, code) == {"type": "GeometryCollection", "geometries": []}

    def test_list_subclass_of_members_and_dict_subclass_member(self):
        class Members(list):
            pass

        class Member(dict):
            pass

        assert Geometry.loads({"geometries": Members([{"coordinates": [1, 2]}])})["geometries"][0]["type"] == "Point"
        with pytest.raises(Exception, match=r"^\[Member\] is not a valid type in \[coordinates\] parameter\.$"):
            Geometry.loads({"geometries": [Member(coordinates=[1, 2])]})

    def test_failing_member_leaves_earlier_members_normalised(self):
        first = [[0, 0], [0, 0], [1, 1]]
        given = {"geometries": [{"coordinates": first}, {"coordinates": [1]}]}
        with pytest.raises(Exception, match="Dimension"):
            Geometry.loads(given)
        assert first == [[0.0, 0.0], [1.0, 1.0]]

    def test_nested_collection(self):
        given = {"geometries": [{"geometries": [{"coordinates": [1, 2]}]}]}
        assert Geometry.loads(given) == {"type": "GeometryCollection", "geometries": [
            {"type": "GeometryCollection", "geometries": [{"type": "Point", "coordinates": [1.0, 2.0]}]}]}

    def test_self_containing_collection_raises_recursion_error(self):
        given = {"geometries": []}
        given["geometries"].append(given)
        with pytest.raises(RecursionError):
            Geometry.loads(given)

    def test_deep_collection_raises_recursion_error(self):
        given = {"coordinates": [1, 2]}
        for _ in range(200_000):
            given = {"geometries": [given]}
        with pytest.raises(RecursionError):
            Geometry.loads(given)


class TestDerivedClasses:
    def test_members_reach_a_redefined_loads(self):
        seen = []

        class Mine(Geometry):
            @classmethod
            def loads(cls, coordinates, code=-1):
                seen.append((coordinates, code))
                return super().loads(coordinates, code)

        Mine.loads({"geometries": [{"coordinates": [1, 2]}]}, 2)
        assert seen == [({"geometries": [{"coordinates": [1.0, 2.0]}]}, 2), ({"coordinates": [1.0, 2.0]}, -1)]

    def test_hand_back_results_are_checked_as_dict(self):
        class Odd(Geometry):
            @classmethod
            def loads(cls, coordinates, code=-1):
                if isinstance(coordinates, list):
                    return "not a dict"
                return super().loads(coordinates, code)

        with pytest.raises(TypeError, match="^Expected dict, got str$"):
            Odd.loads("[[1, 2], [3, 4]]")
        # collection members are taken as they come
        assert Odd.loads({"geometries": [{"coordinates": [1, 2]}]})["geometries"] == [
            {"type": "Point", "coordinates": [1.0, 2.0]}]

    def test_subclass_without_override_loads_natively(self):
        class Plain(Geometry):
            pass

        assert Plain.loads({"geometries": [{"coordinates": [1, 2]}]})["geometries"][0]["type"] == "Point"
        assert Plain().loads("1 2") == {"type": "Point", "coordinates": [1.0, 2.0]}


# ---------------------------------------------------------------------------
# Other kinds of input

class Point:  # a foreign class carrying a geometry type name
    pass


class MultiPolygon:
    __geo_interface__ = {"type": "MultiPolygon", "coordinates": []}


@pytest.mark.parametrize("value, name", [
    (b"POINT(1 2)", "bytes"), ((1, 2), "tuple"), (None, "NoneType"), (1.5, "float"),
    (Point(), "Point"), (MultiPolygon(), "MultiPolygon"),
    (type("S", (str,), {})("1 2"), "S"), (type("D", (dict,), {})(coordinates=[1, 2]), "D"),
    (type("L", (list,), {})([1, 2]), "L"),
])
def test_other_objects_are_refused_by_type_name(value, name):
    with pytest.raises(Exception) as caught:
        Geometry.loads(value)
    assert type(caught.value) is Exception
    assert str(caught.value) == f"[{name}] is not a valid type in [coordinates] parameter."


@pytest.mark.parametrize("code, got", [(True, "bool"), (2.0, "float"), ("1", "str")])
def test_code_must_be_an_integer_or_none(code, got):
    with pytest.raises(TypeError, match=rf"^Argument 'code' has incorrect type \(expected int, got {got}\)"):
        Geometry.loads([1, 2], code)


def test_keywords_and_counts():
    assert Geometry.loads(coordinates=[1, 2], code=None)["type"] == "Point"
    with pytest.raises(TypeError, match=r"^loads\(\) takes at least 2 positional arguments \(1 given\)$"):
        Geometry.loads()
    with pytest.raises(TypeError, match=r"^loads\(\) takes at most 3 positional arguments \(4 given\)$"):
        Geometry.loads([1, 2], -1, 5)


def test_big_code_in_messages():
    with pytest.raises(Exception, match=r"^\[100000000000000000000\] should be one of \[-1,0\]"):
        Geometry.loads([1, 2], 10**20)
