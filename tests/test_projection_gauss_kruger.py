"""Projection.gaussKruger: Gauss-Krüger plane coordinates, forward and inverse."""
import math
import subprocess
import sys

import pytest
from hypothesis import given, settings, strategies as st

import velmorpy
from conftest import traceback_names
from support import projection_reference as ref

Projection = velmorpy.Projection
gk = Projection.gaussKruger

ABOUT = 1e-4  # the worked figures are given to 0.1 mm or 0.0001 degree


def cm_message(value):
    return f"Invalid [centralMeridian: {value}] parameter. Should be between -180 and +180."


def lon_message(value):
    return f"Invalid [longitude: {value}] parameter. Should be between -180 and +180."


def lat_message(value):
    return f"Invalid [latitude: {value}] parameter. Should be between -90 and +90."


# --- forward --------------------------------------------------------------------------

FORWARD = [
    # longitude, latitude, centralMeridian, crs, easting, northing (None: exact below)
    (117.0, 40.0, None, 2000, 20500000.0, 4429529.0302366065),
    (117.0, 0.0, None, 2000, 20500000.0, 0.0),
    (117.0, -40.0, None, 2000, 20500000.0, pytest.approx(-4429529.0302, abs=ABOUT)),
    (117.0, 40.0, None, 1954, 20500000.0, pytest.approx(4429607.3678, abs=ABOUT)),
    (117.0, 40.0, None, 1980, 20500000.0, pytest.approx(4429531.0964, abs=ABOUT)),
    (117.0, 40.0, None, 1984, 20500000.0, pytest.approx(4429529.0304, abs=ABOUT)),
    (117.0, 90.0, None, 2000, 20500000.0, pytest.approx(10001965.7292, abs=ABOUT)),
    (120.0, 30.0, None, 2000, 21210474.536533944, 3323905.466439149),
    # a 3-degree meridian given: the prefix still follows the 6-degree zone 21
    (120.0, 30.0, 120.0, 2000, 21500000.0, pytest.approx(3320113.3978, abs=ABOUT)),
    # Greenwich: meridian 3.0 from centralMeridian, zone number 0
    (0.0, 0.0, None, 2000, pytest.approx(165887.7983, abs=ABOUT), 0.0),
    (-0.0, 0.0, None, 2000, pytest.approx(165887.7983, abs=ABOUT), 0.0),
]


@pytest.mark.parametrize("longitude, latitude, cm, crs, easting, northing", FORWARD)
def test_forward_worked_examples(longitude, latitude, cm, crs, easting, northing):
    result = gk(centralMeridian=cm, longitude=longitude, latitude=latitude, crs=crs)
    assert type(result) is tuple and all(type(v) is float for v in result)
    assert result == (easting, northing)


def test_instance_and_class_calls_agree():
    assert Projection().gaussKruger(longitude=117.0, latitude=40.0) == gk(longitude=117.0, latitude=40.0)


@pytest.mark.parametrize("longitude, latitude, cm, crs", [
    (117.0, 40.0, 117.0, 2000), (121.3, 31.2, 123.0, 1954), (87.6, 43.8, 87.0, 1980),
    (113.2, 23.1, 111.0, 1984), (100.0, -45.0, 99.0, 2000), (117.0, 89.9, 114.0, 2000),
    # sin(B)² underflows: the square comes from pow itself
    (118.5, 1e-160, 117.0, 2000), (118.5, -5e-324, 117.0, 2000),
])
def test_forward_on_given_meridian_matches_the_written_formulas(longitude, latitude, cm, crs):
    zone = math.floor(longitude / 6) + 1
    assert gk(centralMeridian=cm, longitude=longitude, latitude=latitude, crs=crs) == \
        ref.gk_forward(longitude, latitude, cm, zone, crs)


# --- the zone number of the easting -----------------------------------------------------

@pytest.mark.parametrize("longitude, cm, zone", [
    (0.5, 3.0, 1), (5.999, 3.0, 1), (6.0, 9.0, 2), (179.9, 177.0, 30),
    # west of Greenwich the number is that of the zone whose meridian was used
    (-0.5, -3.0, 60), (-3.5, -3.0, 60), (-6.0, -3.0, 60), (-177.5, -177.0, 31),
    (-1e-15, 3.0, 1),  # rounds into zone 1, whose meridian is 3
    (-180.0, -177.0, 31),
])
def test_forward_zone_number_names_the_zone_of_the_derived_meridian(longitude, cm, zone):
    easting, northing = gk(longitude=longitude, latitude=30.0)
    assert math.floor(easting / 1e6) == zone
    assert Projection.centralMeridian(longitude=longitude) == cm
    assert (easting, northing) == gk(centralMeridian=cm, longitude=longitude, latitude=30.0)


