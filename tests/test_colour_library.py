"""MapGisColorLib: finding and loading Pcolor.lib, and the CMYK / RGB / HEX conversions."""

from __future__ import annotations

import os
import pathlib
import shutil
import struct
import traceback

import pytest
from hypothesis import given, settings, strategies as st

import velmorpy
from velmorpy import MapGisColorLib
from support import mapgis_writer as mw
from support.file_permissions import file_permissions_apply

BUFFER = "_MapGisColorLib__ColorBuffer"

# Records as (K, C, M, Y, M100Y100, M25Y100) with their CMYK, RGB and HTML colours.
WORKED_RECORDS = [
    ((0, 255, 0, 0, 0, 0), (100, 0, 0, 0), (0, 255, 255), "#00FFFF"),
    ((0, 0, 0, 0, 0, 0), (0, 0, 0, 0), (255, 255, 255), "#FFFFFF"),
    ((255, 0, 0, 0, 0, 0), (0, 0, 0, 100), (0, 0, 0), "#000000"),
    # 25/100 ink: 2 %, magenta round(0.5) ties to even 0, yellow 2.
    ((0, 0, 0, 0, 0, 5), (0, 0, 2, 0), (255, 255, 250), "#FFFFFA"),
    # magenta round(1.5) ties to even 2.
    ((0, 0, 0, 0, 0, 15), (0, 2, 6, 0), (255, 250, 240), "#FFFAF0"),
    # magenta and yellow capped at 100.
    ((0, 0, 255, 255, 255, 255), (0, 100, 100, 0), (255, 0, 0), "#FF0000"),
    # 255 * (1 - 0.9) * 1.0 is just below 25.5 in doubles: 25, not 26.
    ((0, 230, 0, 0, 0, 0), (90, 0, 0, 0), (25, 255, 255), "#19FFFF"),
    ((128, 64, 32, 16, 8, 4), (25, 16, 11, 50), (96, 107, 113), "#606B71"),
]


def reference_cmyk(K, C, M, Y, MY, QMY):
    """The conversion written out in Python, as an oracle for sampled records."""
    MY = round(100.0 * MY / 255.0)
    QMY = round(100.0 * QMY / 255.0)
    C = round(100.0 * C / 255.0)
    M = min(round(100.0 * M / 255.0 + MY + QMY * 0.25), 100)
    Y = min(round(100.0 * Y / 255.0 + MY + QMY), 100)
    K = round(100.0 * K / 255.0)
    return (C, M, Y, K)


def reference_rgb(C, M, Y, K):
    c, m, y, k = C / 100.0, M / 100.0, Y / 100.0, K / 100.0
    return tuple(max(0, min(255, round(255 * (1 - v) * (1 - k)))) for v in (c, m, y))


def reference_hex(R, G, B):
    return "#{:02X}{:02X}{:02X}".format(R, G, B)


@pytest.fixture
def no_default_places(tmp_path, monkeypatch):
    """Moves the module's folder (the first default place) into an empty tmp folder."""
    home = tmp_path / "module_home"
    home.mkdir()
    monkeypatch.setattr(velmorpy, "__file__", str(home / "velmorpy.so"))
    if pathlib.Path("/MapGIS/Slib/Pcolor.lib").exists():
        pytest.skip("a colour library exists at the file-system root")
    return home


@pytest.fixture
def library(tmp_path):
    """Writes a colour library from records and loads it."""
    def make(records, tail=b"", cls=MapGisColorLib):
        path = mw.write(tmp_path / "lib" / "Pcolor.lib", mw.colour_library(records, tail=tail))
        return cls(str(path))
    return make


# --- class surface -------------------------------------------------------------------

def test_class_layouts_are_private_attributes():
    assert MapGisColorLib._MapGisColorLib__PcolorLibHead == "<8s1h146s"
    assert MapGisColorLib._MapGisColorLib__PcolorLibBody == "<4B2B26s"
    assert struct.calcsize(MapGisColorLib._MapGisColorLib__PcolorLibHead) == 156
    assert struct.calcsize(MapGisColorLib._MapGisColorLib__PcolorLibBody) == 32
    assert not hasattr(MapGisColorLib, "__PcolorLibHead")
    own = [k for k in vars(MapGisColorLib) if not k.startswith("__") or k == "__init__"]
    assert own == ["_MapGisColorLib__PcolorLibHead", "_MapGisColorLib__PcolorLibBody",
                   "__init__", "CMYK", "RGB", "HEX"]
    assert MapGisColorLib.__bases__ == (velmorpy.VelmorBase,)
    assert MapGisColorLib.__module__ == "src.velmorpy"


INDEX_LINE = ":param index: MapGIS色库颜色号（从1开始计数），注：如果色号越界，取默认颜色参数[defaultColor]设置值"


def _doc(*lines):
    return "\n" + "".join(" " * 8 + line + "\n" for line in lines) + " " * 8


