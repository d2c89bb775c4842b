"""MapGrid.map: numbers and bounds at the twelve scales, sheet edges, the clamped
rows and columns at southern band edges and tiny negative longitudes, messages, calls
through subclasses, the recursion limit near its end, and the property that every number
`map` writes parses back."""

import math
from fractions import Fraction

import pytest
from hypothesis import given, settings, strategies as st

from conftest import traceback_names
from support import mapgrid_reference as ref
from velmorpy import MapGrid, VelmorBase

SCALES = [1000000, 500000, 250000, 200000, 100000, 50000, 25000, 10000, 5000, 2000, 1000, 500]


def sheet(longitude, latitude, scale=1000000):
    result = MapGrid.map(longitude, latitude, scale)
    assert list(result) == ["new", "old", "boundary"]
    assert list(result["boundary"]) == ["north", "south", "west", "east"]
    kind = int if scale == 1000000 else float
    assert all(type(v) is kind for v in result["boundary"].values())
    assert result == ref.sheet(longitude, latitude, scale)
    return result


@pytest.mark.parametrize("scale, new, old, north, south, west, east", [
    (1000000, "J47", "J-47", 40, 36, 96, 102),
    (500000, "J47B002002", "J-47-D", 38.0, 36.0, 99.0, 102.0),
    (250000, "J47C003004", "J-47-[12]", 38.0, 37.0, 100.5, 102.0),
    (200000, "J-47-(30)", "J-47-(30)", 37.33333333333333, 36.666666666666664, 101.0, 102.0),
    (100000, "J47D009011", "J-47-107", 37.333333333333336, 37.0, 101.0, 101.5),
    (50000, "J47E018021", "J-47-107-C", 37.166666666666664, 37.0, 101.0, 101.25),
    (25000, "J47F036041", "J-47-107-C-3", 37.083333333333336, 37.0, 101.0, 101.125),
    (10000, "J47G072081", "J-47-107-(57)", 37.041666666666664, 37.0, 101.0, 101.0625),
    (5000, "J47H144161", "J-47-107-(57)-c", 37.020833333333336, 37.0, 101.0, 101.03125),
    (2000, "J47I432481", "J-47-107-(57)-c-7", 37.00694444444444, 37.0, 101.0, 101.01041666666667),
    (1000, "J47J08640961", "J-47-107-(57)-c-7-3", 37.00347222222222, 37.0, 101.0, 101.00520833333333),
    (500, "J47K17281921", "J-47-107-(57)-c-7-3-3", 37.001736111111114, 37.0, 101.0, 101.00260416666667),
])
def test_every_scale_at_one_position(scale, new, old, north, south, west, east):
    for longitude, latitude in ((101, 37), (101.0, 37.0)):
        assert sheet(longitude, latitude, scale) == {
            "new": new, "old": old, "boundary": {"north": north, "south": south, "west": west, "east": east}}


@pytest.mark.parametrize("longitude, latitude, scale, new, old", [
    (101, -37, 1000000, "SJ47", "SJ-47"), (101, -37, 500000, "SJ47B001002", "SJ-47-B"),
    (101, -37, 250000, "SJ47C001004", "SJ-47-[4]"), (101, -37, 100000, "SJ47D003011", "SJ-47-35"),
    (101, -37, 200000, "SJ-47-(12)", "SJ-47-(12)"), (101, -37, 50000, "SJ47E006021", "SJ-47-35-C"),
    (101, -37, 10000, "SJ47G024081", "SJ-47-35-(57)"), (101, -37, 500, "SJ47K05761921", "SJ-47-35-(57)-c-7-3-3"),
    (-101, 37, 100000, "J14D009003", "J-14-99"), (-101, 37, 10000, "J14G072017", "J-14-99-(57)"),
    (-101, 37, 25000, "J14F036009", "J-14-99-C-3"),
    (-180, 0, 1000000, "A01", "A-01"), (0, 0, 1000000, "A31", "A-31"), (0, -0.0, 500000, "A31B002001", "A-31-C"),
    (101, 90, 1000000, "W47", "W-47"), (101, 90, 500000, "W47B001002", "W-47-B"),
    (-180, -90, 1000000, "SW01", "SW-01"), (101, -90, 500000, "SW47B001002", "SW-47-B"),
    (101, 36, 100000, "J47D012011", "J-47-143"), (102, 37, 100000, "J48D009001", "J-48-97"),
    (101.5, 37.0, 10000, "J47G072089", "J-47-108-(57)"), (101.5, 37.0, 500, "J47K17282113", "J-47-108-(57)-c-7-3-3"),
    (101.25, 37.5, 50000, "J47E015022", "J-47-95-B"),
    (101.03125, 37.021, 5000, "J47H143162", "J-47-107-(57)-b"),
    (101.015, 37.01, 2000, "J47I431482", "J-47-107-(57)-c-5"),
])
def test_numbers(longitude, latitude, scale, new, old):
    result = sheet(longitude, latitude, scale)
    assert (result["new"], result["old"]) == (new, old)


