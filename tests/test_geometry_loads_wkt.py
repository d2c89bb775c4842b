"""Geometry.loads of WKT text in the four text modes: split and keyword, the body tests in
each mode's order, the coordinate-list parsers, collections, and hostile texts that must
finish in linear time. Every case is also checked against the reference loader."""

import json
import time

import pytest
from hypothesis import given, settings, strategies as st

from velmorpy import Geometry

from support import geometry_reference as reference
from support.geometry_fuzz import outcome, same

DETECT, POINTS, LINES, POLYGONS = -1, 0, 1, 2
ALL = (DETECT, None, POINTS, LINES, POLYGONS)
BAD_TYPE = ("Exception", "Invalid type in [coordinates] parameter.")
BAD_BODY = ("Exception", "Invalid [coordinates] parameter.")


def g(type_name, coordinates):
    return {"type": type_name, "coordinates": coordinates}


def collection(*members):
    return {"type": "GeometryCollection", "geometries": list(members)}


def check(text, code, expected):
    got = outcome(Geometry.loads, text, code)
    want = outcome(reference.loads, text, code)
    assert same(got, want), (got, want)
    if isinstance(expected, dict):
        assert got == ("ok", expected)
    elif expected is not None:
        assert got[0] == "error" and got[1:] == expected, got


P = g("Point", [-115.81, 37.24])
LINE = [[1.0, 2.0], [3.0, 4.0]]
TRIANGLE = [[1.0, 2.0], [3.0, 4.0], [5.0, 6.0], [1.0, 2.0]]
OTHER = [[5.0, 5.0], [6.0, 6.0], [7.0, 5.0], [5.0, 5.0]]
HOLE = [[2.0, 2.0], [3.0, 3.0], [2.0, 3.0], [2.0, 2.0]]

