"""The projection formulas written out in plain Python, term by term in the order the
toolkit promises to evaluate them (products and quotients from the left, squares
through math.pow). Comparing the module with these on many points pins its results
to the last bit; the accuracy itself is checked separately against PROJ.

The semi-major axis `a` and the flattening `f` default to the class table's values of
the system; given, they enter the formulas unconverted, as a record a script made holds
them (a numpy int, a fraction, a decimal): the interpreter's own arithmetic then decides
the types of the results and the first operation that fails.

Only the formulas are here: argument checks and messages are tested directly."""

import math
from math import pi

GK_SERIES = {
    1954: (0.006693421622965863, 0.006738525414683408, 1.00505177390264, 0.00253118883004163,
           2.65613240640923e-06, 3.46857013689054e-09, 4.91369956981997e-12,
           7.25789039272222e-15, 1.07308289277072e-17),
    1980: (0.006694384999587975, 0.00673950181947295, 1.00505250559297, 0.00253155620900067,
           2.65690155540383e-06, 3.47007559905791e-09, 4.91654216666523e-12,
           7.26313725279036e-15, 1.07400991193685e-17),
    1984: (0.006694379990096569, 0.006739496742231083, 1.00505250178823, 0.00253155429865335,
           2.65689755559121e-06, 3.47006776962726e-09, 4.91652738216042e-12,
           7.2631099616205e-15, 1.07400508977617e-17),
    2000: (0.0066943800229006855, 0.006739496775478855, 1.00505250181315, 0.00253155431116305,
           2.65689758178354e-06, 3.47006782089741e-09, 4.91652747897505e-12,
           7.26311014033353e-15, 1.07400512135351e-17),
}

AXES = {1954: 6378245.0, 1980: 6378140.0, 1984: 6378137.0, 2000: 6378137.0}
FLATTENINGS = {1954: 1 / 298.3, 1980: 1 / 298.257, 1984: 1 / 298.257223563,
               2000: 1 / 298.257222101}


def gk_forward(longitude, latitude, central_meridian, zone, crs=2000, a=None):
    """(easting with zone, northing) about a known meridian and zone prefix."""
    a = AXES[crs] if a is None else a
    e12, e22, a1, b1, c1, d1, e1, f1, g1 = GK_SERIES[crs]
    b = latitude * pi / 180
    deltal = (longitude - central_meridian) * pi / 180
    deltal2 = deltal * deltal
    t = math.tan(b)
    t2 = t * t
    t4 = t2 * t2
    cosb = math.cos(b)
    cosb2 = cosb * cosb
    yy = e22 * cosb2
    n = math.sqrt(1 - e12 * math.pow(math.sin(b), 2))
    cartesian_x = a * ((1 - e12) * (a1 * b - b1 * math.sin(2 * b) + c1 * math.sin(4 * b)
                                    - d1 * math.sin(6 * b) + e1 * math.sin(8 * b)
                                    - f1 * math.sin(10 * b) + g1 * math.sin(12 * b))
                       + t * cosb2 * deltal2 * (0.5 + cosb2 * deltal2 * (
                           (5 - t2 + 9 * yy + 4 * yy * yy) / 24
                           + (61 - 58 * t2 + t4) * cosb2 * deltal2 / 720)) / n)
    cartesian_y = a * (deltal * cosb * (1 + cosb2 * deltal2 * (
        (1 - t2 + yy) / 6
        + (5 - 18 * t2 + t4 + 14 * yy - 58 * yy * t2) * cosb2 * deltal2 / 120))) / n
    return zone * 1000000.0 + 500000.0 + cartesian_y, cartesian_x


def gk_inverse(x, y, central_meridian, crs=2000, a=None):
    """(longitude, latitude) from a northing and an easting already stripped of the
    zone number and the false easting."""
    a = AXES[crs] if a is None else a
    e12, e22, a1, b1, c1, d1, e1, f1, g1 = GK_SERIES[crs]
    a0 = a * (1 - e12)
    b0 = x / (a * (1 - e12)) * a1
    bf = 0.0
    delta = 2.777777777777778e-09 * pi / 180
    passes = 0
    while abs(bf - b0) > delta and passes < 50:
        passes += 1
        bf = b0
        fb = a0 * (a1 * bf - b1 * math.sin(2 * bf) + c1 * math.sin(4 * bf) - d1 * math.sin(6 * bf)
                   + e1 * math.sin(8 * bf) - f1 * math.sin(10 * bf) + g1 * math.sin(12 * bf))
        fb1 = a0 * (a1 - (2 * b1) * math.cos(2 * bf) + (4 * c1) * math.cos(4 * bf)
                    - (6 * d1) * math.cos(6 * bf) + (8 * e1) * math.cos(8 * bf)
                    - (10 * f1) * math.cos(10 * bf) + (12 * g1) * math.cos(12 * bf))
        b0 = bf + (x - fb) / fb1
    sinbf = math.sin(bf)
    sqrtsinbf2 = math.sqrt(1 - e12 * sinbf * sinbf)
    n = a / sqrtsinbf2
    t = math.tan(bf)
    t2 = t * t
    t4 = t2 * t2
    cosbf = math.cos(bf)
    yy = e22 * cosbf * cosbf
    yn = y / n
    yn2 = yn * yn
    longitude = central_meridian + yn * (1 - (1 + 2 * t2 + yy) * yn2 / 6 + (
        5 + 28 * t2 + 24 * t4 + 6 * yy + 8 * yy * t2) * yn2 * yn2 / 120) / cosbf * 180 / pi
    latitude = (bf - t / (2 * a0 / math.pow(sqrtsinbf2, 3)) * y * yn * (
        1 - (5 + 3 * t2 + yy - 9 * yy * t2) * yn2 / 12
        + (61 + 90 * t2 + 45 * t4) * yn2 * yn2 / 360)) * 180 / pi
    return longitude, latitude


