"""Plain-Python transcription of the map sheet grid, as an independent reference.

The extension reads sheet numbers with linear scanners and computes in C++; here the
same rules run on the interpreter's own `re` (IGNORECASE | MULTILINE), `math` and float
arithmetic, in the order the rules write them, so the two must agree exactly: results,
last digits, messages. Three choices of this module are part of the rules here:
- `sheet` clamps row and column to 1..n (southern band edges, tiny negative
  longitudes), and the 1:200,000 zone is the column of the 1:1,000,000 sheet used;
- a row letter that matches only through case folding and upper-cases to no band
  letter (the Kelvin sign, U+0130) is "Invalid [code] parameter.";
- `sheet` places a position within rounding of a sheet line by the bounds as they are
  written (_sheets_before), so that its row at one scale lies inside its row at every
  coarser scale and both numbers name the sheet whose bounds are returned.
"""

import math
import re

MAPCODE = "ABCDEFGHIJKLMNOPQRSTUVW"
MAPWORD = "ABCD"
MAPWORD5000 = "abcd"
SCALECODE = "BCDEFGHIJK"
FLAGS = re.IGNORECASE | re.MULTILINE

CORNER = r"^[\s]*([NS]?)[\s]*([A-W]{1})[\s]*[-]?[\s]*(([1-5][0-9])|(0[1-9])|(60))"
HYPHEN_HEAD = r"^\s*([NS]?)\s*(\*?[A-W]{1})\s*-\s*(([1-5][0-9])|(0[1-9])|(60))(.*)$"
COMPACT_HEAD = r"^[\s]*([NS]?)[\s]*(\*?[A-W]{1})[\s]*(([1-5][0-9])|(0[1-9])|(60))(.*)$"
NEW_BI = r"^\s*([B-I])\s*(\d{3})\s*(\d{3})\s*$"
NEW_JK = r"^\s*([JK])\s*(\d{4})\s*(\d{4})\s*$"
NEW_SCALES = {"B": (500000, 2), "C": (250000, 4), "D": (100000, 12), "E": (50000, 24), "F": (25000, 48),
              "G": (10000, 96), "H": (5000, 192), "I": (2000, 576), "J": (1000, 1152), "K": (500, 2304)}

SCALES = [1000000, 500000, 250000, 200000, 100000, 50000, 25000, 10000, 5000, 2000, 1000, 500]
# scale: (n, height, width, letter index in SCALECODE or None)
GRID = {500000: (2, 2.0, 3.0, 0), 250000: (4, 1.0, 1.5, 1), 200000: (6, 0.6666666666666666, 1.0, None),
        100000: (12, 0.3333333333333333, 0.5, 2), 50000: (24, 0.16666666666666666, 0.25, 3),
        25000: (48, 0.08333333333333333, 0.125, 4), 10000: (96, 0.041666666666666664, 0.0625, 5),
        5000: (192, 0.020833333333333332, 0.03125, 6), 2000: (576, 0.006944444444444444, 0.010416666666666666, 7),
        1000: (1152, 0.003472222222222222, 0.005208333333333333, 8),
        500: (2304, 0.001736111111111111, 0.0026041666666666665, 9)}
# scale: (parent scale, k, suffix kind)
DESCENT = {50000: (100000, 2, "mapword"), 25000: (50000, 2, "number"), 10000: (100000, 8, "parenthesised"),
           5000: (10000, 2, "mapword5000"), 2000: (5000, 3, "number"), 1000: (2000, 2, "number"),
           500: (1000, 2, "number")}


def corner(code):
    m = re.search(CORNER, code, FLAGS)
    if m is None:
        raise Exception("Invalid [code] parameter.")
    index = MAPCODE.find(m.group(2).upper())
    if index < 0:
        raise Exception("Invalid [code] parameter.")
    south = 4 * index
    if m.group(1).upper() == "S":
        south = -(south + 4)
    return {"longitude": (int(m.group(3)) - 1) * 6 - 180, "latitude": south}


def _result(scale, north, south, west, east):
    return {"scale": scale, "boundary": {"north": north, "south": south, "west": west, "east": east}}


def _new_style_text(parameter, letter, row, col):
    fmt = "{:0>4d}" if letter in "JK" else "{:0>3d}"
    return "".join(parameter + [letter, fmt.format(row), fmt.format(col)])


