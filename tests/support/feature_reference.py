"""The feature iteration and the GeoJSON export of MapGisFile written out with the
interpreter's own tools (open, struct, json, re), step by step as the algorithm reads.

An oracle for the tests and the fuzz tool: ``features(reader)`` is a generator that
reads what ``reader.getFeature()`` yields, through the reader's attributes at the same
moments (the record layouts, the section directory, StyleItems, TimeStamp, the field
list), with the module's own MapGisColorLib and the reader's bytesToStr; ``export(reader)``
is the text saveAsGeoJson writes, with the exception it ends with. It follows the
module's two repairs: a negative point-text count (or text size) reads nothing, and a
repeated arc of a ring is recognised by its arc number.
"""

from __future__ import annotations

import json
import operator
import os
import re
import struct
import tempfile

import velmorpy

from .vector_reference import read_attributes

LINE_KEYS = ["lineNo", "subLineNo", "lineType", "width", "color", "subColor", "xScale", "yScale", "layer",
             "transparent"]
POINT_KEYS = ["subGraph", "height", "width", "angle", "lineWidth", "lineSubColor", "radius", "circleColor", "flag",
              "startAngle", "endAngle", "text", "file", "gap", "xGap", "yGap", "fontChinese", "fontEnglish",
              "fontStyle", "layoutHeight", "layoutWidth", "color", "layer", "arrangement", "transparent",
              "fillColor"]
POLYGON_KEYS = ["fillColor", "fillPattern", "patternHeight", "patternWidth", "lineWidth", "patternColor", "layer",
                "transparent"]

NOTE = ("These argument type checks are stricter than the interpreter's type-hint conventions and refuse "
        "subclasses of built-in types. Switch off annotation-based typing where subclasses must be passed.")


def _check_int(name: str, value) -> None:
    """The local readers' check of an "int" parameter: exactly an int."""
    if type(value) is int:
        return
    error = TypeError(f"Argument '{name}' has incorrect type (expected int, got {type(value).__name__})")
    if isinstance(value, int):
        error.add_note(NOTE)
    raise error


def _read(f, count) -> bytes:
    """f.read(count), where a negative count reads nothing."""
    try:
        index = operator.index(count) if count is not None else None
    except TypeError:
        index = None
    return b"" if index is not None and index < 0 else f.read(count)


def coordinates(reader, position, vertices, duplicateable=False) -> list:
    """__GetCoordinates: the vertices at `position`, consecutive repeats by text dropped."""
    _check_int("position", position)
    _check_int("vertices", vertices)
    result, previous = [], None
    reader.seek(position)
    for _ in range(vertices):
        x, y = struct.unpack("2d", reader.read(struct.calcsize("2d")))
        text = "{} {}".format(x, y)
        if previous is not None and duplicateable is False and text == previous:
            continue
        result.append([x, y])
        previous = text
    return result


def properties(owner, reader, position) -> dict:
    """__GetProperties."""
    _check_int("position", position)
    return read_attributes(owner, reader, position)


def _layout(owner, name: str) -> str:
    return getattr(owner, "_MapGisFile__" + name)


def _start(owner, entry: int):
    data_start, data_count, data_end_flag = owner._featureDataHeads[entry]
    return data_start


def features(owner):
    """What owner.getFeature() yields, one feature dictionary at a time."""
    if owner.FileName is None or owner.FeatureCount is None or not owner.FeatureCount > 0:
        return
    file_type_code = owner.Parameters["fileTypeCode"]
    fields_length = owner.FieldStruct["fieldLength"]
    field_size = owner.FieldStruct["fieldSize"]
    data_start, data_count, data_end_flag = owner._featureDataHeads[9 if file_type_code == 2 else 2]
    field_offset = data_start + field_size + fields_length
    colours = vars(velmorpy)["MapGisColorLib"](owner.PcolorLibFile)
    limit = owner.RecordCount
    with open(owner.FileName, "rb") as f:
        frame = (owner, f, colours, limit, field_offset, fields_length)
        if file_type_code == 0:
            yield from _lines(*frame)
        elif file_type_code == 1:
            yield from _points(*frame)
        elif file_type_code == 2:
            yield from _polygons(*frame)


def _lines(owner, f, colours, limit, field_offset, fields_length):
    owner.StyleItems = list(LINE_KEYS)
    size = struct.calcsize(_layout(owner, "FeaturePolyline"))
    valid_id = 0
    for i in range(limit):
        f.seek(_start(owner, 0) + (i + 1) * size)
        (flag, _, _, _, vertices, start, _, line_no, sub_line_no, transparent, color, width, line_type, x_scale,
         y_scale, sub_color, layer, _, _) = struct.unpack(_layout(owner, "FeaturePolyline"), f.read(size))
        if flag != 1:
            continue
        attributes = properties(owner, f, field_offset + i * fields_length)
        geometry = {"type": "LineString", "coordinates": coordinates(f, _start(owner, 1) + start, vertices)}
        feature = {"type": "Feature", "id": valid_id, "geometry": geometry,
                   "style": {owner.StyleItems[0]: line_no, owner.StyleItems[1]: sub_line_no,
                             owner.StyleItems[2]: line_type, owner.StyleItems[3]: width,
                             owner.StyleItems[4]: colours.HEX(color, "#000000"),
                             owner.StyleItems[5]: colours.HEX(sub_color, "#FFFFFF"),
                             owner.StyleItems[6]: x_scale, owner.StyleItems[7]: y_scale,
                             owner.StyleItems[8]: layer, owner.StyleItems[9]: transparent},
                   "properties": attributes, "timeStamp": owner.TimeStamp}
        valid_id += 1
        yield feature


