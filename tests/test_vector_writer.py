"""The test-file writer's vector files: the record sections land where the directory
and the records say, as the readers will look for them."""

from __future__ import annotations

import struct

from support import mapgis_writer as mw


def section(data: bytes, k: int) -> int:
    start, heads = struct.unpack_from("<2i", data, 12)
    return struct.unpack_from("<i", data, start + 10 * k)[0]


def record(data: bytes, layout: mw.RecordLayout, at: int) -> dict:
    return dict(zip(layout.fields, struct.unpack_from(layout.layout, data, at)))


def vertices(data: bytes, at: int, count: int) -> list[tuple[float, float]]:
    return [struct.unpack_from("<2d", data, at + 16 * i) for i in range(count)]


def test_line_records_and_vertices():
    vf = mw.VectorFile("line")
    vf.add_line([(0, 1), (2, 3)], Color=5, Width=0.5)
    vf.add_line([(4, 5), (6, 7), (8, 9)], flag=0)
    data = vf.build()
    head = record(data, mw.FILE_HEAD, 0)
    assert (head["total"], head["valid"], head["fileTypeCode"]) == (3, 1, 0)
    ds0, ds1 = section(data, 0), section(data, 1)
    assert data[ds0:ds0 + 57] == bytes(57)
    first, second = (record(data, mw.POLYLINE, ds0 + 57 * k) for k in (1, 2))
    assert (first["Flag"], first["Color"], first["Width"]) == (1, 5, 0.5) and second["Flag"] == 0
    assert vertices(data, ds1 + first["Start"], first["Vertices"]) == [(0, 1), (2, 3)]
    assert vertices(data, ds1 + second["Start"], second["Vertices"]) == [(4, 5), (6, 7), (8, 9)]
    assert [head[k] for k in ("xMin", "yMin", "xMax", "yMax")] == [0, 1, 8, 9]


def test_point_slots_sub_records_and_texts():
    vf = mw.VectorFile("point", encoding="gbk")
    vf.add_point(1.5, 2.5, kind=0, text="标注", sub={"Height": 2.0, "FontColor": 7})
    vf.add_point(3.0, 4.0, kind=4, text="a.bmp", sub={"Width": 9.0, "Height": 8.0})
    data = vf.build()
    ds0, ds1 = section(data, 0), section(data, 1)
    heads = [record(data, mw.POINT_HEAD, ds0 + 93 * k) for k in (1, 2)]
    assert [(h["X"], h["Y"], h["pointType"]) for h in heads] == [(1.5, 2.5, 0), (3.0, 4.0, 4)]
    texts = [data[ds1 + h["pointStringOffset"]:ds1 + h["pointStringOffset"] + h["pointStringCount"]] for h in heads]
    assert texts == ["标注".encode("gbk"), b"a.bmp"]
    string = record(data, mw.POINT_STRING, ds0 + 93 + 33)
    image = record(data, mw.POINT_IMAGE, ds0 + 2 * 93 + 33)
    assert (string["Height"], string["FontColor"]) == (2.0, 7) and (image["Width"], image["Height"]) == (9.0, 8.0)
    assert len(data) >= ds0 + 3 * 93


def test_polygon_arcs_topology_and_arc_lists():
    fields = [mw.Field("ID", 3)]
    vf = mw.VectorFile("polygon", fields)
    a = vf.add_arc([(0, 0), (1, 0)], start=1, finish=2)
    b = vf.add_arc([(1, 0), (0, 0)], start=2, finish=1)
    vf.add_polygon([a, -b, 0], attributes={"ID": 77}, FillColor=3)
    data = vf.build()
    head = record(data, mw.FILE_HEAD, 0)
    assert (head["total"], head["valid"], head["totalPolygons"], head["validPolygons"]) == (3, 2, 2, 1)
    ds0, ds1, ds3, ds8, ds9 = (section(data, k) for k in (0, 1, 3, 8, 9))
    polygon = record(data, mw.POLYGON, ds8 + 40)
    assert polygon["Polylines"] == 4 and polygon["FillColor"] == 3
    assert struct.unpack_from("<3l", data, ds1 + polygon["Start"] + 4) == (1, -2, 0)
    assert [record(data, mw.TOPOLOGY, ds3 + 24 * n)["StartVertex"] for n in (1, 2)] == [1, 2]
    arc = record(data, mw.POLYLINE, ds0 + 57 * 2)
    assert vertices(data, ds1 + arc["Start"], arc["Vertices"]) == [(1, 0), (0, 0)]
    field_head = record(data, mw.FIELD_HEAD, ds9)
    slot1 = ds9 + field_head["fieldSize"] + field_head["fieldsLength"]
    assert field_head["fieldsLength"] == 5 and struct.unpack_from("<l", data, slot1 + 1) == (77,)
    assert vf.offsets["attribute_slot1"] == slot1


def test_attribute_values_of_every_type():
    fields = [mw.Field("T", 0, size=4), mw.Field("B", 1), mw.Field("H", 2), mw.Field("L", 3), mw.Field("F", 4),
              mw.Field("D", 5), mw.Field("DAY", 6), mw.Field("AT", 7), mw.Field("OK", 8), mw.Field("X", 9, size=2),
              mw.Field("N", 0, size=-3)]
    raw = mw.attribute_record(fields, {"T": "abcdef", "B": 255, "H": -2, "L": 7, "F": 0.5, "D": 0.25,
                                       "DAY": (2024, 5, 1), "AT": (9, 5, 3.25), "OK": 1, "X": "xyz"})
    assert raw == (b"\0abcd\xff" + struct.pack("<hlfd", -2, 7, 0.5, 0.25) + bytes.fromhex("e8070501")
                   + bytes([9, 5]) + struct.pack("<d", 3.25) + b"\x01xy")
