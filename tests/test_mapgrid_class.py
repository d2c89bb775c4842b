"""MapGrid as a class: its body, the four letter texts, the operation objects, the
shared call rules as they apply to it, and the corner service of sheet-number heads."""

import doctest
import inspect

import pytest

import velmorpy
from conftest import traceback_names
from support import mapgrid_reference as ref
from velmorpy import MapGrid

corner = MapGrid._MapGrid__corner1000000

LETTER_TEXTS = {
    "_MapGrid__mapcode": "ABCDEFGHIJKLMNOPQRSTUVW",
    "_MapGrid__mapword": "ABCD",
    "_MapGrid__mapword5000": "abcd",
    "_MapGrid__scalecode": "BCDEFGHIJK",
}


class TestClassBody:
    def test_base_module_and_names(self):
        assert MapGrid.__bases__ == (velmorpy.VelmorBase,)
        assert MapGrid.__module__ == "src.velmorpy"
        assert MapGrid.__qualname__ == "MapGrid"
        assert isinstance(MapGrid.__doc__, str) and MapGrid.__doc__.strip()
        assert "MapGrid" in velmorpy.__all__

    def test_body_order(self):
        names = [n for n in vars(MapGrid) if n not in ("__module__", "__qualname__", "__doc__", "__dict__",
                                                        "__weakref__", "__firstlineno__", "__static_attributes__")]
        assert names == ["__init__", *LETTER_TEXTS, "_MapGrid__corner1000000", "map", "parse", "grid"]

    def test_letter_texts_are_private(self):
        for name, value in LETTER_TEXTS.items():
            assert vars(MapGrid)[name] == value and type(vars(MapGrid)[name]) is str
        assert not hasattr(MapGrid, "__mapcode")

    def test_operation_kinds(self):
        for name in ("_MapGrid__corner1000000", "map", "parse"):
            assert isinstance(vars(MapGrid)[name], classmethod)
        assert isinstance(vars(MapGrid)["grid"], staticmethod)

    @pytest.mark.parametrize("name, annotations, defaults", [
        ("_MapGrid__corner1000000", {"code": "str", "return": "Union[dict, None]"}, None),
        ("map", {"longitude": "float", "latitude": "float", "scale": "int", "return": "dict"}, (1000000,)),
        ("parse", {"code": "str", "return": "dict"}, None),
        ("grid", {"north": "float", "south": "float", "west": "float", "east": "float", "zoom": "int",
                  "summary": "bool", "return": "Iterator"}, (0, False)),
    ])
    def test_declarations(self, name, annotations, defaults):
        function = vars(MapGrid)[name].__func__
        assert function.__annotations__ == annotations
        assert list(function.__annotations__) == list(annotations)
        assert function.__defaults__ == defaults
        assert function.__module__ == "src.velmorpy"
        qualname = "MapGrid.__corner1000000" if name.startswith("_") else "MapGrid." + name
        assert function.__qualname__ == qualname
        assert isinstance(function.__doc__, str) and function.__doc__.strip()

    def test_signatures_name_the_receiver(self):
        assert list(inspect.signature(vars(MapGrid)["map"].__func__).parameters) == [
            "cls", "longitude", "latitude", "scale"]
        assert list(inspect.signature(MapGrid.grid).parameters) == [
            "north", "south", "west", "east", "zoom", "summary"]

    def test_instances_hold_only_their_own_subscribers(self):
        one, two = MapGrid(), MapGrid()
        assert vars(one) == {"subscribers": {}}
        assert one.subscribers is not two.subscribers

    def test_constructor_takes_no_arguments(self):
        with pytest.raises(TypeError, match=r"^__init__\(\) takes exactly 1 positional argument \(2 given\)$"):
            MapGrid(1)

    def test_operations_answer_alike_through_an_instance(self):
        grid = MapGrid()
        assert grid.map(101, 37, 500) == MapGrid.map(101, 37, 500)
        assert grid.parse("J-47-107") == MapGrid.parse("J-47-107")
        assert grid._MapGrid__corner1000000("J47") == corner("J47")


class TestTestEntries:
    def test_entries_hold_the_documentation(self):
        assert velmorpy.__test__["MapGrid.map (line 3257)"] == MapGrid.map.__doc__
        assert velmorpy.__test__["MapGrid.parse (line 3596)"] == MapGrid.parse.__doc__
        keys = list(velmorpy.__test__)
        assert keys.index("MapGrid.map (line 3257)") + 1 == keys.index("MapGrid.parse (line 3596)")

    def test_documentation_examples_hold(self):
        runner = doctest.DocTestRunner()
        for key in ("MapGrid.map (line 3257)", "MapGrid.parse (line 3596)"):
            test = doctest.DocTestParser().get_doctest(velmorpy.__test__[key], vars(velmorpy), key, None, 0)
            runner.run(test)
        assert runner.failures == 0 and runner.tries >= 2


