"""Projection.geodesics: Vincenty's inverse method on the four reference systems."""

import dataclasses
import math
import random
from fractions import Fraction

import pytest
from geographiclib.geodesic import Geodesic
from hypothesis import given, settings, strategies as st

from support import projection_basics_reference as ref
from velmorpy import Projection

geodesics = Projection.geodesics
WGS84 = (6378137.0, 1 / 298.257223563)


@pytest.mark.parametrize("point1, point2, crs, expected", [
    ((0.0, 0.0), (0.0, 0.0), 1984, 0.0),
    ((0, 0), (0.0, 0.0), 1984, 0.0),
    (("a", "b"), ["a", "b"], 1984, 0.0),  # compared before anything is converted
    ((1.0, 2.0), (1.0, 2.0), 1985, 0.0),  # ... and before the table is read
    ((0.0, 0.0), (1.0, 0.0), 1984, 111319.4907932264),
    ((0, 0), (1, 0), 1984, 111319.4907932264),
    ((0.0, 0.0, 99.0), [1.0, 0.0, "x"], 1984, 111319.4907932264),
    ((0.0, 0.0), (0.0, 1.0), 1984, 110574.38855796008),
    ((0.0, 0.0), (179.7, 0.5), 1984, None),
    ((0.0, 0.0), (180.0, 0.0), 1984, None),
    ((math.nan, 0.0), (1.0, 0.0), 1984, None),
])
def test_anchors(point1, point2, crs, expected):
    result = geodesics(point1, point2, crs)
    assert result == expected and type(result) is type(expected)


@pytest.mark.parametrize("point1, point2, crs, expected", [
    ((108.9423662424, 34.2610116842), (116.3913112879, 39.9055966108), 1984, 910985.91110789),
    ((0.0, -90.0), (0.0, 90.0), 1984, 20003931.4586),
    ((0.0, 0.0), (1.0, 0.0), 1954, 111321.37575),
    ((0.0, 0.0), (1.0, 0.0), 1980, 111319.54315),
])
def test_reference_lengths(point1, point2, crs, expected):
    assert geodesics(point1, point2, crs=crs) == pytest.approx(expected, abs=1e-4)


class TestItems:
    def test_items_are_read_by_index_from_any_object(self):
        points = {0: 0.0, 1: 0.0}, {0: 1.0, 1: 0.0}
        assert geodesics(*points) == 111319.4907932264

    def test_nan_item_shared_by_both_points_is_not_coincident(self):
        point = [math.nan, 0.0]
        assert geodesics(point, point) is None

    def test_large_integers_subtract_exactly_before_conversion(self):
        big = 10 ** 20
        assert geodesics((big, 0), (big + 1, 0)) == 111319.4907932264

    def test_other_numbers_are_converted(self):
        assert geodesics((Fraction(0), Fraction(0)), (Fraction(1), 0)) == 111319.4907932264
        assert geodesics((False, 0.0), (True, 0.0)) == 111319.4907932264

    @pytest.mark.parametrize("point1, point2, error, message", [
        ((0.0,), (1.0, 0.0), IndexError, "tuple index out of range"),
        ([0.0], [1.0, 0.0], IndexError, "list index out of range"),
        ((0.0, 0.0), (1.0,), IndexError, "tuple index out of range"),
        ((0.0, "a"), (1.0, 0.0), TypeError, "must be real number, not str"),
        ((0.0, None), (1.0, 0.0), TypeError, "must be real number, not NoneType"),
        (("a", 0.0), ("b", 1.0), TypeError, "unsupported operand type(s) for -: 'str' and 'str'"),
        ((0.0, math.inf), (1.0, 0.0), ValueError, "math domain error"),
        ((0.0, 0.0), (math.inf, 0.0), ValueError, "math domain error"),
        (5, (1.0, 0.0), TypeError, "'int' object is not subscriptable"),
        ((0.0, 10 ** 400), (1.0, 0.0), OverflowError, "int too large to convert to float"),
    ])
    def test_unusable_items(self, point1, point2, error, message):
        with pytest.raises(error) as caught:
            geodesics(point1, point2)
        assert str(caught.value) == message

    def test_the_latitude_is_converted_before_the_longitude_difference(self):
        # U1 = atan(... tan(radians(inf))) fails before "a" - "b" is formed.
        with pytest.raises(ValueError):
            geodesics(("a", math.inf), ("b", 0.0))


class Logged:
    """A coordinate whose comparisons, subtractions and conversions are logged by name."""

    def __init__(self, name, value, log):
        self.name, self.value, self.log = name, value, log

    def __eq__(self, other):
        self.log.append(f"{self.name} == {other.name}")
        return Truth(f"({self.name} == {other.name})", self.value == other.value, self.log)

    def __sub__(self, other):
        self.log.append(f"{self.name} - {other.name}")
        return Logged(f"({self.name} - {other.name})", self.value - other.value, self.log)

    def __float__(self):
        self.log.append(f"float({self.name})")
        return float(self.value)


