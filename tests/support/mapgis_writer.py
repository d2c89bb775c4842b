"""Writes MapGIS test files from their record layouts.

No MapGIS sample file is used anywhere in the tests: every colour library, project
file and vector file is built here from the record layouts in the notation of the
``struct`` module, the same texts the readers keep as class attributes. Each record is
a :class:`RecordLayout` with one name per value; files are assembled from packed
records, and deliberately broken files (short, truncated, with trailing junk) are made
by slicing or appending bytes to what these builders return.

Vector files (point, line and polygon) are built with :class:`VectorFile`: declare the
attribute fields (:class:`Field`, any type code), add records in slot order
(``add_line``, ``add_point``, ``add_arc`` + ``add_polygon``, or ``add_raw``), each
with its attribute values and optional flag (0 for a deleted record), then ``build``
the bytes, overriding any file-head, field-head or directory value to make malformed
variants (bad magic, wrong type code, short directory, out-of-range offsets). After
``build`` the builder reports where every piece landed (``offsets``) and where every
stored count and offset sits (``numbers``), for truncation and mutation tests. See
the class docstring for an example of each kind.

To add a file kind, declare its records as ``RecordLayout`` objects and write a small
builder that packs them in file order.
"""

from __future__ import annotations

import struct
from collections.abc import Iterable, Mapping
from dataclasses import dataclass
from pathlib import Path
from typing import Any

DEFAULT_ENCODING = "gb2312"


@dataclass(frozen=True)
class RecordLayout:
    """A fixed record: its ``struct`` layout and one field name per value."""

    name: str
    layout: str
    fields: tuple[str, ...]

    def __post_init__(self) -> None:
        count = len(struct.unpack(self.layout, bytes(self.size)))
        if count != len(self.fields):
            raise ValueError(f"{self.name}: {len(self.fields)} names for {count} values")

    @property
    def size(self) -> int:
        return struct.calcsize(self.layout)

    def codes(self) -> list[str]:
        """The struct code of each value, in field order."""
        codes = []
        count = ""
        for ch in self.layout.lstrip("<>=!@"):
            if ch.isdigit():
                count += ch
                continue
            n = int(count or "1")
            count = ""
            if ch == "x":
                continue
            codes.extend([ch] if ch in "sp" else [ch] * n)
        return codes

    def pack(self, values: Mapping[str, Any] | None = None, *,
             encoding: str = DEFAULT_ENCODING, **more: Any) -> bytes:
        """Packs a record; fields not named are zero (numbers) or empty (bytes).

        Text (str) for a byte field is encoded with ``encoding``; an int for a one-byte
        ``c`` field becomes that byte. Unknown names raise, so a typo in a test cannot
        silently produce a zero field.
        """
        given = dict(values or {}, **more)
        unknown = set(given) - set(self.fields)
        if unknown:
            raise KeyError(f"{self.name}: unknown fields {sorted(unknown)}")
        packed = []
        for name, code in zip(self.fields, self.codes()):
            value = given.get(name)
            if code in "sc":
                if value is None:
                    value = b"" if code == "s" else b"\0"
                elif isinstance(value, str):
                    value = value.encode(encoding)
                elif isinstance(value, int):
                    value = bytes([value])
            elif value is None:
                value = 0.0 if code in "efd" else 0
            packed.append(value)
        return struct.pack(self.layout, *packed)


# --- colour library Pcolor.lib ---------------------------------------------------

COLOUR_HEAD = RecordLayout("colour library header", "<8s1h146s", ("name", "version", "reserved"))
COLOUR_RECORD = RecordLayout(
    "colour record", "<4B2B26s", ("K", "C", "M", "Y", "M100Y100", "M25Y100", "unknown"))


def colour_record(inks: Iterable[int] | Mapping[str, Any]) -> bytes:
    """One colour record from (K, C, M, Y, M100Y100, M25Y100) or a field mapping."""
    if isinstance(inks, Mapping):
        return COLOUR_RECORD.pack(inks)
    return COLOUR_RECORD.pack(dict(zip(COLOUR_RECORD.fields, inks)))


def colour_library(records: Iterable[Iterable[int] | Mapping[str, Any]] = (), *,
                   header: Mapping[str, Any] | bytes | None = None, tail: bytes = b"") -> bytes:
    """A colour library: header, the records in colour-number order, then ``tail``."""
    head = header if isinstance(header, bytes) else COLOUR_HEAD.pack(header or {"name": "PCOLOR"})
    return head + b"".join(colour_record(r) for r in records) + tail


