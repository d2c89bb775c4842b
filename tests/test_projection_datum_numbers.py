"""Records holding numbers of other types.

A CRS record stores its fields unchanged, so a table a script builds may give `a` and
`f` as numpy's numbers, fractions, decimals or a number type of its own. The operations
then compute with them by the interpreter's arithmetic, exactly as the formulas are
written: the results take the types those operations give, and the first operation a
field's type does not support raises the interpreter's error. The transcriptions in
tests/support evaluate the same formulas with the same fields, and every outcome must be
theirs: the value and the type of each element, or the exception and its text."""

import math
import random
from decimal import Decimal
from fractions import Fraction

import numpy as np
import pytest

from conftest import traceback_names
from support import projection_basics_reference as basics
from support import projection_reference as ref
from velmorpy import Projection

WGS84_A, WGS84_F = 6378137.0, 1 / 298.257223563
CGCS_A, CGCS_F = Projection.datum[2000].a, Projection.datum[2000].f


class Real(float):
    """A float subclass: not a plain float, so computed with as any other type, and its
    operations are the float's own: every result must be the plain computation's."""


AXES = [
    np.int64(6378137), np.float32(6378137), np.float64(6378137.0), Fraction(6378137), Decimal(6378137),
    Fraction(12756275, 2), Real(6378137.0), 6378137, 2 ** 60, True,
]
FLATTENINGS = [
    np.int64(0), np.float32(WGS84_F), np.float64(WGS84_F), Fraction(1, 298), Decimal("0.0033528106647474805"),
    Real(WGS84_F), 0, 1 << 40, False,
]


def identified(value):
    return f"{type(value).__name__}({value!r})"


def table(key, a, f):
    """A subclass of Projection whose table holds one record, keyed `key`."""
    class Mine(Projection):
        datum = {key: Projection.CRS(a, f, "test", "test", "test")}
    return Mine


def outcome(compute):
    """What a computation gives: ("value", value) or ("error", type, text)."""
    try:
        return "value", compute()
    except Exception as error:  # noqa: BLE001 - every error is part of the outcome
        return "error", type(error), str(error)


def typed(value):
    """A value with the exact type of each element, for comparing outcomes."""
    if isinstance(value, tuple):
        return tuple(typed(v) for v in value)
    return type(value), value


def assert_same(ours, theirs):
    if ours[0] == "value" and theirs[0] == "value":
        assert typed(ours[1]) == typed(theirs[1])
    else:
        assert ours == theirs


def float_result(value):
    """The result rule of "Union[float, None]" on what the formulas give."""
    if value is None or type(value) is float:
        return value
    kind = type(value)
    name = kind.__name__ if kind.__module__ in ("builtins", __name__) else f"{kind.__module__}.{kind.__name__}"
    raise TypeError(f"Expected float, got {name}")


class TestIssueFigures:
    def test_web_mercator_with_a_numpy_int(self):
        result = table(1984, np.int64(6378137), WGS84_F).webMercator(116.4, 39.9)
        assert typed(result) == typed((np.float64(12957588.728337044), np.float64(4851421.175183359)))

    def test_a_fraction_gives_the_floats_of_the_float_axis(self):
        result = table(1984, Fraction(6378137), WGS84_F).webMercator(116.4, 39.9)
        assert typed(result) == typed(Projection.webMercator(116.4, 39.9))

    def test_a_decimal_fails_at_the_first_operation_that_meets_it(self):
        with pytest.raises(TypeError, match=r"^unsupported operand type\(s\) for \*: 'float' and 'decimal.Decimal'$"):
            table(1984, Decimal(6378137), WGS84_F).webMercator(116.4, 39.9)

    @pytest.mark.parametrize("field, name", [("a", "numpy.float64"), ("f", "numpy.float64"), ("f", "numpy.float32")])
    def test_geodesics_result_of_a_numpy_type_meets_the_result_rule(self, field, name):
        value = {"numpy.float64": np.float64, "numpy.float32": np.float32}[name]
        fields = {"a": WGS84_A, "f": WGS84_F}
        fields[field] = value(fields[field])
        with pytest.raises(TypeError, match=f"^Expected float, got {name}$"):
            table(1984, fields["a"], fields["f"]).geodesics((0.0, 0.0), (1.0, 1.0))


