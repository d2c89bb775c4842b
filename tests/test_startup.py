"""Module start-up: one module per process, its attributes and its classes."""
import builtins
import importlib
import importlib.util
import sys

import pytest

import velmorpy

MODULE_ATTRIBUTES = [
    "__builtins__", "__version__", "__author__", "__copyright__", "__all__",
    "os", "re", "sys", "json", "math", "time", "struct", "dataclass",
    "Callable", "Any", "Iterator", "Union",
    "Messenger", "VelmorBase", "MapGisProject", "MapGisColorLib", "MapGisFile",
    "Projection", "MapGrid", "Geometry", "__test__",
]
CLASS_NAMES = ["Messenger", "VelmorBase", "MapGisProject", "MapGisColorLib", "MapGisFile",
               "Projection", "MapGrid", "Geometry"]
PUBLIC_NAMES = ["Messenger", "MapGisProject", "MapGisColorLib", "MapGisFile", "Projection",
                "MapGrid", "Geometry"]
TEST_KEYS = ["Projection.geodesics (line 2606)", "MapGrid.map (line 3257)",
             "MapGrid.parse (line 3596)", "Geometry.loads (line 4130)"]


def test_module_attributes_in_the_order_they_are_set():
    present = [name for name in vars(velmorpy) if name in MODULE_ATTRIBUTES]
    assert present == [name for name in MODULE_ATTRIBUTES if hasattr(velmorpy, name)]
    for name in ["__builtins__", "__version__", "__all__", "dataclass", "Messenger", "VelmorBase", "__test__"]:
        assert name in present


def test_module_values():
    import dataclasses
    import typing
    assert velmorpy.__version__ == "2025.9.10"
    assert velmorpy.__builtins__ is builtins
    assert velmorpy.__all__ == PUBLIC_NAMES
    assert isinstance(velmorpy.__author__, str) and isinstance(velmorpy.__copyright__, str)
    for name in ["os", "re", "sys", "json", "math", "time", "struct"]:
        assert getattr(velmorpy, name) is sys.modules[name]
    assert velmorpy.dataclass is dataclasses.dataclass
    for name in ["Callable", "Any", "Iterator", "Union"]:
        assert getattr(velmorpy, name) is getattr(typing, name)


def test_module_docstring_lists_the_public_classes():
    doc = velmorpy.__doc__
    assert doc.startswith("\n")
    lines = doc[1:].split("\n")
    assert lines[-1] == "" and len(lines) == 9
    body = lines[:-1]
    assert all(line.startswith("    ") for line in body)
    for line, name in zip(body[1:], PUBLIC_NAMES):
        assert line.startswith(f"    ●{name} - ")


def test_the_module_declares_that_it_needs_the_gil():
    """The definition carries the slot Py_mod_gil with Py_MOD_GIL_USED. Only a free-threaded
    interpreter acts on it (it enables the GIL for the module); elsewhere the slot is seen
    in the definition itself, read through the public PyModule_GetDef."""
    import ctypes
    import sysconfig
    if sysconfig.get_config_var("Py_GIL_DISABLED"):
        assert sys._is_gil_enabled()
        return
    get_definition = getattr(ctypes.pythonapi, "PyModule_GetDef", None)
    if get_definition is None:
        pytest.skip("the interpreter's C functions are not reachable from here")
    get_definition.restype, get_definition.argtypes = ctypes.c_void_p, [ctypes.py_object]

    class Slot(ctypes.Structure):
        _fields_ = [("slot", ctypes.c_int), ("value", ctypes.c_void_p)]

    class Definition(ctypes.Structure):
        # PyModuleDef: its base (the object head, m_init, m_index, m_copy), then its own members.
        _fields_ = [("base", ctypes.c_void_p * 5), ("name", ctypes.c_char_p), ("doc", ctypes.c_void_p),
                    ("size", ctypes.c_ssize_t), ("methods", ctypes.c_void_p), ("slots", ctypes.POINTER(Slot))]

    definition = Definition.from_address(get_definition(velmorpy))
    assert definition.name == b"velmorpy"
    slots = []
    for k in range(100):
        slot = definition.slots[k]
        if slot.slot == 0:
            break
        slots.append((slot.slot, slot.value))
    py_mod_gil, py_mod_gil_used = 4, None
    assert (py_mod_gil, py_mod_gil_used) in slots


def test_registered_under_its_qualified_name():
    assert sys.modules["src.velmorpy"] is velmorpy
    assert velmorpy.__name__ == "velmorpy"


def test_existing_qualified_name_entry_is_left_alone(run_python):
    done = run_python("""
        import sys, types
        marker = types.ModuleType("src.velmorpy")
        sys.modules["src.velmorpy"] = marker
        import velmorpy
        print(sys.modules["src.velmorpy"] is marker)
    """)
    assert done.stdout.strip() == "True"


def test_import_again_yields_the_same_module():
    classes = velmorpy.Messenger, velmorpy.VelmorBase
    del sys.modules["velmorpy"]
    try:
        again = importlib.import_module("velmorpy")
    finally:
        sys.modules["velmorpy"] = velmorpy
    assert again is velmorpy
    assert (again.Messenger, again.VelmorBase) == classes


def test_loading_under_another_name_yields_the_same_module():
    saved_spec = velmorpy.__spec__
    try:
        spec = importlib.util.spec_from_file_location("elsewhere.velmorpy", velmorpy.__file__)
        other = importlib.util.module_from_spec(spec)
        assert other is velmorpy
        spec.loader.exec_module(other)
    finally:
        velmorpy.__spec__ = saved_spec
    assert velmorpy.__name__ == "velmorpy"
    assert other.Messenger is velmorpy.Messenger


