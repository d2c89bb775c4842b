"""A tight plain-Python transcription of MapGrid.map and MapGrid.parse, the peer of the
map-sheet benchmark.

The same rules and the same arithmetic as the extension, written as fast as plain Python
writes them: `math.floor` and `str.format` on the numbers (a position near a sheet line
checked against the bounds as written), the 1:1,000,000 corner from the numbers already
at hand, the parent sheet's old number by a direct call, and sheet-number texts read with
`str` methods instead of regular expressions. `map` is complete (every
scale, message and clamped edge); `parse` reads one-line ASCII texts, the only kind the
benchmark gives it, and refuses the others with NotImplementedError rather than answering them
differently.
"""

import math

MAPCODE = "ABCDEFGHIJKLMNOPQRSTUVW"
MAPWORD = "ABCD"
MAPWORD5000 = "abcd"
SCALECODE = "BCDEFGHIJK"

_floor = math.floor
_ceil = math.ceil

_NEW1 = "{}{}{:0>2d}".format
_OLD1 = "{}{}-{:0>2d}".format
_NEW3 = "{}{}{:0>3d}{:0>3d}".format
_NEW4 = "{}{}{:0>4d}{:0>4d}".format
_TWO_HUNDRED = "{}{}-{:0>2d}-({:0>2d})".format
_SUFFIX = "{}-{}".format
_BRACKETED = "{}-[{}]".format
_PARENTHESISED = "{}-({})".format

_LONGITUDE = "[{}] should be between [-180 ～ +180] in [longitude] parameter.".format
_LATITUDE = "[{}] should be between [-90 ～ +90] in [latitude] parameter.".format
_SCALE = ("[{}] Should be one of [1000000, 500000, 250000, 200000, 100000, 50000, 25000, 10000, 5000, 2000, "
          "1000, 500] in [scale] parameter.").format
_INVALID = "Invalid [code] parameter."

# How the old-style number of a scale is made.
QUARTER, BRACKETED, TWO_HUNDRED, HUNDRED, LETTER, LOWER, NUMBER, PARENTHESISED = range(8)

# scale: (n, N, height, width, new-style format, scale letter, old-style kind, parent scale, k)
_LEVELS = {
    500000: (2, 2.0, 2.0, 3.0, _NEW3, SCALECODE[0], QUARTER, None, 0),
    250000: (4, 4.0, 1.0, 1.5, _NEW3, SCALECODE[1], BRACKETED, None, 0),
    200000: (6, 6.0, 0.6666666666666666, 1.0, None, None, TWO_HUNDRED, None, 0),
    100000: (12, 12.0, 0.3333333333333333, 0.5, _NEW3, SCALECODE[2], HUNDRED, None, 0),
    50000: (24, 24.0, 0.16666666666666666, 0.25, _NEW3, SCALECODE[3], LETTER, 100000, 2),
    25000: (48, 48.0, 0.08333333333333333, 0.125, _NEW3, SCALECODE[4], NUMBER, 50000, 2),
    10000: (96, 96.0, 0.041666666666666664, 0.0625, _NEW3, SCALECODE[5], PARENTHESISED, 100000, 8),
    5000: (192, 192.0, 0.020833333333333332, 0.03125, _NEW3, SCALECODE[6], LOWER, 10000, 2),
    2000: (576, 576.0, 0.006944444444444444, 0.010416666666666666, _NEW3, SCALECODE[7], NUMBER, 5000, 3),
    1000: (1152, 1152.0, 0.003472222222222222, 0.005208333333333333, _NEW4, SCALECODE[8], NUMBER, 2000, 2),
    500: (2304, 2304.0, 0.001736111111111111, 0.0026041666666666665, _NEW4, SCALECODE[9], NUMBER, 1000, 2),
}


# Near a whole number the rounded quotient may lie on either side of the sheet line it
# stands for: there the count is taken from the lines as the bounds write them.
_NEAR = 2.0 ** -20
_FAR = 1.0 - _NEAR


def _on_line(position, corner, N, span, count):
    if position < corner + ((count * span) / N):
        return count - 1
    if position >= corner + (((count + 1) * span) / N):
        return count + 1
    return count


