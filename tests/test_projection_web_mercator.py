"""Projection.webMercator: forward and inverse on the WGS 84 sphere."""

import math
import random

import pytest
from hypothesis import given, settings, strategies as st
from pyproj import Transformer

from support import projection_basics_reference as ref
from velmorpy import Projection

A = 6378137.0
web_mercator = Projection.webMercator


@pytest.mark.parametrize("kwargs, expected", [
    (dict(longitude=0.0, latitude=0.0), (0.0, -7.081154551613622e-10)),
    (dict(longitude=180.0, latitude=0.0), (20037508.342789244, -7.081154551613622e-10)),
    (dict(longitude=-180.0, latitude=0.0), (-20037508.342789244, -7.081154551613622e-10)),
    (dict(longitude=116.3913112879, latitude=39.9055966108), (12956621.505330421, 4852233.304497118)),
    (dict(x=0.0, y=0.0), (0.0, 0.0)),
    (dict(x=20037508.342789244, y=0.0), (180.00000000000003, 0.0)),
    (dict(x=0.0, y=20037508.342789244), (0.0, 85.0511287798066)),
    (dict(x=12956621.505330421, y=4852233.304497118), (116.3913112879, 39.90559661079998)),
    (dict(x=0.0, y=-10000000000.0), (0.0, -90.0)),
    (dict(x=0.0, y=math.inf), (0.0, 90.0)),
])
def test_anchors(kwargs, expected):
    result = web_mercator(**kwargs)
    assert type(result) is tuple and result == expected


def test_north_pole_is_finite():
    x, y = web_mercator(longitude=0.0, latitude=90.0)
    assert y == pytest.approx(238107693.26, abs=0.01)


def test_nothing_is_wrapped():
    longitude, latitude = web_mercator(x=100000000.0, y=0.0)
    assert longitude == pytest.approx(898.315, abs=1e-3)


@pytest.mark.parametrize("kwargs, direction", [
    (dict(longitude=10.0, latitude=20.0, x=1.0, y=2.0), "forward"),
    (dict(longitude=10.0, x=1.0, y=2.0), "inverse"),
    (dict(latitude=20.0, x=1.0, y=2.0), "inverse"),
])
def test_direction(kwargs, direction):
    result = web_mercator(**kwargs)
    if direction == "forward":
        assert result == web_mercator(longitude=10.0, latitude=20.0)
    else:
        assert result == web_mercator(x=1.0, y=2.0)


@pytest.mark.parametrize("kwargs, error, message", [
    (dict(longitude=180.5, latitude=0.0), Exception,
     "Invalid [longitude: 180.5] parameter. Should be between -180 and +180."),
    (dict(longitude=200.0, latitude=100.0), Exception,
     "Invalid [longitude: 200.0] parameter. Should be between -180 and +180."),
    (dict(longitude=math.nan, latitude=0.0), Exception,
     "Invalid [longitude: nan] parameter. Should be between -180 and +180."),
    (dict(longitude=0.0, latitude=90.5), Exception,
     "Invalid [latitude: 90.5] parameter. Should be between -90 and +90."),
    (dict(longitude=0.0, latitude=-math.inf), Exception,
     "Invalid [latitude: -inf] parameter. Should be between -90 and +90."),
    (dict(longitude=0.0, latitude=-90.0), ValueError, "math domain error"),
    (dict(x=0.0, y=5e9), OverflowError, "math range error"),
    (dict(x=1.0), Exception, "Invalid parameter."),
    (dict(longitude=1.0, y=1.0), Exception, "Invalid parameter."),
    (dict(), Exception, "Invalid parameter."),
    (dict(longitude=120, latitude=30.0), TypeError,
     "Argument 'longitude' has incorrect type (expected float, got int)"),
    (dict(longitude=120.0, latitude=30), TypeError,
     "Argument 'latitude' has incorrect type (expected float, got int)"),
    (dict(x="1", y=1), TypeError, "Argument 'x' has incorrect type (expected float, got str)"),
])
def test_errors(kwargs, error, message):
    with pytest.raises(error) as caught:
        web_mercator(**kwargs)
    assert type(caught.value) is error
    assert str(caught.value) == message


def test_inverse_of_nan_is_nan():
    longitude, latitude = web_mercator(x=math.nan, y=math.nan)
    assert math.isnan(longitude) and math.isnan(latitude)


longitudes = st.floats(min_value=-180.0, max_value=180.0)
latitudes = st.floats(min_value=-89.999999, max_value=90.0)
metres = st.floats(min_value=-4.5e9, max_value=4.5e9)


@settings(max_examples=2000)
@given(longitudes, latitudes)
def test_forward_matches_the_formulas_bit_for_bit(longitude, latitude):
    assert web_mercator(longitude=longitude, latitude=latitude) == ref.web_mercator_forward(A, longitude, latitude)


@settings(max_examples=2000)
@given(metres, metres)
def test_inverse_matches_the_formulas_bit_for_bit(x, y):
    assert web_mercator(x=x, y=y) == ref.web_mercator_inverse(A, x, y)


def sample_positions(count, seed, max_latitude=85.0):
    rng = random.Random(seed)
    return [(rng.uniform(-180.0, 180.0), rng.uniform(-max_latitude, max_latitude)) for _ in range(count)]


def test_forward_and_inverse_against_proj():
    to_mercator = Transformer.from_crs("EPSG:4326", "EPSG:3857", always_xy=True)
    to_geographic = Transformer.from_crs("EPSG:3857", "EPSG:4326", always_xy=True)
    for longitude, latitude in sample_positions(2000, seed=3857):
        x, y = web_mercator(longitude=longitude, latitude=latitude)
        px, py = to_mercator.transform(longitude, latitude)
        assert abs(x - px) <= 1e-6 and abs(y - py) <= 1e-6, (longitude, latitude)
        back = web_mercator(x=px, y=py)
        plon, plat = to_geographic.transform(px, py)
        assert abs(back[0] - plon) <= 1e-7 and abs(back[1] - plat) <= 1e-7, (px, py)