# --- project files (MPJ) -----------------------------------------------------------

PROJECT_MAGIC = b"WMAP`D2:"
PROJECT_TYPE_CODE = 9

PROJECT_HEAD = RecordLayout(
    "project header", "<8s1i1h4d640s60s2i7d1h1i169s128s",
    ("Identification", "TypeCode", "Files", "XMin", "YMin", "XMax", "YMax", "Environment",
     "Title", "Dictionary", "Start", "layoutXoffset", "layoutYoffset", "layoutXscale",
     "layoutYscale", "LayoutRotate", "LayoutWidth", "LayoutHeight", "ProjectType",
     "LegendStart", "DefaultParameter", "UnUsed"))

PROJECT_ENTRY = RecordLayout(
    "project entry", "<2c128s128s4d2c32s2d1c21s1f1h2c30s",
    ("Type", "StatusCode", "File", "Description", "XMin", "YMin", "XMax", "YMax", "UserType",
     "GroupCode", "NetWorkData", "ScaleMin", "ScaleMax", "LabelFlag", "LabelFields",
     "LabelHeight", "LabelColor", "LabelFont", "LegendType", "UnUsed"))


def project_head(values: Mapping[str, Any] | None = None, *, encoding: str = DEFAULT_ENCODING,
                 **more: Any) -> bytes:
    """A project header; identification and type code are valid unless given."""
    fields = {"Identification": PROJECT_MAGIC, "TypeCode": PROJECT_TYPE_CODE}
    fields.update(values or {}, **more)
    return PROJECT_HEAD.pack(fields, encoding=encoding)


def project_entry(values: Mapping[str, Any] | None = None, *, encoding: str = DEFAULT_ENCODING,
                  **more: Any) -> bytes:
    return PROJECT_ENTRY.pack(values, encoding=encoding, **more)


def project_file(header: Mapping[str, Any] | None = None,
                 entries: Iterable[Mapping[str, Any]] = (), *,
                 encoding: str = DEFAULT_ENCODING, tail: bytes = b"") -> bytes:
    """A project file; the header's entry count is the number of entries unless given."""
    entries = list(entries)
    head = {"Files": len(entries)}
    head.update(header or {})
    return (project_head(head, encoding=encoding)
            + b"".join(project_entry(e, encoding=encoding) for e in entries) + tail)


# --- MapGIS vector files (point, line and polygon files) ------------------------------

VECTOR_KINDS = ("line", "point", "polygon")
VECTOR_MAGIC = {"line": b"WMAP`D21", "point": b"WMAP`D22", "polygon": b"WMAP`D23"}
VECTOR_TYPE_CODE = {"line": 0, "point": 1, "polygon": 2}

FILE_HEAD = RecordLayout(
    "vector file head", "<8s3i71s2c16s2c13d1c2d28s6i20s4d",
    ("identification", "fileTypeCode", "start", "heads", "unknownString0", "crs", "units",
     "unknownString1", "projectionType", "ellipsoidCode", "west", "south", "westX", "southY",
     "xDenominator", "central_meridian", "unknown0", "unknown1", "latitude_of_origin",
     "standard_parallel_1", "standard_parallel_2", "false_easting", "false_northing", "unknown2",
     "ellipsoidElevation", "projectionElevation", "unknownString2", "valid", "total", "validNodes",
     "totalNodes", "validPolygons", "totalPolygons", "unknownString3", "xMin", "yMin", "xMax",
     "yMax"))
DATA_HEAD = RecordLayout("directory entry", "<2i1h", ("DataStart", "DataCount", "DataEndFlag"))
FIELD_HEAD = RecordLayout(
    "attribute field head", "<2c1h2c6s2i4s128s128s40s2c1h1i1h18s",
    ("Flag", "FlagCode", "Year", "Month", "Day", "unknown1", "fieldSize", "Objects", "unknown2",
     "DefaultWorkPath", "CurrentWorkPath", "unknown3", "unknown4", "unknown5", "fieldCount",
     "records", "fieldsLength", "unknown6"))
FIELD = RecordLayout(
    "attribute field", "<20s1B1i2h1B3c2h2s",
    ("Name", "fieldType", "Offset", "fieldSize", "Length", "Digits", "Unknown0", "Unknown1", "Flag",
     "FieldNo", "Unknown2", "Unknown3"))