POSITIONS = [((0.0, 0.0), (1.0, 1.0)), ((108.9423662424, 34.2610116842), (116.3913112879, 39.9055966108)),
             ((0.0, 0.0), (1.0, 0.0)), ((0.0, 0.0), (179.7, 0.5)), ((10, 20), (-30, -40))]


@pytest.mark.parametrize("field, value", [("a", v) for v in AXES] + [("f", v) for v in FLATTENINGS],
                         ids=lambda v: v if isinstance(v, str) else identified(v))
class TestEachOperationAgainstTheFormulas:
    @staticmethod
    def record(field, value, a, f):
        return (value, f) if field == "a" else (a, value)

    def test_geodesics(self, field, value):
        a, f = self.record(field, value, WGS84_A, WGS84_F)
        mine = table(1984, a, f)
        for point1, point2 in POSITIONS:
            assert_same(outcome(lambda: mine.geodesics(point1, point2)),
                        outcome(lambda: float_result(basics.vincenty(a, f, point1, point2))))

    def test_web_mercator(self, field, value):
        a, f = self.record(field, value, WGS84_A, WGS84_F)
        mine = table(1984, a, f)
        for longitude, latitude in [(116.4, 39.9), (-180.0, -89.5), (0.0, -90.0)]:
            assert_same(outcome(lambda: mine.webMercator(longitude, latitude)),
                        outcome(lambda: basics.web_mercator_forward(a, longitude, latitude)))
        for x, y in [(12957588.728337044, 4851421.175183359), (0.0, 0.0), (-1e7, 5e9)]:
            assert_same(outcome(lambda: mine.webMercator(x=x, y=y)),
                        outcome(lambda: basics.web_mercator_inverse(a, x, y)))

    def test_gauss_kruger_forward(self, field, value):
        a, f = self.record(field, value, CGCS_A, CGCS_F)
        mine = table(2000, a, f)
        for longitude, latitude, cm, zone in [(118.5, 40.0, 117.0, 20), (117.0, 0.0, 117.0, 20),
                                               (-70.25, -33.5, -69.0, 49)]:
            assert_same(outcome(lambda: mine.gaussKruger(centralMeridian=cm, longitude=longitude, latitude=latitude)),
                        outcome(lambda: ref.gk_forward(longitude, latitude, cm, zone, a=a)))
        # the meridian derived from the longitude: 117.0 for 118.5, zone 20
        assert_same(outcome(lambda: mine.gaussKruger(longitude=118.5, latitude=40.0)),
                    outcome(lambda: ref.gk_forward(118.5, 40.0, 117.0, 20, a=a)))

    def test_gauss_kruger_inverse(self, field, value):
        a, f = self.record(field, value, CGCS_A, CGCS_F)
        mine = table(2000, a, f)
        for x, y, given, meridian in [(4429529.0302366065, 20627845.66, 117.0, 117.0),
                                      (4429529.0302366065, 20627845.66, None, 117.0),
                                      (-3711000.5, 19380000.0, None, 111.0),
                                      (0.0, 500000.0, 117.0, 117.0),
                                      (1.0e-4, -1000.0, 117.0, 117.0)]:
            stripped = y - math.floor(y / 1000000) * 1000000.0 if y >= 1000000 else y
            stripped = stripped - 500000.0 if stripped > 0 else stripped
            assert_same(outcome(lambda: mine.gaussKruger(centralMeridian=given, x=x, y=y)),
                        outcome(lambda: ref.gk_inverse(x, stripped, meridian, a=a)))

    @pytest.mark.parametrize("parallels", [(20.0, 50.0), (-20.0, -50.0)])
    def test_albers(self, field, value, parallels):
        a, f = self.record(field, value, CGCS_A, CGCS_F)
        mine = table(2000, a, f)
        cone = ref.albers_cone(0.0, 0.0, *parallels, a=a)
        for longitude, latitude in [(10.0, 30.0), (0.0, 0.0), (-170.0, -60.0)]:
            assert_same(outcome(lambda: mine.albers(longitude, latitude, parallel1=parallels[0],
                                                    parallel2=parallels[1])),
                        outcome(lambda: ref.albers_forward(cone, longitude, latitude)))
        for x, y in [(935194.0490630298, 3291454.3383264104), (0.0, 0.0), (0.0, -3e7)]:
            assert_same(outcome(lambda: mine.albers(x=x, y=y, parallel1=parallels[0], parallel2=parallels[1])),
                        outcome(lambda: ref.albers_inverse(cone, x, y)))

    @pytest.mark.parametrize("parallels", [(20.0, 50.0), (-20.0, -50.0)])
    def test_lambert(self, field, value, parallels):
        a, f = self.record(field, value, CGCS_A, CGCS_F)
        mine = table(2000, a, f)
        cone = outcome(lambda: ref.lambert_cone(0.0, 0.0, *parallels, a=a, f=f))
        for longitude, latitude in [(10.0, 30.0), (0.0, 0.0), (0.0, 90.0)]:
            expected = outcome(lambda: ref.lambert_forward(cone[1], longitude, latitude)) if cone[0] == "value" \
                else cone
            assert_same(outcome(lambda: mine.lambert(longitude, latitude, parallel1=parallels[0],
                                                     parallel2=parallels[1])), expected)
        for x, y in [(934573.814284551, 3493040.4427996036), (0.0, 0.0)]:
            expected = outcome(lambda: ref.lambert_inverse(cone[1], x, y)) if cone[0] == "value" else cone
            assert_same(outcome(lambda: mine.lambert(x=x, y=y, parallel1=parallels[0], parallel2=parallels[1])),
                        expected)