@pytest.mark.parametrize("scale, corners", [
    (50000, ["J-47-107-A", "J-47-107-B", "J-47-107-C", "J-47-107-D"]),
    (25000, ["J-47-107-C-1", "J-47-107-C-2", "J-47-107-C-3", "J-47-107-C-4"]),
    (10000, ["J-47-107-(1)", "J-47-107-(8)", "J-47-107-(57)", "J-47-107-(64)"]),
    (5000, ["J-47-107-(57)-a", "J-47-107-(57)-b", "J-47-107-(57)-c", "J-47-107-(57)-d"]),
    (2000, ["J-47-107-(57)-c-1", "J-47-107-(57)-c-3", "J-47-107-(57)-c-7", "J-47-107-(57)-c-9"]),
    (1000, ["J-47-107-(57)-c-7-1", "J-47-107-(57)-c-7-2", "J-47-107-(57)-c-7-3", "J-47-107-(57)-c-7-4"]),
    (500, ["J-47-107-(57)-c-7-3-1", "J-47-107-(57)-c-7-3-2", "J-47-107-(57)-c-7-3-3", "J-47-107-(57)-c-7-3-4"]),
])
def test_corner_sheets_of_the_parent(scale, corners):
    """The four corner sheets of the parent of (101, 37): positions just inside them."""
    parent_scale = {50000: 100000, 25000: 50000, 10000: 100000, 5000: 10000, 2000: 5000, 1000: 2000,
                    500: 1000}[scale]
    parent = MapGrid.map(101, 37, parent_scale)["boundary"]
    inset = 1e-9
    points = [(parent["west"] + inset, parent["north"] - inset), (parent["east"] - inset, parent["north"] - inset),
              (parent["west"] + inset, parent["south"] + inset), (parent["east"] - inset, parent["south"] + inset)]
    assert [sheet(lon, lat, scale)["old"] for lon, lat in points] == corners


def doubles_around(value, count=2):
    """The double `value` and the `count` doubles on either side of it."""
    found = {value}
    for direction in (-math.inf, math.inf):
        v = value
        for _ in range(count):
            v = math.nextafter(v, direction)
            found.add(v)
    return found