# A few ulps below a zone edge the derived meridian is already the next zone's (the
# class's remainder rounds up); the prefix names that meridian's zone, not floor(lon/6)+1.
ZONE_EDGES = [
    # longitude, derived meridian, prefix
    (41.999999999999986, 45.0, 8),
    (5.999999999999999, 9.0, 2),
    (173.99999999999997, 177.0, 30),
    (42.0, 45.0, 8),
    (41.99999999999997, 45.0, 8),
    (41.99999999999996, 39.0, 7),  # far enough below the edge: no rounding, zone 7
]


@pytest.mark.parametrize("longitude, cm, zone", ZONE_EDGES)
def test_prefix_below_a_zone_edge_names_the_meridian_used(longitude, cm, zone):
    assert Projection.centralMeridian(longitude=longitude) == cm
    easting, northing = gk(longitude=longitude, latitude=30.0)
    assert math.floor(easting / 1e6) == zone
    assert (easting, northing) == ref.gk_forward(longitude, 30.0, cm, zone)


@pytest.mark.parametrize("longitude, cm, zone", ZONE_EDGES)
@pytest.mark.parametrize("crs", [1954, 2000])
def test_round_trip_below_a_zone_edge(longitude, cm, zone, crs):
    easting, northing = gk(longitude=longitude, latitude=30.0, crs=crs)
    lon, lat = gk(x=northing, y=easting, crs=crs)
    assert abs(lon - longitude) < 1e-7 and abs(lat - 30.0) < 1e-7


@pytest.mark.parametrize("longitude, cm, zone", [
    # a meridian given keeps the longitude's 6-degree number, whatever the meridian
    (41.999999999999986, 45.0, 7), (41.999999999999986, 39.0, 7), (120.0, 120.0, 21),
])
def test_given_meridian_keeps_the_longitude_prefix_at_edges(longitude, cm, zone):
    easting, _ = gk(centralMeridian=cm, longitude=longitude, latitude=30.0)
    assert math.floor(easting / 1e6) == zone


def test_given_meridian_does_not_change_the_zone_number():
    # the number comes from the longitude, not from the meridian given
    easting, _ = gk(centralMeridian=-3.0, longitude=-3.5, latitude=30.0)
    assert math.floor(easting / 1e6) == 60
    easting, _ = gk(centralMeridian=114.0, longitude=117.0, latitude=0.0)
    assert math.floor(easting / 1e6) == 20


# --- the antimeridian (longitude difference wrapped when the meridian is derived) ---

def test_longitude_180_projects_about_the_neighbouring_meridian():
    # 180 lies in zone 31 (meridian -177): 3 degrees east of it, not 357
    east = gk(longitude=180.0, latitude=30.0)
    assert east == (31210474.536533944, 3323905.466439149)
    # the same offsets as 120 degrees about the meridian 123
    assert east[0] - 31e6 == gk(longitude=120.0, latitude=30.0)[0] - 21e6
    assert east[1] == gk(longitude=120.0, latitude=30.0)[1]
    assert gk(longitude=-180.0, latitude=30.0) == east


def test_just_below_180_the_difference_is_wrapped_too():
    lon = 179.99999999999997  # (lon + 360) % 360 rounds to 180: meridian -177 of zone 31
    easting, northing = gk(longitude=lon, latitude=30.0)
    assert math.floor(easting / 1e6) == 31
    assert easting - 31e6 == pytest.approx(210474.5365, abs=ABOUT)
    assert northing == pytest.approx(3323905.4664, abs=ABOUT)


def test_given_meridian_difference_is_not_wrapped():
    # only the meridian derived from the longitude is taken the short way round
    wrapped = gk(longitude=180.0, latitude=30.0)
    given = gk(centralMeridian=-177.0, longitude=180.0, latitude=30.0)
    assert given != wrapped
    assert given == ref.gk_forward(180.0, 30.0, -177.0, 31)


# --- inverse --------------------------------------------------------------------------

