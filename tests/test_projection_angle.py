"""Projection.angle: decimal degrees to degree-minute-second text and back."""

import math

import pytest
from hypothesis import assume, example, given, settings, strategies as st

from support import projection_basics_reference as ref
from velmorpy import Projection

angle = Projection.angle


def outcome(function, *args, **kwargs):
    """The result, or the exception type and text, of a call."""
    try:
        return "ok", function(*args, **kwargs)
    except Exception as error:  # noqa: BLE001 - the exception is what is compared
        return type(error).__name__, str(error)


@pytest.mark.parametrize("deg, digit, expected", [
    (12.5, None, "12°30′0.0″"), (-12.5, None, "-12°30′0.0″"), ("+12.5", None, "12°30′0.0″"),
    ("12.5度", None, "12°30′0.0″"), ("  12.5 °  ", None, "12°30′0.0″"), (12, None, "12°0′0.0″"),
    (30.5125, None, "30°30′44.9999999999975″"), (30.5125, 3, "30°30′45.0″"),
    (1.05, None, "1°3′1.7053025658242404e-13″"), (1.05, 0, "1°3′0.0″"),
    (1.99999999, 0, "1°59′60.0″"), (1.99999999, None, "1°59′59.99996400000009″"),
    (-0.0, None, "-0°0′0.0″"), ("-0", None, "-0°0′0.0″"), (360, None, "360°0′0.0″"), (-360, None, "-360°0′0.0″"),
    ("12.", None, "12°0′0.0″"), ("012.5", None, "12°30′0.0″"), ("399.5", None, None),
    (30.5125, -3, "30°30′45.0″"), (30.5125, "2", "30°30′45.0″"), (30.5125, b"2", "30°30′45.0″"),
    (30.5125, 2.9, "30°30′45.0″"), (30.5125, True, "30°30′45.0″"), (30.5125, 10 ** 30, "30°30′44.9999999999975″"),
    ("12.5\n", None, "12°30′0.0″"), ("\u300012.5\u3000", None, "12°30′0.0″"), ("12.５", None, "12°30′0.0″"),
    ("\x1c12.5\x85", None, "12°30′0.0″"),
])
def test_degrees_to_text(deg, digit, expected):
    if expected is None:
        with pytest.raises(Exception, match=r"^\[399\.5\] should be between \[-360 ～ \+360\] in \[deg\] parameter\.$"):
            angle(deg=deg, digit=digit)
        return
    assert angle(deg=deg, digit=digit) == expected
    assert angle(deg, None, digit) == expected


@pytest.mark.parametrize("deg, message", [
    (370, "[370.0] should be between [-360 ～ +360] in [deg] parameter."),
    (-370, "[370.0] should be between [-360 ～ +360] in [deg] parameter."),
    (360.0001, "[360.0001] should be between [-360 ～ +360] in [deg] parameter."),
    (400, "Invalid [deg] parameter."), (123456.0, "Invalid [deg] parameter."), (1e-05, "Invalid [deg] parameter."),
    ("", "Invalid [deg] parameter."), (True, "Invalid [deg] parameter."), (".5", "Invalid [deg] parameter."),
    ("1e5", "Invalid [deg] parameter."), ("12.5\nx", "Invalid [deg] parameter."), ("１２.5", "Invalid [deg] parameter."),
    ("12.5°°", "Invalid [deg] parameter."), ("+-12", "Invalid [deg] parameter."), (math.nan, "Invalid [deg] parameter."),
    ([12.5], "Invalid [deg] parameter."), ("\ud80012", "Invalid [deg] parameter."),
])
def test_degrees_to_text_errors(deg, message):
    with pytest.raises(Exception) as caught:
        angle(deg=deg)
    assert type(caught.value) is Exception
    assert str(caught.value) == message


def test_deg_wins_over_dms():
    assert angle(deg=12.5, dms="garbage") == "12°30′0.0″"
    assert angle(deg=12.5, dms="120°30′") == "12°30′0.0″"
    with pytest.raises(Exception, match=r"^Invalid \[deg\] parameter\.$"):
        angle(deg="x", dms="120°30′")


@pytest.mark.parametrize("dms, digit, expected", [
    ("120.5", None, 120.5), ("-120.5°", None, -120.5), (12.5, None, 12.5), ("-0", None, -0.0),
    ("1203015", None, 120.50416666666666), (1203015, None, 120.50416666666666), ("1203015", 3, 120.504),
    ("1203015°", None, 120.50416666666666), ("12030", None, 1.3416666666666666), ("1206000", None, 121.0),
    ("12°60′", None, 13.0), ("1203060", None, 120.51666666666667), ("0°0′60″", None, 0.016666666666666666),
    ("120°30′15″", None, 120.50416666666666), ("120度30分15.5秒", None, 120.50430555555556), ("30′", None, 0.5),
    ("15.5″", None, 0.0043055555555555555), ("12°30′", None, 12.5), ("", None, 0.0), ("   ", None, 0.0),
    ("-", None, -0.0), ("+", None, 0.0), ("-1203015.5", None, -120.50430555555556),
    ("1203015.", None, 120.50416666666666), ("١٢°3٠′", None, 12.5), ("12°5٣′", None, 12.883333333333333),
    ("60.5″", None, 0.016805555555555556), ("\u3000-12°30′\u3000", None, -12.5),
    ("120.5", 0, 120.0), ("121.5", 0, 122.0), ("1203015", -2, 120.5), ("1203015", "1", 120.5),
])
def test_text_to_degrees(dms, digit, expected):
    result = angle(dms=dms, digit=digit)
    assert type(result) is float
    assert result == expected and math.copysign(1.0, result) == math.copysign(1.0, expected)


