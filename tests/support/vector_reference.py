"""The opening of a MapGIS vector file written out with the interpreter's own tools.

An oracle for the tests and the fuzz tool: the construction steps of ``MapGisFile``
as plain Python (os.path, time, open, struct), recording the attributes in the order
they are set, so that a test can compare both the finished reader and what a failed
construction leaves behind, and the exception it raised (type and text).
"""

from __future__ import annotations

import errno
import io
import os
import struct
import time
from typing import Any

from . import mapgis_writer as mw

MAGICS = ("WMAP`D21", "WMAP`D22", "WMAP`D23")
KINDS = {(0, "WMAP`D21"): "LineString", (1, "WMAP`D22"): "Point", (2, "WMAP`D23"): "Polygon"}
FIELD_TYPES = {1: "byte", 2: "int", 3: "long", 4: "float", 5: "double", 8: "bool"}
EPSG_RULES = [  # crs, projection type, ellipsoid, units (None: any), EPSG
    (0, None, None, None, 0), (1, 0, 7, 4, 4326), (3, 3, None, None, 9802), (3, 2, None, None, 9822),
    (3, 4, None, None, 9804), (3, 5, 1, None, 4214), (3, 5, 2, None, 4610)]


def text(data: bytes, encoding: str) -> str:
    return data.split(b"\0", 1)[0].decode(encoding, "ignore").rstrip()


def code(data: bytes) -> int:
    return int.from_bytes(data, "little", signed=False)


def epsg(crs: int, projection: int, ellipsoid: int, units: int) -> int:
    for rule in EPSG_RULES:
        if all(want is None or want == got for want, got in zip(rule[:4], (crs, projection, ellipsoid, units))):
            return rule[4]
    return -crs


def field_description(record: tuple, encoding: str) -> dict:
    v = dict(zip(mw.FIELD.fields, record))
    code_ = v["fieldType"]
    d = {"name": text(v["Name"], encoding), "type": FIELD_TYPES.get(code_, "string"), "typeCode": code_,
         "size": v["fieldSize"], "length": v["Length"]}
    if code_ in (4, 5):
        d["decimal"] = v["Digits"]
    return d


def open_reference(path: str, colour: str | None = None, encoding: str = "GB2312") -> tuple[dict, BaseException | None]:
    """(attributes as set, in order; the exception that ended the construction or None)."""
    a: dict[str, Any] = {"subscribers": {}}
    try:
        _construct(a, path, colour, encoding)
    except Exception as error:  # noqa: BLE001 - the oracle reports what it raised
        return a, error
    return a, None


def _construct(a: dict, path: str, colour: str | None, encoding: str) -> None:
    for name in ("FileName", "FileType", "BBox", "EPSG", "Parameters", "TimeStamp", "RecordCount", "FeatureCount"):
        a[name] = None
    a["PcolorLibFile"] = colour
    a["Encoding"] = encoding
    a["FieldStruct"] = None
    a["StyleItems"] = None
    if not os.path.isfile(path):
        raise FileNotFoundError(path)
    a["FileName"] = path
    a["TimeStamp"] = time.strftime("%Y-%m-%dT%H:%M:%S%z", time.localtime(os.path.getmtime(path)))
    with open(path, "rb") as f:
        h = dict(zip(mw.FILE_HEAD.fields, struct.unpack(mw.FILE_HEAD.layout, f.read(mw.FILE_HEAD.size))))
        identification = text(h["identification"], encoding)
        if identification not in MAGICS:
            raise Exception("[{}] invalid file format.".format(path))
        a["BBox"] = [h["xMin"], h["yMin"], h["xMax"], h["yMax"]]
        projection, ellipsoid, units, crs = (code(h[k]) for k in ("projectionType", "ellipsoidCode", "units", "crs"))
        a["EPSG"] = epsg(crs, projection, ellipsoid, units)
        a["Parameters"] = {
            "projectionTypeCode": projection, "fileTypeCode": h["fileTypeCode"], "ellipsoidCode": ellipsoid,
            "unitsCode": units, **{k: h[k] for k in (
                "central_meridian", "latitude_of_origin", "standard_parallel_1", "standard_parallel_2",
                "false_easting", "false_northing", "ellipsoidElevation", "projectionElevation")}}
        a["_featureDataHeads"] = heads = []
        f.seek(h["start"])
        for _ in range(h["heads"]):
            heads.append(struct.unpack(mw.DATA_HEAD.layout, f.read(mw.DATA_HEAD.size)))
        kind = KINDS.get((h["fileTypeCode"], identification))
        if kind is None:
            raise Exception("[{}] invalid file format.".format(path))
        a["FileType"] = kind
        if kind == "Polygon":
            a["RecordCount"], a["FeatureCount"] = h["totalPolygons"] - 1, h["validPolygons"]
            a["ArcTotalCount"], a["ArcValidCount"] = h["total"] - 1, h["valid"]
        else:
            a["RecordCount"], a["FeatureCount"] = h["total"] - 1, h["valid"]
        data_start, _, _ = heads[9 if h["fileTypeCode"] == 2 else 2]
        f.seek(data_start)
        fh = dict(zip(mw.FIELD_HEAD.fields, struct.unpack(mw.FIELD_HEAD.layout, f.read(mw.FIELD_HEAD.size))))
        a["FieldStruct"] = fs = {"fieldCount": fh["fieldCount"], "fieldLength": fh["fieldsLength"],
                                 "fieldSize": fh["fieldSize"], "recordCount": a["RecordCount"],
                                 "featureCount": a["FeatureCount"]}
        fields = []
        for _ in range(fh["fieldCount"]):
            fields.append(field_description(struct.unpack(mw.FIELD.layout, f.read(mw.FIELD.size)), encoding))
        fs["fields"] = fields