class TestCallRules:
    @pytest.mark.parametrize("call, message", [
        (lambda: MapGrid.map(), "map() takes at least 3 positional arguments (1 given)"),
        (lambda: MapGrid.map(1), "map() takes at least 3 positional arguments (2 given)"),
        (lambda: MapGrid.map(1, 2, 3, 4), "map() takes at most 4 positional arguments (5 given)"),
        (lambda: MapGrid.map(1, 2, longitude=3), "map() got multiple values for keyword argument 'longitude'"),
        (lambda: MapGrid.map(1, 2, zoom=3), "map() got an unexpected keyword argument 'zoom'"),
        (lambda: MapGrid.parse(), "parse() takes exactly 2 positional arguments (1 given)"),
        (lambda: MapGrid.parse("J47", "J48"), "parse() takes exactly 2 positional arguments (3 given)"),
        (lambda: MapGrid.grid(1, 2, 3), "grid() takes at least 4 positional arguments (3 given)"),
        (lambda: MapGrid.grid(1, 2, 3, 4, 5, 6, 7), "grid() takes at most 6 positional arguments (7 given)"),
        (lambda: corner(), "__corner1000000() takes exactly 2 positional arguments (1 given)"),
    ])
    def test_call_errors(self, call, message):
        with pytest.raises(TypeError) as caught:
            call()
        assert str(caught.value) == message

    def test_keywords(self):
        assert MapGrid.map(latitude=37, longitude=101, scale=500) == MapGrid.map(101, 37, 500)
        assert MapGrid.parse(code="J47") == MapGrid.parse("J47")

    @pytest.mark.parametrize("call, message", [
        (lambda: MapGrid.parse(None), "Argument 'code' has incorrect type (expected str, got NoneType)"),
        (lambda: MapGrid.parse(b"J47"), "Argument 'code' has incorrect type (expected str, got bytes)"),
        (lambda: MapGrid.map(101, 37, True), "Argument 'scale' has incorrect type (expected int, got bool)"),
        (lambda: MapGrid.map(101, 37, 500.0), "Argument 'scale' has incorrect type (expected int, got float)"),
        (lambda: MapGrid.map(None, 37), "must be real number, not NoneType"),
        (lambda: MapGrid.map(101, "37"), "must be real number, not str"),
        (lambda: MapGrid.map("x", 37, True), "must be real number, not str"),  # conversions come first
        (lambda: MapGrid.grid(1, 2, 3, None), "must be real number, not NoneType"),
        (lambda: MapGrid.grid(1, 2, 3, 4, 1.0), "Argument 'zoom' has incorrect type (expected int, got float)"),
        (lambda: corner(47), "Argument 'code' has incorrect type (expected str, got int)"),
    ])
    def test_argument_types(self, call, message):
        with pytest.raises(TypeError) as caught:
            call()
        assert str(caught.value) == message

    def test_subclass_refusals_carry_a_note(self):
        class Code(str):
            pass

        with pytest.raises(TypeError) as caught:
            MapGrid.parse(Code("J47"))
        assert str(caught.value) == "Argument 'code' has incorrect type (expected str, got Code)"
        assert len(caught.value.__notes__) == 1
        with pytest.raises(TypeError) as caught:
            MapGrid.map(101, 37, False)
        assert len(caught.value.__notes__) == 1

    def test_failures_carry_the_traceback_entry(self):
        with pytest.raises(Exception) as caught:
            MapGrid.parse("J47X")
        assert "src.velmorpy.MapGrid.parse" in traceback_names(caught.value)
        with pytest.raises(Exception) as caught:
            MapGrid.map(180, 0)
        names = traceback_names(caught.value)
        assert "src.velmorpy.MapGrid.map" in names and "src.velmorpy.MapGrid.__corner1000000" in names


