"""Projection.albers and Projection.lambert: the two conic projections with two
standard parallels, forward and inverse."""
import math
import random

import pytest
from hypothesis import assume, given, settings, strategies as st

import velmorpy
from conftest import traceback_names
from support import projection_reference as ref

Projection = velmorpy.Projection
OPERATIONS = ["albers", "lambert"]
ABOUT = 1e-4


def project(name, *args, **kwargs):
    return getattr(Projection, name)(*args, **kwargs)


def message(name, value, bound):
    sign = "-180 and +180" if bound == 180 else "-90 and +90"
    return f"Invalid [{name}: {value}] parameter. Should be between {sign}."


# --- shared behaviour -------------------------------------------------------------------

@pytest.mark.parametrize("op", OPERATIONS)
@pytest.mark.parametrize("kwargs, text", [
    ({"crs": 1985}, "Invalid [crs] parameter."),
    ({"crs": 2 ** 80, "longitude": 1.0, "latitude": 1.0}, "Invalid [crs] parameter."),
    # the key is checked before the parameters, the parameters in their order
    ({"crs": 1, "centralMeridian": 200}, "Invalid [crs] parameter."),
    ({"centralMeridian": 200}, message("centralMeridian", 200.0, 180)),
    ({"centralMeridian": -180.5, "originLatitude": 91.0}, message("centralMeridian", -180.5, 180)),
    ({"centralMeridian": math.nan}, message("centralMeridian", "nan", 180)),
    ({"originLatitude": 91.0, "parallel1": 91.0}, message("originLatitude", 91.0, 90)),
    ({"originLatitude": -math.inf}, message("originLatitude", "-inf", 90)),
    ({"parallel1": -90.5, "parallel2": 95.0}, message("parallel1", -90.5, 90)),
    ({"parallel2": math.nan}, message("parallel2", "nan", 90)),
    ({"parallel2": 10 ** 20}, message("parallel2", "1e+20", 90)),
    # parameters pass before the coordinates are looked at
    ({}, "Invalid parameter."),
    ({"longitude": 10.0, "y": 1.0}, "Invalid parameter."),
    ({"latitude": 10.0, "x": 1.0}, "Invalid parameter."),
    # forward checks
    ({"longitude": 200.0, "latitude": 95.0}, message("longitude", 200.0, 180)),
    ({"longitude": -math.inf, "latitude": 0.0}, message("longitude", "-inf", 180)),
    ({"longitude": math.nan, "latitude": 0.0}, message("longitude", "nan", 180)),
    ({"longitude": 10.0, "latitude": -90.5}, message("latitude", -90.5, 90)),
    ({"longitude": 10.0, "latitude": math.nan}, message("latitude", "nan", 90)),
])
def test_failures_raise_plain_exception(op, kwargs, text):
    with pytest.raises(Exception) as caught:
        project(op, **kwargs)
    assert type(caught.value) is Exception
    assert str(caught.value) == text
    assert f"src.velmorpy.Projection.{op}" in traceback_names(caught.value)


@pytest.mark.parametrize("op", OPERATIONS)
@pytest.mark.parametrize("kwargs, error, text", [
    ({"longitude": 10, "latitude": 30.0}, TypeError,
     "Argument 'longitude' has incorrect type (expected float, got int)"),
    ({"x": 1.0, "y": 1}, TypeError, "Argument 'y' has incorrect type (expected float, got int)"),
    ({"crs": "wgs84"}, TypeError, "Argument 'crs' has incorrect type (expected int, got str)"),
    ({"crs": None}, TypeError, "Argument 'crs' has incorrect type (expected int, got NoneType)"),
    # conversions of the real-number parameters come before the exact tests
    ({"longitude": 10, "centralMeridian": "a"}, TypeError, "must be real number, not str"),
    ({"parallel1": None}, TypeError, "must be real number, not NoneType"),
    ({"originLatitude": 10 ** 400}, OverflowError, "int too large to convert to float"),
])
def test_entry_checks(op, kwargs, error, text):
    with pytest.raises(error) as caught:
        project(op, **kwargs)
    assert type(caught.value) is error and str(caught.value) == text


@pytest.mark.parametrize("op", OPERATIONS)
def test_boolean_crs_is_refused_with_a_note(op):
    with pytest.raises(TypeError) as caught:
        project(op, 10.0, 30.0, crs=True)
    assert str(caught.value) == "Argument 'crs' has incorrect type (expected int, got bool)"
    assert len(caught.value.__notes__) == 1


