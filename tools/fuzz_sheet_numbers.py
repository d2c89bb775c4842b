"""Differential fuzzing of MapGrid's sheet-number readers against the `re` transcription.

    .venv/bin/python tools/fuzz_sheet_numbers.py [--count COUNT] [--seed SEED]

Builds sheet numbers of both styles (from `map` at random positions and scales, and
from the grammar of heads and levels), mutates them with the characters the scanners
must classify as the interpreter's `re` does (Unicode white space, decimal digits of
other scripts, letters that match only through case folding, line breaks, brackets),
and checks that MapGrid.parse and the corner service answer exactly as
tests/support/mapgrid_reference.py does: the same result or the same exception type
and message. Every number `map` writes must also parse back to the bounds `map`
reported.

Half of the positions given to `map` lie within a few ulps of a sheet line (corners of
sheets included) or are typed in whole seconds on one. Off the lines (farther than
OFF_LINE degrees from every line of the scale asked for) `map` must also give what the
rounded quotient alone gives at every scale (mapgrid_reference.sheet with
lines_checked false): the care at the lines changes nothing else. Prints the counts and
the first mismatches; exits 1 on any mismatch.
"""
import math
import pathlib
import random
import sys
from fractions import Fraction

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests"))

from support import mapgrid_reference as ref  # noqa: E402
from support.run_options import count_and_seed, parser_of_run  # noqa: E402
from velmorpy import MapGrid  # noqa: E402

TRICKY = [" ", "\t", "\n", "\r", "\x0b", "\x1c", "\x85", "\xa0", "\u2028", "\u3000", "\u200b", "\ufeff",
          "-", "--", "*", "(", ")", "[", "]", "0", "1", "4", "5", "6", "9", "12", "107", "１", "٣", "߁", "𝟘",
          "N", "S", "n", "s", "ſ", "ı", "İ", "K", "\u212a", "J", "j", "W", "X", "a", "c", "d", "e", "C", "D",
          "\ud800", "x", "00", "64", "65", "144", "145"]
HEADS = ["J47", "J-47", "j 47", "SJ47", "sj-47", "NJ47", "S47", "SS47", "NS47", "A01", "SA01", "W60", "SW-60",
         "*J47", "J61", "X47", "J00", "\u212a47", "ſ47", "ıJ47", "İ47", "ı47", "  J \n - 47"]
LEVELS = ["", "-D", "-a", "-[12]", "-[1]", "-[17]", "-(30)", "-(37)", "-(1)", "-107", "-1071", "-000", "-145",
          "-107-C", "-107-c-3", "-107-C-5", "-107-(57)", "-107-(64)", "-107-(65)", "-107-(57)-c",
          "-107-(57)-c-7", "-107-(57)-c-7-3", "-107-(57)-c-7-3-3", "-107-(57)-c-9-4-2", "-107-(57)-e",
          "B002002", "C003004", "D009011", "K17281921", "J23052305", "B000002", "B003001", "b 002 002",
          "\u212a17281921", "I432481", "ı432481", "İ432481"]


OFF_LINE = 1e-9  # degrees
N = {scale: grid[0] for scale, grid in ref.GRID.items()} | {1000000: 1}