POINT_HEAD = RecordLayout(
    "point head", "<1B1h1i2d8s1b1B",
    ("Flag", "pointStringCount", "pointStringOffset", "X", "Y", "Unknown0", "pointType",
     "transparent"))
POINT_STRING = RecordLayout(
    "string point", "<4f2h2B20s1i4s1i",
    ("Height", "Width", "Gap", "Angle", "FontChinese", "FontEnglish", "FontStyle", "Arrangement",
     "Unknown0", "FontColor", "Unknown1", "Layer"))
POINT_MARKER = RecordLayout(
    "marker point", "<1i3f26s1i4s1i",
    ("Marker", "Height", "Width", "Angle", "Unknown0", "Color", "Unknown1", "Layer"))
POINT_CIRCLE = RecordLayout(
    "circle point", "<1d1i1f1B25s1i4s1i",
    ("Radius", "Color", "Width", "Flag", "Unknown0", "FillColor", "Unknown1", "Layer"))
POINT_ARC = RecordLayout(
    "arc point", "<1d3f22s1i4s1i",
    ("Radius", "StartAngle", "EndAngle", "Width", "Unknown0", "Color", "Unknown1", "Layer"))
POINT_IMAGE = RecordLayout("image point", "<2d1f", ("Width", "Height", "Angle"))
POINT_TEXT = RecordLayout(
    "text point", "<4f2h1B3f1B8s1i4s1i",
    ("Height", "Width", "XGap", "Angle", "FontChinese", "FontEnglish", "FontStyle", "YGap",
     "LayoutHeight", "LayoutWidth", "Arrangement", "Unknown0", "Color", "Unknown1", "Layer"))
POLYLINE = RecordLayout(
    "polyline record", "<2B5i1h2B1i1f1B2f3i1h",
    ("Flag", "SubFlag", "Unknown0", "Unknown1", "Vertices", "Start", "Unknown2", "LineNo",
     "SubLineNo", "Transparent", "Color", "Width", "LineType", "XScale", "YScale", "SubColor",
     "Layer", "Unknown3", "Unknown4"))
POLYGON = RecordLayout(
    "polygon record", "<1B3i1h2f1h1i1B1h8s",
    ("Flag", "Polylines", "Start", "FillColor", "FillPattern", "PatternHeight", "PatternWidth",
     "LineWidth", "PatternColor", "Transparent", "Layer", "Remainder"))
TOPOLOGY = RecordLayout(
    "topology record", "<4i8s", ("StartVertex", "FinishVertex", "LeftPolygon", "RightPolygon", "Unknown0"))
NODE = RecordLayout("node record", "<2d2h31s", ("X", "Y", "Unknown0", "Unknown1", "Unknown2"))

# The class attributes of MapGisFile, in the order the class defines them.
VECTOR_LAYOUTS = (
    ("_MapGisFile__FeatureFileHead", FILE_HEAD), ("_MapGisFile__FeatureDataHead", DATA_HEAD),
    ("_MapGisFile__FeatureFieldHead", FIELD_HEAD), ("_MapGisFile__FeatureField", FIELD),
    ("_MapGisFile__FeaturePointHead", POINT_HEAD), ("_MapGisFile__FeaturePointString", POINT_STRING),
    ("_MapGisFile__FeaturePointMarker", POINT_MARKER), ("_MapGisFile__FeaturePointCircle", POINT_CIRCLE),
    ("_MapGisFile__FeaturePointArc", POINT_ARC), ("_MapGisFile__FeaturePointImage", POINT_IMAGE),
    ("_MapGisFile__FeaturePointText", POINT_TEXT), ("_MapGisFile__FeaturePolyline", POLYLINE),
    ("_MapGisFile__FeaturePolygon", POLYGON), ("_MapGisFile__Topology", TOPOLOGY),
    ("_MapGisFile__FeatureNode", NODE),
)

# The sub-record of each point kind (pointType); the slot is always 93 bytes.
POINT_SUBRECORDS = {0: POINT_STRING, 1: POINT_MARKER, 2: POINT_CIRCLE, 3: POINT_ARC,
                    4: POINT_IMAGE, 5: POINT_TEXT}
POINT_SLOT = 93

