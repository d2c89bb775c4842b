"""Writes MapGIS test files from their record layouts.

No MapGIS sample file is used anywhere in the tests: every colour library, project
file (and, later, vector file) is built here from the record layouts in the notation
of the ``struct`` module, the same texts the readers keep as class attributes. Each
record is a :class:`RecordLayout` with one name per value; files are assembled from
packed records, and deliberately broken files (short, truncated, with trailing junk)
are made by slicing or appending bytes to what these builders return.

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


# --- files ---------------------------------------------------------------------------

def write(path: Path, data: bytes) -> Path:
    """Writes ``data`` to ``path`` (creating folders) and returns the path."""
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)
    return path