def near_a_line(rng, span, low, high, n):
    """A double within a few ulps of a line of an n-by-n division of the span-degree
    sheets between low and high, or of a whole second on one, typed as users do."""
    corner = rng.randrange(low, high, span)
    m = rng.randint(0, n)
    if rng.random() < 0.2:
        seconds = (corner * n + span * m) * 3600 // n  # a whole second at or just below the line
        degrees, rest = divmod(abs(seconds), 3600)
        return math.copysign(degrees + (rest // 60) / 60 + (rest % 60) / 3600, seconds)
    value = float(corner + Fraction(span * m, n))
    if rng.random() < 0.3:  # just off it, around where the module starts to look at the line
        return value + rng.choice((-1, 1)) * 10 ** rng.uniform(-10, -5)
    direction = rng.choice((-math.inf, math.inf))
    for _ in range(rng.randint(0, 4)):
        value = math.nextafter(value, direction)
    return value


def random_position(rng, scale):
    roll = rng.random()
    if roll < 0.25:
        return rng.uniform(-180, 180), rng.uniform(-90, 90)
    if roll < 0.5:
        longitude = rng.choice([rng.uniform(-180, 180), rng.randint(-30, 30) * 6.0, rng.uniform(-1e-15, 1e-15)])
        latitude = rng.choice([rng.uniform(-90, 90), rng.randint(-22, 22) * 4.0, rng.uniform(-1e-15, 1e-15)])
        return longitude, latitude
    # Near a line of this scale or of a coarser one, in one coordinate or both (a corner).
    n = N[rng.choice([s for s in N if s >= scale and N[scale] % N[s] == 0])]
    longitude = near_a_line(rng, 6, -180, 180, n) if rng.random() < 0.7 else rng.uniform(-180, 180)
    latitude = near_a_line(rng, 4, -92, 92, n) if rng.random() < 0.7 else rng.uniform(-90, 90)
    return longitude, min(max(latitude, -90.0), 90.0)


def off_the_lines(longitude, latitude, scale):
    """Farther than OFF_LINE degrees from every line of the scale: every multiple of
    4/n degrees of latitude and of 6/n of longitude."""
    for value, size in ((latitude, Fraction(4, N[scale])), (longitude, Fraction(6, N[scale]))):
        offset = Fraction(value) % size
        if min(offset, size - offset) <= OFF_LINE:
            return False
    return True


def outcome(function, *args):
    try:
        return "ok", function(*args)
    except Exception as error:  # noqa: BLE001 - both sides must raise the same thing
        return type(error).__name__, str(error)


def mutate(rng, text):
    chars = list(text)
    for _ in range(rng.randint(0, 4)):
        action = rng.random()
        piece = rng.choice(TRICKY)
        where = rng.randint(0, len(chars))
        if action < 0.4:
            chars[where:where] = list(piece)
        elif action < 0.7 and chars:
            del chars[min(where, len(chars) - 1)]
        elif chars:
            chars[min(where, len(chars) - 1)] = piece
    return "".join(chars)


def random_code(rng):
    roll = rng.random()
    if roll < 0.4:
        position = (rng.uniform(-180, 179.999), rng.uniform(-90, 90))
        answer = MapGrid.map(*position, rng.choice(ref.SCALES))
        return answer[rng.choice(["new", "old"])]
    if roll < 0.8:
        return rng.choice(HEADS) + rng.choice(LEVELS)
    return "".join(rng.choice(TRICKY + HEADS) for _ in range(rng.randint(0, 8)))


def main():
    count, seed = count_and_seed(parser_of_run(__doc__, 100_000, "texts and positions").parse_args())
    rng = random.Random(seed)
    corner = MapGrid._MapGrid__corner1000000
    mismatches = []
    accepted = 0
    off_lines = near_lines = moved = 0
    for _ in range(count):
        code = random_code(rng)
        if rng.random() < 0.8:
            code = mutate(rng, code)
        ours, theirs = outcome(MapGrid.parse, code), outcome(ref.parse, code)
        accepted += ours[0] == "ok"
        if ours != theirs:
            mismatches.append(("parse", code, ours, theirs))
        ours, theirs = outcome(corner, code), outcome(ref.corner, code)
        if ours != theirs:
            mismatches.append(("corner", code, ours, theirs))

        scale = rng.choice(ref.SCALES)
        longitude, latitude = random_position(rng, scale)
        ours, theirs = outcome(MapGrid.map, longitude, latitude, scale), outcome(ref.sheet, longitude, latitude, scale)
        if ours != theirs:
            mismatches.append(("map", (longitude, latitude, scale), ours, theirs))
        rounded = outcome(ref.sheet, longitude, latitude, scale, False)
        if ours[0] == "ok" and off_the_lines(longitude, latitude, scale):
            off_lines += 1
            if ours != rounded:
                mismatches.append(("map off the lines", (longitude, latitude, scale), ours, rounded))
        elif ours[0] == "ok":
            near_lines += 1
            moved += ours != rounded
        elif ours[0] == "ok":
            for key in ("new", "old"):
                back = outcome(MapGrid.parse, ours[1][key])
                if back[0] != "ok" or back[1]["boundary"] != ours[1]["boundary"]:
                    mismatches.append(("round trip", ours[1][key], back, ours[1]["boundary"]))
    print(f"{count} texts (seed {seed}): {accepted} parsed; {count} positions: {off_lines} off the lines, "
          f"{near_lines} on or near one ({moved} of them placed otherwise than by the rounded quotient alone); "
          f"{len(mismatches)} mismatches")
    for mismatch in mismatches[:10]:
        print(*(repr(part) for part in mismatch), sep="\n    ")
    return 1 if mismatches else 0


if __name__ == "__main__":
    sys.exit(main())
