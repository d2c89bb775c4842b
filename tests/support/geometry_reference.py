"""The geometry loader and writers written out in plain Python, step by step as the
toolkit promises to behave, with the interpreter's own `re` and `json` doing the text
work. The tests compare the module with these on many inputs (tables and generated
cases); inputs stay small, since several of the patterns below backtrack badly on
hostile text (the module reads such text in linear time).

Two rulings differ from a plain reading of the patterns and are written out here too:
the rings of a polygon in a polygon list may be separated by a comma followed by white
space, and the members of a geometry collection are found by balanced parentheses (a
member keyword, optional dimension word, parenthesised body)."""

import json
import re

NAMES = ("Point", "MultiPoint", "LineString", "MultiLineString", "Polygon", "MultiPolygon",
         "GeometryCollection")

DIM = "Invalid [coordinates] parameter. Dimension should be greater than 1."
CNT1 = "Invalid [coordinates] parameter. The number of vertices should be greater than 1."
CNT2 = "Invalid [coordinates] parameter. The number of vertices should be greater than 2."
SHOULD_BE_LIST = "Invalid type in [coordinates] parameter. Should be [list]"
SHOULD_BE_DICT = "Invalid type in [coordinates] parameter. Should be [dict]"
NOT_FOUND = 'Invalid [coordinates] parameter. ["coordinates/geometries" not found]'
INVALID_COORDINATES = "Invalid [coordinates] parameter."
INVALID_TYPE = "Invalid type in [coordinates] parameter."
INVALID_CODE = "Invalid [code] parameter."
INVALID_PARAMETER = "Invalid parameter."
INVALID_GEOMETRY_TYPE = "Invalid geometry type."


# ---------------------------------------------------------------------------
# loads

def loads(coordinates, code=-1):
    if code is not None and type(code) is not int:
        raise TypeError(f"Argument 'code' has incorrect type (expected int, got {type(code).__name__})")
    kind = type(coordinates)
    if kind is list:
        return _infer_and_normalise(coordinates, code)
    if kind is dict:
        if "coordinates" in coordinates:
            geometry_list = coordinates["coordinates"]
            if type(geometry_list) is not list:
                raise Exception(SHOULD_BE_LIST)
            geometry_type = coordinates.get("type")
            if geometry_type is None:
                return _infer_and_normalise(geometry_list, code)
            return normalise(geometry_type, geometry_list, code)
        if "geometries" in coordinates:
            members = coordinates["geometries"]
            if not isinstance(members, list):
                raise Exception(SHOULD_BE_LIST)
            loaded = []
            for member in members:
                if not isinstance(member, dict):
                    raise Exception(SHOULD_BE_DICT)
                loaded.append(loads(member))
            return {"type": "GeometryCollection", "geometries": loaded}
        raise Exception(NOT_FOUND)
    if kind is str:
        if code in (-1, None):
            mode = -1
        elif code in (0, 1, 2):
            mode = code
        else:
            raise Exception(f"[{code}] should be one of [-1,0,1,2] in [code] parameter.")
        if re.search(r"\[[\s\S]+?\]", coordinates):
            return _geojson_text(coordinates, mode, code)
        if re.search(r"\([\s\S]+?\)", coordinates):
            return _wkt_text(coordinates, mode, code)
        return _free_text(coordinates, mode, code)
    raise Exception(f"[{kind.__name__}] is not a valid type in [coordinates] parameter.")


def _infer_and_normalise(geometry_list, code):
    first = geometry_list[0]
    if type(first) is not list:
        if len(geometry_list) < 2:
            raise Exception(DIM)
        if code not in (None, -1, 0):
            raise Exception(f"[{code}] should be one of [-1,0] in [code] parameter.")
        return normalise("Point", geometry_list, code)
    first = first[0]
    if type(first) is not list:
        if code == 0:
            return normalise("MultiPoint", geometry_list, code)
        if code in (1, -1):
            return normalise("LineString", geometry_list, code)
        raise Exception(f"[{code}] should be one of [-1,0,1] in [code] parameter.")
    first = first[0]
    if type(first) is not list:
        if code == 1:
            return normalise("MultiLineString", geometry_list, code)
        if code in (2, -1):
            return normalise("Polygon", geometry_list, code)
        raise Exception(f"[{code}] should be one of [-1,1,2] in [code] parameter.")
    first = first[0]
    if type(first) is not list:
        return normalise("MultiPolygon", geometry_list, code)
    raise Exception(INVALID_COORDINATES)