@pytest.mark.parametrize("cm", [117.0, None])
def test_inverse_worked_example(cm):
    lon, lat = gk(centralMeridian=cm, x=4429529.0302366065, y=20500000.0)
    assert lon == 117.0
    assert lat == pytest.approx(40.0, abs=1e-12)


INVERSE = [
    # centralMeridian, x, y, longitude, latitude
    (None, 4429529.0302366065, 39500000.0, 117.0, None),  # zone 39 > 30: 3-degree meridian 117
    (None, 4429529.0302366065, 20000000.0, 117.0, None),  # no false easting left: on the meridian
    (None, 0.0, 1000000.0, 3.0, 0.0),  # zone 1, remainder 0.0 on the meridian
    (117.0, 0.0, 500000.0, 117.0, 0.0),  # no pass of the iteration
    (117.0, 4429529.0302366065, 1000.0, pytest.approx(111.1708, abs=ABOUT), None),  # 499 km west
    (117.0, 4429529.0302366065, -1000.0, pytest.approx(116.9883, abs=ABOUT), None),  # 1 km west
    # the zone number is removed even when a meridian is given
    (117.0, 4429529.0302366065, 20500000.0, 117.0, None),
    (117.0, 4429529.0302366065, 55500000.0, 117.0, None),
]


@pytest.mark.parametrize("cm, x, y, longitude, latitude", INVERSE)
def test_inverse_zone_and_false_easting(cm, x, y, longitude, latitude):
    lon, lat = gk(centralMeridian=cm, x=x, y=y)
    assert lon == longitude
    if latitude is not None:
        assert lat == latitude


@pytest.mark.parametrize("x, y, cm", [
    (4429529.0302366065, 20500000.0, 117.0), (3323905.466439149, 21210474.536533944, None),
    (-4000000.0, 499000.0, 120.0), (9000000.0, 39600000.0, None), (1e7, -200000.0, 100.0),
])
def test_inverse_matches_the_written_formulas(x, y, cm):
    stripped = y
    meridian = cm
    if y >= 1e6:
        zone = math.floor(y / 1e6)
        stripped = y - zone * 1e6
        if meridian is None:
            meridian = float(3 * zone if zone > 30 else 6 * zone - 3)
    if stripped > 0:
        stripped -= 500000.0
    assert gk(centralMeridian=cm, x=x, y=y) == ref.gk_inverse(x, stripped, meridian)


# --- the footpoint iteration is capped ---------------------------------------------

@pytest.mark.parametrize("x", [8030443480476.029, 1e27, -1e27])
def test_inverse_on_huge_northings_returns(x):
    # the uncapped iteration alternates for ever between two adjacent doubles here; run
    # in a child process so that a regression fails instead of hanging the suite
    code = f"import velmorpy; print(velmorpy.Projection.gaussKruger(centralMeridian=117.0, x={x!r}, y=0.0))"
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == repr(ref.gk_inverse(x, 0.0, 117.0))


# --- direction and parameter checks ---------------------------------------------------

@pytest.mark.parametrize("kwargs, expected", [
    # x and y win over longitude and latitude
    ({"x": 0.0, "y": 500000.0, "centralMeridian": 117.0, "longitude": 10.0, "latitude": 10.0}, (117.0, 0.0)),
])
def test_inverse_wins_when_both_pairs_are_given(kwargs, expected):
    assert gk(**kwargs) == expected