@pytest.mark.parametrize("dms, message", [
    ("1203015 °", "Invalid [dms] parameter."), ("1230", "Invalid [dms] parameter."),
    ("12° 30′", "Invalid [dms] parameter."), ("400°", "Invalid [dms] parameter."),
    ("370°", "[370°] should be between [-360 ～ +360] in [dms] parameter."),
    ("3700000", "[3700000] should be between [-360 ～ +360] in [dms] parameter."),
    (3700000, "[3700000] should be between [-360 ～ +360] in [dms] parameter."),
    ("360.0001", "[360.0001] should be between [-360 ～ +360] in [dms] parameter."),
    ("-399°60′", "[-399°60′] should be between [-360 ～ +360] in [dms] parameter."),
    ("61′", "Invalid [dms] parameter."), ("6０′", "Invalid [dms] parameter."), ("١٢٣°", "Invalid [dms] parameter."),
    ("30′12°", "Invalid [dms] parameter."), ("12345678", "Invalid [dms] parameter."), ("1206100", "Invalid [dms] parameter."), ("١٢°٣٠′", "Invalid [dms] parameter."),
    (1e-05, "Invalid [dms] parameter."), (True, "Invalid [dms] parameter."),
])
def test_text_to_degrees_errors(dms, message):
    with pytest.raises(Exception) as caught:
        angle(dms=dms)
    assert type(caught.value) is Exception
    assert str(caught.value) == message


def test_no_angle():
    with pytest.raises(Exception, match=r"^Invalid parameter\.$"):
        angle()
    with pytest.raises(Exception, match=r"^Invalid parameter\.$"):
        angle(digit=3)


@pytest.mark.parametrize("kwargs, error", [
    (dict(deg=12.5, digit="x"), ValueError), (dict(dms="12.5", digit="x"), ValueError),
    (dict(deg=12.5, digit=[2]), TypeError), (dict(dms="12.5", digit=1.5e300 * 1e10), OverflowError),
])
def test_digit_conversion_errors(kwargs, error):
    with pytest.raises(error):
        angle(**kwargs)


@pytest.mark.parametrize("kwargs, message", [
    (dict(deg=500, digit="x"), "Invalid [deg] parameter."),
    (dict(dms="x", digit="x"), "Invalid [dms] parameter."),
    (dict(dms="370°", digit="x"), "[370°] should be between [-360 ～ +360] in [dms] parameter."),
])
def test_digit_is_converted_only_after_the_angle_checks(kwargs, message):
    with pytest.raises(Exception) as caught:
        angle(**kwargs)
    assert type(caught.value) is Exception and str(caught.value) == message


def test_an_object_is_matched_as_its_text():
    class Text:
        def __str__(self):
            return "12°30′"
    assert angle(dms=Text()) == 12.5


# Angle texts built from the pieces the three notations are made of, so that most of
# them come close to matching; the interpreter's `re` on the same patterns decides.
pieces = st.sampled_from([
    "0", "1", "2", "3", "4", "5", "6", "9", "12", "30", "59", "60", "61", "120", "399", "400",
    "١", "٣", "５", ".", ".5", "-", "+", " ", "\u3000", "\n", "\t",
    "°", "度", "′", "分", "″", "秒", "x", "e",
])
angle_texts = st.lists(pieces, max_size=8).map("".join)


@settings(max_examples=4000)
@given(angle_texts, st.sampled_from([None, 0, 2, 5]))
@example("12030", None)
@example("1°2′3.25″", 3)
def test_text_to_degrees_matches_the_interpreter(text, digit):
    assert outcome(angle, dms=text, digit=digit) == outcome(ref.angle, dms=text, digit=digit)


@settings(max_examples=2000)
@given(angle_texts, st.sampled_from([None, 0, 1, 3]))
def test_text_of_degrees_matches_the_interpreter(text, digit):
    assert outcome(angle, deg=text, digit=digit) == outcome(ref.angle, deg=text, digit=digit)


@settings(max_examples=3000)
@given(st.floats(min_value=-400.0, max_value=400.0), st.sampled_from([None, 0, 1, 4, 9]))
@example(1.99999999, 0)
@example(59.999999999999, None)
def test_degrees_to_text_matches_the_interpreter(value, digit):
    assert outcome(angle, deg=value, digit=digit) == outcome(ref.angle, deg=value, digit=digit)


@settings(max_examples=1000)
@given(st.floats(min_value=-360.0, max_value=360.0))
def test_round_trip_within_float_precision(value):
    assume("e" not in repr(value))  # exponent texts are no decimal angle
    text = angle(deg=value)
    assume("e" not in text)  # tiny seconds are written with an exponent, which no notation reads
    assert angle(dms=text) == pytest.approx(value, abs=1e-9)


@pytest.mark.parametrize("text", [
    "1." + "4999999999999999" * 10 + "5" * 10000,  # rounding decided far behind the point
    "12." + "0" * 100000 + "1",
    " " * 100000 + "12°30′" + "\u3000" * 100000,
    "1203015." + "9" * 50000,
    "12°30′15." + "٣" * 20000 + "″",
])
def test_long_texts_read_like_the_interpreter(text):
    assert outcome(angle, dms=text) == outcome(ref.angle, dms=text)
    assert outcome(angle, deg=text) == outcome(ref.angle, deg=text)