# ---------------------------------------------------------------------------
# GeoJSON text and free text

FAMILY_TYPES = {0: ("Point", "MultiPoint", "GeometryCollection"),
                1: ("LineString", "MultiLineString", "GeometryCollection"),
                2: ("Polygon", "MultiPolygon", "GeometryCollection")}


def _geojson_text(text, mode, code):
    value = json.loads(text)
    geometry_type = None
    geometry_list = None
    if mode == -1:
        if type(value) is dict:
            if "type" in value:
                geometry_type = value["type"]
            if "coordinates" in value:
                geometry_list = value["coordinates"]
                if type(geometry_list) is not list:
                    raise Exception(INVALID_COORDINATES)
            elif "geometries" in value:
                return loads(value)
            if geometry_type is None and geometry_list is not None:
                return loads(geometry_list)
            return normalise(geometry_type, geometry_list, code)
        if type(value) is list:
            return loads(value)
        return normalise(None, None, code)
    if type(value) is dict:
        if "type" in value:
            geometry_type = value["type"]
            if geometry_type not in FAMILY_TYPES[mode]:
                raise Exception(INVALID_CODE)
        if "coordinates" in value:
            geometry_list = value["coordinates"]
            if type(geometry_list) is not list:
                raise Exception(INVALID_COORDINATES)
        elif "geometries" in value:
            return loads(value)
    elif type(value) is list:
        geometry_list = value
    if geometry_type is None:
        geometry_type = _first_element_type(geometry_list, mode)
    return normalise(geometry_type, geometry_list, code)


def _first_element_type(geometry_list, mode):
    first = geometry_list[0]
    if mode == 0:
        return "MultiPoint" if type(first) is list else "Point"
    if type(first) is dict:
        return "MultiLineString" if mode == 1 else "MultiPolygon"
    levels = 3 if mode == 1 else 4
    depth = 1
    item = first
    for level in range(1, levels + 1):
        if type(item) is not list:
            break
        depth += 1
        if level < levels:
            item = item[0]
    if mode == 1:
        return {2: "LineString", 3: "MultiLineString"}.get(depth)
    return {3: "Polygon", 4: "MultiPolygon"}.get(depth)


