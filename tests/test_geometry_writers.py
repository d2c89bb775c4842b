"""Geometry.dumps (the interpreter's json.dumps with ensure_ascii=False and indent=4) and
Geometry.toWkt (WKT with the interpreter's number texts)."""

import codecs
import json
import math

import pytest
from hypothesis import given, settings, strategies as st

from velmorpy import Geometry

from support import geometry_reference as reference
from support import json_cases
from support.geometry_fuzz import outcome, same


def encoder(value):
    return json.dumps(value, ensure_ascii=False, indent=4)


# ---------------------------------------------------------------------------
# dumps

def test_dumps_layout():
    text = Geometry.dumps({"type": "Point", "coordinates": [1.5, 2.0]})
    assert text == '{\n    "type": "Point",\n    "coordinates": [\n        1.5,\n        2.0\n    ]\n}'


@pytest.mark.parametrize("value", json_cases.VALUES.values(), ids=list(json_cases.VALUES))
def test_dumps_matches_the_encoder(value):
    assert Geometry.dumps(value) == encoder(value)


def test_dumps_of_deep_but_finite_structure():
    value = {"a": 1}
    for _ in range(300):
        value = {"d": [value]}
    assert Geometry.dumps(value) == encoder(value)


@pytest.mark.parametrize("value, error, text", json_cases.ERRORS.values(), ids=list(json_cases.ERRORS))
def test_dumps_errors_are_the_encoders(value, error, text):
    with pytest.raises(error, match=text):
        Geometry.dumps(value)


def test_dumps_of_self_containing_structures():
    d = {}
    d["self"] = d
    with pytest.raises(ValueError, match="^Circular reference detected$"):
        Geometry.dumps(d)
    lst = []
    lst.append(lst)
    with pytest.raises(ValueError, match="^Circular reference detected$"):
        Geometry.dumps({"l": lst})


def test_dumps_of_very_deep_structures_raises_recursion_error():
    value = [1]
    for _ in range(100_000):
        value = [value]
    with pytest.raises(RecursionError):
        Geometry.dumps({"v": value})


def test_dumps_loads_anything_else_first():
    given = [[0, 0], [0, 0], [1, 1]]
    assert Geometry.dumps(given) == encoder({"type": "LineString", "coordinates": [[0.0, 0.0], [1.0, 1.0]]})
    assert given == [[0.0, 0.0], [1.0, 1.0]]
    assert Geometry.dumps("POINT (1 2)") == encoder({"type": "Point", "coordinates": [1.0, 2.0]})
    with pytest.raises(Exception, match=r"^\[tuple\] is not a valid type"):
        Geometry.dumps((1, 2))
    assert Geometry.dumps(geometry=[1, 2]) == encoder({"type": "Point", "coordinates": [1.0, 2.0]})


# Texts are copied a word at a time and checked for escapes on the way: every length
# around the word sizes, with a character to escape at every place; integers at every
# digit count.
@pytest.mark.parametrize("escape", ["", "\"", "\\", "\n", "\x00", "\x1f", "\x7f", "é", "\u2028"])
def test_dumps_of_texts_of_every_length(escape):
    texts = []
    for n in range(0, 40):
        texts.append("a" * n)
        texts += ["b" * k + escape + "c" * (n - k) for k in range(n + 1)]
    assert Geometry.dumps({"t": texts}) == encoder({"t": texts})


def test_dumps_of_integers_of_every_digit_count():
    values = [0, -0, 1, -1]
    for e in range(1, 19):
        values += [10**e - 1, 10**e, 10**e + 1, -(10**e - 1), -(10**e), -(10**e + 1)]
    values += [2**63 - 1, -2**63, 2**62, -(2**62) - 7]
    assert Geometry.dumps({"i": values}) == encoder({"i": values})