class TestCorner:
    @pytest.mark.parametrize("code, longitude, latitude", [
        ("J47", 96, 36), ("J-47", 96, 36), ("sj-47", 96, -40), ("SJ47", 96, -40),
        ("S47", 96, 72), ("NS47", 96, 72), ("SS47", 96, -76),
        ("A01", -180, 0), ("SA01", -180, -4), ("W60", 174, 88), ("SW60", 174, -92),
        ("J-47-D", 96, 36), ("J47B002002", 96, 36), ("J600", 174, 36),
        ("x\nJ47", 96, 36), ("  n \u3000 j \u2028 - \x85 47", 96, 36),
        ("\u017fJ47", 96, -40),  # long s folds to S and upper-cases to S
        ("\u0131-47", 96, 32),  # dotless i folds to I and upper-cases to I
        ("S\nJ47", 96, -40),  # white space between prefix and row letter may hold a line break
    ])
    def test_corners(self, code, longitude, latitude):
        result = corner(code)
        assert result == {"longitude": longitude, "latitude": latitude}
        assert list(result) == ["longitude", "latitude"]
        assert all(type(v) is int for v in result.values())
        assert result == ref.corner(code)

    @pytest.mark.parametrize("code", [
        "*J47", "J61", "J00", "J7", "X47", "", "ab J47", "J 4 7", "J--47", "J４７",
        "\u212a47",  # matches [A-W] through case folding, but upper-cases to no band letter
        "\u013047",
    ])
    def test_no_head(self, code):
        with pytest.raises(Exception) as caught:
            corner(code)
        assert type(caught.value) is Exception and str(caught.value) == "Invalid [code] parameter."


def _lower_band_letters(cls):
    cls._MapGrid__mapcode = "abcdefghijklmnopqrstuvw"


def _shifted_corner(cls):
    cls._MapGrid__corner1000000 = classmethod(lambda cls, code: {"w": 0, "s": 0.5})


def _own_parent_map(cls):
    module_map = MapGrid.map.__func__

    def map(cls, longitude, latitude, scale=1000000):
        return {"old": "X"} if scale == 100000 else module_map(cls, longitude, latitude, scale)

    cls.map = classmethod(map)


class TestClassChangedAfterACall:
    """What a class's namespaces hold is remembered between calls; a change to the class or
    to one of its bases after a call is answered as the changed class answers."""

    STANDARD = {"new": "J47", "old": "J-47", "boundary": {"north": 40, "south": 36, "west": 96, "east": 102}}

    # change, what map(101, 37, scale) then gives (an exception's text, or a result)
    @pytest.mark.parametrize("change, scale, changed", [
        (_lower_band_letters, 1000000, "Invalid [code] parameter."),
        (_shifted_corner, 1000000,
         {"new": "J47", "old": "J-47", "boundary": {"north": 4.5, "south": 0.5, "west": 0, "east": 6}}),
        # the parent's old number comes from the class's own map
        (_own_parent_map, 10000, {"new": "J47G072081", "old": "X-(57)", "boundary": {
            "north": 37.041666666666664, "south": 37.0, "west": 101.0, "east": 101.0625}}),
    ])
    @pytest.mark.parametrize("changed_class", ["subclass", "base"])
    def test_change_is_seen(self, change, scale, changed, changed_class):
        class Base(MapGrid):
            pass

        class Sub(Base):
            pass

        before = Sub.map(101, 37, scale)
        assert before == MapGrid.map(101, 37, scale)
        change(Sub if changed_class == "subclass" else Base)
        try:
            after = Sub.map(101, 37, scale)
        except Exception as error:  # noqa: BLE001 - the message is what is compared
            after = str(error)
        assert after == changed

    def test_classes_in_turn_each_answer_as_they_hold(self):
        class Lower(MapGrid):
            _MapGrid__mapcode = "abcdefghijklmnopqrstuvw"

        class Plain(MapGrid):
            pass

        for _ in range(3):
            assert Plain.map(101, 37) == self.STANDARD
            with pytest.raises(Exception, match=r"^Invalid \[code\] parameter\.$"):
                Lower.map(101, 37)
        assert MapGrid.map(101, 37) == self.STANDARD

    def test_a_class_made_where_a_dropped_one_was_is_looked_at_anew(self):
        import gc
        import weakref

        for round_number in range(40):
            body = {"_MapGrid__mapcode": "abcdefghijklmnopqrstuvw"} if round_number % 2 else {}
            made = type("Made", (MapGrid,), body)
            if round_number % 2:
                with pytest.raises(Exception, match=r"^Invalid \[code\] parameter\.$"):
                    made.map(101, 37)
            else:
                assert made.map(101, 37) == self.STANDARD
            # Remembering what the class held does not keep the class alive.
            dropped = weakref.ref(made)
            del made
            gc.collect()
            assert dropped() is None