class Truth:
    """An answer of == whose truth is logged."""

    def __init__(self, name, value, log):
        self.name, self.value, self.log = name, value, log

    def __bool__(self):
        self.log.append(f"bool{self.name}")
        return self.value


class Position:
    """A position whose item reads are logged; each item read gives a new Logged
    coordinate, or raises once `reads` items have been read."""

    def __init__(self, name, coordinates, log, reads=None):
        self.name, self.coordinates, self.log, self.reads = name, coordinates, log, reads

    def __getitem__(self, i):
        self.log.append(f"{self.name}[{i}]")
        if self.reads is not None:
            if self.reads == 0:
                raise IndexError(f"{self.name} read out")
            self.reads -= 1
        return Logged(f"{self.name}[{i}]", self.coordinates[i], self.log)


class TestReadOrder:
    """The positions' items are read, compared, subtracted and converted in the order of
    the formulas: point1[0] == point2[0], then the latitudes, then point2[0] - point1[0]."""

    @staticmethod
    def logs(point1, point2, **positions):
        ours, theirs = [], []
        result = geodesics(Position("p1", point1, ours, **positions), Position("p2", point2, ours, **positions))
        expected = ref.vincenty(*WGS84, Position("p1", point1, theirs, **positions),
                                Position("p2", point2, theirs, **positions))
        assert result == expected
        return ours, theirs

    def test_the_order_of_a_length(self):
        ours, theirs = self.logs((0.0, 0.0), (1.0, 0.0))
        assert ours == theirs == [
            "p1[0]", "p2[0]", "p1[0] == p2[0]", "bool(p1[0] == p2[0])",
            "p1[1]", "float(p1[1])", "p2[1]", "float(p2[1])",
            "p2[0]", "p1[0]", "p2[0] - p1[0]", "float((p2[0] - p1[0]))"]

    @pytest.mark.parametrize("point1, point2", [
        ((1.0, 0.0), (1.0, 2.0)),   # equal longitudes: the latitudes are compared too
        ((1.0, 2.0), (1.0, 2.0)),   # coincident: nothing read after the comparisons
        ((0.0, 0.0), (179.7, 0.5)),  # no convergence
        ((5, -3), (7, 40)),
    ])
    def test_the_order_is_that_of_the_formulas(self, point1, point2):
        ours, theirs = self.logs(point1, point2)
        assert ours == theirs

    def test_a_position_read_out_fails_where_the_formulas_read_it_again(self):
        # each position gives two items; the third read of each is in point2[0] - point1[0],
        # where point2 is read first
        ours, theirs = [], []
        errors = []
        for log, call in ((ours, geodesics), (theirs, lambda a, b: ref.vincenty(*WGS84, a, b))):
            with pytest.raises(IndexError) as caught:
                call(Position("p1", (0.0, 0.0), log, reads=2), Position("p2", (1.0, 0.0), log, reads=2))
            errors.append(str(caught.value))
        assert errors == ["p2 read out", "p2 read out"] and ours == theirs

    @pytest.mark.parametrize("point1, point2, error, message", [
        (None, 5, TypeError, "'NoneType' object is not subscriptable"),
        (5, None, TypeError, "'int' object is not subscriptable"),
        ([], (), IndexError, "list index out of range"),
        ({}, [], KeyError, "0"),
        ((0.0, "a"), (1.0, None), TypeError, "must be real number, not str"),
    ])
    def test_the_first_position_fails_first(self, point1, point2, error, message):
        with pytest.raises(error) as caught:
            geodesics(point1, point2)
        assert str(caught.value) == message