def albers_cone(central_meridian, origin_latitude, parallel1, parallel2, crs=2000, a=None):
    rad = pi / 180
    parallel1 = parallel1 * rad
    parallel2 = parallel2 * rad
    n = 0.5 * (math.sin(parallel1) + math.sin(parallel2))
    c = math.pow(math.cos(parallel1), 2) + 2 * n * math.sin(parallel1)
    ro0 = math.sqrt(c - 2 * n * math.sin(math.radians(origin_latitude))) / n
    return AXES[crs] if a is None else a, n, c, ro0, central_meridian


def albers_forward(cone, longitude, latitude):
    a, n, c, ro0, central_meridian = cone
    cita = n * (math.radians(longitude) - math.radians(central_meridian))
    ro = math.sqrt(c - 2 * n * math.sin(math.radians(latitude))) / n
    return ro * math.sin(cita) * a, (ro0 - ro * math.cos(cita)) * a


def albers_inverse(cone, x, y):
    a, n, c, ro0, central_meridian = cone
    x = x / a
    y = y / a
    # a southern cone takes both arguments of the arctangent times -1
    if n < 0:
        longitude = math.degrees(math.radians(central_meridian) + math.atan2(-1 * x, -1 * (ro0 - y)) / n)
    else:
        longitude = math.degrees(math.radians(central_meridian) + math.atan2(x, ro0 - y) / n)
    latitude = math.degrees(math.asin(
        (c - math.pow(math.sqrt(x * x + (ro0 - y) * (ro0 - y)), 2) * n * n) / (2 * n)))
    return longitude, latitude


def taken_as_double(value):
    """A parameter declared "float" of the ellipsoid functions, as the interpreter's
    real-number conversion takes it (which, unlike float(), refuses a text)."""
    if isinstance(value, (str, bytes, bytearray)):
        raise TypeError(f"must be real number, not {type(value).__name__}")
    return float(value)


def calc_m(phi, es):
    phi, es = taken_as_double(phi), taken_as_double(es)
    return math.cos(phi) / math.sqrt(1 - es * math.pow(math.sin(phi), 2))


def calc_t(phi, e):
    phi, e = taken_as_double(phi), taken_as_double(e)
    esinphi = e * math.sin(phi)
    return math.tan(pi / 4 - phi / 2) / math.pow((1 - esinphi) / (1 + esinphi), e / 2)


def calc_r(a, F, t, n):
    a, F, t, n = taken_as_double(a), taken_as_double(F), taken_as_double(t), taken_as_double(n)
    return (a * F) * math.pow(t, n)


def calc_phi(t_i, e, phi):
    t_i, e, phi = taken_as_double(t_i), taken_as_double(e), taken_as_double(phi)
    esinphi = e * math.sin(phi)
    return pi / 2 - 2 * math.atan(t_i * math.pow((1 - esinphi) / (1 + esinphi), e / 2))


def solve_phi(t_i, e, init):
    t_i, e, init = taken_as_double(t_i), taken_as_double(e), taken_as_double(init)
    i = 0
    phi = init
    newphi = calc_phi(t_i, e, phi)
    while abs(newphi - phi) > 1e-9 and i < 10:
        i += 1
        phi = newphi
        newphi = calc_phi(t_i, e, phi)
    return newphi


def lambert_cone(central_meridian, origin_latitude, parallel1, parallel2, crs=2000, a=None, f=None):
    """The cone's constants, with the axis `a` as the record holds it: the forward
    projection hands it to calc_r, the inverse multiplies it by F."""
    a = AXES[crs] if a is None else a
    f = FLATTENINGS[crs] if f is None else f
    rad = pi / 180
    parallel1 = parallel1 * rad
    parallel2 = parallel2 * rad
    es = 2 * f - f * f
    e = math.sqrt(es)
    m1 = calc_m(parallel1, es)
    m2 = calc_m(parallel2, es)
    t_f = calc_t(math.radians(origin_latitude), e)
    t1 = calc_t(parallel1, e)
    t2 = calc_t(parallel2, e)
    n = math.log(m1 / m2) / math.log(t1 / t2)
    F = m1 / (n * math.pow(t1, n))
    r_f = calc_r(a, F, t_f, n)
    return a, e, n, F, r_f, central_meridian


def lambert_forward(cone, longitude, latitude):
    a, e, n, F, r_f, central_meridian = cone
    t = calc_t(math.radians(latitude), e)
    r = calc_r(a, F, t, n)
    theta = n * (math.radians(longitude) - math.radians(central_meridian))
    return 0 + r * math.sin(theta), (0 + r_f) - r * math.cos(theta)


def lambert_inverse(cone, x, y):
    a, e, n, F, r_f, central_meridian = cone
    theta_i = math.atan((x - 0) / (r_f - (y - 0)))
    s = 1 if n > 0 else -1
    r_i = s * math.sqrt((x - 0) * (x - 0) + (r_f - (y - 0)) * (r_f - (y - 0)))
    t_i = math.pow(r_i / (a * F), 1.0 / n)
    return (math.degrees(theta_i / n + math.radians(central_meridian)),
            math.degrees(solve_phi(t_i, e, 0.0)))
