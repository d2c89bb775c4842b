"""Plain-Python transcriptions of the projection formulas, as independent references.

The extension evaluates these formulas in C++; evaluated here by the interpreter itself
(its float arithmetic, `math` functions, `re` engine, `round` and `int`), they give the
values the extension must match bit for bit, and the exceptions it must raise. Each
function takes the table record values it needs as arguments.
"""

import math
import re
import types

DECIMAL = r"^\s*([+-]?)([0-3]?[0-9]{1,2}((\.\d*)|()))\s*(度|°)?\s*$"
COMPACT = (r"^\s*([\-+]?)([0-3]?[0-9]{1,2})(([0-5][0-9])|(60))((([0-5][0-9])|(60))((\.\d*)|()))"
           r"(度|°)?\s*$")
MARKED = (r"^\s*([\-+]?)(([0-3]?\d{1,2})[°度])?((([0-5]?\d)|(60))[′分])?"
          r"(((([0-5]?\d)|(60))((\.\d*)|()))[″秒])?\s*$")


def zone(longitude, zone_code=6):
    longitude = float(longitude)
    if not -180 <= longitude <= 180:
        raise Exception("Invalid [longitude: {}] parameter. Should be between -180 and +180.".format(longitude))
    if zone_code != 3:
        zone_code = 6
    circle360 = (longitude + 360) % 360
    if zone_code == 3:
        n = int((circle360 + 0.5 * zone_code) // zone_code)
        return n if n > 1 else 1
    return int((circle360 + zone_code) // zone_code)


def central_meridian(longitude=None, zone_number=None, zone_code=6):
    if longitude is not None:
        zone_number = zone(longitude, zone_code)
    if zone_number is None:
        raise Exception("Invalid [zone] parameter.")
    if zone_code != 3:
        zone_code = 6
    if zone_code == 3:
        if not 1 <= zone_number <= 120:
            raise Exception("Invalid [zone: {}] parameter. Should be between 1 and 120.".format(zone_number))
        return zone_number * 3 - 0 if zone_number <= 60 else zone_number * 3 - 360
    if not 1 <= zone_number <= 60:
        raise Exception("Invalid [zone: {}] parameter. Should be between 1 and 60.".format(zone_number))
    return (zone_number - 0.5) * 6 - 0 if zone_number <= 30 else (zone_number - 0.5) * 6 - 360


def angle(deg=None, dms=None, digit=None):
    if deg is not None:
        text = deg if isinstance(deg, str) else str(deg)
        match = re.search(DECIMAL, text)
        if match is None:
            raise Exception("Invalid [deg] parameter.")
        sign = match.group(1) == "-"
        value = float(match.group(2))
        if not value <= 360:
            raise Exception("[{}] should be between [-360 ～ +360] in [deg] parameter.".format(value))
        d = math.floor(value)
        m = math.floor((value - d) * 60)
        s = (value - d) * 3600.0 - m * 60.0
        if s >= 60.0:
            s = s - 60
            m = m + 1
        if m >= 60:
            m = m - 60
            d = d + 1
        seconds = s if digit is None else round(s, abs(int(digit)))
        return "{}{}°{}′{}″".format("-" if sign else "", d, m, seconds)
    if dms is not None:
        text = dms if isinstance(dms, str) else str(dms)
        match = re.search(DECIMAL, text)
        if match is not None:
            result = float(match.group(2))
            if match.group(1) == "-":
                result = -result
        else:
            match = re.search(COMPACT, text)
            if match is not None:
                sign = match.group(1) == "-"
                d, m, s = int(match.group(2)), int(match.group(3)), float(match.group(6))
            else:
                match = re.search(MARKED, text)
                if match is None:
                    raise Exception("Invalid [dms] parameter.")
                sign = match.group(1) == "-"
                d = int(match.group(3)) if match.group(3) is not None else 0
                m = int(match.group(5)) if match.group(5) is not None else 0
                s = float(match.group(9)) if match.group(9) is not None else 0.0
            f = -1 if sign else 1
            result = f * ((d + m / 60.0) + s / 3600.0)
        if not abs(result) <= 360:
            raise Exception("[{}] should be between [-360 ～ +360] in [dms] parameter.".format(dms))
        return result if digit is None else round(result, abs(int(digit)))
    raise Exception("Invalid parameter.")


def web_mercator_forward(a, longitude, latitude):
    if not -180 <= longitude <= 180:
        raise Exception("Invalid [longitude: {}] parameter. Should be between -180 and +180.".format(longitude))
    if not -90 <= latitude <= 90:
        raise Exception("Invalid [latitude: {}] parameter. Should be between -90 and +90.".format(latitude))
    return (math.radians(longitude) * a, math.log(math.tan(math.radians(90 + latitude) / 2)) * a)


def web_mercator_inverse(a, x, y):
    return (math.degrees(x / a), math.degrees(2 * math.atan(math.exp(y / a)) - math.pi / 2))


def geodesics(cls, point1, point2, crs=1984):
    """Vincenty's inverse method exactly as the operation writes it (None: no convergence),
    reading the record cls.datum[crs] for its flattening before the iteration and again
    for its axis after it."""
    if point1[0] == point2[0] and point1[1] == point2[1]:
        return 0.0
    f = cls.datum[crs].f
    U1 = math.atan((1 - f) * math.tan(math.radians(point1[1])))
    U2 = math.atan((1 - f) * math.tan(math.radians(point2[1])))
    L = math.radians(point2[0] - point1[0])
    Lambda = L
    sinU1, cosU1 = math.sin(U1), math.cos(U1)
    sinU2, cosU2 = math.sin(U2), math.cos(U2)
    for _ in range(200):
        sinLambda, cosLambda = math.sin(Lambda), math.cos(Lambda)
        sinSigma = math.sqrt((cosU2 * sinLambda) ** 2 + (cosU1 * sinU2 - sinU1 * cosU2 * cosLambda) ** 2)
        if sinSigma == 0:
            return 0.0
        cosSigma = sinU1 * sinU2 + cosU1 * cosU2 * cosLambda
        sigma = math.atan2(sinSigma, cosSigma)
        sinAlpha = cosU1 * cosU2 * sinLambda / sinSigma
        cosSqAlpha = 1 - sinAlpha ** 2
        try:
            cos2SigmaM = cosSigma - 2 * sinU1 * sinU2 / cosSqAlpha
        except ZeroDivisionError:
            cos2SigmaM = 0
        C = f / 16 * cosSqAlpha * (4 + f * (4 - 3 * cosSqAlpha))
        LambdaPrev = Lambda
        Lambda = L + (1 - C) * f * sinAlpha * (sigma + C * sinSigma * (
            cos2SigmaM + C * cosSigma * (-1 + 2 * cos2SigmaM ** 2)))
        if abs(Lambda - LambdaPrev) < 1e-12:
            break
    else:
        return None
    a = cls.datum[crs].a
    b = (1 - f) * a
    uSq = cosSqAlpha * (a ** 2 - b ** 2) / b ** 2
    A = 1 + uSq / 16384 * (4096 + uSq * (-768 + uSq * (320 - 175 * uSq)))
    B = uSq / 1024 * (256 + uSq * (-128 + uSq * (74 - 47 * uSq)))
    deltaSigma = B * sinSigma * (cos2SigmaM + B / 4 * (cosSigma * (-1 + 2 * cos2SigmaM ** 2) - B / 6 * cos2SigmaM * (
        -3 + 4 * sinSigma ** 2) * (-3 + 4 * cos2SigmaM ** 2)))
    return b * A * (sigma - deltaSigma)


def vincenty(a, f, point1, point2):
    """geodesics on a table whose record holds the axis `a` and the flattening `f`."""
    record = types.SimpleNamespace(a=a, f=f)
    return geodesics(types.SimpleNamespace(datum={1984: record}), point1, point2)