class TestReferenceSystem:
    @pytest.mark.parametrize("crs, message", [
        ("wgs84", "Argument 'crs' has incorrect type (expected int, got str)"),
        (True, "Argument 'crs' has incorrect type (expected int, got bool)"),
        (None, "Argument 'crs' has incorrect type (expected int, got NoneType)"),
        (1984.0, "Argument 'crs' has incorrect type (expected int, got float)"),
    ])
    def test_crs_must_be_an_integer(self, crs, message):
        with pytest.raises(TypeError) as caught:
            geodesics((0.0, 0.0), (1.0, 0.0), crs)
        assert str(caught.value) == message

    def test_absent_key(self):
        with pytest.raises(KeyError) as caught:
            geodesics((0.0, 0.0), (1.0, 0.0), crs=1985)
        assert caught.value.args == (1985,)

    def test_flattening_is_read_before_and_the_axis_after_the_iteration(self):
        reads = []

        class Record:
            def __getattr__(self, name):
                reads.append(name)
                return {"a": 6378137.0, "f": 1 / 298.257223563}[name]

        class Table(dict):
            def __getitem__(self, key):
                reads.append(key)
                return Record()

        class Mine(Projection):
            datum = Table()

        assert Mine.geodesics((0.0, 0.0), (1.0, 0.0)) == 111319.4907932264
        assert reads == [1984, "f", 1984, "a"]
        reads.clear()
        assert Mine.geodesics((0.0, 0.0), (179.7, 0.5)) is None
        assert reads == [1984, "f"]

    def test_code_run_by_a_coordinate_sees_its_table_change_take_effect(self):
        # a coordinate converted through __float__ runs code between the two readings of
        # the table: the axis then comes from the table as it is after the iteration
        sphere = Projection.CRS(1000.0, 1 / 298.257223563, "s", "s", "s")

        class Mine(Projection):
            datum = {1984: Projection.datum[1984]}

        class Degrees:
            def __init__(self, value):
                self.value = value

            def __eq__(self, other):
                return False

            def __float__(self):
                Mine.datum = {1984: sphere}
                return self.value

        class Point:
            """Read through __getitem__, which swaps the table on reading the latitude."""
            def __getitem__(self, i):
                if i == 1:
                    Mine.datum = {1984: sphere}
                return 0.0

        expected = geodesics((0.0, 0.0), (1.0, 0.0)) / 6378137.0 * 1000.0
        assert Mine.geodesics((0.0, Degrees(0.0)), (1.0, 0.0)) == pytest.approx(expected, rel=1e-15)
        Mine.datum = {1984: Projection.datum[1984]}
        assert Mine.geodesics(Point(), (1.0, 0.0)) == pytest.approx(expected, rel=1e-15)
        Mine.datum = {1984: Projection.datum[1984]}
        assert Mine.geodesics((0.0, 0.0), (1.0, 0.0)) == geodesics((0.0, 0.0), (1.0, 0.0))

    def test_code_run_by_reading_the_flattening_sees_its_table_change_take_effect(self):
        sphere = Projection.CRS(1000.0, 1 / 298.257223563, "s", "s", "s")

        @dataclasses.dataclass
        class Record:
            a: float
            _f: float

            @property
            def f(self):
                Mine.datum = {1984: sphere}
                return self._f

        class Mine(Projection):
            datum = {1984: Record(6378137.0, 1 / 298.257223563)}

        expected = geodesics((0.0, 0.0), (1.0, 0.0)) / 6378137.0 * 1000.0
        assert Mine.geodesics((0.0, 0.0), (1.0, 0.0)) == pytest.approx(expected, rel=1e-15)

    @staticmethod
    def table_answering_another_record_later(sphere):
        """A dict subclass: its __getitem__ is a script's, and answers the second lookup
        with another record."""
        class Table(dict):
            lookups = 0

            def __getitem__(self, key):
                self.lookups += 1
                return sphere if self.lookups > 1 else super().__getitem__(key)

        class Mine(Projection):
            datum = Table({1984: Projection.datum[1984]})
        return Mine, (0.0, 0.0)

    @staticmethod
    def record_whose_flattening_lookup_replaces_it(sphere):
        """A record whose instance dictionary holds, ahead of "f", a key of the same hash:
        looking "f" up compares them, and its __eq__ replaces the record in the table."""
        class Mine(Projection):
            pass

        class SameHashAsF:
            armed = False

            def __hash__(self):
                return hash("f")

            def __eq__(self, other):
                if SameHashAsF.armed:
                    Mine.datum[1984] = sphere
                return False

        wgs84 = Projection.datum[1984]
        record = Projection.CRS.__new__(Projection.CRS)
        record.__dict__[SameHashAsF()] = None
        record.__dict__.update(dataclasses.asdict(wgs84))
        Mine.datum = {1984: record}
        SameHashAsF.armed = True
        return Mine, (0.0, 0.0)

    @staticmethod
    def longitude_whose_subtraction_replaces_the_record(sphere):
        """point1's longitude of a float subclass whose reflected subtraction (point2[0] -
        point1[0]) replaces the record in the table."""
        class Mine(Projection):
            datum = {1984: Projection.datum[1984]}

        class Longitude(float):
            def __rsub__(self, other):
                Mine.datum[1984] = sphere
                return float.__rsub__(self, other)
        return Mine, (Longitude(0.0), 0.0)

    @pytest.mark.parametrize("make", ["table_answering_another_record_later",
                                      "record_whose_flattening_lookup_replaces_it",
                                      "longitude_whose_subtraction_replaces_the_record"])
    def test_code_run_after_the_first_lookup_makes_the_second_find_what_the_table_holds_then(self, make):
        sphere = Projection.CRS(1000.0, 1 / 298.257223563, "s", "s", "s")
        mine, point1 = getattr(self, make)(sphere)
        theirs, their_point1 = getattr(self, make)(sphere)
        result = mine.geodesics(point1, (1.0, 1.0))
        assert result == ref.geodesics(theirs, their_point1, (1.0, 1.0)) == 24.59959205819817

    def test_a_table_changed_since_its_last_lookup_is_looked_into_as_it_is_now(self):
        # The first call finds the table keyed by ints and texts alone, whose lookup runs
        # nothing of a script's. Then a key of a script's, of the hash of 1984, goes ahead
        # of 1984 in the same table: the next lookup compares it, and its __eq__ replaces
        # the table, so the axis comes from the new one.
        sphere = Projection.CRS(1000.0, 1 / 298.257223563, "s", "s", "s")

        class SameHashAs1984:
            def __init__(self, owner):
                self.owner, self.armed, self.compared = owner, False, 0

            def __hash__(self):
                return 1984

            def __eq__(self, other):
                if self.armed:
                    self.compared += 1
                    self.owner.datum = {1984: sphere}
                return False

        def make():
            class Mine(Projection):
                datum = {1984: Projection.datum[1984]}
            return Mine

        mine, theirs = make(), make()
        assert mine.geodesics((0.0, 0.0), (1.0, 1.0)) == ref.geodesics(theirs, (0.0, 0.0), (1.0, 1.0))
        keys, tables = [], []  # the tables replaced stay alive: letting go of one counts too
        for cls in (mine, theirs):
            table = cls.datum
            tables.append(table)
            record = table.pop(1984)
            keys.append(SameHashAs1984(cls))
            table[keys[-1]] = None
            table[1984] = record
            keys[-1].armed = True
        result = mine.geodesics((0.0, 0.0), (1.0, 1.0))
        assert result == ref.geodesics(theirs, (0.0, 0.0), (1.0, 1.0)) == 24.59959205819817
        assert keys[0].compared == keys[1].compared == 1

    def test_a_degenerate_subclass_ellipsoid_divides_by_zero(self):
        class Flat(Projection):
            datum = {1984: Projection.CRS(0.0, 1 / 298.257223563, "point", "point", "point")}

        with pytest.raises(ZeroDivisionError, match="float division by zero"):
            Flat.geodesics((0.0, 0.0), (1.0, 0.0))
        with pytest.raises(ZeroDivisionError, match="float division by zero"):
            ref.vincenty(0.0, 1 / 298.257223563, (0.0, 0.0), (1.0, 0.0))