class _StyleKeys:
    """owner.StyleItems[n], read from the reader at every key."""

    def __init__(self, owner):
        self.owner = owner

    def __getitem__(self, n):
        return self.owner.StyleItems[n]


def _point_text(owner, f, offset, count) -> str:
    f.seek(_start(owner, 1) + offset)
    return owner.bytesToStr(_read(f, count), owner.Encoding)


def _point_style(owner, f, colours, kind, head):
    """The style of a point whose sub-record follows at the current position, or None."""
    count, offset, transparent = head
    k = _StyleKeys(owner)
    names = {0: "FeaturePointString", 1: "FeaturePointMarker", 2: "FeaturePointCircle", 3: "FeaturePointArc",
             4: "FeaturePointImage", 5: "FeaturePointText"}
    which = next((code for code in range(6) if kind == code), None)
    if which is None:
        return None
    layout = _layout(owner, names[which])
    values = struct.unpack(layout, f.read(struct.calcsize(layout)))
    if which == 0:
        height, width, gap, angle, chinese, english, font_style, arrangement, _, font_color, _, layer = values
        text = _point_text(owner, f, offset, count)
        return {k[11]: text, k[1]: height, k[2]: width, k[13]: gap, k[3]: angle, k[16]: chinese, k[17]: english,
                k[18]: font_style, k[21]: colours.HEX(font_color, "#000000"), k[22]: layer, k[23]: arrangement,
                k[24]: transparent}
    if which == 1:
        marker, height, width, angle, _, color, _, layer = values
        return {k[0]: marker, k[1]: height, k[2]: width, k[3]: angle, k[21]: colours.HEX(color, "#000000"),
                k[22]: layer, k[24]: transparent}
    if which == 2:
        radius, color, width, circle_flag, _, fill_color, _, layer = values
        return {k[6]: radius, k[7]: colours.HEX(color, "#000000"), k[2]: width, k[8]: circle_flag,
                k[25]: colours.HEX(fill_color, "#000000"), k[22]: layer, k[24]: transparent}
    if which == 3:
        radius, start_angle, end_angle, width, _, color, _, layer = values
        return {k[6]: radius, k[9]: start_angle, k[10]: end_angle, k[2]: width,
                k[7]: colours.HEX(color, "#000000"), k[22]: layer, k[24]: transparent}
    if which == 4:
        width, height, angle = values
        text = _point_text(owner, f, offset, count)
        return {k[12]: text, k[1]: height, k[2]: width, k[3]: angle, k[24]: transparent}
    (height, width, x_gap, angle, chinese, english, font_style, y_gap, layout_height, layout_width, arrangement,
     _, _, _, _) = values
    text = _point_text(owner, f, offset, count)
    return {k[11]: text, k[1]: height, k[2]: width, k[3]: angle, k[14]: x_gap, k[15]: y_gap, k[16]: chinese,
            k[17]: english, k[18]: font_style, k[19]: layout_height, k[20]: layout_width, k[23]: arrangement,
            k[24]: transparent}


def _points(owner, f, colours, limit, field_offset, fields_length):
    owner.StyleItems = list(POINT_KEYS)
    valid_id = 0
    for i in range(limit):
        f.seek(_start(owner, 0) + (i + 1) * 93)
        layout = _layout(owner, "FeaturePointHead")
        flag, count, offset, x, y, _, kind, transparent = struct.unpack(layout, f.read(struct.calcsize(layout)))
        if flag != 1:
            continue
        feature = {"type": "Feature", "subType": kind, "id": valid_id,
                   "geometry": {"type": "Point", "coordinates": [x, y]}, "timeStamp": owner.TimeStamp}
        feature["style"] = _point_style(owner, f, colours, kind, (count, offset, transparent))
        feature["properties"] = properties(owner, f, field_offset + i * fields_length)
        valid_id += 1
        yield feature


