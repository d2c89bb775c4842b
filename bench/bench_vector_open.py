"""Opening a MapGIS vector file, and reading attribute records, beside plain Python.

Opening reads the file head, the section directory and the attribute structure; the
peer is the same construction written with os.path, time, open and struct
(tests/support/vector_reference.py). Reading one attribute record runs once per
feature of an export; the peer is the reading algorithm in plain Python with the
same owner, so both call the same bytesToStr and bytesInteger. The attribute reader
is reached through its probe module (built by scripts/test.sh into build/probe); that
part is skipped when VELMOR_KIT_PROBE_DIR does not name it.

Run:  VELMOR_KIT_PROBE_DIR=build/probe .venv/bin/python bench/bench_vector_open.py
"""

from __future__ import annotations

import struct
import sys
import tempfile
import timeit
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests"))

import velmorpy  # noqa: E402
from support import mapgis_writer as mw  # noqa: E402
from support.vector_reference import FileLike, bitwise, load_vector_probe, open_reference, read_attributes  # noqa: E402

FIELDS = [mw.Field("名称", 0, size=20), mw.Field("编号", 3), mw.Field("面积", 5, digits=3), mw.Field("比率", 4, digits=2),
          mw.Field("日期", 6), mw.Field("时间", 7), mw.Field("有效", 8), mw.Field("等级", 1), mw.Field("层", 2),
          mw.Field("备注", 0, size=12)]
VALUES = {"名称": "长江流域片区", "编号": 42, "面积": 1234.56789, "比率": 0.45, "日期": (2024, 5, 1),
          "时间": (9, 5, 3.25), "有效": 1, "等级": 3, "层": -7, "备注": "test"}


def best(fn, loops: int, repeat: int = 7) -> float:
    """Best time per call, in microseconds."""
    return min(timeit.repeat(fn, number=loops, repeat=repeat)) / loops * 1e6


def main() -> None:
    with tempfile.TemporaryDirectory() as folder:
        rows = []
        for fields in (FIELDS, FIELDS * 5):
            vf = mw.VectorFile("polygon", fields)
            for k in range(50):
                a = vf.add_arc([(k, 0), (k + 1, 0), (k, 1), (k, 0)], start=1, finish=1)
                vf.add_polygon([a], attributes=VALUES)
            data = vf.build(head={"crs": 3, "projectionType": 5, "ellipsoidCode": 2})
            path = str(mw.write(Path(folder) / f"f{len(fields)}.wp", data))
            ours = velmorpy.MapGisFile(path)
            expected, error = open_reference(path)
            assert error is None and bitwise(vars(ours)) == bitwise(expected)
            t_ours = best(lambda: velmorpy.MapGisFile(path), 300)
            t_plain = best(lambda: open_reference(path), 300)
            rows.append((f"open, {len(fields)} fields", t_ours, t_plain))

            probe = load_vector_probe()
            if probe is None:
                continue
            start = ours._featureDataHeads[9][0] + ours.FieldStruct["fieldSize"]
            positions = [start + i * ours.FieldStruct["fieldLength"] for i in range(1, 51)]

            class NativeOwner(probe.VelmorBase):
                def __init__(self):
                    super().__init__()
                    self.FieldStruct = ours.FieldStruct
                    self.Encoding = ours.Encoding

            owner = NativeOwner()
            file = FileLike(data)
            for p in positions:
                assert bitwise(probe.VectorProbe.readImage(owner, data, p)) == bitwise(read_attributes(owner, file, p))

            def ours_records():
                for p in positions:
                    probe.VectorProbe.readImage(owner, data, p)

            def plain_records():
                for p in positions:
                    read_attributes(owner, file, p)

            rows.append((f"record, {len(fields)} fields", best(ours_records, 20) / 50, best(plain_records, 20) / 50))

    print(f"{'':<22}{'velmorpy us':>13}{'plain Python us':>17}{'speed-up':>10}")
    for label, t_ours, t_plain in rows:
        print(f"{label:<22}{t_ours:>13.2f}{t_plain:>17.2f}{t_plain / t_ours:>9.1f}x")
    if load_vector_probe() is None:
        print("attribute records skipped: VELMOR_KIT_PROBE_DIR does not name the probe modules")


if __name__ == "__main__":
    main()