def same_error(a: BaseException | None, b: BaseException | None) -> bool:
    if a is None or b is None:
        return a is b
    return type(a) is type(b) and a.args == b.args


def bitwise(value: Any) -> Any:
    """Floats by their bits (NaN equals itself) and dictionaries with their key order,
    recursively, so that == compares what a script can observe."""
    if isinstance(value, float):
        return ("float", struct.pack("<d", value))
    if isinstance(value, dict):
        return ("dict", [(k, bitwise(v)) for k, v in value.items()])
    if isinstance(value, (list, tuple)):
        return type(value)(bitwise(v) for v in value)
    return value


# --- attribute records ------------------------------------------------------------------

ATTRIBUTE_LAYOUTS = {2: "<h", 3: "<l", 4: "f", 5: "d", 6: "<1H2B", 7: "<2B1d"}


def read_attributes(owner, reader, position: int) -> dict:
    """One attribute record as the reading algorithm reads it: the field list and the
    code page from ``owner`` at this call, one seek, one read per field."""
    import operator

    fields = owner.FieldStruct["fields"]
    reader.seek(position + 1)
    result = {}
    for field in fields:
        name, type_, code_, size, length = (field["name"], field["type"], field["typeCode"], field["size"],
                                            field["length"])
        row = next((k for k in range(9) if code_ == k), None)
        decimal = field["decimal"] if row in (4, 5) else None
        if row in ATTRIBUTE_LAYOUTS:
            values = struct.unpack(ATTRIBUTE_LAYOUTS[row], reader.read(struct.calcsize(ATTRIBUTE_LAYOUTS[row])))
            if row in (2, 3):
                value = values[0]
            elif row in (4, 5):
                value = float(("{:." + str(decimal) + "f}").format(values[0]))
            elif row == 6:
                value = "{:0>4d}-{:0>2d}-{:0>2d}".format(*values)
            else:
                value = "{:0>2d}:{:0>2d}:{:0>6.3f}".format(*values)
        elif row == 1:
            value = owner.bytesInteger(reader.read(1))
        elif row == 8:
            value = owner.bytesInteger(reader.read(1)) != 0
        else:
            # A negative stored size reads nothing, not the rest of the file.
            try:
                count = operator.index(size) if size is not None else None
            except TypeError:
                count = size
            data = b"" if isinstance(count, int) and count < 0 else reader.read(count)
            value = owner.bytesToStr(data, owner.Encoding)
        entry = {"type": type_, "length": length}
        if row in (4, 5):
            entry["decimal"] = decimal
        entry["value"] = value
        result[name] = entry
    return result


class FileLike(io.BytesIO):
    """An in-memory file that refuses a negative seek as a file on disk does."""

    def seek(self, *args):
        if args and args[0] < 0:
            raise OSError(errno.EINVAL, os.strerror(errno.EINVAL))
        return super().seek(*args)


def outcome(call) -> tuple[Any, BaseException | None]:
    """(the result by bitwise(), None) or (None, the exception raised)."""
    try:
        return bitwise(call()), None
    except Exception as error:  # noqa: BLE001 - the caller compares it
        return None, error


def load_vector_probe():
    """The attribute reader's probe module (tests/probe/vector_probe.cpp), built by
    scripts/test.sh beside the kit's probe, or None when it was not built."""
    import sys

    folder = os.environ.get("VELMOR_KIT_PROBE_DIR")
    if not folder:
        return None
    sys.path.insert(0, folder)
    try:
        import velmor_vector_probe
    except ImportError:
        return None
    finally:
        sys.path.remove(folder)
    return velmor_vector_probe