# Attribute type codes: the width each reads (text codes read the field's size).
ATTRIBUTE_WIDTHS = {1: 1, 2: 2, 3: 4, 4: 4, 5: 8, 6: 4, 7: 10, 8: 1}
# Data sections by kind: records, vertices/texts, attributes (and the polygon extras).
RECORD_SECTION, VERTEX_SECTION, TOPOLOGY_SECTION, POLYGON_SECTION = 0, 1, 3, 8
ATTRIBUTE_SECTION = {"line": 2, "point": 2, "polygon": 9}


@dataclass
class Field:
    """One attribute field. ``size`` defaults to the width the type code reads."""

    name: str | bytes
    type_code: int
    size: int | None = None
    length: int | None = None
    digits: int = 0
    extra: Mapping[str, Any] | None = None   # any other field-record values

    def stored_size(self) -> int:
        return self.size if self.size is not None else ATTRIBUTE_WIDTHS.get(self.type_code, 0)

    def width(self) -> int:
        """The bytes the reader takes for this field (a size below 0 reads nothing)."""
        return ATTRIBUTE_WIDTHS.get(self.type_code, max(self.stored_size(), 0))

    def record(self, encoding: str) -> bytes:
        values = {"Name": self.name, "fieldType": self.type_code, "fieldSize": self.stored_size(),
                  "Length": self.length if self.length is not None else self.stored_size(),
                  "Digits": self.digits}
        values.update(self.extra or {})
        return FIELD.pack(values, encoding=encoding)


def attribute_value(field: Field, value: Any, encoding: str = DEFAULT_ENCODING) -> bytes:
    """The stored bytes of one attribute value; raw bytes are taken as they are.

    Texts are encoded and cut or zero-padded to the field's width; dates are (Y, M, D),
    times (H, M, S); floating-point fields store ``value`` in their own precision.
    """
    if isinstance(value, (bytes, bytearray)):
        return bytes(value)
    code = field.type_code
    if code not in ATTRIBUTE_WIDTHS:
        raw = value.encode(encoding) if isinstance(value, str) else bytes(value or b"")
        width = field.width()
        return raw[:width].ljust(width, b"\0")
    if value is None:
        return bytes(field.width())
    if code in (1, 8):
        return bytes([int(value)])
    return struct.pack({2: "<h", 3: "<l", 4: "<f", 5: "<d", 6: "<1H2B", 7: "<2B1d"}[code],
                       *(value if code in (6, 7) else (value,)))


def attribute_record(fields: Iterable[Field], values: Mapping[str, Any] | Iterable[Any] | bytes,
                     encoding: str = DEFAULT_ENCODING, lead: bytes = b"\0") -> bytes:
    """One attribute record: the skipped leading byte, then the values in field order.

    ``values`` maps field names (or gives values in field order); missing values are zeros.
    """
    if isinstance(values, (bytes, bytearray)):
        return bytes(values)
    fields = list(fields)
    if isinstance(values, Mapping):
        ordered = [values.get(f.name if isinstance(f.name, str) else f.name.decode(encoding)) for f in fields]
    else:
        ordered = list(values) + [None] * len(fields)
    return lead + b"".join(attribute_value(f, v, encoding) for f, v in zip(fields, ordered))


def _xy(vertices: Iterable[Iterable[float]]) -> bytes:
    return b"".join(struct.pack("<2d", *v) for v in vertices)