ESC = "\x1b"
DOCS = {
    "__init__": _doc(
        "初始化构造函数。如果未指定色库文件名，便优先尝试读取当前文件夹内的【MapGIS/Slib/Pcolor.lib】，"
        "然后尝试读取模块嵌入的默认色库文件，如果前述的色库文件不存在或不符合文件基本要求，"
        "实例成员【PcolorLibFile】将置为None，实例成员【count】将置为0",
        ":param mapGisColorLib: 色库文件名，省略时取默认值：None",
        ":return: None，失败时不抛出异常"),
    "CMYK": _doc(
        "依据颜色号从系统库中提取（青品黄黑）颜色值，每个颜色值百分比值域为[0,100]",
        INDEX_LINE,
        ":param defaultColor: 默认颜色，省略时取默认值：(0, 0, 0, 100)",
        ":return: （青,品,黄,黑）四元组"),
    "RGB": _doc(
        "依据颜色号从系统库中提取（红绿蓝）颜色值，每个颜色值的值域为[0,255]。",
        "示例（输出色谱表）：",
        "colorLib = velmor.MapGisColorLib()",
        "for i in range(colorLib.count):",
        "    # MapGIS色库颜色号是从1开始计数的，因此需要：i + 1",
        "    index = i + 1",
        "    R, G, B = colorLib.RGB(index)",
        "    print(f'" + ESC + "[38;2;{R};{G};{B}m' + '█' + '" + ESC + "[0m', end='\n"
        "' if index % 30 == 0 else '')",
        "print()",
        INDEX_LINE,
        ":param defaultColor: 默认颜色，省略时取默认值：(0, 0, 0)",
        ":return: （红，绿，蓝）三元组"),
    "HEX": _doc(
        "依据颜色号从系统库中提取符合HTML格式的十六进制红绿蓝颜色字符串",
        INDEX_LINE,
        ":param defaultColor: 默认颜色，省略时取默认值：'#000000'",
        ":return: 十六进制红绿蓝字符串（形如：#DEDF06）"),
}


def test_class_docstring():
    assert MapGisColorLib.__doc__ == "\n    MapGis色库（青品黄黑-红绿蓝）读取类\n    "


@pytest.mark.parametrize("name", list(DOCS))
def test_operation_docstrings(name):
    assert getattr(MapGisColorLib, name).__doc__ == DOCS[name]


def test_rgb_docstring_example_line_is_not_indented_after_its_break():
    # The example's end='\n' is a real line break followed by the unindented rest.
    assert "end='\n' if index % 30 == 0 else '')\n        print()\n" in MapGisColorLib.RGB.__doc__


@pytest.mark.parametrize("name, annotations, defaults", [
    ("__init__", {"mapGisColorLib": "str"}, (None,)),
    ("CMYK", {"index": "int", "defaultColor": "tuple", "return": "Union[tuple, None]"},
     (1, (0, 0, 0, 100))),
    ("RGB", {"index": "int", "defaultColor": "tuple", "return": "Union[tuple, None]"},
     (1, (0, 0, 0))),
    ("HEX", {"index": "int", "defaultColor": "str", "return": "Union[str, None]"},
     (1, "#000000")),
])
def test_operation_signatures(name, annotations, defaults):
    op = getattr(MapGisColorLib, name)
    assert op.__qualname__ == f"MapGisColorLib.{name}"
    assert op.__annotations__ == annotations
    assert list(op.__annotations__) == list(annotations)
    assert op.__defaults__ == defaults


# --- loading ----------------------------------------------------------------------------

def test_loads_records_and_keeps_the_remainder(tmp_path):
    data = mw.colour_library([(1, 2, 3, 4, 5, 6), (7, 8, 9, 10, 11, 12), (0,) * 6], tail=b"12345")
    path = mw.write(tmp_path / "Pcolor.lib", data)
    lib = MapGisColorLib(str(path))
    assert list(vars(lib)) == ["subscribers", "PcolorLibFile", "count", BUFFER]
    assert lib.subscribers == {}
    assert lib.PcolorLibFile == str(path)
    assert lib.count == 3
    assert getattr(lib, BUFFER) == data[156:]
    assert type(getattr(lib, BUFFER)) is bytes


@pytest.mark.parametrize("size, count, buffer", [
    (0, 0, b""),
    (10, 0, b""),        # seeking beyond the end is no error
    (156, 0, b""),
    (156 + 31, 0, b"x" * 31),
    (156 + 32, 1, b"x" * 32),
    (156 + 3 * 32 + 5, 3, b"x" * 101),
])
def test_record_count_is_whole_records_after_the_header(tmp_path, size, count, buffer):
    path = mw.write(tmp_path / "Pcolor.lib", b"x" * size)
    lib = MapGisColorLib(str(path))
    assert (lib.count, getattr(lib, BUFFER), lib.PcolorLibFile) == (count, buffer, str(path))


def test_header_content_never_matters(tmp_path):
    path = mw.write(tmp_path / "odd.bin", bytes(range(156)) + bytes([255, 0, 0, 0, 0, 0]) + bytes(26))
    lib = MapGisColorLib(str(path))
    assert lib.count == 1
    assert lib.CMYK(1) == (0, 0, 0, 100)