WKT = [
    ("POINT(-115.81 37.24)", {DETECT: P, None: P, POINTS: P, LINES: BAD_TYPE, POLYGONS: BAD_TYPE}),
    ("(-115.81 37.24)", {DETECT: P, POINTS: P, LINES: ("Exception", reference.CNT1), POLYGONS: BAD_BODY}),
    ("point(1 2)", {DETECT: g("Point", [1.0, 2.0])}),
    ("\n  poınt (1 2)", {DETECT: g("Point", [1.0, 2.0])}),
    ("POİNT(1 2)", {DETECT: BAD_TYPE}),
    ("POINT Z (1 2 3)", {DETECT: g("Point", [1.0, 2.0, 3])}),
    ("POINT ZM (1 2 3 4)", {DETECT: g("Point", [1.0, 2.0, 3, 4])}),
    ("POINTZ (1 2 3)", {DETECT: BAD_TYPE}),
    ("SRID=1;POINT(1 2)", {DETECT: BAD_TYPE}),
    ("(1 2,3 4)", {DETECT: g("LineString", LINE), LINES: g("LineString", LINE),
                   POINTS: g("MultiPoint", LINE), POLYGONS: BAD_BODY}),
    ("MULTIPOINT(1 2,3 4)", {DETECT: g("MultiPoint", LINE), POINTS: g("MultiPoint", LINE), LINES: BAD_TYPE}),
    ("MULTIPOINT(1 2)", {DETECT: BAD_TYPE, POINTS: BAD_TYPE}),
    ("MULTIPOINT((1 2),(3 4))", {DETECT: BAD_TYPE, POINTS: BAD_BODY}),
    ("((1 2,3 4),(5 6,7 8))", {DETECT: ("Exception", reference.CNT2), POLYGONS: ("Exception", reference.CNT2),
                               LINES: g("MultiLineString", [LINE, [[5.0, 6.0], [7.0, 8.0]]])}),
    ("MULTILINESTRING((1 2,3 4),(5 6,7 8))", {DETECT: g("MultiLineString", [LINE, [[5.0, 6.0], [7.0, 8.0]]])}),
    ("LINESTRING((1 2,3 4))", {DETECT: BAD_TYPE, LINES: BAD_TYPE}),
    ("MULTIPOLYGON((1 2,3 4,5 6,1 2))", {DETECT: BAD_TYPE, POLYGONS: BAD_TYPE}),
    ("POLYGON(((1 2,3 4,5 6,1 2)))", {DETECT: g("MultiPolygon", [[TRIANGLE]]),
                                      POLYGONS: g("MultiPolygon", [[TRIANGLE]])}),
    ("POINT(((1 2,3 4,5 6,1 2)))", {DETECT: g("MultiPolygon", [[TRIANGLE]])}),
    ("MULTIPOLYGON(((1 2,3 4,5 6,1 2)), ((5 5,6 6,7 5,5 5)))", {
        DETECT: g("MultiPolygon", [[TRIANGLE], [OTHER]]), POLYGONS: g("MultiPolygon", [[TRIANGLE], [OTHER]])}),
    # rings separated by ", " are found (a ruling: the pattern alone would drop them)
    ("MULTIPOLYGON(((1 2,3 4,5 6,1 2), (2 2,3 3,2 3,2 2)))", {DETECT: g("MultiPolygon", [[TRIANGLE, HOLE]])}),
    ("MULTIPOLYGON(((1 2,3 4,5 6,1 2),(2 2,3 3,2 3,2 2)),((5 5,6 6,7 5,5 5)))", {
        DETECT: g("MultiPolygon", [[TRIANGLE, HOLE], [OTHER]])}),
    ("MULTIPOLYGON(((1 2,3 4,5 6,1 2)) x ((5 5,6 6,7 5,5 5)))", {DETECT: g("MultiPolygon", [[TRIANGLE], [OTHER]])}),
    # collections (members found by balanced parentheses: a ruling)
    ("GEOMETRYCOLLECTION (POINT (-115.81 37.24),LINESTRING (8.919 44.4074,8.923 44.4075),"
     "POLYGON ((2.38 57.322,-120.43 19.15,23.194 -20.28,2.38 57.322)))", {
         code: collection(P, g("LineString", [[8.919, 44.4074], [8.923, 44.4075]]),
                          g("Polygon", [[[2.38, 57.322], [-120.43, 19.15], [23.194, -20.28], [2.38, 57.322]]]))
         for code in ALL}),
    ("GEOMETRYCOLLECTION (POLYGON ((1 2,3 4,5 6,1 2)))", {code: collection(g("Polygon", [TRIANGLE])) for code in ALL}),
    ("GEOMETRYCOLLECTION(POINT Z (1 2 3))", {code: collection(g("Point", [1.0, 2.0, 3])) for code in ALL}),
    ("GEOMETRYCOLLECTION(POINT ZM(1 2 3 4), LineString M (1 2 0,3 4 0))", {
        DETECT: collection(g("Point", [1.0, 2.0, 3, 4]), g("LineString", [[1.0, 2.0, 0], [3.0, 4.0, 0]]))}),
    ("GEOMETRYCOLLECTION(POINTZ(1 2 3))", {DETECT: BAD_BODY, POLYGONS: BAD_BODY}),
    ("(POINT(1 2), LINESTRING(1 2,3 4))", {code: collection(g("Point", [1.0, 2.0]), g("LineString", LINE))
                                           for code in ALL}),
    ("MULTIPOINT(POINT(1 2),POINT(3 4))", {DETECT: collection(g("Point", [1.0, 2.0]), g("Point", [3.0, 4.0])),
                                           POINTS: collection(g("Point", [1.0, 2.0]), g("Point", [3.0, 4.0]))}),
    ("GEOMETRYCOLLECTION(LINESTRING(1 2,3 4))", {POINTS: collection(g("LineString", LINE))}),
    ("GEOMETRYCOLLECTION(MULTILINESTRING(1 2,3 4))", {DETECT: BAD_TYPE, POINTS: BAD_TYPE}),
    ("GEOMETRYCOLLECTION(MULTIPOINT((1 2),(3 4)))", {DETECT: BAD_TYPE}),
    ("GEOMETRYCOLLECTION(GEOMETRYCOLLECTION(POINT(1 2)),POINT(3 4))", {
        code: collection(g("Point", [1.0, 2.0]), g("Point", [3.0, 4.0])) for code in ALL}),
    ("GEOMETRYCOLLECTION( )", {DETECT: BAD_TYPE, POINTS: BAD_TYPE, LINES: BAD_TYPE, POLYGONS: BAD_BODY}),
    ("GEOMETRYCOLLECTION(1 2)", {DETECT: BAD_TYPE, POINTS: BAD_TYPE, LINES: BAD_TYPE, POLYGONS: BAD_BODY}),
    ("GEOMETRYCOLLECTION(POINT(1 2) junk LINESTRING(1 2,3 4))", {DETECT: collection(g("Point", [1.0, 2.0]),
                                                                                    g("LineString", LINE))}),
    ("GEOMETRYCOLLECTION(xPoint(1 2))", {DETECT: collection(g("Point", [1.0, 2.0]))}),
    ("GEOMETRYCOLLECTION(POINT(1 2)", {DETECT: collection(g("Point", [1.0, 2.0]))}),
    ("GEOMETRYCOLLECTION(POINT(1 2), POLYGON((0 0,1 0,1 1,0 0)), POLYGON((0 0,1 0,1 1,0 0))",
     {DETECT: None}),
    ("GEOMETRYCOLLECTION(POINT(1 x))", {DETECT: ("JSONDecodeError", "Expecting value: line 1 column 4 (char 3)")}),
    # keywords of another family are refused before the body is read
    ("LINESTRING(1 2,3 4)", {POINTS: BAD_TYPE, POLYGONS: BAD_TYPE}),
    ("POINT(1 2)", {LINES: BAD_TYPE, POLYGONS: BAD_TYPE}),
    ("(1 2)", {LINES: ("Exception", reference.CNT1)}),
    ("LINESTRING(1 2,1 2)", {DETECT: ("Exception", reference.CNT1)}),
    ("LINESTRING(1 2,1.0 2)", {DETECT: g("LineString", [[1.0, 2.0], [1.0, 2.0]])}),
    ("LINESTRING(0 0 5,0 0 6,1 1)", {DETECT: g("LineString", [[0.0, 0.0, 5], [1.0, 1.0]])}),
    ("POLYGON((0 0,1 0,1 1))", {DETECT: g("Polygon", [[[0.0, 0.0], [1.0, 0.0], [1.0, 1.0], [0.0, 0.0]]])}),
    ("POLYGON((0 0,1 0,0.0 0.0))", {DETECT: g("Polygon", [[[0.0, 0.0], [1.0, 0.0], [0.0, 0.0], [0.0, 0.0]]])}),
    ("POLYGON((0 0,0 0,1 1))", {DETECT: ("Exception", reference.CNT2)}),
    ("POLYGON((0 0 1,1 0,1 1,0 0 2))", {DETECT: g("Polygon", [[[0.0, 0.0, 1], [1.0, 0.0], [1.0, 1.0],
                                                              [0.0, 0.0, 2], [0.0, 0.0, 1]]])}),
    # text around the body
    ("POINT(1 2) and more", {DETECT: g("Point", [1.0, 2.0])}),
    ("POINT(1 2)\n", {DETECT: g("Point", [1.0, 2.0])}),
    ("x) POINT(1 2)", {DETECT: g("Point", [1.0, 2.0])}),
    ("a) b) \u3000POINT (1 2)", {DETECT: g("Point", [1.0, 2.0])}),
    # what the parsers make of blanks and commas
    ("( 1 2 )", {DETECT: ("JSONDecodeError", "Expecting value: line 1 column 2 (char 1)")}),
    ("(1  2)", {DETECT: g("Point", [1.0, 2.0])}),
    ("LINESTRING( 1 2 ,, 3 4 )", {DETECT: g("LineString", LINE)}),
    ("LINESTRING(1 2,3 4,)", {DETECT: ("Exception", reference.DIM)}),
    ("POINT(1 2 -0)", {DETECT: g("Point", [1.0, 2.0, 0])}),
    ("POINT(-0 1)", {DETECT: g("Point", [0.0, 1.0])}),
    ("POINT(NaN Infinity)", {DETECT: None}),
    ("POINT(+1 2)", {DETECT: ("JSONDecodeError", "Expecting value: line 1 column 2 (char 1)")}),
    ("POINT(01 2)", {DETECT: ("JSONDecodeError", "Expecting ',' delimiter: line 1 column 3 (char 2)")}),
    ("POINT(true false)", {DETECT: g("Point", [1.0, 0.0])}),
    ("POINT(\"1.5\" 2)", {DETECT: g("Point", [1.5, 2.0])}),
    ("POINT(1 2 \"a\")", {DETECT: g("Point", [1.0, 2.0, "a"])}),
    ("POINT(12345678901234567890 2)", {DETECT: g("Point", [12345678901234567890.0, 2.0])}),
    ("POINT(1 2 12345678901234567890)", {DETECT: g("Point", [1.0, 2.0, 12345678901234567890])}),
    ("POLYGON((1 2,3 4,5 6,1 2) (2 2,3 3,2 3,2 2))", {DETECT: g("Polygon", [TRIANGLE, HOLE])}),
    ("POLYGON((1 2,3 4,5 6,1 2),,(2 2,3 3,2 3,2 2))", {DETECT: BAD_BODY}),
    ("POLYGON((1 2,3 4,5 6,1 2),)", {DETECT: g("Polygon", [TRIANGLE])}),
    ("POLYGON(( ))", {DETECT: ("Exception", reference.CNT2)}),
]