def parse(code):
    m = re.search(HYPHEN_HEAD, code, FLAGS) or re.search(COMPACT_HEAD, code, FLAGS)
    if m is None:
        raise Exception("Unable to recognize [code] parameter.")
    parameter = ["S" if m.group(1).upper() == "S" else "N", m.group(2).upper(), m.group(3)]
    lon, lat = corner("".join(parameter)).values()
    rest = m.group(7).strip()
    if not rest:
        return _result(1000000, lat + 4, lat, lon, lon + 6)
    s = re.search(NEW_BI, rest, FLAGS) or re.search(NEW_JK, rest, FLAGS)
    if s:
        letter, row_text, col_text = s.group(1).upper(), s.group(2), s.group(3)
        row, col = int(row_text), int(col_text)
        if not row * col > 0:
            raise Exception("[{} {}] should be greater than 0 in [code] parameter.".format(row_text, col_text))
        if row > 2304:
            raise Exception("[{}] should be between [1～2304] in [code] parameter.".format(row_text))
        if col > 2304:
            raise Exception("[{}] should be between [1～2304] in [code] parameter.".format(col_text))
        if letter not in NEW_SCALES:
            raise Exception("[{}] should be one of [BCDEFGHIJK] in [code] parameter.".format(letter))
        scale, n = NEW_SCALES[letter]
        if row > n:
            raise Exception("[{}] should be between [1～{}] in [code] parameter.".format(row_text, n))
        if col > n:
            raise Exception("[{}] should be between [1～{}] in [code] parameter.".format(col_text, n))
        return _result(scale, (lat + ((n - row) * 4.0) / n) + 4.0 / n, lat + ((n - row) * 4.0) / n,
                       lon + ((col - 1) * 6.0) / n, (lon + ((col - 1) * 6.0) / n) + 6.0 / n)
    return _old_style(code, rest, parameter, lon, lat)


def _by_letter(p):
    return math.ceil((p + 0.5) / 2), p % 2 + 1


def _by_number(n, k):
    return math.ceil((n - 0.5) / k), (n - 1) % k + 1


def _old_style(code, rest, parameter, lon, lat):
    m = re.search(r"^\s*-\s*([A-D])\s*$", rest, FLAGS)
    if m:
        row, col = _by_letter(MAPWORD.index(m.group(1).upper()))
        return parse(_new_style_text(parameter, "B", row, col))
    m = re.search(r"^\s*-\s*\[(\d{1,2})\]\s*$", rest, FLAGS)
    if m:
        n = int(m.group(1))
        if not 0 < n <= 16:
            raise Exception("[{}] should be between [1～16] in [code] parameter.".format(m.group(1)))
        row, col = _by_number(n, 4)
        return parse(_new_style_text(parameter, "C", row, col))
    m = re.search(r"^\s*-\s*\((\d{1,2})\)\s*$", rest, FLAGS)
    if m:
        n = int(m.group(1))
        if not 0 < n <= 36:
            raise Exception("[{}] should be between [1～36] in [code] parameter.".format(m.group(1)))
        row = (n - 1) // 6 + 1
        col = n - (row - 1) * 6
        return _result(200000, lat + (6 - row) * 4.0 / 6 + 0.6666666666666666, lat + (6 - row) * 4.0 / 6,
                       lon + (col - 1) * 6.0 / 6, lon + (col - 1) * 6.0 / 6 + 1.0)
    m = re.search(r"^\s*-\s*(\d{1,3})(.*)$", rest, FLAGS)
    if not m:
        raise Exception("Invalid [code] parameter.")
    n = int(m.group(1))
    if not 0 < n <= 144:
        raise Exception("[{}] should be between [1～144] in [code] parameter.".format(m.group(1)))
    row100000, col100000 = _by_number(n, 12)
    after = m.group(2).strip()
    if not after:
        return parse(_new_style_text(parameter, "D", row100000, col100000))
    m = re.search(r"^\s*-\s*([A-D])(.*)$", after, FLAGS)
    if not m:
        return _ten_thousand(after, parameter, row100000, col100000)
    r, c = _by_letter(MAPWORD.index(m.group(1).upper()))
    row50000, col50000 = (row100000 - 1) * 2 + r, (col100000 - 1) * 2 + c
    after = m.group(2)
    if not after:
        return parse(_new_style_text(parameter, "E", row50000, col50000))
    m = re.search(r"^\s*-\s*([1-4])\s*$", after, FLAGS)
    if not m:
        raise Exception("[{}] should be between [1～4] in [code] parameter.".format(code))
    r, c = _by_number(int(m.group(1)), 2)
    return parse(_new_style_text(parameter, "F", (row50000 - 1) * 2 + r, (col50000 - 1) * 2 + c))