def test_relative_name_stays_relative(tmp_path, monkeypatch):
    mw.write(tmp_path / "sub" / "Pcolor.lib", mw.colour_library([(0,) * 6]))
    monkeypatch.chdir(tmp_path)
    name = os.path.join("sub", "Pcolor.lib")
    lib = MapGisColorLib(name)
    assert lib.PcolorLibFile == name and lib.count == 1


def _assert_empty(lib):
    assert lib.PcolorLibFile is None
    assert lib.count == 0
    assert getattr(lib, BUFFER) is None


@pytest.mark.parametrize("make_name", [
    pytest.param(lambda p: str(p / "missing.lib"), id="missing"),
    pytest.param(lambda p: str(p), id="folder"),
    pytest.param(lambda p: " " + str(p / "Pcolor.lib"), id="leading-blank"),
    pytest.param(lambda p: str(p / "Pcolor.lib") + " ", id="trailing-blank"),
    pytest.param(lambda p: "/dev/null", id="device"),
    pytest.param(lambda p: str(p / "nul\0.lib"), id="embedded-nul"),
])
def test_given_name_without_regular_file_gives_empty_library_without_search(
        tmp_path, monkeypatch, make_name):
    # A library at the first default place proves that no default search is made.
    home = tmp_path / "home"
    mw.write(home / "MapGIS" / "Slib" / "Pcolor.lib", mw.colour_library([(0,) * 6]))
    monkeypatch.setattr(velmorpy, "__file__", str(home / "velmorpy.so"))
    mw.write(tmp_path / "Pcolor.lib", mw.colour_library([(0,) * 6]))
    lib = MapGisColorLib(make_name(tmp_path))
    _assert_empty(lib)
    assert lib.HEX(1) == "#000000"


def test_unreadable_file_gives_empty_library():
    # Reading /proc/self/mem at offset 156 fails with an input/output error.
    if not os.path.isfile("/proc/self/mem"):
        pytest.skip("no /proc/self/mem")
    lib = MapGisColorLib("/proc/self/mem")
    _assert_empty(lib)


@file_permissions_apply
def test_file_without_permission_gives_empty_library(tmp_path):
    path = mw.write(tmp_path / "Pcolor.lib", mw.colour_library([(0,) * 6]))
    path.chmod(0)
    _assert_empty(MapGisColorLib(str(path)))


class _FailingStore(MapGisColorLib):
    """Fails while the loaded record block is stored, with a chosen exception."""
    error: BaseException = ValueError("store failed")

    def __setattr__(self, name, value):
        if name == BUFFER and value is not None:
            raise self.error
        super().__setattr__(name, value)


def test_ordinary_error_while_loading_falls_back_to_empty_library(library):
    lib = library([(0,) * 6] * 2, cls=_FailingStore)
    _assert_empty(lib)


@pytest.mark.parametrize("error", [KeyboardInterrupt, SystemExit])
def test_errors_outside_the_exception_family_leave_the_constructor(tmp_path, error):
    path = mw.write(tmp_path / "Pcolor.lib", mw.colour_library([(0,) * 6]))
    cls = type("Failing", (_FailingStore,), {"error": error()})
    with pytest.raises(error):
        cls(str(path))


def test_error_after_the_block_is_stored_only_resets_the_count(library):
    class LateFailure(MapGisColorLib):
        def __setattr__(self, name, value):
            if name == "PcolorLibFile" and value is not None:
                raise OSError("late")
            super().__setattr__(name, value)
    lib = library([(0,) * 6] * 2, cls=LateFailure)
    assert lib.count == 0 and lib.PcolorLibFile is None
    assert len(getattr(lib, BUFFER)) == 64


class _Freed:
    """Sets the library's count when it is let go of."""

    def __init__(self, lib):
        self.lib = lib

    def __del__(self):
        self.lib.__dict__["count"] = 5


class _FailingHead(MapGisColorLib):
    """Fails while the load reads the header layout, with an error holding a _Freed, and
    after that refuses every count."""
    loading = False

    @property
    def _MapGisColorLib__PcolorLibHead(self):
        self.loading = True
        raise ValueError(_Freed(self))

    @property
    def count(self):
        return self.__dict__["count"]

    @count.setter
    def count(self, value):
        if self.loading and self.refuse_count:
            raise RuntimeError("count refused")
        self.__dict__["count"] = value


@pytest.mark.parametrize("refuse_count", [False, True])
def test_the_count_is_reset_while_the_load_error_is_handled(library, refuse_count):
    """As in an except clause: the load's error is the one being handled while the count
    is reset (an error of the reset chains to it), and it is let go of afterwards (what
    its finaliser sets stays)."""
    cls = type("Lib", (_FailingHead,), {"refuse_count": refuse_count})
    if refuse_count:
        with pytest.raises(RuntimeError, match="count refused") as info:
            library([(0,) * 6], cls=cls)
        assert type(info.value.__context__) is ValueError
        assert type(info.value.__context__.args[0]) is _Freed
    else:
        assert library([(0,) * 6], cls=cls).count == 5