@pytest.mark.parametrize("kwargs, message", [
    ({}, "Invalid parameter."),
    ({"x": 1.0}, "Invalid parameter."),
    ({"y": 20500000.0, "longitude": 117.0}, "Invalid parameter."),
    ({"latitude": 40.0, "centralMeridian": 117.0}, "Invalid parameter."),
    ({"crs": 1}, "Invalid [crs] parameter."),
    ({"crs": 1985, "longitude": 117.0, "latitude": 40.0}, "Invalid [crs] parameter."),
    ({"crs": 2 ** 70}, "Invalid [crs] parameter."),
    ({"crs": -2000, "x": 0.0, "y": 0.0}, "Invalid [crs] parameter."),
    # inverse
    ({"x": 0.0, "y": 500000.0}, "Invalid [y] parameter."),
    ({"x": 0.0, "y": 999999.9999999999}, "Invalid [y] parameter."),
    ({"x": 0.0, "y": math.nan}, "Invalid [y] parameter."),
    ({"x": 0.0, "y": 61500000.0}, cm_message(183.0)),
    ({"x": 0.0, "y": 1e300}, cm_message(float(3 * math.floor(1e300 / 1e6)))),
    ({"x": 0.0, "y": 0.0, "centralMeridian": 180.5}, cm_message(180.5)),
    ({"x": 0.0, "y": 0.0, "centralMeridian": math.nan}, cm_message("nan")),
    ({"x": 0.0, "y": 0.0, "centralMeridian": -math.inf}, cm_message("-inf")),
    # forward: meridian, then longitude, then latitude
    ({"longitude": 117.0, "latitude": 40.0, "centralMeridian": 200.0}, cm_message(200.0)),
    ({"longitude": 200.0, "latitude": 95.0, "centralMeridian": 200.0}, cm_message(200.0)),
    ({"longitude": 200.0, "latitude": 95.0, "centralMeridian": 117.0}, lon_message(200.0)),
    ({"longitude": math.nan, "latitude": 40.0, "centralMeridian": 117.0}, lon_message("nan")),
    ({"longitude": -180.5, "latitude": 40.0, "centralMeridian": 117.0}, lon_message(-180.5)),
    ({"longitude": -math.inf, "latitude": 40.0, "centralMeridian": 117.0}, lon_message("-inf")),
    ({"longitude": 117.0, "latitude": 90.5, "centralMeridian": 117.0}, lat_message(90.5)),
    ({"longitude": 117.0, "latitude": -math.inf}, lat_message("-inf")),
    ({"longitude": 117.0, "latitude": math.nan}, lat_message("nan")),
    # without a meridian, centralMeridian checks the longitude first
    ({"longitude": 200.0, "latitude": 95.0}, lon_message(200.0)),
    ({"longitude": math.inf, "latitude": 0.0}, lon_message("inf")),
])
def test_failures_raise_plain_exception(kwargs, message):
    with pytest.raises(Exception) as caught:
        gk(**kwargs)
    assert type(caught.value) is Exception
    assert str(caught.value) == message
    assert "src.velmorpy.Projection.gaussKruger" in traceback_names(caught.value)


@pytest.mark.parametrize("kwargs, error, message", [
    ({"x": 4429529, "y": 20500000.0}, TypeError,
     "Argument 'x' has incorrect type (expected float, got int)"),
    ({"centralMeridian": 117, "longitude": 117.0, "latitude": 40.0}, TypeError,
     "Argument 'centralMeridian' has incorrect type (expected float, got int)"),
    ({"longitude": "117", "latitude": 40.0}, TypeError,
     "Argument 'longitude' has incorrect type (expected float, got str)"),
    ({"crs": None}, TypeError, "Argument 'crs' has incorrect type (expected int, got NoneType)"),
    ({"crs": 2000.0}, TypeError, "Argument 'crs' has incorrect type (expected int, got float)"),
    # the earlier parameter is reported first
    ({"x": 1, "crs": None}, TypeError, "Argument 'x' has incorrect type (expected float, got int)"),
])
def test_entry_checks(kwargs, error, message):
    with pytest.raises(error) as caught:
        gk(**kwargs)
    assert str(caught.value) == message


def test_boolean_crs_is_refused_with_a_note():
    with pytest.raises(TypeError) as caught:
        gk(crs=True)
    assert str(caught.value) == "Argument 'crs' has incorrect type (expected int, got bool)"
    assert len(caught.value.__notes__) == 1


def test_call_errors_count_the_class():
    with pytest.raises(TypeError, match=r"^gaussKruger\(\) takes at most 7 positional arguments \(8 given\)$"):
        gk(None, None, None, None, None, 2000, 1)


@pytest.mark.parametrize("kwargs, error, message", [
    ({"x": 0.0, "y": math.inf, "centralMeridian": 117.0}, OverflowError,
     "cannot convert float infinity to integer"),
    ({"x": math.inf, "y": 0.0, "centralMeridian": 117.0}, ValueError, "math domain error"),
    ({"x": -math.inf, "y": 0.0, "centralMeridian": 117.0}, ValueError, "math domain error"),
    # the zone number is taken before the range checks
    ({"longitude": math.inf, "latitude": 0.0, "centralMeridian": 117.0}, OverflowError,
     "cannot convert float infinity to integer"),
])
def test_math_errors_propagate(kwargs, error, message):
    with pytest.raises(error) as caught:
        gk(**kwargs)
    assert type(caught.value) is error and str(caught.value) == message


