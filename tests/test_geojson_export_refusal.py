"""MapGisFile.saveAsGeoJson refuses an output that is the same file as one the export
reads: the vector file, or the colour library its feature iteration loads (also the
one the default search finds), whatever path reaches it. Opening the output empties it,
so the refusal comes first: both files stay as they were, byte for byte."""

from __future__ import annotations

import json
import os

import pytest

import velmorpy
from tests.support import mapgis_writer as mw

SOURCE_REFUSED = "it is the same file as the MapGIS file being exported"
LIBRARY_REFUSED = "it is the same file as the colour library the export reads"


def line_file(folder):
    vf = mw.VectorFile("line", [mw.Field("名称", 0, size=8)])
    vf.add_line([(0.5, 1.5), (2.5, 3.5)], attributes={"名称": "路"}, Color=2, SubColor=1)
    return mw.write(folder / "roads.wl", vf.build())


def colour_library(path):
    return mw.write(path, mw.colour_library([(0, 255, 0, 0, 0, 0), (0, 0, 255, 0, 0, 0)]))


@pytest.fixture
def files(tmp_path):
    """The vector file and its colour library, side by side."""
    return line_file(tmp_path), colour_library(tmp_path / "Pcolor.lib")


def reach(route, target, folder):
    """A path to `target` by `route`."""
    if route == "same path":
        return str(target)
    if route == "another spelling":
        (folder / "sub").mkdir(exist_ok=True)
        return os.path.join(str(folder), "sub", "..", ".", target.name)
    alias = folder / ("alias-" + target.name)
    if route == "symbolic link":
        alias.symlink_to(target)
    else:
        os.link(target, alias)
    return str(alias)


ROUTES = ["same path", "another spelling", "symbolic link", "hard link"]


@pytest.mark.parametrize("route", ROUTES)
@pytest.mark.parametrize("onto", ["source", "colour library"])
def test_output_onto_an_input_is_refused(files, tmp_path, onto, route):
    source, library = files
    target, refused, named = (source, SOURCE_REFUSED, source) if onto == "source" else (library, LIBRARY_REFUSED, library)
    reader = velmorpy.MapGisFile(str(source), str(library))
    before = source.read_bytes(), library.read_bytes()
    out = reach(route, target, tmp_path)
    with pytest.raises(Exception) as info:
        reader.saveAsGeoJson(out)
    assert type(info.value) is Exception
    assert str(info.value) == f"[{out}] refused as the output: {refused} [{named}]; writing the output would destroy it"
    assert (source.read_bytes(), library.read_bytes()) == before
    # The reader goes on as before: its colours come from the library.
    reader.saveAsGeoJson(str(tmp_path / "roads.json"))
    style = json.loads((tmp_path / "roads.json").read_text(encoding="utf-8"))["features"][0]["style"]
    assert (style["color"], style["subColor"]) == (velmorpy.MapGisColorLib(str(library)).HEX(2), "#00FFFF")


@pytest.mark.parametrize("given", [None, "", "  \t"], ids=["None", "empty", "blank"])
def test_the_library_the_default_search_finds_is_refused_too(tmp_path, monkeypatch, given):
    home = tmp_path / "home"
    library = colour_library(home / "MapGIS" / "Slib" / "Pcolor.lib")
    monkeypatch.setattr(velmorpy, "__file__", str(home / "velmorpy.so"))
    source = line_file(tmp_path)
    reader = velmorpy.MapGisFile(str(source), given)
    before = library.read_bytes()
    out = reach("symbolic link", library, tmp_path)
    with pytest.raises(Exception, match=LIBRARY_REFUSED) as info:
        reader.saveAsGeoJson(out)
    assert f"[{library.resolve()}]" in str(info.value)
    assert library.read_bytes() == before


@pytest.mark.parametrize("change", ["FileName", "PcolorLibFile"])
def test_the_inputs_are_those_the_reader_names_now(files, tmp_path, change):
    source, library = files
    reader = velmorpy.MapGisFile(str(source), str(library))
    moved = tmp_path / "moved"
    moved.mkdir()
    other = moved / (source.name if change == "FileName" else library.name)
    other.write_bytes((source if change == "FileName" else library).read_bytes())
    setattr(reader, change, str(other))
    with pytest.raises(Exception, match=SOURCE_REFUSED if change == "FileName" else LIBRARY_REFUSED):
        reader.saveAsGeoJson(str(other))
    # The file named before is an ordinary output now.
    reader.saveAsGeoJson(str(source if change == "FileName" else library))