class TestSheetLines:
    """Most sheet lines have no double of their own (7°12′30″ is one). Within rounding of
    a line, a position's row and column at each scale lie inside those at the coarser
    scales its old-style number descends through, so both numbers name the sheet whose
    bounds `map` returns; the position lies in that sheet, and on a line as the bounds
    write it, in the sheet north and east of it."""

    N = {1000000: 1, 500000: 2, 250000: 4, 200000: 6, 100000: 12, 50000: 24, 25000: 48, 10000: 96, 5000: 192,
         2000: 576, 1000: 1152, 500: 2304}
    # South-west corners of the 1:1,000,000 sheets looked at: the band and the zone just
    # south and west of the equator and the prime meridian, whose bounds keep fewer digits
    # than the positions near them, their neighbours, and the ends of the ranges.
    LATITUDE_CORNERS = [-92, -40, -8, -4, 0, 36, 88]
    LONGITUDE_CORNERS = [-180, -6, 0, 96, 174]

    @staticmethod
    def one_sheet(longitude, latitude, scale):
        """Both numbers parse to the bounds `map` returns, which hold the position."""
        result = MapGrid.map(longitude, latitude, scale)
        expected = {"scale": scale, "boundary": result["boundary"]}
        assert MapGrid.parse(result["new"]) == expected, (longitude, latitude, result)
        assert MapGrid.parse(result["old"]) == expected, (longitude, latitude, result)
        bounds = result["boundary"]
        million = MapGrid.map(longitude, latitude)["boundary"]
        if not (million["south"] <= latitude < million["north"] and million["west"] <= longitude < million["east"]):
            return  # a southern band edge, or a longitude a hair west of 0 (TestClampedEdges)
        half_height, half_width = (bounds["north"] - bounds["south"]) / 2, (bounds["east"] - bounds["west"]) / 2
        above = bounds["north"] + half_height
        next_south = MapGrid.map(longitude, above, scale)["boundary"]["south"] if above <= 90 else math.inf
        beyond = bounds["east"] + half_width
        next_west = MapGrid.map(beyond, latitude, scale)["boundary"]["west"] if beyond < 180 else math.inf
        assert bounds["south"] <= latitude < next_south, (longitude, latitude, result)
        assert bounds["west"] <= longitude < next_west, (longitude, latitude, result)
        # Beyond the north or east bound only in the ulp or two that rounding leaves before
        # the next sheet's south or west bound where the corner keeps fewer digits.
        assert latitude <= bounds["north"] or million["south"] == -4, (longitude, latitude, result)
        assert longitude <= bounds["east"] or million["west"] == -6, (longitude, latitude, result)

    def positions_near(self, line, other, scale, axis):
        """Doubles around a line (an exact fraction of degrees) and around the bounds `map`
        writes on either side of it, with `other` as the other coordinate."""
        span = 4 if axis == "latitude" else 6
        at = float(line)
        size = span / self.N[scale]

        def bounds_at(value):
            position = (other, value) if axis == "latitude" else (value, other)
            if not (-180 <= position[0] < 180 and -90 <= position[1] <= 90):
                return []
            bounds = MapGrid.map(*position, scale)["boundary"]
            return [bounds["south"], bounds["north"]] if axis == "latitude" else [bounds["west"], bounds["east"]]

        values = doubles_around(at)
        for value in bounds_at(at - size / 2) + bounds_at(at + size / 2):
            if abs(value - at) < size / 4:
                values |= doubles_around(value)
        for value in sorted(values):
            position = (other, value) if axis == "latitude" else (value, other)
            if -180 <= position[0] < 180 and -90 <= position[1] <= 90:
                yield position

    @pytest.mark.parametrize("scale", SCALES)
    def test_positions_near_every_line(self, scale):
        n = self.N[scale]
        for corner in self.LATITUDE_CORNERS:
            for m in range(n + 1):
                for longitude, latitude in self.positions_near(corner + Fraction(4 * m, n), 101.71875 + 1 / 7,
                                                               scale, "latitude"):
                    self.one_sheet(longitude, latitude, scale)
        for corner in self.LONGITUDE_CORNERS:
            for m in range(n + 1):
                for longitude, latitude in self.positions_near(corner + Fraction(6 * m, n), 37.3 + 1 / 7,
                                                               scale, "longitude"):
                    self.one_sheet(longitude, latitude, scale)

    @staticmethod
    def typed(seconds, sign):
        """An angle of whole seconds as users type it, in both usual ways."""
        degrees, rest = divmod(seconds, 3600)
        minutes, rest = divmod(rest, 60)
        return {sign * (degrees + minutes / 60 + rest / 3600), sign * ((degrees * 3600 + minutes * 60 + rest) / 3600)}

    @pytest.mark.parametrize("scale", SCALES)
    def test_positions_typed_in_degrees_minutes_and_seconds(self, scale):
        """Every whole second on a 1:500 line (every 25 seconds of latitude, every 75 of
        longitude), round degrees and minutes among them, in four sheets of each axis."""
        for sign, band in ((1, 0), (1, 36), (-1, 0), (-1, 36)):
            for seconds in range(band * 3600, (band + 4) * 3600 + 1, 25):
                for latitude in self.typed(seconds, sign):
                    self.one_sheet(101.71875 + 1 / 7, latitude, scale)
        for sign, zone in ((1, 0), (1, 96), (-1, 0), (-1, 96)):
            for seconds in range(zone * 3600, (zone + 6) * 3600 + 1, 75):
                for longitude in self.typed(seconds, sign):
                    self.one_sheet(longitude, 37.3 + 1 / 7, scale)

    @pytest.mark.parametrize("latitude, numbers", [
        # 7°12′30″ as (7 * 3600 + 12 * 60 + 30) / 3600 or 7 + 12.5 / 60: a hair south of
        # the line, which the bounds write as 7.208333333333333 (north bounds at 1:10,000
        # and 1:5,000) and 7.208333333333334 (every other bound on it); at 1:2,000 the
        # old number was B-46-25-(23)-c-1, three rows north.
        (7.208333333333333, {10000: ("B46G020007", "B-46-25-(31)"), 5000: ("B46H039013", "B-46-25-(31)-a"),
                             2000: ("B46I115037", "B-46-25-(31)-a-1"), 500: ("B46K04570147", "B-46-25-(31)-a-1-2-1")}),
        # as 7 + 12 / 60 + 30 / 3600: on the south bound of the sheets north of the line
        (7.208333333333334, {10000: ("B46G019007", "B-46-25-(23)"), 5000: ("B46H038013", "B-46-25-(23)-c"),
                             2000: ("B46I114037", "B-46-25-(23)-c-7"), 500: ("B46K04560147", "B-46-25-(23)-c-7-4-3")}),
    ])
    def test_seven_degrees_twelve_minutes_thirty_seconds(self, latitude, numbers):
        for scale, (new, old) in numbers.items():
            result = sheet(90.38020833333333, latitude, scale)
            assert (result["new"], result["old"]) == (new, old)
            self.one_sheet(90.38020833333333, latitude, scale)


