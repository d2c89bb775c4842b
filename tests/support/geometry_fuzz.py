"""Generated geometry texts and lists for the mutation tests and tools/fuzz_geometry.py:
well-formed WKT, free coordinate text, GeoJSON text and coordinate lists, then bent by
random edits drawn from the characters the readers care about. Each case is run through
the module and through tests/support/geometry_reference.py, and the outcomes (result or
exception type and message) must agree."""

import copy
import json
import math
import random

from . import geometry_reference as reference

KEYWORDS = ["POINT", "MULTIPOINT", "LINESTRING", "MULTILINESTRING", "POLYGON", "MULTIPOLYGON",
            "GEOMETRYCOLLECTION", "point", "Polygon", "POINT Z", "LINESTRING M", "poınt", "", "",
            "SRID=1;POINT", "POINTZ"]
NUMBERS = ["0", "1", "-1", "2.5", "-0", "-0.0", "0.0", "1e2", "1E-3", "12345678901234567890",
           "NaN", "Infinity", "-Infinity", "true", "null", "+1", "01", ".5", "5.", "1e400", "x"]
SPACES = [" ", "  ", "\t", "\n", "\u3000", "\xa0", "\u2028", " , ", ",", ",,", "\uff0c"]
EDIT_CHARS = list("()[],, 0123456789.-eE\t\n{}\":PpOoIiNnTtMmLlSsGgZz") + [
    "\u3000", "\uff0c", "\xa0", "\u0131", "\u017f", "\u0130", "\x1c", "\u200b", "\ud800"]


def number(rng):
    if rng.random() < 0.8:
        return rng.choice(["0", "1", "2", "3", "-1", "1.5", "0.0", "-0.0", "10", "2.25"])
    return rng.choice(NUMBERS)


def sep(rng, default):
    return default if rng.random() < 0.8 else rng.choice(SPACES)


def vertex(rng):
    n = rng.choice([2, 2, 2, 3, 1, 4])
    return sep(rng, " ").join(number(rng) for _ in range(n))


def vertex_list(rng, closed=False):
    vs = [vertex(rng) for _ in range(rng.randint(1, 5))]
    if closed and rng.random() < 0.7:
        vs.append(vs[0])
    if rng.random() < 0.2 and vs:
        vs.insert(rng.randrange(len(vs)), vs[rng.randrange(len(vs))])
    return sep(rng, ",").join(vs)


def rings(rng):
    return sep(rng, ",").join("(" + vertex_list(rng, True) + ")" for _ in range(rng.randint(1, 3)))


def wkt_body(rng, depth):
    if depth == 1:
        return "(" + vertex(rng) + ")"
    if depth == 2:
        return "(" + vertex_list(rng) + ")"
    if depth == 3:
        return "(" + rings(rng) + ")"
    return "(" + sep(rng, ",").join("(" + rings(rng) + ")" for _ in range(rng.randint(1, 3))) + ")"


def wkt(rng, nesting=0):
    keyword = rng.choice(KEYWORDS)
    if keyword.upper() == "GEOMETRYCOLLECTION" and nesting < 2:
        members = [wkt(rng, nesting + 1) for _ in range(rng.randint(0, 3))]
        return keyword + sep(rng, " ") + "(" + sep(rng, ",").join(members) + ")"
    return keyword + sep(rng, " ") + wkt_body(rng, rng.randint(1, 4))


def free_text(rng):
    count = rng.choice([1, 2, 2, 3, 4, 4, 6, 8, 7])
    out = [number(rng) for _ in range(count)]
    text = out[0]
    for n in out[1:]:
        text += rng.choice([" ", ",", " , ", "\u3000", "\uff0c", ",,", "\t", "  "]) + n
    if rng.random() < 0.2:
        text = rng.choice([" ", ",", "\n"]) + text + rng.choice([" ", ",", ""])
    return text


def coordinate_list(rng, depth):
    if depth == 1:
        return [rng.choice([0, 1, 2, 1.0, -0.0, 0.0, 2.5, float("nan")])
                for _ in range(rng.choice([2, 2, 3, 1]))]
    items = [coordinate_list(rng, depth - 1) for _ in range(rng.randint(0 if rng.random() < 0.1 else 1, 4))]
    if depth == 2 and items and rng.random() < 0.3:
        items.append(list(items[0]))
    if items and rng.random() < 0.2:
        items.insert(0, list(items[0]) if isinstance(items[0], list) else items[0])
    return items