@pytest.mark.parametrize("op", OPERATIONS)
def test_real_number_parameters_accept_integers(op):
    as_int = project(op, 12.0, 31.0, centralMeridian=10, originLatitude=20, parallel1=25, parallel2=47)
    as_float = project(op, 12.0, 31.0, centralMeridian=10.0, originLatitude=20.0, parallel1=25.0,
                       parallel2=47.0)
    assert as_int == as_float


@pytest.mark.parametrize("op", OPERATIONS)
@pytest.mark.parametrize("cm, lat0, p1, p2", [
    (0.0, 0.0, 20.0, 50.0), (105.0, 30.0, 25.0, 47.0), (-75.5, -12.0, -5.0, -35.0),
    (180.0, 90.0, 10.0, 80.0), (-180.0, -45.0, 40.0, 20.0),
])
def test_origin_projects_to_zero(op, cm, lat0, p1, p2):
    x, y = project(op, cm, lat0, cm, lat0, p1, p2)
    assert (x, y) == (0.0, 0.0)
    assert project(op, cm, lat0 / 2, cm, lat0, p1, p2)[0] == 0.0  # on the central meridian


@pytest.mark.parametrize("op", OPERATIONS)
def test_forward_wins_and_the_inverse_needs_both_plane_coordinates(op):
    forward = project(op, 10.0, 30.0)
    assert project(op, 10.0, 30.0, x=1.0, y=2.0) == forward
    inverse = project(op, x=forward[0], y=forward[1])
    assert project(op, longitude=10.0, x=forward[0], y=forward[1]) == inverse
    assert Projection().__getattribute__(op)(10.0, 30.0) == forward


@pytest.mark.parametrize("op", OPERATIONS)
def test_reference_system_is_read_from_the_calling_class(op):
    record = type(Projection.datum[2000])

    class Custom(Projection):
        datum = {7: record(6378137.0 * 2, Projection.datum[2000].f, "n", "s", "d")}

    x, y = getattr(Custom, op)(10.0, 30.0, crs=7)
    plain = project(op, 10.0, 30.0)
    assert x == pytest.approx(2 * plain[0], rel=1e-14) and y == pytest.approx(2 * plain[1], rel=1e-14)
    with pytest.raises(Exception, match=r"^Invalid \[crs\] parameter\.$"):
        getattr(Custom, op)(10.0, 30.0)  # 2000 is not in this table


# --- Albers ---------------------------------------------------------------------------

ALBERS = [
    # kwargs, result (exact where the value is pinned)
    ({"longitude": 10.0, "latitude": 30.0}, (935194.0490630298, 3291454.3383264104)),
    ({"x": 935194.0490630298, "y": 3291454.3383264104}, (10.0, 29.999999999999986)),
    ({"x": 0.0, "y": 0.0}, (0.0, 1.1481477597506093e-14)),
    ({"longitude": 10.0, "latitude": 30.0, "crs": 1954},
     (pytest.approx(935209.8846, abs=ABOUT), pytest.approx(3291510.0720, abs=ABOUT))),
    ({"longitude": 0.0, "latitude": 90.0}, (0.0, pytest.approx(8415881.5864, abs=ABOUT))),
    ({"longitude": 0.0, "latitude": -90.0}, (0.0, pytest.approx(-4790385.0366, abs=ABOUT))),
    # a cone touching one parallel
    ({"longitude": 10.0, "latitude": 30.0, "parallel1": 30.0, "parallel2": 30.0},
     (pytest.approx(962831.9189, abs=ABOUT), pytest.approx(3256728.7096, abs=ABOUT))),
]


@pytest.mark.parametrize("kwargs, expected", ALBERS)
def test_albers_worked_examples(kwargs, expected):
    result = Projection.albers(**kwargs)
    assert type(result) is tuple and all(type(v) is float for v in result)
    assert result == expected


def test_albers_is_the_same_on_the_two_systems_with_one_axis():
    assert Projection.albers(10.0, 30.0, crs=1984) == Projection.albers(10.0, 30.0, crs=2000)


def test_albers_longitude_beyond_the_antimeridian_is_not_wrapped():
    # 10 degrees west of the meridian 180 on the cone, read back as 190 + 180 / n east
    x, y = Projection.albers(-170.0, 30.0, centralMeridian=180.0)
    lon, lat = Projection.albers(x=x, y=y, centralMeridian=180.0)
    assert lon == pytest.approx(479.7816, abs=ABOUT) and lat == pytest.approx(30.0, abs=1e-12)


