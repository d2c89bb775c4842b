"""Projection.zone and Projection.centralMeridian: zone edges, result types, messages."""

import math

import pytest
from hypothesis import given, settings, strategies as st

from support import projection_basics_reference as ref
from velmorpy import Projection


@pytest.mark.parametrize("longitude, zone_code, expected", [
    (0.0, 6, 1), (-0.0, 6, 1), (5.999999, 6, 1), (6.0, 6, 2), (117.0, 6, 20), (179.9, 6, 30),
    (180.0, 6, 31), (-180.0, 6, 31), (-179.9, 6, 31), (-6.0, 6, 60), (-1e-09, 6, 60),
    (-1e-15, 6, 1),  # -1e-15 + 360 rounds to 360.0
    (0.5, 3, 1), (1.4999, 3, 1), (1.5, 3, 1), (4.5, 3, 2), (-1.5, 3, 120), (-1e-09, 3, 120),
    (117.0, 3, 39), (180.0, 3, 60), (-180.0, 3, 60), (4.4999999, 3, 1),
    (117.0, 4, 20), (117.0, 0, 20), (117.0, -3, 20), (117.0, 2 ** 70, 20), (117.0, -(2 ** 70), 20),
    (117, 6, 20),  # an integer longitude is converted
])
def test_zone(longitude, zone_code, expected):
    result = Projection.zone(longitude, zone_code)
    assert result == expected and type(result) is int


@pytest.mark.parametrize("longitude, shown", [
    (181, "181.0"), (200, "200.0"), (-180.5, "-180.5"), (math.nan, "nan"), (math.inf, "inf"),
    (-math.inf, "-inf"), (1e300, "1e+300"),
])
def test_zone_longitude_range(longitude, shown):
    with pytest.raises(Exception) as caught:
        Projection.zone(longitude)
    assert type(caught.value) is Exception
    assert str(caught.value) == f"Invalid [longitude: {shown}] parameter. Should be between -180 and +180."


@pytest.mark.parametrize("args, error, message", [
    ((117.0, True), TypeError, "Argument 'zoneCode' has incorrect type (expected int, got bool)"),
    ((117.0, 3.0), TypeError, "Argument 'zoneCode' has incorrect type (expected int, got float)"),
    ((None,), TypeError, "must be real number, not NoneType"),
    (("117",), TypeError, "must be real number, not str"),
    ((10 ** 400,), OverflowError, "int too large to convert to float"),
])
def test_zone_entry_checks(args, error, message):
    with pytest.raises(error) as caught:
        Projection.zone(*args)
    assert str(caught.value) == message


def test_zone_bool_refusal_carries_a_note():
    with pytest.raises(TypeError) as caught:
        Projection.zone(117.0, True)
    assert len(caught.value.__notes__) == 1


@pytest.mark.parametrize("kwargs, expected", [
    (dict(longitude=117.0), 117.0), (dict(longitude=117.0, zoneCode=3), 117),
    (dict(longitude=180.0), -177.0), (dict(longitude=180.0, zoneCode=3), 180),
    (dict(longitude=0.5, zoneCode=3), 3), (dict(longitude=-0.5, zoneCode=3), 0),
    (dict(longitude=-180.0), -177.0), (dict(longitude=-0.0), 3.0),
    (dict(zone=1), 3.0), (dict(zone=30), 177.0), (dict(zone=31), -177.0), (dict(zone=60), -3.0),
    (dict(zone=60, zoneCode=3), 180), (dict(zone=61, zoneCode=3), -177), (dict(zone=120, zoneCode=3), 0),
    (dict(zone=1, zoneCode=3), 3), (dict(zone=1, zoneCode=2 ** 70), 3.0),
    (dict(longitude=117.0, zone=5), 117.0),  # the longitude wins
])
def test_central_meridian(kwargs, expected):
    result = Projection.centralMeridian(**kwargs)
    assert result == expected
    assert type(result) is type(expected)


@pytest.mark.parametrize("kwargs, message", [
    (dict(), "Invalid [zone] parameter."),
    (dict(zoneCode=3), "Invalid [zone] parameter."),
    (dict(zone=61), "Invalid [zone: 61] parameter. Should be between 1 and 60."),
    (dict(zone=0), "Invalid [zone: 0] parameter. Should be between 1 and 60."),
    (dict(zone=-5), "Invalid [zone: -5] parameter. Should be between 1 and 60."),
    (dict(zone=0, zoneCode=3), "Invalid [zone: 0] parameter. Should be between 1 and 120."),
    (dict(zone=121, zoneCode=3), "Invalid [zone: 121] parameter. Should be between 1 and 120."),
    (dict(zone=2 ** 70), f"Invalid [zone: {2 ** 70}] parameter. Should be between 1 and 60."),
    (dict(zone=-(2 ** 70), zoneCode=3), f"Invalid [zone: {-(2 ** 70)}] parameter. Should be between 1 and 120."),
    (dict(longitude=190.0), "Invalid [longitude: 190.0] parameter. Should be between -180 and +180."),
    (dict(longitude=math.nan, zone=3), "Invalid [longitude: nan] parameter. Should be between -180 and +180."),
])
def test_central_meridian_messages(kwargs, message):
    with pytest.raises(Exception) as caught:
        Projection.centralMeridian(**kwargs)
    assert type(caught.value) is Exception
    assert str(caught.value) == message