class VectorFile:
    """Builds a MapGIS point, line or polygon file from its records.

    Records are added in slot order (slot 0 is written as zeros and never holds a
    feature); each feature takes the attribute slot of its record slot::

        vf = VectorFile("line", fields=[Field("NAME", 0, size=12), Field("ID", 3)])
        vf.add_line([(0, 0), (1, 1)], attributes={"NAME": "路", "ID": 7}, Color=3, Width=0.5)
        vf.add_line([(2, 2)], flag=0)                       # a deleted record
        data = vf.build(head={"crs": 3, "projectionType": 5, "ellipsoidCode": 2})

        pf = VectorFile("point", fields=[...])
        pf.add_point(1.5, 2.5, kind=0, text="标注", sub={"Height": 0.3, "FontColor": 5})

        gf = VectorFile("polygon", fields=[...])
        a = gf.add_arc([(0, 0), (1, 0), (1, 1)], start=1, finish=2)
        b = gf.add_arc([(1, 1), (0, 0)], start=2, finish=1)
        gf.add_polygon([a, b], attributes={...}, FillColor=4)   # arc numbers, 0 ends a ring

    Keyword arguments of the ``add_*`` methods are record fields by their layout names
    (``POLYLINE``, ``POINT_HEAD``, the point sub-records, ``POLYGON``, ``TOPOLOGY``);
    what is not given is zero. ``build`` lays the file out as head, directory, then the
    sections in directory order, fills the head's counts and the directory from what was
    added, and takes overrides for any head field (``head``), field-head field
    (``field_head``) and directory entry (``directory``: index -> entry fields), plus
    ``heads`` (number of directory entries written; 10 by default). After ``build``,
    ``offsets`` gives where each piece landed ("directory", "section<k>",
    "field_head", "fields", "attribute_slot<k>") and ``numbers`` lists every stored
    count and offset as (name, file position, struct code) for mutation tests.
    """

    def __init__(self, kind: str, fields: Iterable[Field] = (), *, encoding: str = DEFAULT_ENCODING):
        if kind not in VECTOR_KINDS:
            raise ValueError(kind)
        self.kind = kind
        self.fields = list(fields)
        self.encoding = encoding
        self.records: list[bytes] = []        # record slots 1.. (section 0, or 8 for polygons)
        self.attributes: list[bytes] = []     # attribute slots 1..
        self.flags: list[int] = []
        self.data = bytearray()               # section 1: vertices, texts, arc-number lists
        self.arcs: list[bytes] = []           # polygon files: arc slots 1..
        self.topology: list[bytes] = []       # polygon files: topology records 1..
        self.points: list[tuple[float, float]] = []
        self.offsets: dict[str, int] = {}
        self.numbers: list[tuple[str, int, str]] = []

    # -- pieces of section 1 -------------------------------------------------------------

    def put(self, data: bytes) -> int:
        """Appends raw bytes to section 1 and returns their offset in the section."""
        at = len(self.data)
        self.data += data
        return at

    def _attributes(self, attributes: Any) -> bytes:
        return attribute_record(self.fields, attributes if attributes is not None else {}, self.encoding)

    def _add(self, record: bytes, flag: int, attributes: Any) -> int:
        self.records.append(record)
        self.flags.append(flag)
        self.attributes.append(self._attributes(attributes))
        return len(self.records)

    # -- records -------------------------------------------------------------------------

    def add_line(self, vertices: Iterable[Iterable[float]], *, attributes: Any = None, flag: int = 1,
                 **polyline: Any) -> int:
        """A line record with its vertices; returns its slot number."""
        vertices = [tuple(v) for v in vertices]
        self.points.extend(vertices)
        fields = {"Flag": flag, "Vertices": len(vertices), "Start": self.put(_xy(vertices))}
        fields.update(polyline)
        return self._add(POLYLINE.pack(fields), flag, attributes)

    def add_point(self, x: float, y: float, *, kind: int = 1, text: str | bytes | None = None,
                  sub: Mapping[str, Any] | bytes | None = None, attributes: Any = None, flag: int = 1,
                  **head: Any) -> int:
        """A point record: head, the sub-record of ``kind``, and its text in section 1."""
        self.points.append((x, y))
        fields = {"Flag": flag, "X": x, "Y": y, "pointType": kind}
        if text is not None:
            raw = text.encode(self.encoding) if isinstance(text, str) else text
            fields.update(pointStringOffset=self.put(raw), pointStringCount=len(raw))
        fields.update(head)
        layout = POINT_SUBRECORDS.get(kind)
        if isinstance(sub, bytes):
            body = sub
        else:
            body = layout.pack(sub or {}, encoding=self.encoding) if layout else bytes(sub or b"")
        slot = (POINT_HEAD.pack(fields) + body)[:POINT_SLOT].ljust(POINT_SLOT, b"\0")
        return self._add(slot, flag, attributes)

    def add_arc(self, vertices: Iterable[Iterable[float]], *, start: int = 0, finish: int = 0,
                topology: Mapping[str, Any] | None = None, **polyline: Any) -> int:
        """A polygon file's arc: its record, vertices and topology; returns its number."""
        vertices = [tuple(v) for v in vertices]
        self.points.extend(vertices)
        fields = {"Flag": 1, "Vertices": len(vertices), "Start": self.put(_xy(vertices))}
        fields.update(polyline)
        self.arcs.append(POLYLINE.pack(fields))
        self.topology.append(TOPOLOGY.pack(dict({"StartVertex": start, "FinishVertex": finish}, **(topology or {}))))
        return len(self.arcs)

    def add_polygon(self, arcs: Iterable[int], *, attributes: Any = None, flag: int = 1, **polygon: Any) -> int:
        """A polygon record over its arc-number list (negative: reversed; 0: ring end)."""
        arcs = list(arcs)
        listing = b"\0\0\0\0" + b"".join(struct.pack("<l", n) for n in arcs)
        fields = {"Flag": flag, "Polylines": len(arcs) + 1, "Start": self.put(listing)}
        fields.update(polygon)
        return self._add(POLYGON.pack(fields), flag, attributes)

    def add_raw(self, record: bytes, *, attributes: Any = None, flag: int | None = None) -> int:
        """A record slot of any bytes (for slots a layout cannot describe)."""
        return self._add(record, record[0] if flag is None and record else (flag or 0), attributes)

    # -- the whole file ------------------------------------------------------------------

    def build(self, *, head: Mapping[str, Any] | None = None, field_head: Mapping[str, Any] | None = None,
              directory: Mapping[int, Mapping[str, Any]] | None = None, heads: int = 10,
              attribute_slot0: bytes | None = None) -> bytes:
        enc = self.encoding
        slot = {"line": POLYLINE.size, "point": POINT_SLOT, "polygon": POLYGON.size}[self.kind]
        record_section = POLYGON_SECTION if self.kind == "polygon" else RECORD_SECTION
        attribute_section = ATTRIBUTE_SECTION[self.kind]

        sections: dict[int, bytes] = {}
        sections[record_section] = bytes(slot) + b"".join(r.ljust(slot, b"\0")[:slot] for r in self.records)
        sections[VERTEX_SECTION] = bytes(self.data)
        if self.kind == "polygon":
            sections[RECORD_SECTION] = bytes(POLYLINE.size) + b"".join(self.arcs)
            sections[TOPOLOGY_SECTION] = bytes(TOPOLOGY.size) + b"".join(self.topology)

        field_records = b"".join(f.record(enc) for f in self.fields)
        widths = [f.width() for f in self.fields]
        fh = {"fieldSize": FIELD_HEAD.size + len(field_records), "fieldCount": len(self.fields),
              "fieldsLength": 1 + sum(widths), "records": len(self.records) + 1,
              "Objects": len(self.records) + 1}
        fh.update(field_head or {})
        length = fh["fieldsLength"]
        slot0 = attribute_slot0 if attribute_slot0 is not None else bytes(max(length, 0))
        gap = max(fh["fieldSize"] - FIELD_HEAD.size - len(field_records), 0)
        slots = [slot0] + self.attributes
        sections[attribute_section] = (FIELD_HEAD.pack(fh, encoding=enc) + field_records + bytes(gap)
                                       + _slotted(slots, length))

        start = FILE_HEAD.size
        entries = max(heads, 0)
        at = start + entries * DATA_HEAD.size
        placed = {}
        body = b""
        for k in sorted(sections):
            placed[k] = at + len(body)
            body += sections[k]
        dirs = []
        for k in range(entries):
            entry = {"DataStart": placed.get(k, 0), "DataCount": len(sections.get(k, b""))}
            entry.update((directory or {}).get(k, {}))
            dirs.append(DATA_HEAD.pack(entry))

        valid = sum(1 for f in self.flags if f == 1)
        xs = [p[0] for p in self.points] or [0.0]
        ys = [p[1] for p in self.points] or [0.0]
        fields = {"identification": VECTOR_MAGIC[self.kind], "fileTypeCode": VECTOR_TYPE_CODE[self.kind],
                  "start": start, "heads": entries, "xMin": min(xs), "yMin": min(ys), "xMax": max(xs),
                  "yMax": max(ys)}
        if self.kind == "polygon":
            fields.update(total=len(self.arcs) + 1, valid=len(self.arcs),
                          totalPolygons=len(self.records) + 1, validPolygons=valid)
        else:
            fields.update(total=len(self.records) + 1, valid=valid)
        fields.update(head or {})
        data = FILE_HEAD.pack(fields, encoding=enc) + b"".join(dirs) + body

        self.offsets = {"directory": start, **{f"section{k}": v for k, v in placed.items()}}
        attr = placed[attribute_section]
        self.offsets.update(field_head=attr, fields=attr + FIELD_HEAD.size)
        for k in range(len(slots)):
            self.offsets[f"attribute_slot{k}"] = attr + fh["fieldSize"] + k * length
        self.numbers = self._numbers(attr, placed, entries, start)
        return data

    def _numbers(self, attr: int, placed: Mapping[int, int], entries: int, start: int) -> list[tuple[str, int, str]]:
        """Every stored count and offset of the last build: (name, position, struct code)."""
        head_at = {name: off for name, off in _offsets(FILE_HEAD).items()}
        numbers = [(name, head_at[name], code) for name, code in (
            ("fileTypeCode", "<i"), ("start", "<i"), ("heads", "<i"), ("valid", "<i"), ("total", "<i"),
            ("validPolygons", "<i"), ("totalPolygons", "<i"))]
        for k in range(entries):
            numbers.append((f"DataStart{k}", start + k * DATA_HEAD.size, "<i"))
        fh = _offsets(FIELD_HEAD)
        numbers += [(f"field head {n}", attr + fh[n], c) for n, c in
                    (("fieldSize", "<i"), ("fieldCount", "<h"), ("fieldsLength", "<h"))]
        fr = _offsets(FIELD)
        for j in range(len(self.fields)):
            numbers.append((f"field{j} size", attr + FIELD_HEAD.size + j * FIELD.size + fr["fieldSize"], "<h"))
            numbers.append((f"field{j} type", attr + FIELD_HEAD.size + j * FIELD.size + fr["fieldType"], "<B"))
        section = placed.get(POLYGON_SECTION if self.kind == "polygon" else RECORD_SECTION)
        if self.kind == "line":
            pl = _offsets(POLYLINE)
            for k in range(1, len(self.records) + 1):
                numbers += [(f"line{k} {n}", section + k * POLYLINE.size + pl[n], "<i") for n in ("Vertices", "Start")]
        elif self.kind == "point":
            ph = _offsets(POINT_HEAD)
            for k in range(1, len(self.records) + 1):
                numbers += [(f"point{k} pointStringCount", section + k * POINT_SLOT + ph["pointStringCount"], "<h"),
                            (f"point{k} pointStringOffset", section + k * POINT_SLOT + ph["pointStringOffset"], "<i"),
                            (f"point{k} pointType", section + k * POINT_SLOT + ph["pointType"], "<b")]
        else:
            pg = _offsets(POLYGON)
            for k in range(1, len(self.records) + 1):
                numbers += [(f"polygon{k} {n}", section + k * POLYGON.size + pg[n], "<i") for n in ("Polylines", "Start")]
            pl = _offsets(POLYLINE)
            arcs = placed[RECORD_SECTION]
            for n in range(1, len(self.arcs) + 1):
                numbers += [(f"arc{n} {f}", arcs + n * POLYLINE.size + pl[f], "<i") for f in ("Vertices", "Start")]
        return numbers