def map_sheet(longitude, latitude, scale=1000000):
    """MapGrid.map."""
    longitude = float(longitude)
    latitude = float(latitude)
    if not -180.0 <= longitude <= 180.0:
        raise Exception(_LONGITUDE(longitude))
    if not -90.0 <= latitude <= 90.0:
        raise Exception(_LATITUDE(latitude))
    row_index = _floor(abs(latitude) / 4)
    sign = "" if latitude >= 0 else "S"
    band = MAPCODE[row_index]
    column = _floor(longitude / 6) + 31
    if column > 60:  # the corner service knows no zone 61
        raise Exception(_INVALID)
    lon1 = (column - 1) * 6 - 180
    lat1 = -(4 + 4 * row_index) if sign else 4 * row_index
    level = _LEVELS.get(scale)
    if level is None:
        if scale != 1000000:
            raise Exception(_SCALE(scale))
        return {"new": _NEW1(sign, band, column), "old": _OLD1(sign, band, column),
                "boundary": {"north": lat1 + 4, "south": lat1, "west": lon1, "east": lon1 + 6}}
    n, N, height, width, new_format, letter, kind, parent, k = level
    quotient = ((latitude - lat1) * N) / 4.0
    below = _floor(quotient)
    if not _NEAR < quotient - below < _FAR:
        below = _on_line(latitude, lat1, N, 4.0, below)
    row = n - below
    quotient = ((longitude - lon1) * N) / 6.0
    before = _floor(quotient)
    if not _NEAR < quotient - before < _FAR:
        before = _on_line(longitude, lon1, N, 6.0, before)
    col = before + 1
    if row < 1:
        row = 1
    elif row > n:
        row = n
    if col < 1:
        col = 1
    elif col > n:
        col = n
    if kind == TWO_HUNDRED:
        new = old = _TWO_HUNDRED(sign, band, column, (row - 1) * 6 + col)
    else:
        new = new_format(_NEW1(sign, band, column), letter, row, col)
        if kind == HUNDRED:
            old = _SUFFIX(_OLD1(sign, band, column), (row - 1) * 12 + col)
        elif kind == QUARTER:
            old = _SUFFIX(_OLD1(sign, band, column), MAPWORD[(row - 1) * 2 + col - 1])
        elif kind == BRACKETED:
            old = _BRACKETED(_OLD1(sign, band, column), (row - 1) * 4 + col)
        else:
            place = ((row - 1) % k) * k + (col - 1) % k + 1
            parent_old = map_sheet(longitude, latitude, parent)["old"]
            if kind == NUMBER:
                old = _SUFFIX(parent_old, place)
            elif kind == PARENTHESISED:
                old = _PARENTHESISED(parent_old, place)
            elif kind == LETTER:
                old = _SUFFIX(parent_old, MAPWORD[place - 1])
            else:
                old = _SUFFIX(parent_old, MAPWORD5000[place - 1])
    south = lat1 + (((n - row) * 4.0) / N)
    west = lon1 + (((col - 1) * 6.0) / N)
    return {"new": new, "old": old, "boundary": {"north": south + height, "south": south, "west": west,
                                                 "east": west + width}}


# ---------------------------------------------------------------------------
# parse

_NEW_STYLE = {"B": (500000, 2, 3), "C": (250000, 4, 3), "D": (100000, 12, 3), "E": (50000, 24, 3),
              "F": (25000, 48, 3), "G": (10000, 96, 3), "H": (5000, 192, 3), "I": (2000, 576, 3),
              "J": (1000, 1152, 4), "K": (500, 2304, 4)}
_ZONES = frozenset("{:0>2d}".format(z) for z in range(1, 61))


def _skip(text, i):
    end = len(text)
    while i < end and text[i].isspace():
        i += 1
    return i