def test_albers_southern_cone_inverts_to_the_forward_longitude():
    # n < 0: the arctangent is taken from the other side of the apex
    forward = Projection.albers(10.0, -30.0, parallel1=-20.0, parallel2=-50.0)
    assert forward == (935194.0490630298, -3291454.3383264104)
    assert Projection.albers(x=forward[0], y=forward[1], parallel1=-20.0, parallel2=-50.0) == \
        (10.0, -29.999999999999986)


@pytest.mark.parametrize("kwargs, error, text", [
    ({"parallel1": 20.0, "parallel2": -20.0}, ZeroDivisionError, "float division by zero"),
    ({"parallel1": 90.0, "parallel2": -90.0, "longitude": 1.0, "latitude": 1.0},
     ZeroDivisionError, "float division by zero"),
    ({"x": 0.0, "y": -3e7}, ValueError, "math domain error"),
    ({"x": math.inf, "y": 0.0}, ValueError, "math domain error"),
])
def test_albers_math_errors(kwargs, error, text):
    with pytest.raises(error) as caught:
        Projection.albers(**kwargs)
    assert type(caught.value) is error and str(caught.value) == text


# --- Lambert --------------------------------------------------------------------------

LAMBERT = [
    ({"longitude": 10.0, "latitude": 30.0}, (934573.814284551, 3493040.4427996036)),
    # the pole is the apex of the cone
    ({"longitude": 0.0, "latitude": 90.0}, (0.0, 12686024.226082789)),
    ({"longitude": 7.5, "latitude": 90.0}, (0.0, 12686024.226082789)),
    ({"x": 0.0, "y": 0.0}, (0.0, ref.lambert_inverse(ref.lambert_cone(0.0, 0.0, 20.0, 50.0), 0.0, 0.0)[1])),
    ({"longitude": 0.0, "latitude": -90.0, "parallel1": -20.0, "parallel2": -50.0},
     (0.0, pytest.approx(-12686024.2211, abs=ABOUT))),
]


@pytest.mark.parametrize("kwargs, expected", LAMBERT)
def test_lambert_worked_examples(kwargs, expected):
    result = Projection.lambert(**kwargs)
    assert type(result) is tuple and all(type(v) is float for v in result)
    assert result == expected


def test_lambert_inverse_of_the_origin_is_close_to_but_not_zero():
    lon, lat = Projection.lambert(x=0.0, y=0.0)
    assert lon == 0.0 and lat != 0.0 and abs(lat) < 1e-13


def test_lambert_inverse_folds_cone_angles_beyond_90_degrees():
    n = ref.lambert_cone(0.0, 0.0, 20.0, 50.0)[2]
    x, y = Projection.lambert(170.0, 30.0)
    lon, lat = Projection.lambert(x=x, y=y)
    assert lon == pytest.approx(170 - 180 / n, abs=1e-9) and lat == pytest.approx(30.0, abs=1e-9)


@pytest.mark.parametrize("kwargs, error, text, local", [
    ({"parallel1": 30.0, "parallel2": 30.0}, ZeroDivisionError, "float division by zero", None),
    ({"parallel1": 90.0, "parallel2": 90.0}, ZeroDivisionError, "float division by zero", None),
    ({"parallel1": 20.0, "parallel2": -20.0, "x": 1.0, "y": 1.0}, ZeroDivisionError,
     "float division by zero", None),
    ({"parallel1": 20.0, "parallel2": 90.0}, ZeroDivisionError, "float division by zero", None),
    ({"parallel1": 90.0, "parallel2": 20.0}, ValueError, "math domain error", None),
    # a southern cone raises 0.0 to a negative power at the north pole
    ({"parallel1": -20.0, "parallel2": -50.0, "longitude": 0.0, "latitude": 90.0}, ValueError,
     "math domain error", "calc_r"),
    ({"parallel1": -20.0, "parallel2": -50.0, "originLatitude": 90.0}, ValueError,
     "math domain error", "calc_r"),
    # the apex of the cone has no inverse
    ({"x": 0.0, "y": 12686024.226082789}, ZeroDivisionError, "float division by zero", None),
])
def test_lambert_math_errors(kwargs, error, text, local):
    with pytest.raises(error) as caught:
        Projection.lambert(**kwargs)
    assert type(caught.value) is error and str(caught.value) == text
    names = traceback_names(caught.value)
    assert "src.velmorpy.Projection.lambert" in names
    if local is not None:
        # the local function that failed leaves its own entry after the operation's
        assert names.index(f"src.velmorpy.Projection.lambert.{local}") > \
            names.index("src.velmorpy.Projection.lambert")