def _slotted(slots: list[bytes], length: int) -> bytes:
    """Slot k at k * length; a record longer than its slot runs into the next one,
    which then overwrites it, as in a file whose declared length is too small."""
    if length <= 0:
        return b"".join(slots)
    out = bytearray()
    for k, record in enumerate(slots):
        at = k * length
        out[at:at + len(record)] = record
        out.extend(bytes(max(at + length - len(out), 0)))
    return bytes(out)


def _offsets(layout: RecordLayout) -> dict[str, int]:
    """The offset of each named value of a layout."""
    offsets, at, count = {}, 0, ""
    names = iter(layout.fields)
    for ch in layout.layout.lstrip("<"):
        if ch.isdigit():
            count += ch
            continue
        n, count = int(count or "1"), ""
        size = struct.calcsize("<" + ch)
        if ch == "s":
            offsets[next(names)] = at
            at += n
        else:
            for _ in range(n):
                offsets[next(names)] = at
                at += size
    return offsets


def vector_file(kind: str, fields: Iterable[Field] = (), *, records: int = 0, **build: Any) -> bytes:
    """A small valid file of ``kind`` with ``records`` features and the given fields."""
    vf = VectorFile(kind, fields)
    for k in range(records):
        if kind == "line":
            vf.add_line([(k, k), (k + 1, k + 1)])
        elif kind == "point":
            vf.add_point(float(k), float(k), kind=1)
        else:
            a = vf.add_arc([(k, 0), (k + 1, 0), (k, 1), (k, 0)], start=1, finish=1)
            vf.add_polygon([a])
    return vf.build(**build)


# --- files ---------------------------------------------------------------------------

def write(path: Path, data: bytes) -> Path:
    """Writes ``data`` to ``path`` (creating folders) and returns the path."""
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)
    return path