class TestClampedEdges:
    @pytest.mark.parametrize("latitude", [-4.0, -36.0, -88.0, -1e-300, -5e-324])
    @pytest.mark.parametrize("scale", SCALES[1:])
    def test_southern_band_edge_stays_in_its_million_sheet(self, latitude, scale):
        result = sheet(101, latitude, scale)
        million = sheet(101, latitude)
        assert result["boundary"]["south"] >= million["boundary"]["south"]
        assert result["boundary"]["north"] == pytest.approx(million["boundary"]["north"], abs=1e-9)
        assert result["new"].startswith(million["new"]) or scale == 200000

    def test_southern_band_edge_numbers(self):
        assert sheet(101, -36.0, 500000)["new"] == "SJ47B001002"
        assert sheet(101, -36.0, 500000)["old"] == "SJ-47-B"
        assert sheet(101, -36.0, 100000)["old"] == "SJ-47-11"
        assert sheet(101, -36.0, 200000)["old"] == "SJ-47-(06)"
        assert sheet(101, -36.0, 500)["new"] == "SJ47K00011921"

    @pytest.mark.parametrize("longitude", [-1e-17, -4e-16])
    @pytest.mark.parametrize("scale", SCALES[1:])
    def test_tiny_negative_longitude_stays_in_column_30(self, longitude, scale):
        result = sheet(longitude, 37, scale)
        assert sheet(longitude, 37)["new"] == "J30"
        assert result["boundary"]["east"] == pytest.approx(0.0, abs=1e-9)
        assert result["boundary"]["west"] < 0

    def test_tiny_negative_longitude_numbers(self):
        assert sheet(-1e-17, 37, 500000)["old"] == "J-30-D"
        assert sheet(-1e-17, 37, 200000)["new"] == "J-30-(30)"  # the zone of the sheet used, not 31
        assert sheet(-1e-17, 37, 500)["new"] == "J30K17282304"
        # -5e-324 / 6 is -0.0, so that position lies in column 31, in its westernmost sheets.
        assert sheet(-5e-324, 37, 500)["new"] == "J31K17280001"

    def test_just_below_a_meridian_keeps_the_western_zone(self):
        below = math.nextafter(180.0, 0.0)
        assert sheet(below, 37, 200000)["new"] == "J-60-(30)"
        assert sheet(math.nextafter(-174.0, -180.0), 37, 200000)["new"] == "J-01-(30)"