def geojson_text(rng):
    depth = rng.randint(1, 4)
    coordinates = coordinate_list(rng, depth)
    shape = rng.random()
    if shape < 0.4:
        value = coordinates
    elif shape < 0.8:
        value = {"type": rng.choice(reference.NAMES[:6] + ("Feature", None)), "coordinates": coordinates}
        if rng.random() < 0.3:
            del value["type"]
    else:
        value = {"type": "GeometryCollection",
                 "geometries": [{"type": "Point", "coordinates": [1, 2]}, {"coordinates": coordinates}]}
    return json.dumps(value)


def mutate(rng, text):
    chars = list(text)
    for _ in range(rng.choice([0, 1, 1, 2, 3])):
        action = rng.random()
        position = rng.randrange(len(chars) + 1)
        if action < 0.4:
            chars.insert(position, rng.choice(EDIT_CHARS))
        elif action < 0.7 and chars:
            del chars[min(position, len(chars) - 1)]
        elif chars:
            chars[min(position, len(chars) - 1)] = rng.choice(EDIT_CHARS)
    return "".join(chars)


def text_case(rng):
    kind = rng.random()
    if kind < 0.5:
        text = wkt(rng)
    elif kind < 0.75:
        text = free_text(rng)
    else:
        text = geojson_text(rng)
    if rng.random() < 0.6:
        text = mutate(rng, text)
    return text


def outcome(function, *args):
    try:
        return ("ok", function(*args))
    except RecursionError:
        return ("error", "RecursionError", "")
    except Exception as error:  # the exception's type and text are the outcome
        return ("error", type(error).__name__, str(error))


def same(a, b):
    """Equality of outcomes, with NaN equal to NaN and 0.0 told apart from -0.0."""
    if isinstance(a, float) and isinstance(b, float):
        if math.isnan(a) or math.isnan(b):
            return math.isnan(a) and math.isnan(b)
        return a == b and math.copysign(1, a) == math.copysign(1, b)
    if type(a) is not type(b):
        return False
    if isinstance(a, (list, tuple)):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, dict):
        return list(a) == list(b) and all(same(a[k], b[k]) for k in a)
    return a == b


def check_text(loads, text, code):
    got = outcome(loads, text, code)
    expected = outcome(reference.loads, text, code)
    return same(got, expected), got, expected


def check_list(loads, value, code):
    mine = copy.deepcopy(value)
    theirs = copy.deepcopy(value)
    got = outcome(loads, mine, code)
    expected = outcome(reference.loads, theirs, code)
    # In-place effects on the caller's lists must agree too, failures included.
    return same(got, expected) and same(mine, theirs), (got, mine), (expected, theirs)


def run(loads, count, seed, codes=(-1, None, 0, 1, 2)):
    """Runs `count` generated cases; answers the list of disagreements."""
    rng = random.Random(seed)
    failures = []
    for _ in range(count):
        code = rng.choice(codes)
        if rng.random() < 0.8:
            text = text_case(rng)
            ok, got, expected = check_text(loads, text, code)
            case = text
        else:
            value = coordinate_list(rng, rng.randint(1, 5))
            if rng.random() < 0.3:
                value = {"type": rng.choice(reference.NAMES[:6]), "coordinates": value}
            ok, got, expected = check_list(loads, value, code)
            case = value
        if not ok:
            failures.append((case, code, got, expected))
    return failures


def geometry_value(rng, nesting=0):
    """A geometry dictionary (or a bare list) as a script might hand it to the writers:
    mostly well formed, sometimes with odd types, names, members or nesting."""
    if nesting < 2 and rng.random() < 0.15:
        members = [geometry_value(rng, nesting + 1) for _ in range(rng.randint(0, 3))]
        if rng.random() < 0.2:
            members.append(rng.choice(["POINT (1 2)", [[1, 2], [3, 4]], 5, (1, 2)]))
        value = {"type": rng.choice(["GeometryCollection"] * 4 + ["Point", None]),
                 "geometries": members if rng.random() < 0.9 else tuple(members)}
        return value
    depth = rng.randint(1, 4)
    coordinates = coordinate_list(rng, depth)
    if rng.random() < 0.1:
        coordinates = rng.choice([5, "ab", None, (1, 2), [(1, 2), (3, 4)]])
    if rng.random() < 0.1:
        return coordinates
    names = {1: "Point", 2: rng.choice(["LineString", "MultiPoint"]),
             3: rng.choice(["Polygon", "MultiLineString"]), 4: "MultiPolygon"}
    value = {"type": names[depth] if rng.random() < 0.85 else rng.choice(
        reference.NAMES + ("point", "", None, 0, "Feature")), "coordinates": coordinates}
    if rng.random() < 0.1:
        del value["type"]
    if rng.random() < 0.1:
        value["bbox"] = ["é", {"k": [1.5, None, True]}]
    return value