@pytest.mark.parametrize("text, by_mode", WKT, ids=[c[0][:50] for c in WKT])
def test_wkt(text, by_mode):
    for code, expected in by_mode.items():
        check(text, code, expected)


def test_members_are_loaded_through_the_class_in_detection_mode():
    seen = []

    class Mine(Geometry):
        @classmethod
        def loads(cls, coordinates, code=-1):
            seen.append((coordinates, code))
            return super().loads(coordinates, code)

    result = Mine.loads("GEOMETRYCOLLECTION(POINT (1 2), LINESTRING Z (1 2 3,4 5 6))", 2)
    assert seen[1:] == [("POINT (1 2)", -1), ("LINESTRING Z (1 2 3,4 5 6)", -1)]
    assert result["geometries"][1]["coordinates"] == [[1.0, 2.0, 3], [4.0, 5.0, 6]]


def test_member_failure_has_the_nested_traceback_entries():
    import traceback
    with pytest.raises(Exception) as caught:
        Geometry.loads("GEOMETRYCOLLECTION(POINT(+1 2))")
    names = [frame.name for frame in traceback.extract_tb(caught.value.__traceback__)]
    assert names[1:4] == ["src.velmorpy.Geometry.loads", "src.velmorpy.Geometry.loads",
                          "src.velmorpy.Geometry.loads.getPoint"]