json_values = st.recursive(
    st.none() | st.booleans() | st.integers() | st.floats() | st.text(),
    lambda children: st.lists(children, max_size=4) | st.tuples(children, children)
    | st.dictionaries(st.text(max_size=5) | st.integers() | st.floats() | st.booleans() | st.none(),
                      children, max_size=4),
    max_leaves=30)


@settings(max_examples=300, deadline=None)
@given(st.dictionaries(st.text(max_size=5), json_values, max_size=5))
def test_dumps_property(value):
    assert Geometry.dumps(value) == encoder(value)


# ---------------------------------------------------------------------------
# toWkt

WKT = [
    ({"type": "Point", "coordinates": [1.5, 2.0]}, "POINT (1.5 2.0)"),
    ({"type": "Point", "coordinates": [1, 2]}, "POINT (1 2)"),
    ({"type": "Point", "coordinates": [1.5, 2.0, 3]}, "POINT (1.5 2.0 3)"),
    ({"type": "MultiPoint", "coordinates": [[0, 0], [1.5, 2.0]]}, "MULTIPOINT (0 0,1.5 2.0)"),
    ({"type": "LineString", "coordinates": [[0, 0], [1.5, 2.0]]}, "LINESTRING (0 0,1.5 2.0)"),
    ({"type": "LineString", "coordinates": [[0, 0, 5], [1, 1]]}, "LINESTRING (0 0 5,1 1)"),
    ({"type": "LineString", "coordinates": [[0, 0], [0, 0]]}, "LINESTRING (0 0,0 0)"),
    ({"type": "MultiLineString", "coordinates": [[[0, 0], [1, 1]], [[2, 2], [3, 3]]]},
     "MULTILINESTRING ((0 0,1 1),(2 2,3 3))"),
    ({"type": "Polygon", "coordinates": [[[0, 0], [4, 0], [4, 4], [0, 0]], [[1, 1], [2, 1], [2, 2], [1, 1]]]},
     "POLYGON ((0 0,4 0,4 4,0 0),(1 1,2 1,2 2,1 1))"),
    ({"type": "Polygon", "coordinates": [[[0, 0], [1, 0], [1, 1]]]}, "POLYGON ((0 0,1 0,1 1))"),
    ({"type": "MultiPolygon", "coordinates": [[[[0, 0], [1, 0], [1, 1], [0, 0]]], [[[2, 2], [3, 2], [3, 3], [2, 2]]]]},
     "MULTIPOLYGON (((0 0,1 0,1 1,0 0)),((2 2,3 2,3 3,2 2)))"),
    ({"type": "GeometryCollection", "geometries": [{"type": "Point", "coordinates": [1, 2]},
                                                   {"type": "LineString", "coordinates": [[0, 0], [1, 1]]}]},
     "GEOMETRYCOLLECTION (POINT (1 2),LINESTRING (0 0,1 1))"),
    ({"type": "GeometryCollection", "geometries": []}, "GEOMETRYCOLLECTION ()"),
    ({"type": "GeometryCollection", "geometries": [{"type": "GeometryCollection", "geometries": [
        {"type": "Point", "coordinates": [1, 2]}]}]}, "GEOMETRYCOLLECTION (GEOMETRYCOLLECTION (POINT (1 2)))"),
    ({"type": "LineString", "coordinates": []}, "LINESTRING ()"),
    ({"type": "Polygon", "coordinates": [[]]}, "POLYGON (())"),
    ({"type": "Point", "coordinates": [[1, 2]]}, "POINT ([1, 2])"),
    ({"type": "Point", "coordinates": "ab"}, "POINT (a b)"),
    ({"type": "Point", "coordinates": [1e16, 1e-5, 1e15, 1e-4, math.nan, -math.inf, -0.0, True, None, "x y"]},
     "POINT (1e+16 1e-05 1000000000000000.0 0.0001 nan -inf -0.0 True None x y)"),
    ({"type": "Point", "coordinates": [10**30, 0.1 + 0.2]}, "POINT (1000000000000000000000000000000 0.30000000000000004)"),
    ({"type": "Point", "coordinates": ((1, 2), )}, "POINT ((1, 2))"),
    ({"type": "LineString", "coordinates": ((1, 2), [3, 4]), "bbox": 1}, "LINESTRING (1 2,3 4)"),
    ({"type": "Point", "coordinates": [1, 2], "geometries": 5}, "POINT (1 2)"),
    ({"type": "Point", "coordinates": ["\ud800", 1]}, "POINT (\ud800 1)"),
]