def _head(code, hyphen):
    """The head of `code` in one form: (prefix, row letter with its asterisk, zone, rest)."""
    start = _skip(code, 0)
    for prefixed in (True, False):
        i = start
        prefix = ""
        if prefixed:
            if code[i:i + 1] not in ("N", "S", "n", "s"):
                continue
            prefix = code[i]
            i = _skip(code, i + 1)
        row = ""
        if code[i:i + 1] == "*":
            row, i = "*", i + 1
        letter = code[i:i + 1].upper()
        if not "A" <= letter <= "W":
            continue
        row += letter
        i = _skip(code, i + 1)
        if hyphen:
            if code[i:i + 1] != "-":
                continue
            i = _skip(code, i + 1)
        zone = code[i:i + 2]
        if zone not in _ZONES:
            continue
        return prefix, row, zone, code[i + 2:]
    return None


def _hyphen(text):
    """The index after a leading hyphen and the white space around it, or -1."""
    i = _skip(text, 0)
    if text[i:i + 1] != "-":
        return -1
    return _skip(text, i + 1)


def _digits(text, i, most):
    """The end of the run of decimal digits at i, when it holds 1 to `most` of them; else -1."""
    end = i
    while end < len(text) and text[end].isdecimal():
        end += 1
    return end if 0 < end - i <= most else -1


def parse(code):
    """MapGrid.parse on a one-line ASCII text."""
    if "\n" in code or not code.isascii():
        raise NotImplementedError("not among the benchmark's inputs")
    head = _head(code, True) or _head(code, False)
    if head is None:
        raise Exception("Unable to recognize [code] parameter.")
    prefix, row_letter, zone, rest = head
    parameter = ["S" if prefix.upper() == "S" else "N", row_letter, zone]
    if row_letter[0] == "*":
        raise Exception(_INVALID)
    band = MAPCODE.index(row_letter)
    lon = (int(zone) - 1) * 6 - 180
    lat = -(4 + 4 * band) if parameter[0] == "S" else 4 * band
    rest = rest.strip()
    if not rest:
        return {"scale": 1000000, "boundary": {"north": lat + 4, "south": lat, "west": lon, "east": lon + 6}}
    letter = rest[0].upper()
    style = _NEW_STYLE.get(letter)
    if style is not None:
        width = style[2]
        i = _skip(rest, 1)
        row_text = rest[i:i + width]
        i = _skip(rest, i + width)
        col_text = rest[i:i + width]
        if (len(row_text) == width and row_text.isdecimal() and len(col_text) == width and col_text.isdecimal()
                and _skip(rest, i + width) == len(rest)):
            return _new_style(letter, row_text, col_text, lon, lat)
    return _old_style(code, rest, parameter, lon, lat)


def _new_style(letter, row_text, col_text, lon, lat):
    row, col = int(row_text), int(col_text)
    if not row * col > 0:
        raise Exception("[{} {}] should be greater than 0 in [code] parameter.".format(row_text, col_text))
    if row > 2304:
        raise Exception("[{}] should be between [1～2304] in [code] parameter.".format(row_text))
    if col > 2304:
        raise Exception("[{}] should be between [1～2304] in [code] parameter.".format(col_text))
    scale, n, _ = _NEW_STYLE[letter]
    if row > n:
        raise Exception("[{}] should be between [1～{}] in [code] parameter.".format(row_text, n))
    if col > n:
        raise Exception("[{}] should be between [1～{}] in [code] parameter.".format(col_text, n))
    south = lat + ((n - row) * 4.0) / n
    west = lon + ((col - 1) * 6.0) / n
    return {"scale": scale, "boundary": {"north": south + 4.0 / n, "south": south, "west": west,
                                         "east": west + 6.0 / n}}


def _rewritten(parameter, letter, row, col):
    digits = "{:0>4d}" if letter in "JK" else "{:0>3d}"
    return parse("".join(parameter) + letter + digits.format(row) + digits.format(col))