def _ten_thousand(text, parameter, row, col):
    m = re.search(r"^\s*-\s*\((\d{1,2})\)(.*)$", text, FLAGS)
    if not m:
        raise Exception("Invalid [code] parameter.")
    n = int(m.group(1))
    if not 0 < n <= 64:
        raise Exception("[{}] should be between [1～64] in [code] parameter.".format(m.group(1)))
    r, c = _by_number(n, 8)
    row, col = (row - 1) * 8 + r, (col - 1) * 8 + c
    text = m.group(2).strip()
    if not text:
        return parse(_new_style_text(parameter, "G", row, col))
    m = re.search(r"^\s*-\s*([abcd])(.*)$", text, FLAGS)
    if not m:
        raise Exception("Invalid [code] parameter.")
    r, c = _by_letter(MAPWORD5000.index(m.group(1).lower()))
    row, col = (row - 1) * 2 + r, (col - 1) * 2 + c
    text = m.group(2).strip()
    if not text:
        return parse(_new_style_text(parameter, "H", row, col))
    for pattern, k, letter, last in ((r"^\s*-\s*([1-9])(.*)$", 3, "I", False),
                                     (r"^\s*-\s*([1-4])(.*)$", 2, "J", False),
                                     (r"^\s*-\s*([1-4])(.*)$", 2, "K", True)):
        m = re.search(pattern, text, FLAGS)
        if not m:
            raise Exception("Invalid [code] parameter.")
        r, c = _by_number(int(m.group(1)), k)
        row, col = (row - 1) * k + r, (col - 1) * k + c
        if last:
            break
        text = m.group(2).strip()
        if not text:
            return parse(_new_style_text(parameter, letter, row, col))
    return parse(_new_style_text(parameter, "K", row, col))


def _rounded_sheets_before(position, corner, N, span):
    """floor(((position - corner) * N) / span) alone: the same count off the lines."""
    return math.floor(((position - corner) * N) / span)


def _sheets_before(position, corner, N, span):
    """The rows south of, or the columns west of, the sheet holding the position in its
    1:1,000,000 sheet: floor(((position - corner) * N) / span), checked against the
    lower bound of that sheet and of the next as the bounds write them,
    corner + ((count * span) / N). The position lies at or above the first and below
    the second. Off the lines the floor is that count already; within rounding of a line
    the floor of the rounded quotient may fall on either side of it, and not on the same
    side at every scale."""
    count = _rounded_sheets_before(position, corner, N, span)
    if position < corner + ((count * span) / N):
        return count - 1
    if position >= corner + (((count + 1) * span) / N):
        return count + 1
    return count


def sheet(longitude, latitude, scale=1000000, lines_checked=True):
    """MapGrid.map; with lines_checked false, the rows and columns come from the rounded
    quotient alone at every scale (what the tools compare `map` with off the lines)."""
    longitude, latitude = float(longitude), float(latitude)
    if not -180 <= longitude <= 180:
        raise Exception("[{}] should be between [-180 ～ +180] in [longitude] parameter.".format(longitude))
    if not -90 <= latitude <= 90:
        raise Exception("[{}] should be between [-90 ～ +90] in [latitude] parameter.".format(latitude))
    row_index = math.floor(abs(latitude) / 4)
    sign = "" if latitude >= 0 else "S"
    band = MAPCODE[row_index]
    column = math.floor(longitude / 6) + 31
    new1000000 = "{}{}{:0>2d}".format(sign, band, column)
    old1000000 = "{}{}-{:0>2d}".format(sign, band, column)
    lon1000000, lat1000000 = corner(new1000000).values()
    if scale not in SCALES:
        raise Exception("[{}] Should be one of [1000000, 500000, 250000, 200000, 100000, 50000, 25000, 10000, "
                        "5000, 2000, 1000, 500] in [scale] parameter.".format(scale))
    if scale == 1000000:
        return {"new": new1000000, "old": old1000000,
                "boundary": {"north": lat1000000 + 4, "south": lat1000000, "west": lon1000000,
                             "east": lon1000000 + 6}}
    n, height, width, letter = GRID[scale]
    N = float(n)
    count = _sheets_before if lines_checked else _rounded_sheets_before
    row = n - count(latitude, lat1000000, N, 4.0)
    col = count(longitude, lon1000000, N, 6.0) + 1
    row, col = min(max(row, 1), n), min(max(col, 1), n)
    if letter is not None:
        fmt = "{}{}{:0>4d}{:0>4d}" if n >= 1152 else "{}{}{:0>3d}{:0>3d}"
        new = fmt.format(new1000000, SCALECODE[letter], row, col)
    if scale == 500000:
        old = "{}-{}".format(old1000000, MAPWORD[(row - 1) * 2 + col - 1])
    elif scale == 250000:
        old = "{}-[{}]".format(old1000000, (row - 1) * 4 + col)
    elif scale == 200000:
        new = old = "{}{}-{:0>2d}-({:0>2d})".format(sign, band, column, (row - 1) * 6 + col)
    elif scale == 100000:
        old = "{}-{}".format(old1000000, (row - 1) * 12 + col)
    else:
        parent, k, kind = DESCENT[scale]
        parent_old = sheet(longitude, latitude, parent, lines_checked)["old"]
        p = (((row - 1) % k + 1) - 1) * k + ((col - 1) % k + 1)
        if kind == "mapword":
            old = "{}-{}".format(parent_old, MAPWORD[p - 1])
        elif kind == "mapword5000":
            old = "{}-{}".format(parent_old, MAPWORD5000[p - 1])
        elif kind == "parenthesised":
            old = "{}-({})".format(parent_old, p)
        else:
            old = "{}-{}".format(parent_old, p)
    south = lat1000000 + (((n - row) * 4.0) / N)
    north = (lat1000000 + (((n - row) * 4.0) / N)) + height
    west = lon1000000 + (((col - 1) * 6.0) / N)
    east = (lon1000000 + (((col - 1) * 6.0) / N)) + width
    return {"new": new, "old": old, "boundary": {"north": north, "south": south, "west": west, "east": east}}