@pytest.mark.parametrize("geometry, text", WKT, ids=[t for _, t in WKT])
def test_to_wkt(geometry, text):
    assert Geometry.toWkt(geometry) == text
    assert reference.to_wkt(geometry) == text


@pytest.mark.parametrize("geometry, error, text", [
    ({"coordinates": [1, 2]}, KeyError, "'type'"),
    ({"type": None, "coordinates": [1, 2]}, Exception, "Invalid geometry type."),
    ({"type": "", "coordinates": [1, 2]}, Exception, "Invalid geometry type."),
    ({"type": 0, "geometries": []}, Exception, "Invalid geometry type."),
    ({"type": "point", "coordinates": [1, 2]}, Exception, "Invalid geometry type."),
    ({"type": "POINT", "coordinates": [1, 2]}, Exception, "Invalid geometry type."),
    ({"type": "GeometryCollection", "coordinates": [1, 2], "geometries": []}, Exception, "Invalid geometry type."),
    ({"type": "GeometryCollection", "geometries": ({"type": "Point", "coordinates": [1, 2]},)}, Exception,
     "Invalid geometry type."),
    ({"type": "Point", "geometries": []}, Exception, "Invalid geometry type."),
    ({"type": "Feature", "geometry": {}, "properties": {}}, Exception, "Invalid geometry type."),
    ({"type": "LineString", "coordinates": [1, 2]}, TypeError, "'int' object is not iterable"),
    ({"type": "Polygon", "coordinates": 5}, TypeError, "'int' object is not iterable"),
])
def test_to_wkt_errors(geometry, error, text):
    with pytest.raises(error) as caught:
        Geometry.toWkt(geometry)
    assert type(caught.value) is error and str(caught.value) == text
    assert same(outcome(Geometry.toWkt, geometry), outcome(reference.to_wkt, geometry))


def test_to_wkt_loads_members_and_other_input():
    member_line = [[0, 0], [0, 0], [1, 1]]
    given = {"type": "GeometryCollection", "geometries": ["POINT(1 2)", member_line]}
    assert Geometry.toWkt(given) == "GEOMETRYCOLLECTION (POINT (1.0 2.0),LINESTRING (0.0 0.0,1.0 1.0))"
    assert member_line == [[0.0, 0.0], [1.0, 1.0]]
    line = [[0, 0], [1, 1], [1, 1]]
    assert Geometry.toWkt(line) == "LINESTRING (0.0 0.0,1.0 1.0)"
    assert line == [[0.0, 0.0], [1.0, 1.0]]
    assert Geometry.toWkt("POLYGON ((0 0,4 0,4 3,0 0))") == "POLYGON ((0.0 0.0,4.0 0.0,4.0 3.0,0.0 0.0))"


def test_to_wkt_self_containing_collection_raises_recursion_error():
    given = {"type": "GeometryCollection", "geometries": []}
    given["geometries"].append(given)
    with pytest.raises(RecursionError):
        Geometry.toWkt(given)


def test_to_wkt_members_go_through_the_class():
    class Mine(Geometry):
        @classmethod
        def toWkt(cls, geometry):
            if isinstance(geometry, dict) and geometry.get("type") == "Point":
                return "P"
            return super().toWkt(geometry)

    given = {"type": "GeometryCollection", "geometries": [{"type": "Point", "coordinates": [1, 2]},
                                                          {"type": "LineString", "coordinates": [[0, 0], [1, 1]]}]}
    assert Mine.toWkt(given) == "GEOMETRYCOLLECTION (P,LINESTRING (0 0,1 1))"

    class Bad(Geometry):
        @classmethod
        def toWkt(cls, geometry):
            if geometry.get("type") == "Point":
                return 5
            return super().toWkt(geometry)

    with pytest.raises(TypeError, match="^sequence item 0: expected str instance, int found$"):
        Bad.toWkt(given)