def test_header_layout_is_read_through_the_object(library):
    # A subclass with a shorter header layout loads from a different offset.
    class ShortHead(MapGisColorLib):
        _MapGisColorLib__PcolorLibHead = "<124s"
    lib = library([(0,) * 6, (0,) * 6], cls=ShortHead)
    assert lib.count == 3 and len(getattr(lib, BUFFER)) == 96


# --- the default places ----------------------------------------------------------------

@pytest.mark.parametrize("name", [None, "", "   ", "\t\n", "\u3000"])
def test_blank_name_loads_from_the_module_folder(no_default_places, name):
    path = mw.write(no_default_places / "MapGIS" / "Slib" / "Pcolor.lib",
                    mw.colour_library([(0, 255, 0, 0, 0, 0)]))
    lib = MapGisColorLib(name) if name is not None else MapGisColorLib()
    assert lib.PcolorLibFile == str(path.resolve())
    assert lib.count == 1 and lib.HEX(1) == "#00FFFF"


def test_found_place_is_absolute_and_resolved(tmp_path, monkeypatch):
    real = tmp_path / "real"
    mw.write(real / "MapGIS" / "Slib" / "Pcolor.lib", mw.colour_library([(0,) * 6]))
    link = tmp_path / "link"
    link.symlink_to(real, target_is_directory=True)
    monkeypatch.chdir(tmp_path)
    monkeypatch.setattr(velmorpy, "__file__", os.path.join("link", "..", "link", "velmorpy.so"))
    lib = MapGisColorLib()
    assert lib.PcolorLibFile == str((real / "MapGIS" / "Slib" / "Pcolor.lib").resolve())


def test_folder_at_the_first_place_wins_and_gives_empty_library(no_default_places, monkeypatch):
    (no_default_places / "MapGIS" / "Slib" / "Pcolor.lib").mkdir(parents=True)
    second_tested = []
    real_abspath = os.path.abspath
    monkeypatch.setattr(os.path, "abspath", lambda p: second_tested.append(p) or real_abspath(p))
    lib = MapGisColorLib()
    _assert_empty(lib)
    assert os.sep not in second_tested


def test_nothing_found_gives_empty_library(no_default_places):
    _assert_empty(MapGisColorLib())


def test_module_file_is_read_at_call_time(tmp_path, monkeypatch):
    for name, inks in (("a", (0, 255, 0, 0, 0, 0)), ("b", (0,) * 6)):
        mw.write(tmp_path / name / "MapGIS" / "Slib" / "Pcolor.lib", mw.colour_library([inks]))
    monkeypatch.setattr(velmorpy, "__file__", str(tmp_path / "a" / "velmorpy.so"))
    assert MapGisColorLib().HEX(1) == "#00FFFF"
    monkeypatch.setattr(velmorpy, "__file__", str(tmp_path / "b" / "velmorpy.so"))
    assert MapGisColorLib().HEX(1) == "#FFFFFF"


def test_first_place_errors_propagate(monkeypatch):
    monkeypatch.setattr(velmorpy, "__file__", 42)
    with pytest.raises(TypeError):
        MapGisColorLib()


def test_missing_module_file_raises_name_error(monkeypatch):
    monkeypatch.delattr(velmorpy, "__file__")
    with pytest.raises(NameError, match="__file__"):
        MapGisColorLib()


def test_given_name_needs_no_module_file(tmp_path, monkeypatch):
    monkeypatch.setattr(velmorpy, "__file__", 42)
    path = mw.write(tmp_path / "Pcolor.lib", mw.colour_library([(0,) * 6]))
    assert MapGisColorLib(str(path)).count == 1


def test_ordinary_error_at_the_second_place_means_no_place(no_default_places, monkeypatch):
    def broken(path):
        raise ValueError("no drive")
    monkeypatch.setattr(os.path, "abspath", broken)
    _assert_empty(MapGisColorLib())


@pytest.mark.parametrize("error", [KeyboardInterrupt, SystemExit])
def test_interrupt_at_the_second_place_propagates(no_default_places, monkeypatch, error):
    def broken(path):
        raise error()
    monkeypatch.setattr(os.path, "abspath", broken)
    with pytest.raises(error):
        MapGisColorLib()


@pytest.fixture
def root_library():
    """Creates /MapGIS/Slib/Pcolor.lib when that can be done and undone safely."""
    root = pathlib.Path(os.path.abspath(os.sep)) / "MapGIS"
    if root.exists() or root.is_symlink():
        pytest.skip("/MapGIS already exists")
    try:
        path = mw.write(root / "Slib" / "Pcolor.lib", mw.colour_library([(0, 0, 0, 0, 0, 5)]))
    except OSError:
        shutil.rmtree(root, ignore_errors=True)
        pytest.skip("the file-system root is not writable")
    try:
        yield path
    finally:
        shutil.rmtree(root)


