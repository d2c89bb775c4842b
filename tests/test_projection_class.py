"""Projection as a class: its body, the CRS record class, the datum table, the
operation objects' signatures and the shared call rules as they apply to it."""

import collections
import dataclasses
import inspect
import math
import types

import pytest

import velmorpy
from velmorpy import Projection

KEY_ORDER = [1954, "beijing", "peking", "beijing1954",
             1980, "xian", "xi'an", "xi an", "xian1980",
             1984, "wgs", "wgs84", "wgs1984",
             2000, "cgcs", "cgcs2000"]

RECORDS = {
    1954: (6378245.0, 1 / 298.3, 0.003352329869259135, "1954 Beijing coordinate system",
           "Krassowsky 1940", "Krassowsky_1940"),
    1980: (6378140.0, 1 / 298.257, 0.0033528131778969143, "1980 Xi'an coordinate system",
           "IAG 1975", "IAG_1975"),
    1984: (6378137.0, 1 / 298.257223563, 0.0033528106647474805,
           "1984 International geodetic coordinate system", "WGS 84", "WGS_1984"),
    2000: (6378137.0, 1 / 298.257222101, 0.003352810681182319, "2000 National coordinate system",
           "GRS 1980", "GRS_1980"),
}

OPERATIONS = ["angle", "geodesics", "zone", "centralMeridian", "webMercator"]


class TestClassBody:
    def test_base_module_and_names(self):
        assert Projection.__bases__ == (velmorpy.VelmorBase,)
        assert Projection.__module__ == "src.velmorpy"
        assert Projection.__qualname__ == "Projection"
        assert isinstance(Projection.__doc__, str) and Projection.__doc__.strip()

    def test_body_order(self):
        names = [n for n in vars(Projection) if n not in ("__module__", "__doc__", "__dict__",
                                                           "__weakref__", "__firstlineno__",
                                                           "__static_attributes__")]
        assert names[:4] == ["__annotations__", "__init__", "CRS", "datum"]
        assert names[4:9] == OPERATIONS

    def test_class_annotations(self):
        assert vars(Projection)["__annotations__"] == {"datum": "dict[Union[int, str], CRS]"}

    def test_operation_kinds(self):
        assert isinstance(vars(Projection)["angle"], staticmethod)
        for name in OPERATIONS[1:]:
            assert isinstance(vars(Projection)[name], classmethod)

    def test_instances_hold_only_their_own_subscribers(self):
        one, two = Projection(), Projection()
        assert vars(one) == {"subscribers": {}}
        assert one.subscribers is not two.subscribers

    def test_constructor_takes_no_arguments(self):
        with pytest.raises(TypeError, match=r"__init__\(\) takes exactly 1 positional argument \(2 given\)"):
            Projection(1)
        with pytest.raises(TypeError, match="unexpected keyword argument 'x'"):
            Projection(x=1)
        assert Projection.__init__.__annotations__ == {}
        assert Projection.__init__.__defaults__ is None

    def test_subclass_runs_the_base_constructor_once(self):
        class Mine(Projection):
            pass
        assert vars(Mine()) == {"subscribers": {}}

    def test_test_entry_is_the_geodesics_doc(self):
        assert velmorpy.__test__["Projection.geodesics (line 2606)"] == Projection.geodesics.__doc__