# Round trip: WKT written by toWkt reads back to the same geometry. Not possible, and
# so not generated: non-finite numbers (written nan/inf, which are no JSON numbers), a
# MultiPoint of one point (its body is a single vertex, which only a Point admits),
# empty lists (written "()", which holds no coordinates), and nested collections (a
# member collection's members join the outer one).
finite = st.floats(allow_nan=False, allow_infinity=False)
vertex = st.tuples(finite, finite).map(list) | st.tuples(finite, finite, st.integers() | finite).map(list)


def distinct_neighbours(vertices):
    out = []
    for v in vertices:
        if not out or repr(out[-1][:2]) != repr(v[:2]):
            out.append(v)
    return out


line = st.lists(vertex, min_size=2, max_size=6).map(distinct_neighbours).filter(lambda l: len(l) >= 2)
ring = st.lists(vertex, min_size=3, max_size=6).map(distinct_neighbours).filter(lambda l: len(l) >= 3)


def close(r):
    return r if repr(r[0]) == repr(r[-1]) else r + [list(r[0])]


simple = st.one_of(
    vertex.map(lambda v: {"type": "Point", "coordinates": v}),
    st.lists(vertex, min_size=2, max_size=5).map(lambda v: {"type": "MultiPoint", "coordinates": v}),
    line.map(lambda v: {"type": "LineString", "coordinates": v}),
    st.lists(line, min_size=1, max_size=3).map(lambda v: {"type": "MultiLineString", "coordinates": v}),
    st.lists(ring.map(close), min_size=1, max_size=3).map(lambda v: {"type": "Polygon", "coordinates": v}),
    st.lists(st.lists(ring.map(close), min_size=1, max_size=2), min_size=1, max_size=3).map(
        lambda v: {"type": "MultiPolygon", "coordinates": v}),
)
geometries = simple | st.lists(simple, min_size=1, max_size=3).map(
    lambda m: {"type": "GeometryCollection", "geometries": m})


@settings(max_examples=400, deadline=None)
@given(geometries)
def test_to_wkt_reads_back(geometry):
    loaded = Geometry.loads(geometry) if geometry["type"] != "GeometryCollection" else geometry
    text = Geometry.toWkt(loaded)
    assert same(Geometry.loads(text), loaded), text


# Ordinates are written as repr() writes floats; coordinates of few digits take a
# shorter computation whose every branch is checked here against the interpreter.
@settings(max_examples=500, deadline=None)
@given(st.lists(st.floats(), min_size=1, max_size=20))
def test_ordinates_are_the_interpreters_repr(values):
    assert Geometry.toWkt({"type": "Point", "coordinates": values}) == "POINT ({})".format(
        " ".join(repr(v) for v in values))


def test_ordinates_of_few_digits_at_every_exponent():
    rng = __import__("random").Random(5)
    values = [1e-4, 9.999999999999999e-05, 1e15, 1e16, 9999999999999998.0, 999999999999999.9,
              99999999999999.95, 0.30000000000000004, 5e-324, 1.7976931348623157e308]
    for exponent in range(-7, 19):
        for digits in range(1, 18):
            values.append(float(f"{rng.randint(1, 10**digits)}e{exponent - digits}"))
            values.append(-round(rng.uniform(0, 10**exponent if exponent < 300 else 1), digits))
    text = Geometry.toWkt({"type": "Point", "coordinates": values})
    assert text == "POINT ({})".format(" ".join(repr(v) for v in values))