HOSTILE = [
    "POLYGON(" + "(0 0,1 1,2 0,0 0)    " * 20_000 + "x)",
    "MULTIPOLYGON(" + "((0 0,1 1,2 0,0 0)   ,   " * 20_000 + ")",
    " " * 200_000 + ")" + "(1 2)",
    "1" + " " * 200_000 + "x",
    "1" + " , " * 100_000 + "2",
    "[" * 200_000 + "x",
    "(" * 200_000 + "x)",
    "GEOMETRYCOLLECTION(" + "POINT(" * 50_000 + ")",
    "GEOMETRYCOLLECTION(" + "POINT " * 50_000 + "(1 2))",
    "(" + "( " * 100_000 + ")",
    # members nested in members, each read by its own load: no pass over the text each
    "GEOMETRYCOLLECTION(" + "POINT(" * 100_000 + "1 2" + " " * 500_000 + ")" * 100_000 + ")",
    "GEOMETRYCOLLECTION(" + "POINT(x " * 3_000 + "1 2" + ")" * 3_000 + ")",
    "LINESTRING(" + ",".join(f"{i} {i}" for i in range(100_000)) + ")",
]


@pytest.mark.parametrize("text", HOSTILE, ids=range(len(HOSTILE)))
def test_hostile_texts_finish_quickly(text):
    start = time.perf_counter()
    outcome(Geometry.loads, text, -1)
    outcome(Geometry.loads, text, 2)
    # Generous: the backtracking patterns take minutes or never finish on these.
    assert time.perf_counter() - start < 2.0


number_texts = st.one_of(
    st.floats(allow_nan=False, allow_infinity=False).map(repr),
    st.integers().map(str),
    st.builds(lambda whole, fraction, exponent: f"{whole}.{fraction}{exponent}",
              st.integers(0, 10**20), st.text("0123456789", min_size=1, max_size=25),
              st.sampled_from(["", "e5", "E-3", "e+22", "e-330", "e400", "e-22", "e23"])),
)


@settings(max_examples=1000, deadline=None)
@given(number_texts)
def test_numbers_read_as_the_json_reader_reads_them(text):
    expected = outcome(json.loads, text)
    got = outcome(lambda t: Geometry.loads(f"POINT (1 2 {t})")["coordinates"][2], text)
    assert same(got, expected)
    got = outcome(lambda t: Geometry.loads(f"{t} 2")["coordinates"][0], text)
    if expected[0] == "ok" and type(expected[1]) is int:
        expected = outcome(float, expected[1])
    assert same(got, expected)