class TestRecordClass:
    def test_is_a_default_dataclass(self):
        CRS = Projection.CRS
        assert dataclasses.is_dataclass(CRS)
        assert CRS.__qualname__ == "Projection.CRS"
        assert CRS.__module__ == "src.velmorpy"
        assert CRS.__bases__ == (object,)
        assert [f.name for f in dataclasses.fields(CRS)] == ["a", "f", "name", "spheroid", "datum"]
        assert CRS.__annotations__ == {"a": "float", "f": "float", "name": "str", "spheroid": "str",
                                       "datum": "str"}

    def test_repr(self):
        assert repr(Projection.datum[1954]) == (
            "Projection.CRS(a=6378245.0, f=0.003352329869259135, name='1954 Beijing coordinate system', "
            "spheroid='Krassowsky 1940', datum='Krassowsky_1940')")

    def test_construction_equality_and_no_hash(self):
        CRS = Projection.CRS
        made = CRS(6378245.0, 1 / 298.3, "1954 Beijing coordinate system", spheroid="Krassowsky 1940",
                   datum="Krassowsky_1940")
        assert made == Projection.datum[1954]
        assert made is not Projection.datum[1954]
        assert CRS(1, 2, 3, 4, 5).a == 1  # the declared types are not enforced
        with pytest.raises(TypeError):
            hash(made)
        with pytest.raises(TypeError):
            CRS(1, 2, 3, 4)

    def test_fields_can_be_reassigned(self):
        record = Projection.CRS(1.0, 0.0, "n", "s", "d")
        record.a = 2.0
        assert record.a == 2.0


class TestDatumTable:
    def test_keys_in_order(self):
        assert list(Projection.datum) == KEY_ORDER

    @pytest.mark.parametrize("key", sorted(RECORDS))
    def test_records(self, key):
        a, f, f_value, name, spheroid, datum = RECORDS[key]
        record = Projection.datum[key]
        assert (record.a, record.f, record.name, record.spheroid, record.datum) == (a, f, name, spheroid, datum)
        assert record.f == f_value

    @pytest.mark.parametrize("group", [KEY_ORDER[0:4], KEY_ORDER[4:9], KEY_ORDER[9:13], KEY_ORDER[13:16]])
    def test_a_group_shares_one_record(self, group):
        assert all(Projection.datum[k] is Projection.datum[group[0]] for k in group)

    def test_1984_and_2000_differ(self):
        assert Projection.datum[1984].a == Projection.datum[2000].a
        assert Projection.datum[1984] != Projection.datum[2000]

    @pytest.mark.parametrize("key", ["WGS84", " wgs84", "xian ", 1985, 1984.5])
    def test_keys_match_exactly(self, key):
        with pytest.raises(KeyError):
            Projection.datum[key]

    def test_float_key_equal_to_an_integer_finds_it(self):
        assert Projection.datum[1984.0] is Projection.datum[1984]