def _rings(owner, f, numbers, arc_size) -> list:
    """The rings of one polygon's arc-number list."""
    rings, open_ring = [], []   # open_ring entries: [arc number, start node, vertices, finish node]
    for p in range(len(numbers) + 1):
        pending = None
        n = numbers[p] if p < len(numbers) else 0
        if n != 0:
            topology = _layout(owner, "Topology")
            f.seek(_start(owner, 3) + abs(n) * struct.calcsize(topology))
            start, finish, _, _, _ = struct.unpack(topology, f.read(struct.calcsize(topology)))
            f.seek(_start(owner, 0) + abs(n) * arc_size)
            (_, _, _, _, count, first, _, _, _, _, _, _, _, _, _, _, _, _, _) = struct.unpack(
                _layout(owner, "FeaturePolyline"), f.read(arc_size))
            vertices = coordinates(f, _start(owner, 1) + first, count)
            if n < 0:
                vertices.reverse()
                start, finish = finish, start
            if not open_ring or start != finish:
                if open_ring and any(entry[0] == abs(n) for entry in open_ring):
                    continue
                open_ring.append([abs(n), start, vertices, finish])
                continue
            if start == 0:
                if str(vertices[0]) != str(vertices[-1]):
                    open_ring.append([abs(n), start, vertices, finish])
                    continue
            elif open_ring[0][1] != open_ring[-1][3]:
                open_ring.append([abs(n), start, vertices, finish])
                continue
            pending = vertices
        if open_ring:
            first = open_ring[0]
            if len(open_ring) >= 2 and first[1] == open_ring[1][1] and first[1] != 0:
                first[2].reverse()
                first[1], first[3] = first[3], first[1]
            joined = []
            for entry in open_ring:
                joined += entry[2][0 if not joined else 1:]
            rings.append(joined)
        if pending is not None:
            rings.append(pending)
        open_ring = []
    return rings


def _polygons(owner, f, colours, limit, field_offset, fields_length):
    owner.StyleItems = list(POLYGON_KEYS)
    arc_size = struct.calcsize(_layout(owner, "FeaturePolyline"))
    size = struct.calcsize(_layout(owner, "FeaturePolygon"))
    valid_id = 0
    for i in range(limit):
        f.seek(_start(owner, 8) + (i + 1) * size)
        (flag, polylines, start, fill_color, fill_pattern, pattern_height, pattern_width, line_width, pattern_color,
         transparent, layer, _) = struct.unpack(_layout(owner, "FeaturePolygon"), f.read(size))
        if flag != 1:
            continue
        f.seek(_start(owner, 1) + start + 4)
        numbers = [struct.unpack("<l", f.read(struct.calcsize("<l")))[0] for _ in range(polylines - 1)]
        rings = _rings(owner, f, numbers, arc_size)
        if not rings:
            continue
        if not rings[0]:
            raise IndexError("list index out of range")
        attributes = properties(owner, f, field_offset + i * fields_length)
        k = _StyleKeys(owner)
        style = {k[0]: colours.HEX(fill_color, "#FFFFFF"), k[1]: fill_pattern, k[2]: pattern_height,
                 k[3]: pattern_width, k[4]: line_width, k[5]: colours.HEX(pattern_color, "#FFFFFF"), k[6]: layer,
                 k[7]: transparent}
        feature = {"type": "Feature", "id": valid_id, "geometry": {"type": "Polygon", "coordinates": rings},
                   "style": style, "properties": attributes, "timeStamp": owner.TimeStamp}
        valid_id += 1
        yield feature


def listed(owner) -> tuple[list, BaseException | None]:
    """The features the iteration yields before it ends, and the exception it ends with."""
    out = []
    try:
        for feature in features(owner):
            out.append(feature)
    except Exception as error:  # noqa: BLE001 - the caller compares it
        return out, error
    return out, None


def write_export(owner, name, yielded, publish=True) -> BaseException | None:
    """saveAsGeoJson by its algorithm into the file `name`, over the features that
    `yielded()` gives: the pieces written one by one to a UTF-8 text file, so that a piece
    the file's codec refuses fails with the codec's own error about that piece alone.
    Returns the exception it ends with, or None."""
    try:
        with open(name, "w", encoding="utf-8") as f:
            f.write("{")
            summary = json.dumps(owner.getCapabilities(), ensure_ascii=False)
            f.write(re.search(r"[\s]*{([\s\S]+)}[\s]*", summary, re.MULTILINE).group(1))
            f.write(",")
            f.write('"features":')
            f.write("[")
            try:
                for pointer, feature in enumerate(yielded()):
                    if publish:
                        owner.publish("progress", {"index": pointer, "count": owner.FeatureCount})
                    if pointer > 0:
                        f.write(",")
                    feature["properties"] = {key: entry["value"] for key, entry in feature["properties"].items()}
                    f.write(json.dumps(feature, ensure_ascii=False))
            finally:
                f.write("]")
                f.write("}")
    except Exception as error:  # noqa: BLE001 - the caller compares it
        return error
    return None


def export(owner) -> tuple[str, BaseException | None]:
    """The text saveAsGeoJson writes and the exception it ends with, over this module's
    transcription of the feature iteration."""
    with tempfile.TemporaryDirectory() as folder:
        name = os.path.join(folder, "export.json")
        error = write_export(owner, name, lambda: features(owner))
        with open(name, encoding="utf-8") as f:
            return f.read(), error


def exported_text(reader) -> str:
    """The text saveAsGeoJson writes over whatever the reader's getFeature yields, with
    nobody told of the progress; raises what the export would end with."""
    with tempfile.TemporaryDirectory() as folder:
        name = os.path.join(folder, "export.json")
        error = write_export(reader, name, reader.getFeature, publish=False)
        if error is not None:
            raise error
        with open(name, encoding="utf-8") as f:
            return f.read()