def test_lambert_southern_cone_mirrors_the_northern_one():
    north = ref.lambert_cone(0.0, 0.0, 20.0, 50.0)
    south = ref.lambert_cone(0.0, 0.0, -20.0, -50.0)
    assert south[2] == pytest.approx(-north[2], rel=1e-15)
    x, y = Projection.lambert(10.0, -30.0, parallel1=-20.0, parallel2=-50.0)
    assert x == pytest.approx(934573.814284551, abs=1e-6)
    assert y == pytest.approx(-3493040.4427996036, abs=1e-6)
    lon, lat = Projection.lambert(x=x, y=y, parallel1=-20.0, parallel2=-50.0)
    assert lon == pytest.approx(10.0, abs=1e-9) and lat == pytest.approx(-30.0, abs=1e-9)


# --- exactness and round trips on seeded samples -------------------------------------------

SYSTEMS = [1954, 1980, 1984, 2000]


def cones():
    """Cone parameters of either hemisphere, parallels apart."""
    def build(cm, lat0, p1, gap, south, crs):
        sign = -1.0 if south else 1.0
        return cm, sign * lat0, sign * p1, sign * min(89.0, p1 + gap), crs
    return st.builds(build, st.floats(-180.0, 180.0), st.floats(0.0, 60.0), st.floats(1.0, 60.0),
                     st.floats(2.0, 40.0), st.booleans(), st.sampled_from(SYSTEMS))


def inside(cone, share):
    """A point whose cone angle stays within ±90 degrees."""
    cm, lat0, p1, p2, crs = cone
    n = 0.5 * (math.sin(math.radians(p1)) + math.sin(math.radians(p2)))
    reach = min(170.0, 80.0 / abs(n))
    lon = cm + (2 * share - 1) * reach
    assume(-180.0 <= lon <= 180.0)
    return lon


@settings(max_examples=300, deadline=None)
@given(cones(), st.floats(0.0, 1.0), st.floats(-80.0, 80.0))
def test_albers_is_bit_exact_and_round_trips(cone, share, lat):
    cm, lat0, p1, p2, crs = cone
    lon = inside(cone, share)
    expected_cone = ref.albers_cone(cm, lat0, p1, p2, crs)
    x, y = Projection.albers(lon, lat, cm, lat0, p1, p2, crs=crs)
    assert (x, y) == ref.albers_forward(expected_cone, lon, lat)
    back = Projection.albers(x=x, y=y, centralMeridian=cm, originLatitude=lat0, parallel1=p1,
                             parallel2=p2, crs=crs)
    assert back == ref.albers_inverse(expected_cone, x, y)
    assert abs(back[0] - lon) < 1e-9 and abs(back[1] - lat) < 1e-9


@settings(max_examples=300, deadline=None)
@given(cones(), st.floats(0.0, 1.0), st.floats(-80.0, 80.0))
def test_lambert_is_bit_exact_and_round_trips(cone, share, lat):
    cm, lat0, p1, p2, crs = cone
    assume(lat * p1 > 0)  # the hemisphere of the cone: the other pole lies at infinity
    lon = inside(cone, share)
    expected_cone = ref.lambert_cone(cm, lat0, p1, p2, crs)
    x, y = Projection.lambert(lon, lat, cm, lat0, p1, p2, crs=crs)
    assert (x, y) == ref.lambert_forward(expected_cone, lon, lat)
    back = Projection.lambert(x=x, y=y, centralMeridian=cm, originLatitude=lat0, parallel1=p1,
                              parallel2=p2, crs=crs)
    assert back == ref.lambert_inverse(expected_cone, x, y)
    assert abs(back[0] - lon) < 1e-9 and abs(back[1] - lat) < 1e-9


# --- accuracy against PROJ -----------------------------------------------------------------

SHAPES = {1954: "+a=6378245.0 +rf=298.3", 1980: "+a=6378140.0 +rf=298.257",
          1984: "+a=6378137.0 +rf=298.257223563", 2000: "+a=6378137.0 +rf=298.257222101"}