# The float text is checked against repr() over a wide seeded sample, through both of
# toWkt's vertex writers (vertices of two floats are written as a pair, longer ones one
# ordinate at a time) and dumps.
@pytest.mark.parametrize("seed", [1, 2])
def test_float_text_is_repr_over_a_wide_sample(seed):
    from support.float_samples import sample
    values = sample(seed, 20000)
    values = values[:len(values) // 2 * 2]
    pairs = [[values[i], values[i + 1]] for i in range(0, len(values), 2)]
    text = Geometry.toWkt({"type": "LineString", "coordinates": pairs})
    assert text == "LINESTRING ({})".format(",".join(f"{x!r} {y!r}" for x, y in pairs))
    text = Geometry.toWkt({"type": "Point", "coordinates": values})
    assert text == "POINT ({})".format(" ".join(repr(v) for v in values))
    finite = [v for v in values if math.isfinite(v)]
    assert Geometry.dumps({"c": finite}) == encoder({"c": finite})


# ---------------------------------------------------------------------------
# Lone surrogates and the codec registry's error handlers
#
# A lone surrogate has no UTF-8 form: the interpreter's UTF-8 encoder asks the registry's
# "strict" handler for one, its decoder the "surrogatepass" handler, and a script may
# have registered its own under either name. json.dumps and the text of a WKT never ask:
# a handler of a script's neither runs nor decides the text.

def lone(text):
    """`text` with a lone surrogate in the middle, made anew (a literal is one object for
    every call, which keeps any UTF-8 form made of it)."""
    return text[:1] + chr(0xD800) + text[1:]


HANDLED = {
    # the value inside the geometry, what the handler does to it besides answering "X"
    # (emptied, a container frees what the writer was about to read)
    "list emptied": (lambda: [lone("ab"), [1, 2], [2, 3]], list.clear),
    "dictionary emptied at a key": (lambda: {lone("ab"): [1, 2, 3], "n": [4]}, dict.clear),
    "dictionary emptied at a value": (lambda: {"k": lone("ab"), "m": [1, 2, 3], "n": 4}, dict.clear),
    "text replaced": (lambda: {"k": [lone("ab"), "c"]}, lambda value: None),
    "key replaced": (lambda: {lone("ab"): 1, "c": 2}, lambda value: None),
}


@pytest.mark.parametrize("case", HANDLED)
def test_dumps_asks_no_error_handler(error_handlers, case):
    make, meddle = HANDLED[case]
    value = make()
    asked = []

    def strict(error):
        asked.append(error)
        meddle(value)
        return "X", error.end

    error_handlers("strict", strict)
    assert Geometry.dumps({"type": "Point", "coordinates": value}) == encoder({"type": "Point", "coordinates": make()})
    assert asked == [] and value == make()


def test_dumps_ignores_a_utf8_form_a_handler_made_before(error_handlers):
    text = lone("ab")
    error_handlers("strict", lambda error: ("X", error.end))
    # Converting the name for the lookup keeps the handler's UTF-8 with the text.
    with pytest.raises(LookupError):
        codecs.lookup(text)
    assert Geometry.dumps({"k": text}) == encoder({"k": text})


class UpperWithSurrogate(str):
    """A type name whose upper() holds a lone surrogate."""

    def upper(self):
        return lone("POINT")


@pytest.mark.parametrize("geometry", [
    {"type": UpperWithSurrogate("Point"), "coordinates": [1, 2]},
    {"type": "Point", "coordinates": [lone("ab"), 1]},
    {"type": "GeometryCollection", "geometries": [{"type": UpperWithSurrogate("Point"), "coordinates": [3, 4]}]},
], ids=["type", "ordinate", "member"])
def test_to_wkt_passes_a_lone_surrogate_asking_no_error_handler(error_handlers, geometry):
    asked = []
    for name in ("strict", "surrogatepass"):
        error_handlers(name, lambda error: (asked.append(error), ("?", error.end))[1])
    text = Geometry.toWkt(geometry)
    assert text == reference.to_wkt(geometry) and "\ud800" in text and asked == []