@pytest.mark.parametrize("output", ["another file of the same name", "a new file", "the colour library it lacks"])
def test_other_outputs_are_written(files, tmp_path, monkeypatch, output):
    source, library = files
    monkeypatch.setattr(velmorpy, "__file__", str(tmp_path / "home" / "velmorpy.so"))
    reader = velmorpy.MapGisFile(str(source), str(library) if output != "the colour library it lacks" else None)
    if output == "another file of the same name":
        (tmp_path / "elsewhere").mkdir()
        out = tmp_path / "elsewhere" / source.name
        out.write_bytes(source.read_bytes())
    elif output == "a new file":
        out = tmp_path / "new.json"
    else:
        # A library it does not read: the default search finds none where the module lives.
        if os.path.exists("/MapGIS/Slib/Pcolor.lib"):
            pytest.skip("a colour library at the second default place")
        out = library
    reader.saveAsGeoJson(str(out))
    assert json.loads(out.read_text(encoding="utf-8"))["features"][0]["properties"] == {"名称": "路"}



class Numbered:
    """An error handler of the file-system encoding that gives "A1", "A2", ... for a lone
    surrogate, one more at each conversion."""

    def __init__(self):
        self.calls = 0

    def __call__(self, error):
        self.calls += 1
        return f"A{self.calls}", error.end


def test_the_output_name_is_converted_once(files, tmp_path, error_handlers):
    """The refusal and the opening share one conversion of the output name: an error
    handler of a script's that makes it runs once, as open(fileName, "w") alone runs it."""
    source, library = files
    reader = velmorpy.MapGisFile(str(source), str(library))
    error_handlers("surrogateescape", numbered := Numbered())
    reader.saveAsGeoJson(str(tmp_path / "out\ud800.json"))
    assert numbered.calls == 1 and sorted(p.name for p in tmp_path.glob("out*")) == ["outA1.json"]
    assert json.loads((tmp_path / "outA1.json").read_text(encoding="utf-8"))["features"][0]["properties"] == {
        "名称": "路"}


class Refusing(Numbered):
    """The same handler, raising its own error instead."""

    def __call__(self, error):
        self.calls += 1
        raise LookupError(f"refused at {error.start}")


@pytest.mark.parametrize("failure", ["no such folder", "the handler raises"])
def test_an_output_open_refuses_fails_as_open_fails(tmp_path, files, error_handlers, failure):
    """Where the conversion or the opening fails, the error is open()'s own, naming what
    open() names (the text, not its bytes), after one conversion."""
    source, library = files
    reader = velmorpy.MapGisFile(str(source), str(library))
    folder = tmp_path / "missing" if failure == "no such folder" else tmp_path
    name = str(folder / "out\ud800.json")
    outcomes = []
    for write in (lambda n: open(n, "w", encoding="utf-8"), reader.saveAsGeoJson):
        error_handlers("surrogateescape", handler := (Numbered() if failure == "no such folder" else Refusing()))
        with pytest.raises(Exception) as info:
            write(name)
        outcomes.append((type(info.value), str(info.value), getattr(info.value, "filename", None), handler.calls))
    assert outcomes[1] == outcomes[0]
    assert outcomes[0][2:] == ((name, 1) if failure == "no such folder" else (None, 1))
    assert not list(tmp_path.glob("out*"))


def test_a_name_a_script_converts_onto_the_input_is_refused(files, tmp_path, error_handlers):
    source, library = files
    reader = velmorpy.MapGisFile(str(source), str(library))
    calls = []

    def onto_the_source(error):
        calls.append(error.end)
        return source.name, error.end

    error_handlers("surrogateescape", onto_the_source)
    before = source.read_bytes()
    with pytest.raises(Exception, match=SOURCE_REFUSED):
        reader.saveAsGeoJson(str(tmp_path / "\ud800"))
    assert len(calls) == 1 and source.read_bytes() == before