def test_not_a_number_flows_through_the_inverse():
    lon, lat = gk(centralMeridian=117.0, x=math.nan, y=0.0)
    assert (lon, lat) == (117.0, 0.0)  # no pass: the footpoint stays 0.0
    lon, lat = gk(centralMeridian=117.0, x=0.0, y=-math.inf)
    assert math.isnan(lon)


# --- the class it is called through ----------------------------------------------------

def test_semi_major_axis_comes_from_the_calling_class():
    class Doubled(Projection):
        datum = {**Projection.datum, 2000: type(Projection.datum[2000])(2 * 6378137.0, 0.0, "x", "y", "z")}

    easting, northing = Doubled.gaussKruger(centralMeridian=117.0, longitude=118.0, latitude=40.0)
    plain = gk(centralMeridian=117.0, longitude=118.0, latitude=40.0)
    assert northing == pytest.approx(2 * plain[1], rel=1e-15)
    assert easting - 20.5e6 == pytest.approx(2 * (plain[0] - 20.5e6), rel=1e-15)


def test_table_without_the_system_raises_its_key_error():
    class Partial(Projection):
        datum = {1954: Projection.datum[1954]}

    with pytest.raises(KeyError) as caught:
        Partial.gaussKruger(longitude=117.0, latitude=40.0)
    assert caught.value.args == (2000,)
    assert Partial.gaussKruger(longitude=117.0, latitude=40.0, crs=1954)[1] == \
        pytest.approx(4429607.3678, abs=ABOUT)


def test_a_table_entry_adds_no_system():
    class Extended(Projection):
        datum = {**Projection.datum, 7: Projection.datum[2000]}

    with pytest.raises(Exception, match=r"^Invalid \[crs\] parameter\.$"):
        Extended.gaussKruger(longitude=117.0, latitude=40.0, crs=7)


class FixedMeridian(Projection):
    calls = []

    @classmethod
    def centralMeridian(cls, longitude=None, zone=None, zoneCode=6):
        cls.calls.append((cls, longitude, zone, zoneCode))
        return 111.0


def test_derived_meridian_comes_from_the_calling_class():
    FixedMeridian.calls.clear()
    result = FixedMeridian.gaussKruger(longitude=117.0, latitude=40.0)
    assert FixedMeridian.calls == [(FixedMeridian, 117.0, None, 6)]
    # the prefix names the zone of the meridian used (19), not that of the longitude (20)
    easting, northing = gk(centralMeridian=111.0, longitude=117.0, latitude=40.0)
    assert result == (easting - 1e6, northing)


def test_derived_meridian_follows_an_overridden_zone():
    # centralMeridian numbers the zone through the calling class
    class Shifted(Projection):
        @classmethod
        def zone(cls, longitude, zoneCode=6):
            return 25

    easting, northing = gk(centralMeridian=147.0, longitude=118.0, latitude=40.0)
    assert Shifted.gaussKruger(longitude=118.0, latitude=40.0) == (easting + 5e6, northing)


def test_derived_meridian_follows_a_replaced_class_attribute(monkeypatch):
    before = gk(longitude=118.0, latitude=40.0)
    monkeypatch.setattr(Projection, "centralMeridian", classmethod(lambda cls, **kwargs: 120.0))
    easting, northing = gk(centralMeridian=120.0, longitude=118.0, latitude=40.0)
    assert gk(longitude=118.0, latitude=40.0) == (easting + 1e6, northing)
    monkeypatch.undo()
    assert gk(longitude=118.0, latitude=40.0) == before


def test_derived_meridian_range_error_passes_through_both_operations():
    with pytest.raises(Exception) as caught:
        gk(longitude=180.5, latitude=0.0)
    assert str(caught.value) == lon_message(180.5)
    names = traceback_names(caught.value)
    assert names.index("src.velmorpy.Projection.gaussKruger") < \
        names.index("src.velmorpy.Projection.centralMeridian") < names.index("src.velmorpy.Projection.zone")


