"""Module start-up: one module per process, its attributes and its classes."""
import builtins
import importlib
import importlib.util
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import velmorpy
from support import mapgis_writer as mw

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



# Two threads meet at the first use of every feature, while every import and every read
# of the math module lets other threads run. A function-local static whose initialiser
# called into the interpreter would hang the process there: the second thread would wait
# on the static's guard holding the interpreter's lock, which the first needs to go on.
THREADS_AT_FIRST_USES = """
import faulthandler, math, sys, threading, time, types
faulthandler.dump_traceback_later(60, exit=True)

class SwitchingMath(types.ModuleType):
    # As a lazily loaded module: reading an attribute may let other threads run.
    def __getattribute__(self, name):
        time.sleep(0.02)
        return getattr(math, name)

sys.modules["math"] = SwitchingMath("math")
import velmorpy
sys.modules["math"] = math
from velmorpy import Geometry, MapGisColorLib, MapGisFile, MapGisProject, MapGrid, Projection

class SlowImports:
    def find_spec(self, name, path=None, target=None):
        time.sleep(0.02)
        return None

sys.meta_path.insert(0, SlowImports())
sys.setswitchinterval(1e-6)

class FloatingCorner(MapGrid):
    @classmethod
    def _MapGrid__corner1000000(cls, code):
        return {{"longitude": 96.0, "latitude": 36.0}}

class OwnZones(Projection):
    @classmethod
    def zone(cls, longitude, zoneCode=6):
        return Projection.zone(longitude, zoneCode)

def features(path):
    reader = MapGisFile(path, {library!r}, "gb2312")
    return [f["properties"]["name"]["value"] for f in reader.getFeature()]

def export(path, k):
    target = {target!r} + str(k)
    MapGisFile(path, None, "gb2312").saveAsGeoJson(target)
    with open(target, encoding="utf-8") as f:
        return f.read()

FIRST_USES = {{
    "MapGrid.map": lambda k: (MapGrid.map(101, 37, 500), FloatingCorner.map(101.5, 37.5, 100000)),
    "MapGrid.parse": lambda k: (MapGrid.parse("J47K17281921"), MapGrid.parse("J-47-107-(57)-c-7-3-3")),
    "MapGrid.grid": lambda k: list(MapGrid.grid(40.0, 39.0, 116.0, 117.0, 2)),
    "Projection": lambda k: (Projection.geodesics((100, 30), (101, 31)), Projection.webMercator(100.0, 30.0),
                           Projection.gaussKruger(longitude=117.5, latitude=31.5), OwnZones.centralMeridian(117.5),
                           OwnZones.gaussKruger(longitude=117.5, latitude=31.5)),
    "Geometry": lambda k: (Geometry.loads("POINT (1 2)"), Geometry.loads([[1, 2], [3, 4]]),
                         Geometry.loads('{{"type": "Point", "coordinates": [1, 2]}}'),
                         Geometry.dumps({{"type": "LineString", "coordinates": [[1, 2], [3, 4]]}}),
                         Geometry.toWkt([[[0, 0], [1, 0], [1, 1], [0, 0]]])),
    "MapGisFile": lambda k: features({vector!r}),
    "saveAsGeoJson": lambda k: export({vector!r}, k),
    "MapGisColorLib": lambda k: [(lib.CMYK(k), lib.RGB(k), lib.HEX(k))
                               for lib in [MapGisColorLib({library!r})] for k in (1, 2, 9)],
    "MapGisProject": lambda k: MapGisProject({project!r}).Description,
}}
results = {{}}

def run(name, k):
    results[name, k] = FIRST_USES[name](k)

threads = [threading.Thread(target=run, args=(name, k)) for name in FIRST_USES for k in (0, 1)]
for thread in threads:
    thread.start()
for thread in threads:
    thread.join()
different = [name for name in FIRST_USES if results.get((name, 0)) != results.get((name, 1))]
assert not different and len(results) == 2 * len(FIRST_USES), (different, sorted(results))
print("ok")
"""