class TestOperationObjects:
    SIGNATURES = {
        "angle": ([("deg", "Union[float, str]", None), ("dms", "Union[float, str]", None),
                   ("digit", "Union[int, str]", None)], "Union[float, str]"),
        "geodesics": ([("cls", None, inspect.Parameter.empty),
                       ("point1", "Union[list, tuple]", inspect.Parameter.empty),
                       ("point2", "Union[list, tuple]", inspect.Parameter.empty), ("crs", "int", 1984)],
                      "Union[float, None]"),
        "zone": ([("cls", None, inspect.Parameter.empty), ("longitude", "float", inspect.Parameter.empty),
                  ("zoneCode", "int", 6)], "int"),
        "centralMeridian": ([("cls", None, inspect.Parameter.empty), ("longitude", "float", None),
                             ("zone", "int", None), ("zoneCode", "int", 6)], "float"),
        "webMercator": ([("cls", None, inspect.Parameter.empty), ("longitude", "float", None),
                         ("latitude", "float", None), ("x", "float", None), ("y", "float", None)], "tuple"),
    }

    @pytest.mark.parametrize("name", OPERATIONS)
    def test_signature_and_annotations(self, name):
        params, result = self.SIGNATURES[name]
        function = vars(Projection)[name].__func__
        assert function.__name__ == name
        assert function.__qualname__ == "Projection." + name
        assert function.__module__ == "src.velmorpy"
        assert isinstance(function.__doc__, str) and function.__doc__.strip()
        signature = inspect.signature(function)
        got = [(p.name, None if p.annotation is inspect.Parameter.empty else p.annotation, p.default)
               for p in signature.parameters.values()]
        assert got == params
        assert signature.return_annotation == result
        expected_annotations = {n: t for n, t, _ in params if t is not None}
        expected_annotations["return"] = result
        assert function.__annotations__ == expected_annotations
        assert list(function.__annotations__) == list(expected_annotations)

    def test_defaults(self):
        assert vars(Projection)["geodesics"].__func__.__defaults__ == (1984,)
        assert vars(Projection)["zone"].__func__.__defaults__ == (6,)
        assert vars(Projection)["centralMeridian"].__func__.__defaults__ == (None, None, 6)
        assert vars(Projection)["webMercator"].__func__.__defaults__ == (None,) * 4
        assert vars(Projection)["angle"].__func__.__defaults__ == (None,) * 3

    def test_class_or_instance_alike(self):
        p = Projection()
        assert p.zone(117.0) == Projection.zone(117.0) == 20
        assert p.angle(deg=1.5) == Projection.angle(deg=1.5) == "1°30′0.0″"
        assert p.geodesics((0.0, 0.0), (1.0, 0.0)) == Projection.geodesics((0.0, 0.0), (1.0, 0.0))

    @pytest.mark.parametrize("call, message", [
        (lambda: Projection.geodesics((0, 0)), r"geodesics\(\) takes at least 3 positional arguments \(2 given\)"),
        (lambda: Projection.webMercator(1.0, 2.0, 3.0, 4.0, 5.0),
         r"webMercator\(\) takes at most 5 positional arguments \(6 given\)"),
        (lambda: Projection.zone(), r"zone\(\) takes at least 2 positional arguments \(1 given\)"),
        (lambda: Projection.angle(1, 2, 3, 4), r"angle\(\) takes at most 3 positional arguments \(4 given\)"),
        (lambda: Projection.zone(1.0, longitude=2.0), r"zone\(\) got multiple values for keyword argument 'longitude'"),
        (lambda: Projection.centralMeridian(lon=1.0), r"centralMeridian\(\) got an unexpected keyword argument 'lon'"),
    ])
    def test_call_errors(self, call, message):
        with pytest.raises(TypeError, match=message):
            call()

    def test_failures_carry_the_operation_entry(self):
        from conftest import traceback_names
        with pytest.raises(Exception) as caught:
            Projection.zone(500.0)
        assert "src.velmorpy.Projection.zone" in traceback_names(caught.value)


class TestSubclassTable:
    """Every operation reads `datum` from the class it is called through."""

    class Sphere(Projection):
        datum = {1984: Projection.CRS(1000.0, 0.0, "unit", "sphere", "s"),
                 7: Projection.CRS(2000.0, 0.5, "other", "x", "y")}

    def test_web_mercator_uses_the_subclass_radius(self):
        x, _ = self.Sphere.webMercator(longitude=180.0, latitude=0.0)
        assert x == pytest.approx(1000.0 * 3.141592653589793)
        assert self.Sphere().webMercator(longitude=180.0, latitude=0.0)[0] == x

    def test_geodesics_uses_the_subclass_record_and_keys(self):
        assert self.Sphere.geodesics((0.0, 0.0), (90.0, 0.0)) == pytest.approx(1000.0 * 3.141592653589793 / 2)
        assert self.Sphere.geodesics((0.0, 0.0), (1.0, 0.0), crs=7) is not None
        with pytest.raises(KeyError):
            self.Sphere.geodesics((0.0, 0.0), (1.0, 0.0), crs=2000)

    def test_missing_wgs84_record_is_a_key_error(self):
        class Empty(Projection):
            datum = {}
        with pytest.raises(KeyError) as caught:
            Empty.webMercator(x=0.0, y=0.0)
        assert caught.value.args == (1984,)

    def test_a_metaclass_attribute_wins_over_the_class_table(self):
        # a data descriptor of the metaclass comes before the class's own namespace
        sphere = {1984: Projection.CRS(1000.0, 0.0, "unit", "sphere", "s"),
                  2000: Projection.CRS(1000.0, 0.0, "unit", "sphere", "s")}

        class Meta(type):
            datum = property(lambda cls: sphere)

        class Mine(Projection, metaclass=Meta):
            datum = dict(Projection.datum)

        assert Mine.webMercator(longitude=180.0, latitude=0.0)[0] == pytest.approx(1000.0 * math.pi)
        assert Mine.geodesics((0.0, 0.0), (90.0, 0.0)) == pytest.approx(1000.0 * math.pi / 2)
        assert Mine.gaussKruger(centralMeridian=117.0, longitude=117.0, latitude=1.0)[1] < 20.0

    @pytest.mark.parametrize("table", [
        types.MappingProxyType({1984: Projection.CRS(1000.0, 0.0, "unit", "sphere", "s")}),
        collections.OrderedDict({1984: Projection.CRS(1000.0, 0.0, "unit", "sphere", "s")}),
    ])
    def test_any_mapping_serves_as_the_table(self, table):
        class Mine(Projection):
            datum = table

        assert Mine.geodesics((0.0, 0.0), (90.0, 0.0)) == pytest.approx(1000.0 * math.pi / 2)
        with pytest.raises(KeyError) as caught:
            Mine.geodesics((0.0, 0.0), (90.0, 0.0), crs=2000)
        assert caught.value.args == (2000,)

    def test_a_table_in_a_base_class_is_found(self):
        class Middle(self.Sphere):
            pass

        class Leaf(Middle):
            pass

        assert Leaf.geodesics((0.0, 0.0), (90.0, 0.0)) == pytest.approx(1000.0 * math.pi / 2)