def test_second_place_under_the_root(no_default_places, root_library):
    lib = MapGisColorLib()
    assert lib.PcolorLibFile == str(root_library.resolve())
    assert lib.HEX(1) == "#FFFFFA"


def test_folder_at_the_first_place_hides_the_second(no_default_places, root_library):
    (no_default_places / "MapGIS" / "Slib" / "Pcolor.lib").mkdir(parents=True)
    _assert_empty(MapGisColorLib())


# --- argument checking -----------------------------------------------------------------

@pytest.mark.parametrize("call, message, note", [
    (lambda: MapGisColorLib(b"x"), "Argument 'mapGisColorLib' has incorrect type (expected str, got bytes)", False),
    (lambda: MapGisColorLib(pathlib.Path("x")),
     "Argument 'mapGisColorLib' has incorrect type (expected str, got PosixPath)", False),
    (lambda: MapGisColorLib().CMYK(True), "Argument 'index' has incorrect type (expected int, got bool)", True),
    (lambda: MapGisColorLib().RGB(1.0), "Argument 'index' has incorrect type (expected int, got float)", False),
    (lambda: MapGisColorLib().HEX(None), "Argument 'index' has incorrect type (expected int, got NoneType)", False),
    (lambda: MapGisColorLib().CMYK(1, [0, 0, 0, 100]),
     "Argument 'defaultColor' has incorrect type (expected tuple, got list)", False),
    (lambda: MapGisColorLib().RGB(1, None),
     "Argument 'defaultColor' has incorrect type (expected tuple, got NoneType)", False),
    (lambda: MapGisColorLib().HEX(1, None),
     "Argument 'defaultColor' has incorrect type (expected str, got NoneType)", False),
    (lambda: MapGisColorLib().HEX(1, "#000000", 3),
     "HEX() takes at most 3 positional arguments (4 given)", False),
    (lambda: MapGisColorLib().HEX(colour=1), "HEX() got an unexpected keyword argument 'colour'", False),
    (lambda: MapGisColorLib(None, None), "__init__() takes at most 2 positional arguments (3 given)", False),
])
def test_argument_errors(no_default_places, call, message, note):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == message
    assert bool(getattr(info.value, "__notes__", None)) == note


# --- conversions -------------------------------------------------------------------------

@pytest.mark.parametrize("inks, cmyk, rgb, html", WORKED_RECORDS)
def test_worked_records(library, inks, cmyk, rgb, html):
    lib = library([(0,) * 6, inks])
    assert lib.CMYK(2) == cmyk
    assert lib.RGB(2) == rgb
    assert lib.HEX(2) == html
    assert lib.CMYK(index=2, defaultColor=(1,)) == cmyk
    assert all(type(v) is int for v in lib.CMYK(2) + lib.RGB(2))


def test_default_index_is_colour_one(library):
    lib = library([WORKED_RECORDS[0][0]])
    assert (lib.CMYK(), lib.RGB(), lib.HEX()) == WORKED_RECORDS[0][1:]


@settings(max_examples=300, deadline=None)
@given(st.lists(st.tuples(*[st.integers(0, 255)] * 6), min_size=1, max_size=8), st.data())
def test_conversions_match_the_reference_formulas(tmp_path_factory, records, data):
    path = mw.write(tmp_path_factory.mktemp("lib") / "Pcolor.lib", mw.colour_library(records))
    lib = MapGisColorLib(str(path))
    n = data.draw(st.integers(1, len(records)))
    cmyk = reference_cmyk(*records[n - 1])
    rgb = reference_rgb(*cmyk)
    assert lib.CMYK(n) == cmyk
    assert lib.RGB(n) == rgb
    assert lib.HEX(n) == reference_hex(*rgb)


@pytest.mark.parametrize("index", [0, -1, 4, 2**63, 2**70, -2**70, 10**100])
def test_numbers_outside_the_library_give_the_defaults(library, index):
    lib = library([(0, 255, 0, 0, 0, 0)] * 3)
    assert lib.CMYK(index) == (0, 0, 0, 100)
    assert lib.RGB(index) == (0, 0, 0)
    assert lib.HEX(index) == "#000000"
    assert lib.HEX(index, "#FFFFFF") == "#FFFFFF"


def test_default_colour_is_the_very_object(library, no_default_places):
    lib = library([(0,) * 6])
    mine = (1, 2)
    assert lib.CMYK(0, mine) is mine
    assert lib.RGB(5, mine) is mine
    text = "".join(["not", " a colour"])
    assert lib.HEX(-3, text) is text
    assert lib.CMYK(0) is MapGisColorLib.CMYK.__defaults__[1]
    assert lib.RGB(0) is MapGisColorLib.RGB.__defaults__[1]
    empty = MapGisColorLib()
    assert empty.HEX(1) is MapGisColorLib.HEX.__defaults__[1]