coordinates = st.tuples(st.floats(min_value=-180.0, max_value=180.0), st.floats(min_value=-90.0, max_value=90.0))
systems = st.sampled_from([1954, 1980, 1984, 2000])


@settings(max_examples=3000)
@given(coordinates, coordinates, systems)
def test_matches_the_formulas_bit_for_bit(point1, point2, crs):
    record = Projection.datum[crs]
    try:
        expected = ref.vincenty(record.a, record.f, point1, point2)
    except ValueError:  # tan(radians(90)) stays finite, so this is not expected
        with pytest.raises(ValueError):
            geodesics(point1, point2, crs)
        return
    assert geodesics(point1, point2, crs) == expected


@settings(max_examples=500)
@given(st.tuples(st.integers(-180, 180), st.integers(-90, 90)), st.tuples(st.integers(-180, 180), st.integers(-90, 90)))
def test_integer_positions_match_the_formulas(point1, point2):
    assert geodesics(point1, point2) == ref.vincenty(*WGS84, point1, point2)


def test_lengths_against_geographiclib():
    rng = random.Random(2606)
    checked = 0
    for crs in (1954, 1980, 1984, 2000):
        record = Projection.datum[crs]
        geod = Geodesic(record.a, record.f)
        for _ in range(1500):
            p1 = (rng.uniform(-180.0, 180.0), rng.uniform(-89.0, 89.0))
            # Mostly regional lines, some reaching across the globe.
            spread = rng.choice([0.01, 1.0, 10.0, 60.0, 170.0])
            p2 = (p1[0] + rng.uniform(-spread, spread), max(-89.0, min(89.0, p1[1] + rng.uniform(-spread, spread) / 2)))
            length = geodesics(p1, p2, crs)
            if length is None:  # near-antipodal: Vincenty gives up
                continue
            expected = geod.Inverse(p1[1], p1[0], p2[1], p2[0])["s12"]
            assert abs(length - expected) <= 1e-3, (crs, p1, p2)
            checked += 1
    assert checked > 5500