def test_threads_meeting_at_the_first_use_of_each_feature(run_python, tmp_path):
    vf = mw.VectorFile("line", [mw.Field("name", 0, size=8)])
    for k in range(3):
        vf.add_line([(k, k), (k + 1, k)], attributes={"name": f"名{k}"}, Color=k + 1)
    vector = mw.write(tmp_path / "f.wl", vf.build())
    library = mw.write(tmp_path / "Pcolor.lib", mw.colour_library([(1, 2, 3, 4, 5, 6), (0,) * 6]))
    project = mw.write(tmp_path / "p.mpj", mw.project_file())
    script = THREADS_AT_FIRST_USES.format(vector=str(vector), library=str(library), project=str(project),
                                          target=str(tmp_path / "out.json"))
    done = run_python(script, check=False)
    assert done.returncode == 0 and done.stdout.strip() == "ok", done.stderr[-3000:]


# The function-local statics that hold only what plain C++ makes: class declarations,
# parsed record layouts, a character table, the pair writer chosen for the processor, a
# thread's stack bounds. Every static made at its first use leaves a guard variable in
# the symbol table; one not listed here may call into the interpreter.
PLAIN_STATICS = [r"_class\(\)::spec", r"record_spec\(\)::spec", r"own_(head|body|entry)\(\)::layout",
                 r"own_layout\(.*\)::table", r"utf8_pairs\(\)::table", r"write_listed_pairs\(.*\)::writer",
                 r"stack_nearly_exhausted_elsewhere\(.*\)::bounds"]


def lazily_made_statics(module):
    """The function-local statics made at their first use, or None for a module without
    its symbol table."""
    listed = subprocess.run([shutil.which("nm"), "--demangle", str(module)], capture_output=True, text=True)
    if listed.returncode != 0 or "no symbols" in listed.stderr:
        return None
    return [line.split("guard variable for ", 1)[1] for line in listed.stdout.splitlines()
            if "guard variable for " in line]


def test_function_local_statics_hold_only_plain_cpp():
    """Checked in the builds that keep their symbols: the probe modules (the kit and the
    attribute reader) and, under the sanitizer run, the module itself."""
    if shutil.which("nm") is None:
        pytest.skip("nm is not installed")
    folder = os.environ.get("VELMOR_KIT_PROBE_DIR")
    modules = {Path(velmorpy.__file__).resolve()}
    if folder:
        modules.update(Path(folder).resolve().glob("*.so"))
    checked = {str(module): lazily_made_statics(module) for module in sorted(modules)}
    checked = {name: statics for name, statics in checked.items() if statics is not None}
    if not checked:
        pytest.skip("no build with its symbol table (scripts/test.sh builds the probe modules)")
    unknown = {name: [s for s in statics if not any(re.search(f"{p}$", s) for p in PLAIN_STATICS)]
               for name, statics in checked.items()}
    assert unknown == {name: [] for name in checked}


def test_start_up_failing_after_the_state_was_made_makes_it_once(run_python):
    done = run_python("""
        import dataclasses, math, sys, types
        reads = []

        class CountingMath(types.ModuleType):
            def __getattribute__(self, name):
                reads.append(name)
                return getattr(math, name)

        def failing(cls):
            raise RuntimeError("no record classes yet")

        sys.modules["math"] = CountingMath("math")
        sys.modules["dataclasses"] = types.SimpleNamespace(dataclass=failing)
        try:
            import velmorpy
        except RuntimeError as error:
            print(error)
        sys.modules["dataclasses"] = dataclasses
        sys.modules.pop("velmorpy", None)
        sys.modules.pop("src.velmorpy", None)
        import velmorpy
        print(reads.count("floor"))

        class FloatingCorner(velmorpy.MapGrid):
            @classmethod
            def _MapGrid__corner1000000(cls, code):
                return {"longitude": 96.0, "latitude": 36.0}

        print(FloatingCorner.map(101.5, 37.5, 100000)["new"], reads.count("floor"))
    """)
    assert done.stdout.splitlines() == ["no record classes yet", "1", "J47D008012 1"]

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