def test_count_and_buffer_are_read_at_every_call(library):
    lib = library([(0,) * 6, (0, 255, 0, 0, 0, 0)])
    assert lib.HEX(2) == "#00FFFF"
    lib.count = 1
    assert lib.HEX(2) == "#000000"
    lib.count = 2
    setattr(lib, BUFFER, mw.colour_library([(255,) + (0,) * 5] * 2)[156:])
    assert lib.HEX(2) == "#000000" and lib.CMYK(2) == (0, 0, 0, 100)
    setattr(lib, BUFFER, bytearray(mw.colour_library([(0,) * 6, (0, 230, 0, 0, 0, 0)])[156:]))
    assert lib.HEX(2) == "#19FFFF"
    lib.count = 2**80
    assert lib.CMYK(2) == (90, 0, 0, 0)


@pytest.mark.parametrize("op", ["CMYK", "RGB", "HEX"])
def test_inflated_count_raises_the_struct_error(library, op):
    lib = library([(0,) * 6], tail=b"12345")
    lib.count = 2
    with pytest.raises(struct.error, match=r"^unpack requires a buffer of 32 bytes$"):
        getattr(lib, op)(2)


@pytest.mark.parametrize("op", ["CMYK", "RGB", "HEX"])
def test_count_without_a_block_raises_the_slicing_error(no_default_places, op):
    lib = MapGisColorLib()
    lib.count = 1
    with pytest.raises(TypeError, match="'NoneType' object is not subscriptable"):
        getattr(lib, op)(1)


def test_count_of_another_type_is_compared_by_the_interpreter(library):
    lib = library([(0,) * 6])
    lib.count = 1.5
    assert lib.HEX(1) == "#FFFFFF" and lib.HEX(2) == "#000000"
    lib.count = "1"
    with pytest.raises(TypeError, match="'<=' not supported"):
        lib.HEX(1)
    assert lib.HEX(0) == "#000000"  # count is only read once index >= 1


def test_nested_calls_each_leave_a_traceback_entry(library):
    lib = library([(0,) * 6])
    lib.count = 2
    with pytest.raises(struct.error) as info:
        lib.HEX(2)
    names = [frame.name for frame in traceback.extract_tb(info.value.__traceback__)]
    expected = ["src.velmorpy.MapGisColorLib.HEX", "src.velmorpy.MapGisColorLib.RGB",
                "src.velmorpy.MapGisColorLib.CMYK"]
    assert [n for n in names if n.startswith("src.velmorpy.")] == expected


# --- layouts and record blocks that are not the library's own --------------------------

@pytest.mark.parametrize("layout", [">4B2B26s", "<4B2B26x0s", "4B2B26s", "=4B 2B 26s"])
def test_equivalent_layout_of_the_object_gives_the_same_colours(library, layout):
    lib = library([(128, 64, 32, 16, 8, 4)])
    lib._MapGisColorLib__PcolorLibBody = layout
    assert (lib.CMYK(1), lib.RGB(1), lib.HEX(1)) == ((25, 16, 11, 50), (96, 107, 113), "#606B71")


def test_other_layout_of_the_object_decides_the_record(library):
    lib = library([(1, 2, 3, 4, 5, 6), (7, 8, 9, 10, 11, 12)])
    lib._MapGisColorLib__PcolorLibBody = "<6b10s"  # 16-byte records
    lib.count = 4
    block = getattr(lib, BUFFER)
    for n in (1, 2, 3, 4):
        fields = struct.unpack("<6b10s", block[(n - 1) * 16:n * 16])
        assert lib.CMYK(n) == reference_cmyk(*fields[:6])


def test_layout_with_a_wrong_number_of_values_fails_to_unpack(library):
    lib = library([(0,) * 6])
    lib._MapGisColorLib__PcolorLibBody = "<6B26x"
    with pytest.raises(ValueError, match=r"^not enough values to unpack \(expected 7, got 6\)$"):
        lib.CMYK(1)


def test_float_layout_goes_through_the_interpreter(library):
    lib = library([(0,) * 6])
    lib._MapGisColorLib__PcolorLibBody = "<4d"  # 32 bytes, four floats
    setattr(lib, BUFFER, struct.pack("<4d", 1.0, 2.0, float("nan"), 4.0))
    with pytest.raises(ValueError, match="not enough values to unpack"):
        lib.CMYK(1)
    lib._MapGisColorLib__PcolorLibBody = "<6f8s"
    setattr(lib, BUFFER, struct.pack("<6f8s", 0.0, 229.5, 0.0, 0.0, 0.0, float("inf"), b""))
    with pytest.raises(OverflowError, match="cannot convert float infinity to integer"):
        lib.CMYK(1)
    setattr(lib, BUFFER, struct.pack("<6f8s", 10.0, 229.5, 0.0, 0.0, 0.0, 5.0, b""))
    assert lib.CMYK(1) == reference_cmyk(10.0, 229.5, 0.0, 0.0, 0.0, 5.0)


# --- script subclasses take part --------------------------------------------------------

