"""Per-call cost of MapGrid.map and MapGrid.parse at 1:500 beside a plain-Python
transcription of the same rules (the interpreter's `re`, `math` and float arithmetic),
one call per position or number from Python.

    map     MapGrid.map(longitude, latitude, 500)      six sheet computations: the 1:500
            sheet and its parents 1:1,000 .. 1:100,000 for the old-style number
    parse   MapGrid.parse("J47K17281921")               a new-style number
            MapGrid.parse("J-47-107-(57)-c-7-3-3")      an old-style number, rewritten into
                                                        the new-style one and parsed again

Target: at least 10x faster per call than the transcription. The machine is shared:
both sides are timed in alternating rounds and each keeps its best.
"""
import math
import random
import re

from velmorpy import MapGrid
from timing import alternating_best  # noqa: E402

# ---------------------------------------------------------------------------
# The transcription (only the roads these calls take are complete)

MAPCODE, MAPWORD5000, SCALECODE = "ABCDEFGHIJKLMNOPQRSTUVW", "abcd", "BCDEFGHIJK"
FLAGS = re.IGNORECASE | re.MULTILINE
GRID = {100000: (12, 0.3333333333333333, 0.5, 2), 10000: (96, 0.041666666666666664, 0.0625, 5),
        5000: (192, 0.020833333333333332, 0.03125, 6), 2000: (576, 0.006944444444444444, 0.010416666666666666, 7),
        1000: (1152, 0.003472222222222222, 0.005208333333333333, 8),
        500: (2304, 0.001736111111111111, 0.0026041666666666665, 9)}
DESCENT = {10000: (100000, 8), 5000: (10000, 2), 2000: (5000, 3), 1000: (2000, 2), 500: (1000, 2)}
NEW_N = {"B": 2, "C": 4, "D": 12, "E": 24, "F": 48, "G": 96, "H": 192, "I": 576, "J": 1152, "K": 2304}
NEW_SCALE = {"B": 500000, "C": 250000, "D": 100000, "E": 50000, "F": 25000, "G": 10000, "H": 5000, "I": 2000,
             "J": 1000, "K": 500}


def py_corner(code):
    m = re.search(r"^[\s]*([NS]?)[\s]*([A-W]{1})[\s]*[-]?[\s]*(([1-5][0-9])|(0[1-9])|(60))", code, FLAGS)
    if m is None:
        raise Exception("Invalid [code] parameter.")
    south = 4 * MAPCODE.index(m.group(2).upper())
    if m.group(1).upper() == "S":
        south = -(south + 4)
    return {"longitude": (int(m.group(3)) - 1) * 6 - 180, "latitude": south}


def py_map(longitude, latitude, scale=1000000):
    longitude, latitude = float(longitude), float(latitude)
    if not -180 <= longitude <= 180:
        raise Exception("[{}] should be between [-180 ～ +180] in [longitude] parameter.".format(longitude))
    if not -90 <= latitude <= 90:
        raise Exception("[{}] should be between [-90 ～ +90] in [latitude] parameter.".format(latitude))
    sign = "" if latitude >= 0 else "S"
    band = MAPCODE[math.floor(abs(latitude) / 4)]
    column = math.floor(longitude / 6) + 31
    new1000000 = "{}{}{:0>2d}".format(sign, band, column)
    old1000000 = "{}{}-{:0>2d}".format(sign, band, column)
    lon1000000, lat1000000 = py_corner(new1000000).values()
    for candidate in (1000000, 500000, 250000, 200000, 100000, 50000, 25000, 10000, 5000, 2000, 1000, 500):
        if scale == candidate:
            break
    else:
        raise Exception("[{}] Should be one of [...] in [scale] parameter.".format(scale))
    n, height, width, letter = GRID[scale]
    N = float(n)
    row = n - math.floor(((latitude - lat1000000) * N) / 4.0)
    col = math.floor(((longitude - lon1000000) * N) / 6.0) + 1
    row, col = min(max(row, 1), n), min(max(col, 1), n)
    fmt = "{}{}{:0>4d}{:0>4d}" if n >= 1152 else "{}{}{:0>3d}{:0>3d}"
    new = fmt.format(new1000000, SCALECODE[letter], row, col)
    if scale == 100000:
        old = "{}-{}".format(old1000000, (row - 1) * 12 + col)
    else:
        parent, k = DESCENT[scale]
        parent_old = py_map(longitude, latitude, parent)["old"]
        p = (((row - 1) % k + 1) - 1) * k + ((col - 1) % k + 1)
        if scale == 5000:
            old = "{}-{}".format(parent_old, MAPWORD5000[p - 1])
        elif scale == 10000:
            old = "{}-({})".format(parent_old, p)
        else:
            old = "{}-{}".format(parent_old, p)
    south = lat1000000 + (((n - row) * 4.0) / N)
    north = (lat1000000 + (((n - row) * 4.0) / N)) + height
    west = lon1000000 + (((col - 1) * 6.0) / N)
    east = (lon1000000 + (((col - 1) * 6.0) / N)) + width
    return {"new": new, "old": old, "boundary": {"north": north, "south": south, "west": west, "east": east}}