class TestMessages:
    @pytest.mark.parametrize("cls", [MapGrid, type("Plain", (MapGrid,), {})])
    @pytest.mark.parametrize("scale", [1000000, 100000, 10000, 500, 7])
    def test_longitude_180_fails_in_the_corner_service(self, cls, scale):
        """The corner is read from the numbers, but its failure is still the corner
        service's, once, below the call of `map`."""
        with pytest.raises(Exception) as caught:
            cls.map(180, 37, scale)
        assert type(caught.value) is Exception and str(caught.value) == "Invalid [code] parameter."
        assert traceback_names(caught.value)[-2:] == ["src.velmorpy.MapGrid.map",
                                                     "src.velmorpy.MapGrid.__corner1000000"]

    @pytest.mark.parametrize("args, message", [
        ((181, 37), "[181.0] should be between [-180 ～ +180] in [longitude] parameter."),
        ((-180.5, 37), "[-180.5] should be between [-180 ～ +180] in [longitude] parameter."),
        ((math.nan, 37), "[nan] should be between [-180 ～ +180] in [longitude] parameter."),
        ((-1e300, math.nan), "[-1e+300] should be between [-180 ～ +180] in [longitude] parameter."),
        ((101, 91), "[91.0] should be between [-90 ～ +90] in [latitude] parameter."),
        ((101, math.inf), "[inf] should be between [-90 ～ +90] in [latitude] parameter."),
        ((101, -math.nan, 7), "[nan] should be between [-90 ～ +90] in [latitude] parameter."),
        ((180, 37), "Invalid [code] parameter."),
        ((180, 37, 7), "Invalid [code] parameter."),  # the corner comes before the scale
        ((101, 37, 0), "[0] Should be one of [1000000, 500000, 250000, 200000, 100000, 50000, 25000, "
                       "10000, 5000, 2000, 1000, 500] in [scale] parameter."),
        ((101, 37, -500), "[-500] Should be one of [1000000, 500000, 250000, 200000, 100000, 50000, 25000, "
                          "10000, 5000, 2000, 1000, 500] in [scale] parameter."),
        ((101, 37, 2 ** 80), f"[{2 ** 80}] Should be one of [1000000, 500000, 250000, 200000, 100000, 50000, "
                             "25000, 10000, 5000, 2000, 1000, 500] in [scale] parameter."),
        # beyond the interpreter's one-word integers, with a scale in the lowest word
        ((101, 37, 2 ** 30 + 500), f"[{2 ** 30 + 500}] Should be one of [1000000, 500000, 250000, 200000, "
                                   "100000, 50000, 25000, 10000, 5000, 2000, 1000, 500] in [scale] parameter."),
        ((101, 37, -2 ** 60 - 10000), f"[{-2 ** 60 - 10000}] Should be one of [1000000, 500000, 250000, 200000, "
                                      "100000, 50000, 25000, 10000, 5000, 2000, 1000, 500] in [scale] parameter."),
    ])
    def test_failures(self, args, message):
        with pytest.raises(Exception) as caught:
            MapGrid.map(*args)
        assert type(caught.value) is Exception and str(caught.value) == message

    @pytest.mark.parametrize("value", [True, Fraction(101, 1), 101])
    def test_real_number_conversion(self, value):
        assert MapGrid.map(value, 37, 500)["old"] == MapGrid.map(float(value), 37.0, 500)["old"]

    def test_integer_beyond_a_float(self):
        with pytest.raises(OverflowError, match="^int too large to convert to float$"):
            MapGrid.map(10 ** 400, 37)