class Logged:
    """A number of a script's own: every operation on it, and every conversion, is
    logged, and gives a new Logged number of the float result."""

    def __init__(self, value, log):
        self.value, self.log = value, log

    def _new(self, name, other, value, reflected=False):
        other_value = other.value if isinstance(other, Logged) else other
        pair = (other_value, self.value) if reflected else (self.value, other_value)
        self.log.append(f"{name}{pair!r}")
        return Logged(value, self.log)

    @staticmethod
    def _plain(other):
        return other.value if isinstance(other, Logged) else other

    def __add__(self, o): return self._new("+", o, self.value + self._plain(o))
    def __radd__(self, o): return self._new("+", o, self._plain(o) + self.value, True)
    def __sub__(self, o): return self._new("-", o, self.value - self._plain(o))
    def __rsub__(self, o): return self._new("-", o, self._plain(o) - self.value, True)
    def __mul__(self, o): return self._new("*", o, self.value * self._plain(o))
    def __rmul__(self, o): return self._new("*", o, self._plain(o) * self.value, True)
    def __truediv__(self, o): return self._new("/", o, self.value / self._plain(o))
    def __rtruediv__(self, o): return self._new("/", o, self._plain(o) / self.value, True)
    def __pow__(self, o): return self._new("**", o, self.value ** self._plain(o))

    def __abs__(self):
        self.log.append(f"abs({self.value!r})")
        return Logged(abs(self.value), self.log)

    def __lt__(self, o):
        self.log.append(f"<{(self.value, self._plain(o))!r}")
        return self.value < self._plain(o)

    def __gt__(self, o):
        self.log.append(f">{(self.value, self._plain(o))!r}")
        return self.value > self._plain(o)

    def __float__(self):
        self.log.append(f"float({self.value!r})")
        return float(self.value)

    def __repr__(self):
        return f"Logged({self.value!r})"

    def __eq__(self, other):
        return type(other) is Logged and self.value == other.value

    __hash__ = None


def logged_outcome(field, crs, call, formulas):
    """The outcome and the log of the operation `call` on a table whose field holds a
    Logged number, and the same of the `formulas` given the field."""
    results = []
    for run in (lambda a, f: call(table(crs, a, f)), formulas):
        log = []
        a, f = Projection.datum[crs].a, Projection.datum[crs].f
        if field == "a":
            a = Logged(a, log)
        else:
            f = Logged(f, log)
        results.append((outcome(lambda: run(a, f)), log))
    return results