ZOOMS = {15: (1000, 0.005208333333333333, 0.003472222222222222), 14: (2000, 0.010416666666666666, 0.006944444444444444),
         13: (5000, 0.03125, 0.020833333333333332), 12: (10000, 0.0625, 0.041666666666666664),
         11: (25000, 0.125, 0.08333333333333333), 10: (50000, 0.25, 0.16666666666666666),
         9: (100000, 0.5, 0.3333333333333333), 8: (200000, 1.0, 0.6666666666666666), 7: (250000, 1.5, 1.0),
         6: (500000, 3.0, 2.0)}


def grid(north, south, west, east, zoom=0, summary=False):
    """MapGrid.grid (a generator: nothing runs before the first item)."""
    north, south, west, east = float(north), float(south), float(west), float(east)
    if not -90 <= north <= 90:
        raise Exception("[{}] should be between [-90 ～ +90] in [north] parameter.".format(north))
    if not -90 <= south <= 90:
        raise Exception("[{}] should be between [-90 ～ +90] in [south] parameter.".format(south))
    if north < south:
        raise Exception("[north:{}] should be greater than [south:{}] in parameters.".format(north, south))
    if not -180 <= west <= 180:
        raise Exception("[{}] should be between [-180 ～ +180] in [west] parameter.".format(west))
    if not -180 <= east <= 180:
        raise Exception("[{}] should be between [-180 ～ +180] in [east] parameter.".format(east))
    if west > east:
        raise Exception("[east:{}] should be greater than [west:{}] in parameters.".format(east, west))
    if zoom >= 16:
        scale, d_lng, d_lat = 500, 0.0026041666666666665, 0.001736111111111111
    else:
        scale, d_lng, d_lat = ZOOMS.get(zoom, (1000000, 6.0, 4.0))
    north_grid = math.ceil(north / d_lat) * d_lat
    south_grid = math.floor(south / d_lat) * d_lat
    west_grid = math.floor(west / d_lng) * d_lng
    east_grid = math.ceil(east / d_lng) * d_lng
    if summary:
        yield {"count": [int((east_grid - west_grid) // d_lng) + 1, int((north_grid - south_grid) // d_lat) + 1],
               "step": [d_lng, d_lat], "scale": scale}
        return
    lng = west_grid
    while lng <= east_grid:
        if west <= lng <= east:
            yield {"remarks": "longitude", "type": "LineString",
                   "coordinates": [[lng, south if south > south_grid else south_grid],
                                   [lng, north if north < north_grid else north_grid]], "scale": scale}
        lng += d_lng
    lat = south_grid
    while lat <= north_grid:
        if south <= lat <= north:
            yield {"remarks": "latitude", "type": "LineString",
                   "coordinates": [[west if west > west_grid else west_grid, lat],
                                   [east if east < east_grid else east_grid, lat]], "scale": scale}
        lat += d_lat