def _free_text(text, mode, code):
    text = text.strip()
    text = re.sub(r"(\s*[,，]+\s*)+", ",", text)
    text = re.sub(r"[\s　]+", " ", text)
    tokens = re.split(r"[,\s]+", text)
    n = len(tokens)
    points = ["[{},{}]".format(tokens[2 * i], tokens[2 * i + 1]) for i in range(n // 2)]
    geometry_type = None
    array = None
    if mode in (-1, 0) and n == 2:
        geometry_type, array = "Point", "[{}]".format(",".join(tokens))
    elif mode in (-1, 1) and n % 2 == 0 and n >= 4:
        geometry_type, array = "LineString", "[{}]".format(",".join(points))
    elif mode == 0 and n % 2 == 0 and n >= 4:
        geometry_type, array = "MultiPoint", "[{}]".format(",".join(points))
    elif mode == 2 and n % 2 == 0 and n >= 6:
        geometry_type, array = "Polygon", "[[{}]]".format(",".join(points))
    if geometry_type is None:
        return normalise(None, None, code)
    return normalise(geometry_type, json.loads(array), code)


# ---------------------------------------------------------------------------
# WKT text

KEYWORDS = {"POINT": "Point", "MULTIPOINT": "MultiPoint", "LINESTRING": "LineString",
            "MULTILINESTRING": "MultiLineString", "POLYGON": "Polygon",
            "MULTIPOLYGON": "MultiPolygon", "GEOMETRYCOLLECTION": "GeometryCollection"}
MODE_KEYWORDS = {-1: tuple(KEYWORDS), 0: ("POINT", "MULTIPOINT", "GEOMETRYCOLLECTION"),
                 1: ("LINESTRING", "MULTILINESTRING", "GEOMETRYCOLLECTION"),
                 2: ("POLYGON", "MULTIPOLYGON", "GEOMETRYCOLLECTION")}

SINGLE_VERTEX = r"^\(([^\(,\)]*)\)$"
VERTEX_LIST = r"^\(([^\(\)]*)\)$"
RING_LIST = r"^\(\s*((\([^\(\)]+\)\s*,?\s*)*)\s*\)$"
POLYGON_LIST = r"(\(\s*(\([^\(\)]+\)\s*,?\s*)+\s*\))"

MODE_TESTS = {
    -1: [("sv", "Point", ("Point",)), ("vl", "LineString", ("MultiPoint", "LineString")),
         ("rl", "Polygon", ("MultiLineString", "Polygon")), ("members",), ("polygons",)],
    0: [("sv", "Point", ("Point",)), ("vl", "MultiPoint", ("MultiPoint",)), ("members",)],
    1: [("vl", "LineString", ("LineString",)), ("rl", "MultiLineString", ("MultiLineString",)),
        ("members",)],
    2: [("rl", "Polygon", ("Polygon",)), ("members",), ("polygons",)],
}

MEMBER_WORD = re.compile(r"(MultiPoint|MultiLineString|MultiPolygon|Point|LineString|Polygon)",
                         re.IGNORECASE)
MEMBER_HEAD = re.compile(r"\s*\(|\s+(ZM|Z|M)\s*\(", re.IGNORECASE)


def collection_members(body):
    """Member texts: keyword, optional dimension word, balanced parenthesised body."""
    members = []
    i = 0
    while i < len(body):
        word = MEMBER_WORD.match(body, i)
        if word:
            head = MEMBER_HEAD.match(body, word.end())
            if head:
                open_at = head.end() - 1
                depth = 0
                for j in range(open_at, len(body)):
                    if body[j] == "(":
                        depth += 1
                    elif body[j] == ")":
                        depth -= 1
                        if depth == 0:
                            break
                if depth == 0 and j >= open_at + 2:
                    members.append(body[i:j + 1])
                    i = j + 1
                    continue
        i += 1
    return members


def _wkt_text(text, mode, code):
    match = re.search(r"[\s]*([^\(\)]*)[\s]*(\([\s\S]+\))", text)
    name, body = match.group(1), match.group(2)
    geometry_type = None
    if name.strip():
        keyword = re.sub(r"([\S]+)[\s\S]*", r"\1", name, flags=re.MULTILINE).upper()
        if keyword not in MODE_KEYWORDS[mode]:
            raise Exception(INVALID_TYPE)
        geometry_type = KEYWORDS[keyword]
    for test in MODE_TESTS[mode]:
        if test[0] == "members":
            members = collection_members(body)
            if members:
                return {"type": "GeometryCollection", "geometries": [loads(m) for m in members]}
            continue
        if test[0] == "polygons":
            found = re.findall(POLYGON_LIST, body)
            if found:
                return normalise("MultiPolygon", get_multi_polygon(found), code)
            continue
        pattern = {"sv": SINGLE_VERTEX, "vl": VERTEX_LIST, "rl": RING_LIST}[test[0]]
        the_match = re.search(pattern, body)
        if not the_match or not the_match.group(1):
            continue
        if geometry_type is None:
            geometry_type = test[1]
        if geometry_type not in test[2]:
            raise Exception(INVALID_TYPE)
        parser = {"sv": get_point, "vl": get_line_string, "rl": get_polygon}[test[0]]
        return normalise(geometry_type, parser(the_match.group(1)), code)
    raise Exception(INVALID_COORDINATES)


def _line_text(text):
    vertices = []
    for point in re.split(",+", text):
        vertices.append("[{}]".format(re.sub(r"\s+", ",", point.strip())))
    return ",".join(vertices)


def _rings_text(text):
    rings = []
    for line in re.findall(r"\([^\(\)]*\)", text):
        rings.append("[{}]".format(_line_text(re.search(r"\(([\s\S]*)\)", line).group(1))))
    return ",".join(rings)


def get_point(text):
    return json.loads("[{}]".format(",".join(re.split(r"[\s]+", text))))


def get_line_string(text):
    return json.loads("[{}]".format(_line_text(text)))


def get_polygon(text):
    return json.loads("[{}]".format(_rings_text(text)))


def get_multi_polygon(polygons):
    return json.loads("[{}]".format(",".join("[{}]".format(_rings_text(p[0])) for p in polygons)))


# ---------------------------------------------------------------------------
# Normalisation

def set_point(vertex):
    length = len(vertex)
    for index in range(length):
        if index in (0, 1):
            vertex[index] = float(vertex[index])
    return vertex


def _slice(entry):
    if not hasattr(type(entry), "__getitem__"):
        raise TypeError(f"'{type(entry).__name__}' object is unsliceable")
    return entry[0:2]


def _remove_duplicates(polyline):
    overlays = []
    previous = None
    for index in range(len(polyline)):
        text = repr(_slice(polyline[index]))
        if text == previous:
            overlays.append(index)
        else:
            previous = text
    for index in sorted(overlays, reverse=True):
        del polyline[index]


def _check_vertices(vertices):
    for point in vertices:
        if type(point) is not list:
            raise Exception(DIM)
        set_point(point)
        if len(point) < 2:
            raise Exception(DIM)


def _ring(polyline):
    _remove_duplicates(polyline)
    if len(polyline) <= 2:
        raise Exception(CNT2)
    if repr(polyline[0]) != repr(polyline[-1]):
        polyline.append(list(polyline[0]))
    _check_vertices(polyline)


def normalise(geometry_type, geometry_list, code):
    if geometry_type in ("Point", "MultiPoint"):
        if code not in (None, -1, 0):
            raise Exception(f"[{code}] should be one of [-1,0] in [code] parameter.")
    elif geometry_type in ("LineString", "MultiLineString"):
        if code not in (None, -1, 1):
            raise Exception(f"[{code}] should be one of [-1,1] in [code] parameter.")
    elif geometry_type in ("Polygon", "MultiPolygon"):
        if code not in (None, -1, 2):
            raise Exception(f"[{code}] should be one of [-1,2] in [code] parameter.")
    else:
        raise Exception(INVALID_PARAMETER)
    if geometry_type == "Point":
        if geometry_list is None:
            raise TypeError("Argument 'vertex' has incorrect type (expected list, got NoneType)")
        set_point(geometry_list)
        if len(geometry_list) < 2:
            raise Exception(DIM)
    elif geometry_type == "MultiPoint":
        _check_vertices(geometry_list)
    elif geometry_type == "LineString":
        _remove_duplicates(geometry_list)
        if len(geometry_list) < 2:
            raise Exception(CNT1)
        _check_vertices(geometry_list)
    elif geometry_type == "MultiLineString":
        for polyline in geometry_list:
            _remove_duplicates(polyline)
            if len(polyline) < 2:
                raise Exception(CNT1)
            _check_vertices(polyline)
    elif geometry_type == "Polygon":
        for polyline in geometry_list:
            _ring(polyline)
    else:
        for polygon in geometry_list:
            if type(polygon) is not list:
                raise Exception(SHOULD_BE_LIST)
            for polyline in polygon:
                if type(polyline) is not list:
                    raise Exception(SHOULD_BE_LIST)
                _ring(polyline)
    return {"type": geometry_type, "coordinates": geometry_list}


# ---------------------------------------------------------------------------
# Writers and vertex operations

def dumps(geometry):
    if type(geometry) is not dict:
        geometry = loads(geometry)
    return json.dumps(geometry, ensure_ascii=False, indent=4)


def _ordinate(value):
    return value if type(value) is str else str(value)


def _vertex(vertex):
    return " ".join(_ordinate(v) for v in vertex)


def _vertices(vertices):
    return "({})".format(",".join(_vertex(v) for v in vertices))


def _lines(lines):
    return "({})".format(",".join(_vertices(line) for line in lines))


def to_wkt(geometry):
    if type(geometry) is not dict:
        geometry = loads(geometry)
    geometry_type = geometry["type"]
    if not geometry_type:
        raise Exception(INVALID_GEOMETRY_TYPE)
    if "coordinates" in geometry:
        coordinates = geometry["coordinates"]
        if geometry_type == "Point":
            body = "({})".format(_vertex(coordinates))
        elif geometry_type in ("MultiPoint", "LineString"):
            body = _vertices(coordinates)
        elif geometry_type in ("MultiLineString", "Polygon"):
            body = _lines(coordinates)
        elif geometry_type == "MultiPolygon":
            body = "({})".format(",".join(_lines(p) for p in coordinates))
        else:
            raise Exception(INVALID_GEOMETRY_TYPE)
        return "{} {}".format(geometry_type.upper(), body)
    if "geometries" in geometry:
        members = geometry["geometries"]
        if geometry_type == "GeometryCollection" and type(members) is list:
            return "{} ({})".format(geometry_type.upper(), ",".join(to_wkt(m) for m in members))
    raise Exception(INVALID_GEOMETRY_TYPE)


def _swap(vertex):
    y = vertex[1]
    x = vertex[0]
    vertex[0] = y
    vertex[1] = x


def swap_xy(geometry):
    if type(geometry) is not dict:
        geometry = loads(geometry)
    geometry_type = geometry["type"]
    if not geometry_type:
        raise Exception(INVALID_GEOMETRY_TYPE)
    if "coordinates" in geometry:
        coordinates = geometry["coordinates"]
        if geometry_type == "Point":
            _swap(coordinates)
        elif geometry_type in ("MultiPoint", "LineString"):
            for v in coordinates:
                _swap(v)
        elif geometry_type in ("MultiLineString", "Polygon"):
            for line in coordinates:
                for v in line:
                    _swap(v)
        elif geometry_type == "MultiPolygon":
            for polygon in coordinates:
                for line in polygon:
                    for v in line:
                        _swap(v)
        else:
            raise Exception(INVALID_GEOMETRY_TYPE)
        return geometry
    if "geometries" in geometry:
        members = geometry["geometries"]
        if geometry_type == "GeometryCollection" and type(members) is list:
            for member in members:
                swap_xy(member)
            return geometry
    raise Exception(INVALID_GEOMETRY_TYPE)


def _as_tuple(vertex):
    return vertex if type(vertex) is tuple else tuple(vertex)


def get_xy(geometry, endpoint=True):
    result = []
    if type(geometry) is not dict:
        geometry = loads(geometry)
    geometry_type = geometry["type"]
    if not geometry_type:
        return result
    if "coordinates" in geometry:
        coordinates = geometry["coordinates"]
        if geometry_type == "Point":
            result.append(_as_tuple(coordinates))
        elif geometry_type == "MultiPoint":
            result.extend(_as_tuple(v) for v in coordinates)
        elif geometry_type == "LineString":
            if endpoint:
                result.extend([_as_tuple(coordinates[0]), _as_tuple(coordinates[-1])])
            else:
                result.extend(_as_tuple(v) for v in coordinates)
        elif geometry_type in ("MultiLineString", "Polygon"):
            for line in coordinates:
                if endpoint:
                    result.extend([_as_tuple(line[0]), _as_tuple(line[-1])])
                else:
                    result.extend(_as_tuple(v) for v in line)
        elif geometry_type == "MultiPolygon":
            for polygon in coordinates:
                for line in polygon:
                    if endpoint:
                        result.extend([_as_tuple(line[0]), _as_tuple(line[-1])])
                    else:
                        result.extend(_as_tuple(v) for v in line)
        else:
            raise Exception(INVALID_GEOMETRY_TYPE)
        return result
    if "geometries" in geometry:
        members = geometry["geometries"]
        if geometry_type == "GeometryCollection" and type(members) is list:
            for member in members:
                result.extend(get_xy(member, endpoint))
    return result