def proj_transformer(projection, shape, cm, lat0, p1, p2):
    from pyproj import CRS, Transformer
    return Transformer.from_crs(
        CRS.from_proj4(f"+proj=longlat {shape} +no_defs"),
        CRS.from_proj4(f"+proj={projection} +lat_1={p1!r} +lat_2={p2!r} +lat_0={lat0!r} +lon_0={cm!r} "
                       f"+x_0=0 +y_0=0 {shape} +units=m +no_defs"),
        always_xy=True)


def seeded_cases(seed, count):
    rng = random.Random(seed)
    for _ in range(count):
        sign = rng.choice([1.0, -1.0])
        p1 = rng.uniform(5.0, 40.0)
        cone = (round(rng.uniform(-170.0, 170.0), 3), sign * rng.uniform(0.0, 40.0), sign * p1,
                sign * (p1 + rng.uniform(5.0, 30.0)))
        points = [(cone[0] + rng.uniform(-25.0, 25.0), sign * rng.uniform(5.0, 75.0)) for _ in range(10)]
        yield cone, [(lon, lat) for lon, lat in points if -180.0 <= lon <= 180.0]


@pytest.mark.parametrize("crs", SYSTEMS)
@pytest.mark.parametrize("op, projection", [("albers", "aea"), ("lambert", "lcc")])
def test_agrees_with_proj(op, projection, crs):
    # Albers works on the sphere of radius a; Lambert on the ellipsoid
    shape = f"+R={Projection.datum[crs].a!r}" if op == "albers" else SHAPES[crs]
    for cone, points in seeded_cases(crs, 8):
        transformer = proj_transformer(projection, shape, *cone)
        for lon, lat in points:
            x, y = project(op, lon, lat, *cone, crs=crs)
            px, py = transformer.transform(lon, lat)
            assert abs(x - px) < 1e-6 and abs(y - py) < 1e-6, (cone, lon, lat)
            back_lon, back_lat = transformer.transform(px, py, direction="INVERSE")
            lon2, lat2 = project(op, x=px, y=py, centralMeridian=cone[0], originLatitude=cone[1],
                                 parallel1=cone[2], parallel2=cone[3], crs=crs)
            assert abs(lon2 - back_lon) < 1e-7 and abs(lat2 - back_lat) < 1e-7, (cone, lon, lat)


@pytest.mark.parametrize("parallel1", [22.928304, -21.045411, 26.943639])
def test_albers_squares_through_pow(parallel1):
    # for these parallels pow(cos, 2) and cos * cos differ in the last bit, and so do
    # the results
    cone = ref.albers_cone(0.0, 0.0, parallel1, 60.0)
    assert Projection.albers(10.0, 30.0, parallel1=parallel1, parallel2=60.0) == \
        ref.albers_forward(cone, 10.0, 30.0)


# --- the published signatures of the three projections -------------------------------------

CONIC_SIGNATURE = ("(longitude: 'float' = None, latitude: 'float' = None, centralMeridian: 'float' = 0.0, "
                   "originLatitude: 'float' = 0.0, parallel1: 'float' = 20.0, parallel2: 'float' = 50.0, "
                   "x: 'float' = None, y: 'float' = None, crs: 'int' = 2000) -> 'tuple'")


@pytest.mark.parametrize("name, signature, defaults", [
    ("gaussKruger", "(centralMeridian: 'float' = None, x: 'float' = None, y: 'float' = None, "
                    "longitude: 'float' = None, latitude: 'float' = None, crs: 'int' = 2000) -> 'tuple'",
     (None, None, None, None, None, 2000)),
    ("albers", CONIC_SIGNATURE, (None, None, 0.0, 0.0, 20.0, 50.0, None, None, 2000)),
    ("lambert", CONIC_SIGNATURE, (None, None, 0.0, 0.0, 20.0, 50.0, None, None, 2000)),
])
def test_projection_operations_publish_their_declarations(name, signature, defaults):
    import inspect
    raw = Projection.__dict__[name]
    assert type(raw) is classmethod
    function = raw.__func__
    assert function.__qualname__ == f"Projection.{name}" and function.__module__ == "src.velmorpy"
    assert str(inspect.signature(getattr(Projection, name))) == signature
    assert function.__defaults__ == defaults
    assert [type(v) for v in defaults] == [type(v) for v in function.__defaults__]
    assert list(function.__annotations__)[-1] == "return"
    assert ":param" in function.__doc__ and ":return:" in function.__doc__