def test_execute_step_refuses_a_second_module_object():
    # The import system always hands back the held module, so only running the
    # module definition on another module object reaches this refusal.
    import ctypes
    api = ctypes.pythonapi
    api.PyModule_GetDef.restype = ctypes.c_void_p
    api.PyModule_GetDef.argtypes = [ctypes.py_object]
    api.PyModule_ExecDef.restype = ctypes.c_int
    api.PyModule_ExecDef.argtypes = [ctypes.py_object, ctypes.c_void_p]
    definition = api.PyModule_GetDef(velmorpy)
    fresh = type(velmorpy)("velmorpy")
    with pytest.raises(RuntimeError, match=r"^Module 'velmorpy' has already been imported\. "
                                           r"Re-initialisation is not supported\.$"):
        api.PyModule_ExecDef(fresh, definition)
    assert sys.modules["velmorpy"] is velmorpy


INTERPRETER_MESSAGE = ("Interpreter change detected - this module can only be loaded into one "
                       "interpreter per process.")


def test_second_interpreter_is_refused(run_python):
    done = run_python("""
        import _interpreters
        import velmorpy
        interp = _interpreters.create("legacy")
        failure = _interpreters.run_string(interp, "import velmorpy")
        _interpreters.destroy(interp)
        print(failure.type.__name__)
        print(failure.msg)
    """)
    assert done.stdout.splitlines() == ["ImportError", INTERPRETER_MESSAGE]


def test_first_interpreter_keeps_the_module_after_it_ends(run_python):
    done = run_python("""
        import _interpreters
        interp = _interpreters.create("legacy")
        print(_interpreters.run_string(interp, "import velmorpy"))
        _interpreters.destroy(interp)
        try:
            import velmorpy
        except ImportError as error:
            print(error)
    """)
    assert done.stdout.splitlines() == ["None", INTERPRETER_MESSAGE]


def test_failed_start_up_is_reported_and_can_be_retried(run_python):
    done = run_python("""
        import sys, traceback
        sys.modules["dataclasses"] = None      # the start-up imports it
        try:
            import velmorpy
        except ImportError as error:
            names = [frame.name for frame in traceback.extract_tb(error.__traceback__)]
            print("init src.velmorpy" in names)
        del sys.modules["dataclasses"]
        sys.modules.pop("velmorpy", None)
        sys.modules.pop("src.velmorpy", None)
        import velmorpy
        print(velmorpy.__version__, sys.modules["src.velmorpy"] is velmorpy)
    """)
    assert done.stdout.splitlines() == ["True", "2025.9.10 True"]


def test_star_import_binds_the_public_classes():
    missing = [name for name in PUBLIC_NAMES if not hasattr(velmorpy, name)]
    if missing:
        pytest.skip(f"not built yet: {missing}")
    namespace = {}
    exec("from velmorpy import *", namespace)
    assert sorted(k for k in namespace if k != "__builtins__") == sorted(PUBLIC_NAMES)


def test_classes_are_created_in_order_with_their_bases():
    built = [name for name in vars(velmorpy) if name in CLASS_NAMES]
    assert built == [name for name in CLASS_NAMES if hasattr(velmorpy, name)]
    assert velmorpy.Messenger.__bases__ == (object,)
    assert velmorpy.VelmorBase.__bases__ == (velmorpy.Messenger,)
    for name in built[2:]:
        assert getattr(velmorpy, name).__bases__ == (velmorpy.VelmorBase,)
    for name in built:
        cls = getattr(velmorpy, name)
        assert cls.__module__ == "src.velmorpy"
        assert cls.__qualname__ == name
        assert type(cls) is type
        assert isinstance(cls.__doc__, str) and cls.__doc__


def test_test_dictionary_holds_the_documentation_of_existing_operations():
    keys = list(velmorpy.__test__)
    assert keys == [key for key in TEST_KEYS if key in keys]
    for key, doc in velmorpy.__test__.items():
        class_name, operation = key.split(" ")[0].split(".")
        assert doc == getattr(getattr(velmorpy, class_name), operation).__doc__


def test_captured_print_is_not_replaced_later(monkeypatch, capsys):
    seen = []
    monkeypatch.setattr(builtins, "print", lambda *args, **kwargs: seen.append(args))
    bus = velmorpy.Messenger()

    def failing(value):
        raise ValueError("bad")

    bus.subscribe("k", failing)
    bus.publish("k", 1)
    assert seen == []
    assert capsys.readouterr().out == "Error in message slot: bad\n"


GIS_CONSTRUCTIONS = [
    ("MapGisProject", ("no-such-project.mpj",)),
    ("MapGisColorLib", ("no-such-library.lib",)),
    ("Projection", ()),
    ("MapGrid", ()),
    ("Geometry", ()),
]


@pytest.mark.parametrize("name, args", GIS_CONSTRUCTIONS, ids=[n for n, _ in GIS_CONSTRUCTIONS])
def test_gis_constructors_call_the_base_of_their_defining_class(name, args):
    if not hasattr(velmorpy, name):
        pytest.skip(f"{name} not built yet")
    gis = getattr(velmorpy, name)
    calls = []

    class Tracker(velmorpy.VelmorBase):
        def __init__(self):
            calls.append("tracker")
            super().__init__()

    class Script(gis):
        pass

    class Mixed(gis, Tracker):
        pass

    assert vars(Script(*args))["subscribers"] == {}
    assert calls == []
    mixed = Mixed(*args)
    assert calls == ["tracker"] and mixed.subscribers == {}
    assert type(gis.__dict__["__init__"]).__name__ == "function"
    assert gis.__init__.__qualname__ == f"{name}.__init__"