@pytest.mark.parametrize("value, message", [
    (117, "Expected float, got int"),
    ("117", "Expected float, got str"),
    (None, "'<=' not supported between instances of 'int' and 'NoneType'"),
])
def test_derived_meridian_must_be_a_float(value, message):
    class Odd(Projection):
        @classmethod
        def centralMeridian(cls, longitude=None, zone=None, zoneCode=6):
            return value

    with pytest.raises(TypeError) as caught:
        Odd.gaussKruger(longitude=117.0, latitude=40.0)
    assert str(caught.value) == message


# --- exactness on a seeded sample ------------------------------------------------------

longitudes = st.floats(min_value=-180.0, max_value=180.0)
latitudes = st.floats(min_value=-90.0, max_value=90.0)
systems = st.sampled_from([1954, 1980, 1984, 2000])


@settings(max_examples=300, deadline=None)
@given(longitudes, latitudes, st.floats(-6.0, 6.0), systems)
def test_forward_is_bit_exact(longitude, latitude, offset, crs):
    cm = max(-180.0, min(180.0, longitude + offset))
    if longitude > 0:
        zone = math.floor(longitude / 6) + 1
    elif longitude < 0:
        zone = int(((longitude + 360) % 360 + 6) // 6)
    else:
        zone = 0
    assert gk(centralMeridian=cm, longitude=longitude, latitude=latitude, crs=crs) == \
        ref.gk_forward(longitude, latitude, cm, zone, crs)


@settings(max_examples=300, deadline=None)
@given(st.floats(-1.2e7, 1.2e7), st.floats(-9e5, 9e5), st.floats(-180.0, 180.0), systems)
def test_inverse_is_bit_exact(x, y, cm, crs):
    stripped = y - 500000.0 if y > 0 else y
    assert gk(centralMeridian=cm, x=x, y=y, crs=crs) == ref.gk_inverse(x, stripped, cm, crs)


# --- accuracy against PROJ's transverse Mercator on the same ellipsoid --------------------

def proj_tmerc(cm, crs):
    from pyproj import CRS, Transformer
    shape = {1954: "+a=6378245.0 +rf=298.3", 1980: "+a=6378140.0 +rf=298.257",
             1984: "+a=6378137.0 +rf=298.257223563", 2000: "+a=6378137.0 +rf=298.257222101"}[crs]
    return Transformer.from_crs(CRS.from_proj4(f"+proj=longlat {shape} +no_defs"),
                                CRS.from_proj4(f"+proj=tmerc +lon_0={cm!r} +lat_0=0 +k=1 +x_0=0 +y_0=0 "
                                               f"{shape} +units=m +no_defs"),
                                always_xy=True)


def sample_points(seed, count):
    """Positions within 3 degrees of a meridian, east of Greenwich, with the meridian."""
    import random
    rng = random.Random(seed)
    for _ in range(count):
        cm = float(rng.randrange(3, 180))
        yield cm, min(180.0, cm + rng.uniform(-3.0, 3.0)), rng.uniform(-84.0, 84.0)


@pytest.mark.parametrize("crs", [1954, 1980, 1984, 2000])
def test_forward_and_inverse_agree_with_proj_within_3_degrees(crs):
    for cm, lon, lat in sample_points(crs, 150):
        tm = proj_tmerc(cm, crs)
        east, north = tm.transform(lon, lat)
        zone = math.floor(lon / 6) + 1
        easting, northing = gk(centralMeridian=cm, longitude=lon, latitude=lat, crs=crs)
        assert abs(easting - zone * 1e6 - 500000.0 - east) < 1e-3, (cm, lon, lat)
        assert abs(northing - north) < 1e-3, (cm, lon, lat)
        # the inverse of PROJ's plane coordinates comes back to the position
        back_lon, back_lat = gk(centralMeridian=cm, x=north, y=east + 500000.0, crs=crs)
        assert abs(back_lon - lon) < 1e-7 and abs(back_lat - lat) < 1e-7, (cm, lon, lat)


@settings(max_examples=200, deadline=None)
@given(st.floats(0.001, 179.999), st.floats(-84.0, 84.0), systems)
def test_round_trip_through_the_derived_zone(longitude, latitude, crs):
    # also a few ulps below a zone edge, where the meridian comes from the next zone
    easting, northing = gk(longitude=longitude, latitude=latitude, crs=crs)
    assert easting < 31e6  # east of Greenwich: a 6-degree zone, read back as one
    lon, lat = gk(x=northing, y=easting, crs=crs)
    assert abs(lon - longitude) < 1e-7 and abs(lat - latitude) < 1e-7