class Recording(MapGisColorLib):
    def __init__(self, path, answer):
        super().__init__(path)
        self.answer = answer
        self.calls = []

    def CMYK(self, *args, **kwargs):
        self.calls.append((args, kwargs))
        return self.answer


@pytest.mark.parametrize("answer, rgb, html", [
    ((0, 0, 0, 0), (255, 255, 255), "#FFFFFF"),
    ([90, 0, 0, 0], (25, 255, 255), "#19FFFF"),
    ((12.5, 50, 100, 0), (223, 128, 0), "#DF8000"),
    ((True, False, 0, 0), (252, 255, 255), "#FCFFFF"),
    (iter((0, 0, 0, 100)), (0, 0, 0), "#000000"),
    ((-100, 0, 0, 0), (255, 255, 255), "#FFFFFF"),      # clamped to 255
    ((0, 0, 0, 2**62), (0, 0, 0), "#000000"),          # clamped to 0
])
def test_overridden_cmyk_feeds_rgb_and_hex(library, answer, rgb, html):
    lib = library([(0,) * 6], cls=lambda p: Recording(p, answer))
    if not isinstance(answer, (tuple, list)):
        assert lib.RGB(1) == rgb
        return
    assert lib.RGB(1) == rgb
    assert lib.HEX(1) == html
    assert lib.calls == [((1,), {}), ((1,), {})]


def test_rgb_from_unusual_cmyk_values_matches_the_interpreter(library):
    from fractions import Fraction
    lib = library([(0,) * 6], cls=lambda p: Recording(p, (Fraction(1, 3), 0.5, 2**70, 0)))
    c, m, y, k = lib.answer
    expected = tuple(max(0, min(255, round(255 * (1 - v / 100.0) * (1 - k / 100.0)))) for v in (c, m, y))
    assert lib.RGB(1) == expected


class Ink:
    """A number of a script: its operations are logged, and give numbers like it."""

    def __init__(self, name, value, log):
        self.name, self.value, self.log = name, value, log

    def _logged(self, text, value):
        self.log.append(text)
        return Ink(f"({text})", value, self.log)

    def __truediv__(self, other):
        return self._logged(f"{self.name} / {other!r}", self.value / other)

    def __rsub__(self, other):
        return self._logged(f"{other!r} - {self.name}", other - self.value)

    def __rmul__(self, other):
        return self._logged(f"{other!r} * {self.name}", other * self.value)

    def __mul__(self, other):
        return self._logged(f"{self.name} * {other.name}", self.value * other.value)

    def __round__(self):
        return self._logged(f"round{self.name}", round(self.value))

    def __lt__(self, other):
        self.log.append(f"{self.name} < {other!r}")
        return self.value < other

    def __gt__(self, other):
        self.log.append(f"{self.name} > {other!r}")
        return self.value > other


def test_rgb_of_a_scripts_numbers_takes_the_formulas_steps_in_order(library):
    # each channel is max(0, min(255, round((255 * (1 - c)) * (1 - k)))): 1 - c before 1 - k,
    # and min asks `rounded < 255`
    logs = [], []
    inks = [[Ink(name, value, log) for name, value in zip("CMYK", (12.5, 50, 100, 20))] for log in logs]
    lib = library([(0,) * 6], cls=lambda p: Recording(p, tuple(inks[0])))
    ours = lib.RGB(1)
    theirs = reference_rgb(*inks[1])
    assert [getattr(v, "value", v) for v in ours] == [getattr(v, "value", v) for v in theirs] == [178, 102, 0]
    assert logs[0] == logs[1]
    assert logs[0][4:10] == ["1 - (C / 100.0)", "255 * (1 - (C / 100.0))", "1 - (K / 100.0)",
                             "(255 * (1 - (C / 100.0))) * (1 - (K / 100.0))",
                             "round((255 * (1 - (C / 100.0))) * (1 - (K / 100.0)))",
                             "(round((255 * (1 - (C / 100.0))) * (1 - (K / 100.0)))) < 255"]


@pytest.mark.parametrize("answer, error, message", [
    ((0, 0, 0), ValueError, "not enough values to unpack (expected 4, got 3)"),
    ((0, 0, 0, 0, 0), ValueError, "too many values to unpack (expected 4)"),
    (7, TypeError, "cannot unpack non-iterable int object"),
    ((float("nan"), 0, 0, 0), ValueError, "cannot convert float NaN to integer"),
    ((0, 0, 0, float("-inf")), OverflowError, "cannot convert float infinity to integer"),
    ((0, 0, 0, 10**400), OverflowError, "int too large to convert to float"),
    (("1", 0, 0, 0), TypeError, "unsupported operand type(s) for /: 'str' and 'float'"),
])
def test_unusable_cmyk_from_a_subclass_raises_the_interpreters_error(library, answer, error, message):
    lib = library([(0,) * 6], cls=lambda p: Recording(p, answer))
    with pytest.raises(error) as info:
        lib.HEX(1)
    assert str(info.value) == message