class TestThroughTheClass:
    def test_nested_calls_go_through_the_subclass(self):
        calls = []

        class Recording(MapGrid):
            @classmethod
            def map(cls, longitude, latitude, scale=1000000):
                calls.append((longitude, latitude, scale))
                return super().map(longitude, latitude, scale)

        assert Recording.map(101, 37, 500) == MapGrid.map(101, 37, 500)
        assert calls == [(101, 37, 500), (101.0, 37.0, 1000), (101.0, 37.0, 2000), (101.0, 37.0, 5000),
                         (101.0, 37.0, 10000), (101.0, 37.0, 100000)]
        assert all(type(scale) is int for _, _, scale in calls)

    def test_only_the_parents_old_number_is_read(self):
        class Renaming(MapGrid):
            @classmethod
            def map(cls, longitude, latitude, scale=1000000):
                if scale == 100000:
                    return {"old": 42}
                return MapGrid.map.__func__(cls, longitude, latitude, scale)

        assert Renaming.map(101, 37, 500)["old"] == "42-(57)-c-7-3-3"
        assert Renaming.map(101, 37, 500)["new"] == "J47K17281921"

    def test_corner_goes_through_the_subclass(self):
        codes = []

        class Counting(MapGrid):
            @classmethod
            def _MapGrid__corner1000000(cls, code):
                codes.append(code)
                return MapGrid._MapGrid__corner1000000.__func__(cls, code)

        assert Counting.map(101, 37, 500) == MapGrid.map(101, 37, 500)
        assert codes == ["J47"] * 6

    def test_float_corner_values(self):
        class Floating(MapGrid):
            @classmethod
            def _MapGrid__corner1000000(cls, code):
                return {"longitude": 96.0, "latitude": 36.0}

        assert Floating.map(101, 37)["boundary"] == {"north": 40.0, "south": 36.0, "west": 96.0, "east": 102.0}
        assert Floating.map(101, 37, 500) == MapGrid.map(101, 37, 500)
        # Near the lines too, where the rows come from the bounds as written.
        for line in (Fraction(173, 24) + 32, Fraction(4 * 1231, 2304) + 36):
            for latitude in doubles_around(float(line), 3):
                for scale in (500, 2000, 10000):
                    assert Floating.map(101.71875, latitude, scale) == MapGrid.map(101.71875, latitude, scale)

    def test_letter_texts_are_read_through_the_class(self):
        class Lettered(MapGrid):
            _MapGrid__mapcode = list("ABCDEFGHIJKLMNOPQRSTUVW")
            _MapGrid__scalecode = ["b", "c", "d", "e", "f", "g", "h", "i", "j", 11]
            _MapGrid__mapword = "wxyz"
            _MapGrid__mapword5000 = "WXYZ"

        assert Lettered.map(101, 37, 500000) == {**MapGrid.map(101, 37, 500000), "new": "J47b002002",
                                                  "old": "J-47-z"}
        assert Lettered.map(101, 37, 500)["new"] == "J4711" + "17281921"
        assert Lettered.map(101, 37, 5000)["old"] == "J-47-107-(57)-Y"

    @pytest.mark.parametrize("scale", [1000000, 500000, 200000, 100000, 10000, 500])
    @pytest.mark.parametrize("band, scale_letter", [
        ("K", "\u00e9"),  # one byte a character beyond ASCII
        ("K", "\u4e00"),
        ("\u212a", "k"),  # the Kelvin sign: the corner service reads it as row K
        ("\u212a", "\U0001f600"),
    ])
    def test_letters_beyond_ascii(self, band, scale_letter, scale):
        """Numbers hold one byte a character only while their letters allow it."""
        class Lettered(MapGrid):
            _MapGrid__mapcode = "ABCDEFGHIJ" + band + "LMNOPQRSTUVW"
            _MapGrid__scalecode = "BCDEFGHIJ" + scale_letter

        expected = MapGrid.map(101, 41, scale)
        expected["new"] = band + expected["new"][1:]
        if scale == 500:
            expected["new"] = expected["new"][:3] + scale_letter + expected["new"][4:]
        expected["old"] = band + expected["old"][1:]
        assert Lettered.map(101, 41, scale) == expected

    @pytest.mark.parametrize("parent_old", ["x" * 40, "\u00e9" * 40, "\u0416" * 3])
    def test_long_parent_numbers(self, parent_old):
        """A script's `map` may answer the parent with a number of any length or script."""
        class Long(MapGrid):
            @classmethod
            def map(cls, longitude, latitude, scale=1000000):
                if scale == 100000:
                    return {"old": parent_old}
                return MapGrid.map.__func__(cls, longitude, latitude, scale)

        assert Long.map(101, 37, 10000)["old"] == parent_old + "-(57)"
        assert Long.map(101, 37, 500)["old"] == parent_old + "-(57)-c-7-3-3"

    def test_band_letters_the_class_lacks(self):
        class Lower(MapGrid):
            _MapGrid__mapcode = "abcdefghijklmnopqrstuvw"

        with pytest.raises(Exception, match=r"^Invalid \[code\] parameter\.$"):
            Lower.map(101, 37)


class _RunsWhenCompared:
    """Runs its call when compared, keeping what came of it (read afterwards: that deep,
    reading a traceback would reach the limit itself)."""

    call = result = error = None

    def __eq__(self, other):
        try:
            self.result = self.call()
        except Exception as error:  # noqa: BLE001 - what came of the call is compared
            self.error = error
        return True

    __hash__ = None


# Two chains of lists, each list holding the one before it, the first chain starting at
# the probe: comparing the lists at depth d compares their items a level deeper, d times.
_probe = _RunsWhenCompared()
_chains = ([_probe], [object()])