def sphere_table(radius):
    return {1984: Projection.CRS(radius, 0.0, "unit", "sphere", "s")}


def quarter_circle(cls):
    """The length of a quarter of the equator on the class's WGS 84 record."""
    return cls.geodesics((0.0, 0.0), (90.0, 0.0))


def test_table_changes_are_seen_after_earlier_calls():
    # the class lookups are remembered only while no class on the way is modified
    class Base(Projection):
        datum = sphere_table(1000.0)

    class Leaf(Base):
        pass

    class Other(Projection):
        datum = sphere_table(3000.0)

    for _ in range(3):  # warm whatever is remembered
        assert quarter_circle(Leaf) == pytest.approx(1000.0 * math.pi / 2)
    Base.datum = sphere_table(2000.0)
    assert quarter_circle(Leaf) == pytest.approx(2000.0 * math.pi / 2)
    Leaf.datum = sphere_table(4000.0)
    assert quarter_circle(Leaf) == pytest.approx(4000.0 * math.pi / 2)
    del Leaf.datum
    assert quarter_circle(Leaf) == pytest.approx(2000.0 * math.pi / 2)
    Leaf.__bases__ = (Other,)
    assert quarter_circle(Leaf) == pytest.approx(3000.0 * math.pi / 2)
    del Base.datum
    assert quarter_circle(Base) == quarter_circle(Projection)


def test_a_replaced_zone_is_seen_after_earlier_calls(monkeypatch):
    class Mine(Projection):
        pass

    for _ in range(3):
        derived = Mine.gaussKruger(longitude=118.0, latitude=40.0)
    monkeypatch.setattr(Projection, "zone", classmethod(lambda cls, longitude, zoneCode=6: 25))
    assert Mine.gaussKruger(longitude=118.0, latitude=40.0) != derived
    monkeypatch.undo()
    assert Mine.gaussKruger(longitude=118.0, latitude=40.0) == derived


@pytest.mark.parametrize("operation, key", [
    ("geodesics", 1984), ("gaussKruger", 2000), ("albers", 2000), ("lambert", 2000),
])
def test_default_crs_is_the_table_key_itself(operation, key):
    # so that the lookup by the default is settled by identity, not by comparing ints
    default = getattr(Projection, operation).__defaults__[-1]
    assert default == key
    assert next(k for k in Projection.datum if k == key) is default
