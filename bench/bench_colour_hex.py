"""Per-call time of MapGisColorLib.HEX beside a plain-Python implementation.

HEX runs once per styled feature of a vector-file export, so it is the colour
library's hot path. The peer below is the same conversion written in plain Python
(struct.unpack of the 32-byte record, the rounding arithmetic, str.format), reading
count, block and layout from the object on every call just as the module does.

Run:  PYTHONPATH=build/dev python bench/bench_colour_hex.py
"""

from __future__ import annotations

import random
import struct
import sys
import tempfile
import timeit
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))

import velmorpy  # noqa: E402
from tests.support import mapgis_writer as mw  # noqa: E402


class PlainColorLib:
    """The colour conversions in plain Python, for comparison."""

    _PlainColorLib__PcolorLibHead = "<8s1h146s"
    __PcolorLibBody = "<4B2B26s"

    def __init__(self, path: str) -> None:
        with open(path, "rb") as f:
            f.seek(struct.calcsize(self._PlainColorLib__PcolorLibHead))
            self.__ColorBuffer = f.read()
        self.count = len(self.__ColorBuffer) // struct.calcsize(self.__PcolorLibBody)

    def CMYK(self, index: int = 1, defaultColor: tuple = (0, 0, 0, 100)):
        if not (1 <= index <= self.count):
            return defaultColor
        size = struct.calcsize(self.__PcolorLibBody)
        start = (index - 1) * size
        K, C, M, Y, M100Y100, M25Y100, unknown = struct.unpack(
            self.__PcolorLibBody, self.__ColorBuffer[start:start + size])
        M100Y100 = round(100.0 * M100Y100 / 255.0)
        M25Y100 = round(100.0 * M25Y100 / 255.0)
        C = round(100.0 * C / 255.0)
        M = min(round(100.0 * M / 255.0 + M100Y100 + M25Y100 * 0.25), 100)
        Y = min(round(100.0 * Y / 255.0 + M100Y100 + M25Y100), 100)
        K = round(100.0 * K / 255.0)
        return (C, M, Y, K)

    def RGB(self, index: int = 1, defaultColor: tuple = (0, 0, 0)):
        if not (1 <= index <= self.count):
            return defaultColor
        cmyk = self.CMYK(index)
        if cmyk is None:
            return defaultColor
        C, M, Y, K = cmyk
        c, m, y, k = C / 100.0, M / 100.0, Y / 100.0, K / 100.0
        R = max(0, min(255, round(255 * (1 - c) * (1 - k))))
        G = max(0, min(255, round(255 * (1 - m) * (1 - k))))
        B = max(0, min(255, round(255 * (1 - y) * (1 - k))))
        return (R, G, B)

    def HEX(self, index: int = 1, defaultColor: str = "#000000"):
        if not (1 <= index <= self.count):
            return defaultColor
        rgb = self.RGB(index)
        if rgb is None:
            return defaultColor
        R, G, B = rgb
        return "#{:02X}{:02X}{:02X}".format(R, G, B)


def per_call(fn, numbers, repeat=7) -> float:
    """Best time per call, in nanoseconds, over the given colour numbers."""
    def run():
        for n in numbers:
            fn(n)
    loops = 20
    best = min(timeit.repeat(run, number=loops, repeat=repeat))
    return best / (loops * len(numbers)) * 1e9


def main() -> None:
    rng = random.Random(20250910)
    records = [tuple(rng.randrange(256) for _ in range(6)) for _ in range(300)]
    with tempfile.TemporaryDirectory() as folder:
        path = mw.write(Path(folder) / "Pcolor.lib", mw.colour_library(records))
        native = velmorpy.MapGisColorLib(str(path))
        plain = PlainColorLib(str(path))
    numbers = [rng.randrange(1, 301) for _ in range(2000)]
    assert [native.HEX(n) for n in numbers] == [plain.HEX(n) for n in numbers]
    outside = [0, 301, -5, 10**6] * 500

    rows = []
    for label, sample in (("in library", numbers), ("outside", outside)):
        t_native = per_call(native.HEX, sample)
        t_plain = per_call(plain.HEX, sample)
        rows.append((label, t_native, t_plain, t_plain / t_native))

    print(f"{'HEX(index)':<14}{'velmorpy ns':>14}{'plain Python ns':>18}{'speed-up':>11}")
    for label, t_native, t_plain, ratio in rows:
        print(f"{label:<14}{t_native:>14.1f}{t_plain:>18.1f}{ratio:>10.1f}x")


if __name__ == "__main__":
    main()