def test_none_from_an_override_gives_the_callers_default(library):
    lib = library([(0,) * 6], cls=lambda p: Recording(p, None))
    assert lib.RGB(1) == (0, 0, 0)
    mine = (9, 9, 9)
    assert lib.RGB(1, mine) is mine
    # HEX gets RGB's own default from RGB, which is a colour, not None.
    assert lib.HEX(1, "#ABCDEF") == "#000000"


def test_overridden_rgb_feeds_hex(library):
    class Channels(MapGisColorLib):
        def RGB(self, index=1, defaultColor=(0, 0, 0)):
            return self.channels
    lib = library([(0,) * 6], cls=Channels)
    for channels in [(1, 2, 3), (255, 0, 300), (-1, 16, 17), (True, 0, 0), [10, 11, 12]]:
        lib.channels = channels
        assert lib.HEX(1) == "#{:02X}{:02X}{:02X}".format(*channels)
    lib.channels = (1.0, 2, 3)
    with pytest.raises(ValueError, match="Unknown format code 'X'"):
        lib.HEX(1)
    lib.channels = None
    assert lib.HEX(1, "#123456") == "#123456"


def test_instance_attribute_overrides_are_used(library):
    lib = library([(0,) * 6])
    lib.RGB = lambda index: (1, 2, 3)
    assert lib.HEX(1) == "#010203"
    del lib.RGB
    lib.CMYK = lambda index: (100, 0, 0, 0)
    assert lib.HEX(1) == "#00FFFF"


def test_class_level_replacement_is_used(library, monkeypatch):
    lib = library([(0,) * 6])
    monkeypatch.setattr(MapGisColorLib, "CMYK", lambda self, index: (0, 0, 0, 100))
    assert lib.HEX(1) == "#000000"
    monkeypatch.undo()
    assert lib.HEX(1) == "#FFFFFF"


def test_overrides_are_still_range_checked_by_the_caller(library):
    lib = library([(0,) * 6], cls=lambda p: Recording(p, (0, 0, 0, 0)))
    assert lib.HEX(2) == "#000000"
    assert lib.calls == []


# --- the colour texts of a feature iteration ---------------------------------------------------
# The iteration asks HEX of its library object once per styled feature and keeps the texts
# it found by colour number. A change a script makes to the object or its class between two
# features must show in the next feature as it shows in HEX asked through the object.

class Numbered:
    """A HEX of a script's making: the colour number as the text."""

    def HEX(self, index=1, defaultColor="#000000"):
        return f"#{index:06d}"


ITERATION_CHANGES = {
    "records replaced": lambda lib: setattr(lib, BUFFER, mw.colour_library([(0, 0, 255, 0, 0, 0)] * 3)[156:]),
    "records copied": lambda lib: setattr(lib, BUFFER, bytes(bytearray(getattr(lib, BUFFER)))),
    "layout copied": lambda lib: setattr(lib, "_MapGisColorLib__PcolorLibBody", "".join(["<4B2B", "26s"])),
    "count 2": lambda lib: setattr(lib, "count", 2),
    "class changed": lambda lib: setattr(lib, "__class__", type("Renamed", (Numbered, type(lib)), {})),
    "HEX set on the class": lambda lib: setattr(type(lib), "HEX", Numbered.HEX),
    "RGB set on the class": lambda lib: setattr(type(lib), "RGB", lambda self, index=1, defaultColor=(0, 0, 0):
                                                (index, 0, 0)),
    "nothing": lambda lib: None,
}


@pytest.mark.parametrize("change", list(ITERATION_CHANGES))
def test_colour_texts_of_an_iteration_follow_the_library_object(tmp_path, monkeypatch, change):
    library_path = mw.write(tmp_path / "Pcolor.lib",
                            mw.colour_library([(0, 255, 0, 0, 0, 0), (9, 0, 0, 200, 0, 0), (0, 0, 0, 0, 0, 15)]))
    vf = mw.VectorFile("polygon")
    ring = vf.add_arc([(0, 0), (1, 0), (1, 1), (0, 0)], start=1, finish=1)
    numbers = [1 + k % 3 for k in range(9)]
    for n in numbers:
        vf.add_polygon([ring], FillColor=n, PatternColor=n)
    path = mw.write(tmp_path / "parcels.wp", vf.build())
    made = []

    class Recording(MapGisColorLib):
        def __init__(self, name=None):
            made.append(self)
            super().__init__(name)

    monkeypatch.setattr(velmorpy, "MapGisColorLib", Recording)
    features = velmorpy.MapGisFile(str(path), str(library_path)).getFeature()
    seen = [next(features)["style"]["fillColor"]]
    library = made[-1]
    ITERATION_CHANGES[change](library)
    seen += [feature["style"]["fillColor"] for feature in features]
    expected_after = [library.HEX(n, "#FFFFFF") for n in numbers[1:]]
    assert seen == [MapGisColorLib(str(library_path)).HEX(numbers[0])] + expected_after