@pytest.mark.parametrize("case, crs, field, call, formulas", [
    ("geodesics", 1984, "f", lambda cls: cls.geodesics((5.0, -3.0), (7.5, 40.0)),
     lambda a, f: float_result(basics.vincenty(a, f, (5.0, -3.0), (7.5, 40.0)))),
    ("geodesics equator", 1984, "f", lambda cls: cls.geodesics((0.0, 0.0), (1.0, 0.0)),
     lambda a, f: float_result(basics.vincenty(a, f, (0.0, 0.0), (1.0, 0.0)))),
    ("geodesics", 1984, "a", lambda cls: cls.geodesics((5.0, -3.0), (7.5, 40.0)),
     lambda a, f: float_result(basics.vincenty(a, f, (5.0, -3.0), (7.5, 40.0)))),
    ("webMercator", 1984, "a", lambda cls: cls.webMercator(116.4, 39.9),
     lambda a, f: basics.web_mercator_forward(a, 116.4, 39.9)),
    ("webMercator inverse", 1984, "a", lambda cls: cls.webMercator(x=1e6, y=2e6),
     lambda a, f: basics.web_mercator_inverse(a, 1e6, 2e6)),
    ("gaussKruger", 2000, "a", lambda cls: cls.gaussKruger(centralMeridian=117.0, longitude=118.5, latitude=40.0),
     lambda a, f: ref.gk_forward(118.5, 40.0, 117.0, 20, a=a)),
    ("gaussKruger inverse", 2000, "a", lambda cls: cls.gaussKruger(centralMeridian=117.0, x=4429529.0, y=20627845.0),
     lambda a, f: ref.gk_inverse(4429529.0, 127845.0, 117.0, a=a)),
    ("albers", 2000, "a", lambda cls: cls.albers(10.0, 30.0),
     lambda a, f: ref.albers_forward(ref.albers_cone(0.0, 0.0, 20.0, 50.0, a=a), 10.0, 30.0)),
    ("albers inverse", 2000, "a", lambda cls: cls.albers(x=935194.0, y=3291454.0),
     lambda a, f: ref.albers_inverse(ref.albers_cone(0.0, 0.0, 20.0, 50.0, a=a), 935194.0, 3291454.0)),
    ("albers southern inverse", 2000, "a", lambda cls: cls.albers(x=935194.0, y=-3291454.0, parallel1=-20.0,
                                                                   parallel2=-50.0),
     lambda a, f: ref.albers_inverse(ref.albers_cone(0.0, 0.0, -20.0, -50.0, a=a), 935194.0, -3291454.0)),
    ("lambert", 2000, "a", lambda cls: cls.lambert(10.0, 30.0),
     lambda a, f: ref.lambert_forward(ref.lambert_cone(0.0, 0.0, 20.0, 50.0, a=a, f=f), 10.0, 30.0)),
    ("lambert inverse", 2000, "a", lambda cls: cls.lambert(x=934573.8, y=3493040.4),
     lambda a, f: ref.lambert_inverse(ref.lambert_cone(0.0, 0.0, 20.0, 50.0, a=a, f=f), 934573.8, 3493040.4)),
    ("lambert", 2000, "f", lambda cls: cls.lambert(10.0, 30.0),
     lambda a, f: ref.lambert_forward(ref.lambert_cone(0.0, 0.0, 20.0, 50.0, a=a, f=f), 10.0, 30.0)),
], ids=lambda v: v if isinstance(v, str) else "")
def test_a_number_of_a_scripts_type_meets_the_operations_of_the_formulas_in_their_order(case, crs, field, call,
                                                                                       formulas):
    (ours, our_log), (theirs, their_log) = logged_outcome(field, crs, call, formulas)
    assert our_log == their_log
    assert ours == theirs
    assert our_log