def outcome_at_depth(depth, call):
    """What comes of call() with `depth` more levels of the interpreter's C recursion
    limit in use, each list compared taking one. None when the lists alone reach it."""
    ours, other = _chains
    while len(ours) <= depth:
        ours.append([ours[-1]])
        other.append([other[-1]])
    _probe.call, _probe.result, _probe.error = call, None, None
    try:
        ours[depth] == other[depth]  # noqa: B015 - compared for the call it runs
    except RecursionError:
        return None
    finally:
        _probe.call = None
    if _probe.error is None:
        return "result", _probe.result
    error, _probe.error = _probe.error, None
    names = [name for name in traceback_names(error) if name.startswith("src.velmorpy.")]
    return type(error).__name__, str(error), names


_deepest_found = []


def deepest_entered():
    """The greatest depth (outcome_at_depth) at which one call of an operation is still
    entered, from the caller's place: what the caller's own callers hold is counted too,
    so it is asked where the depths are used (the depth found last is tried first)."""
    def entered(depth):
        outcome = outcome_at_depth(depth, lambda: VelmorBase.bytesInteger(b"\x07"))
        return outcome is not None and outcome[0] == "result"

    if _deepest_found and entered(_deepest_found[0]) and not entered(_deepest_found[0] + 1):
        return _deepest_found[0]
    low, high = 0, 64
    while entered(high):
        low, high = high, high * 2
    while high - low > 1:
        middle = (low + high) // 2
        low, high = (middle, high) if entered(middle) else (low, middle)
    _deepest_found[:] = [low]
    return low


class TestRecursionLimit:
    """Each parent level of an old-style number stands for a call of `map` through the
    class, and the corner service's call inside the last of them is one more: each counts
    against the interpreter's recursion limit, so that near its end `map` fails where, and
    as, those calls would, whichever computation gives it."""

    # The guarded calls of a call of `map`, its own included: the parent levels, then
    # the corner service (before the scale is checked).
    CALLS = {1000000: 2, 500000: 2, 250000: 2, 200000: 2, 100000: 2, 50000: 3, 25000: 4, 10000: 3, 5000: 4,
             2000: 5, 1000: 6, 500: 7, 7: 2}

    @staticmethod
    def through_the_class():
        """A class whose texts are its own (equal to MapGrid's): every call goes through it."""
        return type("Lettered", (MapGrid,), {"_MapGrid__mapword": "".join("ABCD")})

    @pytest.mark.parametrize("scale", list(CALLS))
    @pytest.mark.parametrize("cls", [MapGrid, type("Plain", (MapGrid,), {})], ids=["MapGrid", "subclass"])
    def test_the_depth_at_which_map_fails(self, cls, scale):
        deepest = deepest_entered()
        calls = self.CALLS[scale]
        normal = outcome_at_depth(0, lambda: cls.map(101, 37, scale))
        for room in range(calls + 3):  # room for this many guarded calls
            outcome = outcome_at_depth(deepest + 1 - room, lambda: cls.map(101, 37, scale))
            if room >= calls:
                assert outcome == normal
            else:
                # Every call entered before the one refused leaves its traceback entry.
                assert outcome == ("RecursionError", "maximum recursion depth exceeded",
                                   ["src.velmorpy.MapGrid.map"] * max(room, 1))

    @pytest.mark.parametrize("longitude, latitude, scale", [
        (101, 37, 500), (101, 37, 10000), (101, 37, 100000), (101, 37, 7), (-0.0, -4.0, 1000),
        (180, 37, 1000000), (180, 37, 100000), (180, 37, 500), (180, 37, 7),  # the corner service fails
        (181, 37, 500), (101, math.nan, 1000),  # the position is refused
    ])
    def test_the_one_pass_fails_as_the_calls_through_the_class(self, longitude, latitude, scale):
        deepest = deepest_entered()
        lettered = self.through_the_class()
        for room in range(self.CALLS[scale] + 3):
            depth = deepest + 1 - room
            ours = outcome_at_depth(depth, lambda: MapGrid.map(longitude, latitude, scale))
            assert ours == outcome_at_depth(depth, lambda: lettered.map(longitude, latitude, scale))


@settings(max_examples=400, deadline=None)
@given(st.floats(-180, 180, exclude_max=True), st.floats(-90, 90), st.sampled_from(SCALES))
def test_numbers_parse_back_to_the_same_bounds(longitude, latitude, scale):
    result = MapGrid.map(longitude, latitude, scale)
    assert result == ref.sheet(longitude, latitude, scale)
    expected = {"scale": scale, "boundary": result["boundary"]}
    assert MapGrid.parse(result["new"]) == expected
    assert MapGrid.parse(result["old"]) == expected