# Long vertex lists take the readers' quick scans (whole usual vertices and numbers at a
# time, while the text leaves room for word reads) and hand over to the general reading
# at the first unusual character; every shape on either side of that border must read as
# the reference reads it. The ordinates mix usual coordinates with every other number
# shape and a few non-numbers; texts come in one-byte and wider forms.
usual_numbers = st.builds(lambda sign, whole, fraction: f"{sign}{whole}.{fraction}",
                          st.sampled_from(["", "-"]), st.integers(0, 10**8),
                          st.text("0123456789", min_size=1, max_size=9))
odd_numbers = st.sampled_from(["01.5", "00.5", "1.", ".5", "1.5e", "1.5E+", "1.5e3", "-", "1.5.2", "NaN",
                               "-Infinity", "-0.0", "0.0", "-0", "7", "1e5", "12345678.1234567",
                               "1234567.12345678", "-1234567.1234567", "1.5x", "true", "\"1\""])
ordinates = st.one_of(usual_numbers, usual_numbers, usual_numbers, number_texts, odd_numbers)
blanks = st.sampled_from([" ", " ", " ", "  ", "\t", " \u3000"])
commas = st.sampled_from([",", ",", ", ", ",,", " ,", ",\xa0"])


@st.composite
def vertex_lists(draw, closed=False):
    vertices = draw(st.lists(st.lists(ordinates, min_size=2, max_size=2), min_size=1, max_size=25))
    if closed and draw(st.booleans()):
        vertices.append(list(vertices[0]))
    usual = draw(st.booleans())
    text = ""
    for i, (x, y) in enumerate(vertices):
        if i:
            text += "," if usual else draw(commas)
        text += x + (" " if usual else draw(blanks)) + y
    return text


@settings(max_examples=400, deadline=None)
@given(vertex_lists(), st.sampled_from(["LINESTRING ({})", "{}", "MULTIPOINT({})", "LINESTRING\u3000({})"]),
       st.sampled_from([-1, 0, 1, 2]))
def test_long_vertex_lists_read_as_the_reference_reads_them(body, form, code):
    text = form.format(body)
    assert same(outcome(Geometry.loads, text, code), outcome(reference.loads, text, code)), text


@settings(max_examples=200, deadline=None)
@given(st.lists(st.lists(vertex_lists(closed=True), min_size=1, max_size=3), min_size=1, max_size=3),
       st.sampled_from([-1, 2]))
def test_long_rings_read_as_the_reference_reads_them(polygons, code):
    for text in ("POLYGON ((" + "),(".join(polygons[0]) + "))",
                 "MULTIPOLYGON (" + ", ".join("((" + "), (".join(rings) + "))" for rings in polygons) + ")"):
        assert same(outcome(Geometry.loads, text, code), outcome(reference.loads, text, code)), text


# Float pairs are normalised while their lists are built: adjacent duplicates (by repr
# text: 0.0 and -0.0 differ, NaN equals NaN), rings closed only when open, and the lists
# cut back to what was kept. A small pool of values makes duplicates common.
pooled = st.lists(st.sampled_from(["0.0", "-0.0", "NaN", "123.456789"]), min_size=2, max_size=2)


@settings(max_examples=300, deadline=None)
@given(st.lists(st.lists(st.lists(pooled, min_size=1, max_size=12), min_size=1, max_size=3), min_size=1, max_size=3))
def test_float_pairs_normalise_as_the_reference_does(polygons):
    def ring(vertices):
        return "(" + ",".join(f"{x} {y}" for x, y in vertices) + ")"
    texts = ["LINESTRING " + ring(polygons[0][0]),
             "MULTILINESTRING (" + ",".join(ring(r) for r in polygons[0]) + ")",
             "POLYGON (" + ",".join(ring(r) for r in polygons[0]) + ")",
             "MULTIPOLYGON (" + ",".join("(" + ",".join(ring(r) for r in p) + ")" for p in polygons) + ")",
             ",".join(f"{x} {y}" for x, y in polygons[0][0])]
    for text in texts:
        for code in (-1, 1, 2):
            assert same(outcome(Geometry.loads, text, code), outcome(reference.loads, text, code)), (text, code)