def _old_style(code, rest, parameter, lon, lat):
    i = _hyphen(rest)
    if i < 0:
        raise Exception(_INVALID)
    opening = rest[i:i + 1]
    if opening.upper() in ("A", "B", "C", "D") and _skip(rest, i + 1) == len(rest):
        p = MAPWORD.index(opening.upper())
        return _rewritten(parameter, "B", p // 2 + 1, p % 2 + 1)
    if opening in ("[", "("):
        end = _digits(rest, i + 1, 2)
        closing = "]" if opening == "[" else ")"
        if end > 0 and rest[end:end + 1] == closing and _skip(rest, end + 1) == len(rest):
            digits = rest[i + 1:end]
            n = int(digits)
            if opening == "[":
                if not 0 < n <= 16:
                    raise Exception("[{}] should be between [1～16] in [code] parameter.".format(digits))
                return _rewritten(parameter, "C", (n - 1) // 4 + 1, (n - 1) % 4 + 1)
            if not 0 < n <= 36:
                raise Exception("[{}] should be between [1～36] in [code] parameter.".format(digits))
            row = (n - 1) // 6 + 1
            col = n - (row - 1) * 6
            return {"scale": 200000,
                    "boundary": {"north": lat + (6 - row) * 4.0 / 6 + 0.6666666666666666,
                                 "south": lat + (6 - row) * 4.0 / 6, "west": lon + (col - 1) * 6.0 / 6,
                                 "east": lon + (col - 1) * 6.0 / 6 + 1.0}}
    end = i
    while end < len(rest) and end < i + 3 and rest[end].isdecimal():
        end += 1
    if end == i:
        raise Exception(_INVALID)
    digits = rest[i:end]
    n = int(digits)
    if not 0 < n <= 144:
        raise Exception("[{}] should be between [1～144] in [code] parameter.".format(digits))
    row, col = (n - 1) // 12 + 1, (n - 1) % 12 + 1
    after = rest[end:].strip()
    if not after:
        return _rewritten(parameter, "D", row, col)
    i = _hyphen(after)
    if i >= 0 and after[i:i + 1].upper() in ("A", "B", "C", "D"):
        p = MAPWORD.index(after[i].upper())
        row, col = (row - 1) * 2 + p // 2 + 1, (col - 1) * 2 + p % 2 + 1
        after = after[i + 1:]
        if not after:
            return _rewritten(parameter, "E", row, col)
        j = _hyphen(after)
        if j < 0 or after[j:j + 1] not in ("1", "2", "3", "4") or _skip(after, j + 1) != len(after):
            raise Exception("[{}] should be between [1～4] in [code] parameter.".format(code))
        n = int(after[j])
        return _rewritten(parameter, "F", (row - 1) * 2 + (n - 1) // 2 + 1, (col - 1) * 2 + (n - 1) % 2 + 1)
    return _ten_thousand(after, parameter, row, col)


def _ten_thousand(text, parameter, row, col):
    i = _hyphen(text)
    end = _digits(text, i + 1, 2) if i >= 0 and text[i:i + 1] == "(" else -1
    if end < 0 or text[end:end + 1] != ")":
        raise Exception(_INVALID)
    digits = text[i + 1:end]
    n = int(digits)
    if not 0 < n <= 64:
        raise Exception("[{}] should be between [1～64] in [code] parameter.".format(digits))
    row, col = (row - 1) * 8 + (n - 1) // 8 + 1, (col - 1) * 8 + (n - 1) % 8 + 1
    text = text[end + 1:].strip()
    if not text:
        return _rewritten(parameter, "G", row, col)
    i = _hyphen(text)
    letter = text[i:i + 1].lower() if i >= 0 else ""
    if letter not in ("a", "b", "c", "d"):
        raise Exception(_INVALID)
    p = MAPWORD5000.index(letter)
    row, col = (row - 1) * 2 + p // 2 + 1, (col - 1) * 2 + p % 2 + 1
    text = text[i + 1:].strip()
    if not text:
        return _rewritten(parameter, "H", row, col)
    for digits_allowed, k, letter in (("123456789", 3, "I"), ("1234", 2, "J"), ("1234", 2, "K")):
        i = _hyphen(text)
        digit = text[i:i + 1] if i >= 0 else ""
        if digit == "" or digit not in digits_allowed:
            raise Exception(_INVALID)
        n = int(digit)
        row, col = (row - 1) * k + (n - 1) // k + 1, (col - 1) * k + (n - 1) % k + 1
        if letter == "K":
            break
        text = text[i + 1:].strip()
        if not text:
            return _rewritten(parameter, letter, row, col)
    return _rewritten(parameter, "K", row, col)