def py_parse(code):
    m = (re.search(r"^\s*([NS]?)\s*(\*?[A-W]{1})\s*-\s*(([1-5][0-9])|(0[1-9])|(60))(.*)$", code, FLAGS)
         or re.search(r"^[\s]*([NS]?)[\s]*(\*?[A-W]{1})[\s]*(([1-5][0-9])|(0[1-9])|(60))(.*)$", code, FLAGS))
    if m is None:
        raise Exception("Unable to recognize [code] parameter.")
    parameter = ["S" if m.group(1).upper() == "S" else "N", m.group(2).upper(), m.group(3)]
    lon, lat = py_corner("".join(parameter)).values()
    rest = m.group(7).strip()
    s = (re.search(r"^\s*([B-I])\s*(\d{3})\s*(\d{3})\s*$", rest, FLAGS)
         or re.search(r"^\s*([JK])\s*(\d{4})\s*(\d{4})\s*$", rest, FLAGS))
    if s:
        letter, row, col = s.group(1).upper(), int(s.group(2)), int(s.group(3))
        if not row * col > 0 or row > 2304 or col > 2304 or letter not in NEW_N:
            raise Exception("[{}] ...".format(letter))
        n = NEW_N[letter]
        if row > n or col > n:
            raise Exception("[{}] ...".format(row))
        return {"scale": NEW_SCALE[letter],
                "boundary": {"north": (lat + ((n - row) * 4.0) / n) + 4.0 / n, "south": lat + ((n - row) * 4.0) / n,
                             "west": lon + ((col - 1) * 6.0) / n, "east": (lon + ((col - 1) * 6.0) / n) + 6.0 / n}}
    for pattern in (r"^\s*-\s*([A-D])\s*$", r"^\s*-\s*\[(\d{1,2})\]\s*$", r"^\s*-\s*\((\d{1,2})\)\s*$"):
        if re.search(pattern, rest, FLAGS):
            raise NotImplementedError("not on the benchmark's road")
    m = re.search(r"^\s*-\s*(\d{1,3})(.*)$", rest, FLAGS)
    n = int(m.group(1))
    if not 0 < n <= 144:
        raise Exception("[{}] should be between [1～144] in [code] parameter.".format(m.group(1)))
    row, col = math.ceil((n - 0.5) / 12), (n - 1) % 12 + 1
    text = m.group(2).strip()
    if re.search(r"^\s*-\s*([A-D])(.*)$", text, FLAGS):
        raise NotImplementedError("not on the benchmark's road")
    m = re.search(r"^\s*-\s*\((\d{1,2})\)(.*)$", text, FLAGS)
    n = int(m.group(1))
    if not 0 < n <= 64:
        raise Exception("[{}] should be between [1～64] in [code] parameter.".format(m.group(1)))
    row, col = (row - 1) * 8 + math.ceil((n - 0.5) / 8), (col - 1) * 8 + (n - 1) % 8 + 1
    text = m.group(2).strip()
    m = re.search(r"^\s*-\s*([abcd])(.*)$", text, FLAGS)
    p = MAPWORD5000.index(m.group(1).lower())
    row, col = (row - 1) * 2 + math.ceil((p + 0.5) / 2), (col - 1) * 2 + p % 2 + 1
    text = m.group(2).strip()
    for pattern, k in ((r"^\s*-\s*([1-9])(.*)$", 3), (r"^\s*-\s*([1-4])(.*)$", 2), (r"^\s*-\s*([1-4])(.*)$", 2)):
        m = re.search(pattern, text, FLAGS)
        n = int(m.group(1))
        row, col = (row - 1) * k + math.ceil((n - 0.5) / k), (col - 1) * k + (n - 1) % k + 1
        text = m.group(2).strip()
    return py_parse("".join(parameter + ["K", "{:0>4d}".format(row), "{:0>4d}".format(col)]))


# ---------------------------------------------------------------------------

TARGET = 10.0
ROUNDS = 15
rng = random.Random(500)
POSITIONS = [(rng.uniform(73.0, 135.0), rng.uniform(-50.0, 53.0)) for _ in range(1000)]
NEW_CODES = [MapGrid.map(lon, lat, 500)["new"] for lon, lat in POSITIONS]
OLD_CODES = [MapGrid.map(lon, lat, 500)["old"] for lon, lat in POSITIONS]


def run_map(function):
    def calls():
        for lon, lat in POSITIONS:
            function(lon, lat, 500)
    return calls


def run_parse(function, codes):
    def calls():
        for code in codes:
            function(code)
    return calls


def best_per_call(functions):
    """Per-call nanoseconds of each function (each runs once over all positions)."""
    return [seconds * 1e9 / len(POSITIONS) for seconds in alternating_best(functions, ROUNDS)]


def main():
    # the two sides compute the same answers
    for (lon, lat), new, old in zip(POSITIONS, NEW_CODES, OLD_CODES):
        assert MapGrid.map(lon, lat, 500) == py_map(lon, lat, 500)
        assert MapGrid.parse(new) == py_parse(new) == MapGrid.parse(old) == py_parse(old)

    rows = [
        ("map, 1:500", run_map(MapGrid.map), run_map(py_map)),
        ("parse, new-style 1:500", run_parse(MapGrid.parse, NEW_CODES), run_parse(py_parse, NEW_CODES)),
        ("parse, old-style 1:500", run_parse(MapGrid.parse, OLD_CODES), run_parse(py_parse, OLD_CODES)),
    ]
    print(f"{'MapGrid':<25}{'velmorpy ns':>13}{'Python ns':>12}{'speed-up':>10}")
    for label, ours, theirs in rows:
        mine, peer = best_per_call([ours, theirs])
        verdict = "ok" if peer / mine >= TARGET else "below target"
        print(f"{label:<25}{mine:>13.1f}{peer:>12.1f}{peer / mine:>9.1f}x  {verdict}")
    print(f"speed-up = transcription time / velmorpy time per call; target >= {TARGET:g}x")


if __name__ == "__main__":
    main()