@pytest.mark.parametrize("kwargs, message", [
    (dict(longitude=117), "Argument 'longitude' has incorrect type (expected float, got int)"),
    (dict(zone=1.0), "Argument 'zone' has incorrect type (expected int, got float)"),
    (dict(zone=True), "Argument 'zone' has incorrect type (expected int, got bool)"),
    (dict(zone=1, zoneCode=None), "Argument 'zoneCode' has incorrect type (expected int, got NoneType)"),
])
def test_central_meridian_entry_checks(kwargs, message):
    with pytest.raises(TypeError) as caught:
        Projection.centralMeridian(**kwargs)
    assert str(caught.value) == message


class TestZoneThroughTheClass:
    """centralMeridian numbers the zone through the class it is called on."""

    def test_subclass_zone_is_used_with_keywords(self):
        seen = []

        class Mine(Projection):
            @classmethod
            def zone(cls, longitude, zoneCode):
                seen.append((cls, longitude, zoneCode))
                return 7

        assert Mine.centralMeridian(longitude=1.0, zoneCode=4) == 39.0
        assert seen == [(Mine, 1.0, 4)]

    @pytest.mark.parametrize("answer, message", [
        (7.0, "Expected int, got float"), (True, "Expected int, got bool"), ("7", "Expected int, got str"),
    ])
    def test_a_zone_that_is_no_integer_is_refused(self, answer, message):
        class Mine(Projection):
            @classmethod
            def zone(cls, longitude, zoneCode):
                return answer

        with pytest.raises(TypeError, match=message):
            Mine.centralMeridian(longitude=1.0)

    def test_a_zone_of_none_is_an_invalid_zone(self):
        class Mine(Projection):
            @classmethod
            def zone(cls, longitude, zoneCode):
                return None

        with pytest.raises(Exception, match=r"^Invalid \[zone\] parameter\.$"):
            Mine.centralMeridian(longitude=1.0)


finite_longitudes = st.floats(min_value=-180.0, max_value=180.0)


def near_zone_edges():
    """Every 6-degree and 3-degree zone edge, the longitudes a few ulps either side of
    it, and those whose shift by 360 rounds onto an edge (the remainder and the floor
    division decide there)."""
    edges = {6.0 * k for k in range(-30, 31)} | {1.5 + 3.0 * k for k in range(-61, 60)}
    edges |= {e + 360.0 for e in edges if e < 0} | {e - 360.0 for e in edges if e > 0}
    values = set()
    for edge in edges:
        below = above = edge
        for _ in range(40):
            below, above = math.nextafter(below, -math.inf), math.nextafter(above, math.inf)
            values.update((below, above))
        values.add(edge)
        # steps of an eighth of the spacing of the shifted sum (near 0, -1e-15 is one)
        step = math.ulp(edge + 360.0) / 8
        values.update(edge + k * step for k in range(-16, 17))
    return sorted(v for v in values if -180.0 <= v <= 180.0)


def test_zones_at_their_edges_match_the_formulas():
    for longitude in near_zone_edges():
        for zone_code in (3, 6):
            assert Projection.zone(longitude, zone_code) == ref.zone(longitude, zone_code), longitude


@settings(max_examples=3000)
@given(finite_longitudes, st.sampled_from([3, 6]))
def test_zone_and_meridian_match_the_formulas(longitude, zone_code):
    assert Projection.zone(longitude, zone_code) == ref.zone(longitude, zone_code)
    cm = Projection.centralMeridian(longitude=longitude, zoneCode=zone_code)
    assert cm == ref.central_meridian(longitude, None, zone_code)


@settings(max_examples=500)
@given(finite_longitudes)
def test_six_degree_zone_contains_its_longitude(longitude):
    cm = Projection.centralMeridian(longitude=longitude)
    difference = (longitude - cm + 180.0) % 360.0 - 180.0
    # Up to the rounding of longitude + 360 (half an ulp of 540, 2**-44): a few ulps
    # below a zone edge (or below 0) the shifted longitude rounds onto the edge itself,
    # and the zone east of the edge is taken.
    assert -3.0 - 2.0**-44 <= difference <= 3.0 + 2.0**-44