@pytest.mark.parametrize("seed", range(4))
def test_integer_fields_match_the_formulas(seed):
    """Exact ints take the native formulas while their int arithmetic (1 - f, b = (1 - f)
    * a, its square, 2 * f - f * f) stays exact as doubles, the interpreter's beyond."""
    rng = random.Random(seed)
    for _ in range(60):
        a = rng.choice([6378137, 2 ** 26, 2 ** 26 + 1, 94906267, 2 ** 53 + 1, rng.randrange(1, 2 ** 30)])
        f = rng.choice([0, 1, 2, -1, -3, 2 ** 26, 2 ** 26 + 1, rng.randrange(-5, 5)])
        point1 = (rng.uniform(-10.0, 10.0), rng.uniform(-60.0, 60.0))
        point2 = (rng.uniform(-10.0, 10.0), rng.uniform(-60.0, 60.0))
        assert_same(outcome(lambda: table(1984, a, f).geodesics(point1, point2)),
                    outcome(lambda: float_result(basics.vincenty(a, f, point1, point2))))
        cone = outcome(lambda: ref.lambert_cone(0.0, 0.0, 20.0, 50.0, a=a, f=f))
        expected = outcome(lambda: ref.lambert_forward(cone[1], 10.0, 30.0)) if cone[0] == "value" else cone
        assert_same(outcome(lambda: table(2000, a, f).lambert(10.0, 30.0)), expected)


@pytest.mark.parametrize("seed", range(3))
def test_a_float_subclass_gives_the_plain_floats_bit_for_bit(seed):
    """A float subclass goes the interpreter's way; its operations are the float's, so
    every result is the one the plain floats give, on many points."""
    rng = random.Random(seed)
    plain = {1984: Projection.datum[1984], 2000: Projection.datum[2000]}
    subclassed = {key: Projection.CRS(Real(r.a), Real(r.f), r.name, r.spheroid, r.datum) for key, r in plain.items()}

    class Mine(Projection):
        datum = subclassed

    for _ in range(200):
        lon, lat = rng.uniform(-179.0, 179.0), rng.uniform(-85.0, 85.0)
        lon2, lat2 = lon + rng.uniform(-20.0, 20.0), rng.uniform(-85.0, 85.0)
        x, y = rng.uniform(-2e6, 2e6), rng.uniform(-5e6, 5e6)
        cm = math.floor(lon / 6) * 6 + 3.0
        for ours, theirs in [
            (lambda: Mine.geodesics((lon, lat), (lon2, lat2)), lambda: Projection.geodesics((lon, lat), (lon2, lat2))),
            (lambda: Mine.webMercator(lon, lat), lambda: Projection.webMercator(lon, lat)),
            (lambda: Mine.webMercator(x=x, y=y), lambda: Projection.webMercator(x=x, y=y)),
            (lambda: Mine.gaussKruger(centralMeridian=cm, longitude=lon, latitude=lat),
             lambda: Projection.gaussKruger(centralMeridian=cm, longitude=lon, latitude=lat)),
            (lambda: Mine.gaussKruger(centralMeridian=cm, x=y, y=x),
             lambda: Projection.gaussKruger(centralMeridian=cm, x=y, y=x)),
            (lambda: Mine.albers(lon, lat), lambda: Projection.albers(lon, lat)),
            (lambda: Mine.albers(x=x, y=y), lambda: Projection.albers(x=x, y=y)),
            (lambda: Mine.lambert(lon, lat), lambda: Projection.lambert(lon, lat)),
            (lambda: Mine.lambert(x=x, y=y), lambda: Projection.lambert(x=x, y=y)),
        ]:
            assert_same(outcome(ours), outcome(theirs))


def test_a_field_that_is_no_number_fails_at_its_first_operation():
    # the ellipsoid functions take their arguments as doubles: the axis is refused on
    # entering calc_r, which leaves its entry after the operation's
    with pytest.raises(TypeError, match="^must be real number, not str$") as caught:
        table(2000, "6378137", CGCS_F).lambert(10.0, 30.0)
    names = traceback_names(caught.value)
    assert names.index("src.velmorpy.Projection.lambert.calc_r") > names.index("src.velmorpy.Projection.lambert")
    with pytest.raises(TypeError, match=r"^can't multiply sequence by non-int of type 'float'$"):
        table(1984, "6378137", WGS84_F).webMercator(116.4, 39.9)
    # checked before the axis is met
    with pytest.raises(Exception, match=r"^Invalid \[longitude: 200.0\]"):
        table(1984, "6378137", WGS84_F).webMercator(200.0, 39.9)
