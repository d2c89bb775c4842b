"""The Geometry class: its place in the module, its operations' published declarations and
call rules, and the generated cases checked against the reference loader and writers."""

import copy
import inspect
import random

import pytest

import velmorpy
from velmorpy import Geometry

from support import geometry_fuzz, geometry_reference as reference

OPERATIONS = {
    "loads": ({"coordinates": "Union[str, list, dict]", "code": "Union[int, None]", "return": "dict"}, (-1,)),
    "dumps": ({"geometry": "Union[dict, list, str]", "return": "str"}, None),
    "toWkt": ({"geometry": "Union[dict, list, str]", "return": "str"}, None),
    "swapXY": ({"geometry": "Union[dict, list, str]", "return": "dict"}, None),
    "getXY": ({"geometry": "Union[dict, list, str]", "endpoint": "bool", "return": "list"}, (True,)),
}


def test_class_shape():
    assert Geometry.__bases__ == (velmorpy.VelmorBase,)
    assert Geometry.__module__ == "src.velmorpy" and Geometry.__qualname__ == "Geometry"
    assert Geometry.__doc__
    assert [name for name in vars(Geometry) if not name.startswith("__") or name == "__init__"] == [
        "__init__", "loads", "dumps", "toWkt", "swapXY", "getXY"]
    assert Geometry().subscribers == {}
    with pytest.raises(TypeError, match=r"^__init__\(\) takes exactly 1 positional argument \(2 given\)$"):
        Geometry(1)


@pytest.mark.parametrize("name", OPERATIONS)
def test_operation_declarations(name):
    annotations, defaults = OPERATIONS[name]
    operation = getattr(Geometry, name)
    assert isinstance(vars(Geometry)[name], classmethod)
    assert operation.__name__ == name
    assert operation.__qualname__ == f"Geometry.{name}"
    assert operation.__module__ == "src.velmorpy"
    assert operation.__annotations__ == annotations
    assert list(operation.__annotations__) == list(annotations)
    assert operation.__defaults__ == defaults
    assert operation.__doc__
    assert list(inspect.signature(vars(Geometry)[name].__func__).parameters)[0] == "cls"


@pytest.mark.parametrize("name, least, most", [
    ("loads", 2, 3), ("getXY", 2, 3), ("dumps", 2, 2), ("toWkt", 2, 2), ("swapXY", 2, 2)])
def test_call_error_counts(name, least, most):
    operation = getattr(Geometry, name)
    word = "exactly" if least == most else "at least"
    with pytest.raises(TypeError, match=rf"^{name}\(\) takes {word} {least} positional arguments \(1 given\)$"):
        operation()
    word = "exactly" if least == most else "at most"
    with pytest.raises(TypeError, match=rf"^{name}\(\) takes {word} {most} positional arguments \({most + 1} given\)$"):
        operation(*range(most))
    with pytest.raises(TypeError, match=rf"^{name}\(\) got an unexpected keyword argument 'nope'$"):
        operation([1, 2], nope=1)


def test_instances_and_classes_alike():
    assert Geometry().toWkt([1, 2]) == Geometry.toWkt([1, 2]) == "POINT (1.0 2.0)"


def test_test_dictionary_entry():
    assert velmorpy.__test__["Geometry.loads (line 4130)"] == Geometry.loads.__doc__


# ---------------------------------------------------------------------------
# Generated cases (seeded; tools/fuzz_geometry.py runs many more)

def test_generated_loads_cases_agree_with_the_reference():
    failures = geometry_fuzz.run(Geometry.loads, 3000, seed=20250910)
    assert failures == []


def test_generated_writer_cases_agree_with_the_reference():
    rng = random.Random(91)
    pairs = [(Geometry.dumps, reference.dumps), (Geometry.toWkt, reference.to_wkt),
             (Geometry.swapXY, reference.swap_xy), (Geometry.getXY, reference.get_xy)]
    for _ in range(1500):
        value = geometry_fuzz.text_case(rng) if rng.random() < 0.5 else geometry_fuzz.geometry_value(rng)
        for mine, theirs in pairs:
            a, b = copy.deepcopy(value), copy.deepcopy(value)
            got, want = geometry_fuzz.outcome(mine, a), geometry_fuzz.outcome(theirs, b)
            assert geometry_fuzz.same(got, want) and geometry_fuzz.same(a, b), (value, got, want)
