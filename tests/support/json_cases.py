"""Values for the module's one JSON writer, shared by the tests of every operation whose
text is json.dumps's (the GeoJSON export on one line, Geometry.dumps indented by four):
each value must come out as the interpreter's encoder writes it, each error as the
encoder raises it, whichever layout the operation uses."""

from __future__ import annotations

import math


def _nested(depth):
    value = [1.5]
    for _ in range(depth):
        value = [value, {"k": 0}]
    return value


_shared = [1, "x"]
_self_list: list = []
_self_list.append(_self_list)
_self_dict: dict = {}
_self_dict["self"] = {"inner": [_self_dict]}

VALUES = {
    "empty dictionary": {},
    "empty containers": {"a": [[], {}, [[]], ()], "b": {}},
    "texts to escape": {"é": "中文 \u2028 \x7f \x00 \x1f \" \\ \n\t\b\f\r", "k": None, "t": True, "f": False},
    "floats": {"n": [math.nan, math.inf, -math.inf, -0.0, 0.0, 1e16, 1e-7, 0.1, 123456789.125, 5e-324]},
    "integers beyond 64 bits": {"i": [0, -1, 2**63 - 1, -2**63, 2**64, -10**30]},
    "tuples as lists": {"tuple": (1, (2, 3), ())},
    "keys made texts": {1: "int", 2.5: "float", math.nan: "nan", -0.0: "zero", -math.inf: "inf", 10**30: "big",
                        True: "true", False: "false", None: "none", "s": "text"},
    "subclasses": {"sub": type("D", (dict,), {})(a=1), "lst": type("L", (list,), {})([1]),
                   "str": type("S", (str,), {})("s"), "int": type("I", (int,), {})(7)},
    "a subclass key": {type("S", (str,), {})("k"): 1},
    "lone surrogates": {"lone": "\ud800x", "\udfff": 1},
    "the same list twice": {"a": _shared, "b": [_shared, _shared]},
    "nested 20 deep": {"deep": _nested(20)},
    "nested past the native writer": {"deep": _nested(150)},
}

ERRORS = {
    "set": ({"s": {1, 2}}, TypeError, "Object of type set is not JSON serializable"),
    "bytes after a written prefix": ({"a": [1.5] * 40, "b": b"x"}, TypeError,
                                     "Object of type bytes is not JSON serializable"),
    "tuple key": ({(1, 2): 1}, TypeError, "keys must be str, int, float, bool or None, not tuple"),
    "big integer value": ({"big": 10**5000}, ValueError, "Exceeds the limit"),
    "big integer key": ({10**5000: 1}, ValueError, "Exceeds the limit"),
    "list inside itself": ({"l": _self_list}, ValueError, "^Circular reference detected$"),
    "dictionary inside itself": (_self_dict, ValueError, "^Circular reference detected$"),
}
