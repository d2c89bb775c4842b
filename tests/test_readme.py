"""The Python blocks of README.md run as they stand and print what their "# ->"
comments show, against the sample files that scripts/example.sh leaves where the
README says (made here by the example's own generator)."""

from __future__ import annotations

import contextlib
import importlib.util
import io
import json
import re
import struct
from pathlib import Path

import pytest

import velmorpy
from support import mapgis_writer as mw

ROOT = Path(__file__).resolve().parents[1]
BLOCKS = re.findall(r"^```python\n(.*?)^```$", (ROOT / "README.md").read_text(encoding="utf-8"), re.M | re.S)
SHOWN = re.compile(r"#\s*->\s?(.*)$")


def expected_output(block: str) -> list[str]:
    return [m.group(1).rstrip() for line in block.splitlines() if (m := SHOWN.search(line))]


@pytest.fixture(scope="module")
def clone(tmp_path_factory):
    """A folder laid out as the top of a clone after scripts/example.sh."""
    spec = importlib.util.spec_from_file_location("export_sample", ROOT / "examples" / "export_sample.py")
    example = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(example)
    top = tmp_path_factory.mktemp("clone")
    output = top / "examples" / "output"
    output.mkdir(parents=True)
    example.sample_files(output)
    return top


@pytest.fixture
def no_default_library(tmp_path, monkeypatch):
    """The README shows what a machine without a colour library at the default places
    prints: the module's folder moved to an empty one."""
    monkeypatch.setattr(velmorpy, "__file__", str(tmp_path / "velmorpy.so"))
    if Path("/MapGIS/Slib/Pcolor.lib").exists():
        pytest.skip("a colour library at the second default place")


def test_the_tour_shows_every_class():
    text = "\n".join(BLOCKS)
    assert [name for name in velmorpy.__all__ if name != "Messenger" and name not in text] == []
    assert ".subscribe(" in text  # Messenger's part, on the object that publishes


@pytest.mark.parametrize("block", BLOCKS, ids=[f"block{k}" for k in range(len(BLOCKS))])
def test_block_runs_and_prints_what_it_shows(block, clone, monkeypatch, no_default_library):
    if "from pyproj import" in block:
        pytest.importorskip("pyproj")
    monkeypatch.chdir(clone)
    printed = io.StringIO()
    with contextlib.redirect_stdout(printed):
        exec(compile(block, "README.md", "exec"), {"__name__": "__readme__"})
    assert printed.getvalue().splitlines() == expected_output(block)


# --- the EPSG codes of the Gauss-Krüger zones, as the README gives them ----------------

README = (ROOT / "README.md").read_text(encoding="utf-8")
ZONE_RANGES = {
    6: tuple(map(int, re.search(r"6-degree zones\s+that\s+EPSG\s+lists\s+are\s+n\s+=\s+(\d+)\s+to\s+(\d+)", README).groups())),
    3: tuple(map(int, re.search(r"3-degree\s+zones\s+n\s+=\s+(\d+)\s+to\s+(\d+)", README).groups())),
}
CODE_ROWS = {match[0]: [int(base) for base in match[1:]] for match in
             re.findall(r"^\s*\| (CGCS 2000|Xi'an 1980|Beijing 1954)\s*" + r"\|\s*(\d+) \+ n\s*" * 4 + r"\|$",
                        README, re.M)}
# The README's names of the reference systems, as EPSG names their geographic systems.
GEOGRAPHIC = {"CGCS 2000": "China Geodetic Coordinate System 2000", "Xi'an 1980": "Xian 1980",
              "Beijing 1954": "Beijing 1954"}
# The table's columns: the zone width, and whether the zone number is in the easting.
COLUMNS = [(6, True), (6, False), (3, True), (3, False)]


def zone_codes():
    for system, bases in CODE_ROWS.items():
        for (width, numbered), base in zip(COLUMNS, bases):
            first, last = ZONE_RANGES[width]
            for zone in range(first, last + 1):
                yield pytest.param(system, width, numbered, zone, base + zone,
                                   id=f"{system}-{width}deg-{'numbered' if numbered else 'plain'}-{zone}")


def test_the_table_covers_every_system_and_the_example_holds():
    assert sorted(CODE_ROWS) == sorted(GEOGRAPHIC) and ZONE_RANGES == {6: (13, 23), 3: (25, 45)}
    assert CODE_ROWS["Xi'an 1980"][2] + 39 == 2363 and "EPSG:2363 = 2324 + 39" in README


@pytest.mark.parametrize("system, width, numbered, zone, code", list(zone_codes()))
def test_epsg_code_of_a_zone_is_that_projected_system(system, width, numbered, zone, code):
    crs = pytest.importorskip("pyproj").CRS.from_epsg(code)
    central = 6 * zone - 3 if width == 6 else 3 * zone
    values = {parameter.name: parameter.value for parameter in crs.coordinate_operation.params}
    assert crs.is_projected and crs.geodetic_crs.name == GEOGRAPHIC[system]
    assert crs.coordinate_operation.method_name == "Transverse Mercator"
    assert values["Longitude of natural origin"] == central and values["Latitude of natural origin"] == 0
    assert values["Scale factor at natural origin"] == 1 and values["False northing"] == 0
    assert values["False easting"] == (zone * 1_000_000 if numbered else 0) + 500_000
    assert ("3-degree" in crs.name) == (width == 3)


def test_the_columns_fit_the_eastings_of_the_module_and_of_the_sample():
    """The README's rule for picking the column: data from elsewhere by their own zone (the
    sample parcels), data written by gaussKruger by the 6-degree zone it writes, taken
    off on a 3-degree meridian."""
    pyproj = pytest.importorskip("pyproj")
    cgcs = CODE_ROWS["CGCS 2000"]
    assert "(113.8°E and 114.2°E on meridian 114 get 19 and 20)" in README
    assert [velmorpy.Projection.gaussKruger(longitude=longitude, latitude=30.0, centralMeridian=114.0)[0] // 1e6
            for longitude in (113.8, 114.2)] == [19, 20]
    # 6-degree, no central meridian: "6-degree, zone in easting" with n = the millions.
    easting, northing = velmorpy.Projection.gaussKruger(longitude=117.3, latitude=40.0)
    assert easting // 1e6 == 20
    assert pyproj.Proj(f"EPSG:{cgcs[0] + 20}")(117.3, 40.0) == pytest.approx((easting, northing), abs=1e-6)
    # A 3-degree meridian: the millions off, then "3-degree, without" with n = meridian / 3.
    easting, northing = velmorpy.Projection.gaussKruger(longitude=120.3, latitude=40.0, centralMeridian=120.0)
    assert easting // 1e6 == 21
    assert pyproj.Proj(f"EPSG:{cgcs[3] + 40}")(120.3, 40.0) == pytest.approx((easting - 21e6, northing), abs=1e-6)
    # The sample parcels: EPSG:2363 reads their eastings as the module's inverse does.
    x, y = 39438000.347, 4428000.875
    assert pyproj.Proj("EPSG:2363")(x, y, inverse=True) == pytest.approx(
        velmorpy.Projection.gaussKruger(x=y, y=x, crs=1980), abs=1e-9)


def test_an_export_that_fails_over_an_existing_file(tmp_path):
    """What the README says of exporting onto an existing file: emptied at the start, and
    a failure part-way leaves a complete collection whose count is the file's."""
    assert "whose `properties.featureCount` still counts every feature of the file" in README
    builder = mw.VectorFile("line", [mw.Field("n", 3)])
    for k in range(2):
        builder.add_line([(k, k), (k + 1.0, k + 1.0)], attributes={"n": k})
    builder.add_line([(3.0, 3.0)], Start=10**7)  # its vertex lies beyond the end of the file
    source = velmorpy.MapGisFile(str(mw.write(tmp_path / "broken.wl", builder.build())))
    target = tmp_path / "lines.geojson"
    target.write_text('{"type": "FeatureCollection", "features": []}' + "x" * 100_000, encoding="utf-8")
    with pytest.raises(struct.error):
        source.saveAsGeoJson(str(target))
    written = json.loads(target.read_text(encoding="utf-8"))
    assert [feature["id"] for feature in written["features"]] == [0, 1]
    assert written["properties"]["featureCount"] == source.FeatureCount == 3


# --- the attribute values by field type ----------------------------------------------

TYPE_ROWS = re.findall(r'^\s*\| ([a-z -]+\([^|]*\))\s*\| "(\w+)"\s*\| `([^`]+)`\s*\| `([^`]+)`\s*\|$', README, re.M)
# What the file written here stores for each type code (9: a code without a type of its
# own), and the decimal places of the floating-point fields.
STORED = {0: "道路", 1: 255, 2: -2, 3: 123456, 4: 1.1, 5: 2.71828, 6: (2024, 5, 1), 7: (9, 5, 3.25), 8: 1, 9: "道路"}
DECIMALS = {4: 2, 5: 3}


@pytest.fixture(scope="module")
def typed_values(tmp_path_factory):
    """The attribute entries of one feature with a field of each type code, and the
    values its GeoJSON export holds, by type code."""
    folder = tmp_path_factory.mktemp("types")
    fields = [mw.Field(f"field{code}", code, size=12 if isinstance(value, str) else None,
                       digits=DECIMALS.get(code, 0)) for code, value in STORED.items()]
    builder = mw.VectorFile("line", fields)
    builder.add_line([(0.0, 0.0), (1.0, 1.0)], attributes={f"field{code}": value for code, value in STORED.items()})
    source = velmorpy.MapGisFile(str(mw.write(folder / "types.wl", builder.build())))
    entries = next(source.getFeature())["properties"]
    source.saveAsGeoJson(str(folder / "types.geojson"))
    exported = json.loads((folder / "types.geojson").read_text(encoding="utf-8"))["features"][0]["properties"]
    return ({code: entries[f"field{code}"] for code in STORED}, {code: exported[f"field{code}"] for code in STORED})


def test_the_type_table_covers_every_type_code():
    assert sorted(int(code) for row in TYPE_ROWS for code in re.findall(r"\d+", row[0])) == sorted(STORED)


@pytest.mark.parametrize("field, type_name, value, exported", TYPE_ROWS, ids=[row[0].split(" (")[0] for row in TYPE_ROWS])
def test_a_field_type_reads_and_exports_as_the_table_shows(field, type_name, value, exported, typed_values):
    entries, written = typed_values
    for code in map(int, re.findall(r"\d+", field)):
        entry = entries[code]
        assert list(entry) == (["type", "length", "decimal", "value"] if code in DECIMALS else ["type", "length", "value"])
        assert (entry["type"], repr(entry["value"])) == (type_name, value)
        assert json.dumps(written[code], ensure_ascii=False) == exported


# --- what goes wrong, and what you get ---------------------------------------------------

def outcome_row(case):
    return re.search(r"^\| " + re.escape(case) + r"\s*\|(.*)\|$", README, re.M).group(1)


def polygon_with_arc(folder, entries, vertices):
    """A polygon file of one ring of two arcs, the second storing `vertices` as its
    vertex count, with `entries` directory entries."""
    builder = mw.VectorFile("polygon", [mw.Field("n", 3)])
    arcs = [builder.add_arc([(0.0, 0.0), (1.0, 0.0), (1.0, 1.0)]),
            builder.add_arc([(1.0, 1.0), (0.0, 0.0)], Vertices=vertices)]
    builder.add_polygon(arcs, attributes={"n": 1})
    return mw.write(folder / f"arc{vertices}_entries{entries}.wp", builder.build(heads=entries))


def error_cases(sample, folder):
    """Each case of the README's table: what it does, the error the table names, the
    message as the table shows it (PATH standing for the path given) and as raised."""
    junk = folder / "junk.wp"
    junk.write_bytes(bytes(range(256)) * 16)
    head_long = folder / "head_long.wp"
    head_long.write_bytes(b"x" * 336)
    empty = folder / "empty.wp"
    empty.write_bytes(b"")
    text = folder / "notes.wl"
    text.write_text("not a map, a note of a few words\n", encoding="utf-8")
    short = folder / "short.wp"
    short.write_bytes(sample.read_bytes()[:100])
    truncated = folder / "truncated.wp"
    truncated.write_bytes(sample.read_bytes()[:1000])
    builder = mw.VectorFile("line", [mw.Field("n", 3)])
    builder.add_line([(0.0, 0.0), (1.0, 1.0)], attributes={"n": 1})
    before_start = mw.write(folder / "before_start.wl", builder.build(directory={1: {"DataStart": -100_000}}))
    few_entries = mw.write(folder / "few_entries.wl", builder.build(heads=2))
    missing = folder / "missing.wp"
    corrupt_count = "A corrupt directory count, or an arc with 0 or a negative number of vertices"
    no_range = "list index out of range"
    return [
        ("A file that is not a MapGIS point, line or polygon file", lambda: velmorpy.MapGisFile(str(junk)),
         "Exception", '"[PATH] invalid file format."', f"[{junk}] invalid file format."),
        ("A file that is not a MapGIS point, line or polygon file", lambda: velmorpy.MapGisFile(str(head_long)),
         "Exception", "at least as long as a head: 336 bytes", f"[{head_long}] invalid file format."),
        ("A file that is not a MapGIS point, line or polygon file", lambda: velmorpy.MapGisProject(str(junk)),
         "Exception", '"[PATH] format invalid."', f"[{junk}] format invalid."),
        ("A shorter file, MapGIS or not (an empty file, a short text)", lambda: velmorpy.MapGisFile(str(empty)),
         "struct.error", '"unpack requires a buffer of 336 bytes"', "unpack requires a buffer of 336 bytes"),
        ("A shorter file, MapGIS or not (an empty file, a short text)", lambda: velmorpy.MapGisFile(str(text)),
         "struct.error", '"unpack requires a buffer of 336 bytes"', "unpack requires a buffer of 336 bytes"),
        ("A shorter file, MapGIS or not (an empty file, a short text)", lambda: velmorpy.MapGisFile(str(short)),
         "struct.error", '"unpack requires a buffer of 336 bytes"', "unpack requires a buffer of 336 bytes"),
        ("A shorter file, MapGIS or not (an empty file, a short text)", lambda: velmorpy.MapGisProject(str(text)),
         "struct.error", '"... 1113 bytes" for a project file', "unpack requires a buffer of 1113 bytes"),
        ("A shorter file, MapGIS or not (an empty file, a short text)", lambda: velmorpy.MapGisProject(str(empty)),
         "struct.error", '"... 1113 bytes" for a project file', "unpack requires a buffer of 1113 bytes"),
        ("A truncated or corrupt file", lambda: list(velmorpy.MapGisFile(str(truncated)).getFeature()),
         "struct.error", '"unpack requires a buffer of 348 bytes"', "unpack requires a buffer of 348 bytes"),
        ("A truncated or corrupt file", lambda: list(velmorpy.MapGisFile(str(before_start)).getFeature()),
         "OSError", '"[Errno 22] Invalid argument"', "[Errno 22] Invalid argument"),
        (corrupt_count, lambda: velmorpy.MapGisFile(str(few_entries)),
         "IndexError", f'"{no_range}", when the file is opened (a directory of fewer than 3 entries', no_range),
        (corrupt_count, lambda: velmorpy.MapGisFile(str(polygon_with_arc(folder, 9, 2))),
         "IndexError", "or 10 in a polygon file)", no_range),
        (corrupt_count, lambda: list(velmorpy.MapGisFile(str(polygon_with_arc(folder, 10, 0))).getFeature()),
         "IndexError", "or iterated (such an arc in a polygon's ring)", no_range),
        (corrupt_count, lambda: list(velmorpy.MapGisFile(str(polygon_with_arc(folder, 10, -1))).getFeature()),
         "IndexError", "or iterated (such an arc in a polygon's ring)", no_range),
        ("A missing vector file, or a folder", lambda: velmorpy.MapGisFile(str(missing)),
         "FileNotFoundError", "the path as its message", str(missing)),
        ("A missing vector file, or a folder", lambda: velmorpy.MapGisFile(str(folder)),
         "FileNotFoundError", "the path as its message", str(folder)),
        ("A code page Python does not know", lambda: velmorpy.MapGisFile(str(sample), encoding="NAME"),
         "LookupError", '"unknown encoding: NAME"', "unknown encoding: NAME"),
        ("A code page Python does not know", lambda: velmorpy.MapGisProject(str(sample), encoding="NAME"),
         "LookupError", '"unknown encoding: NAME"', "unknown encoding: NAME"),
        ("A path that is not a `str` (`pathlib.Path`, `bytes`)", lambda: velmorpy.MapGisFile(sample),
         "TypeError", "", None),
        ("A path that is not a `str` (`pathlib.Path`, `bytes`)", lambda: velmorpy.MapGisProject(bytes(sample)),
         "TypeError", "", None),
    ]


def test_each_error_is_the_one_the_table_names(clone, tmp_path):
    sample = clone / "examples" / "output" / "示范地块.wp"
    for case, attempt, named, shown, message in error_cases(sample, tmp_path):
        row = outcome_row(case)
        assert f"`{named}`" in row and shown in row, case
        with pytest.raises(Exception) as caught:
            attempt()
        module = caught.type.__module__
        assert (caught.type.__name__ if module == "builtins" else f"{module}.{caught.type.__name__}") == named, case
        assert message is None or str(caught.value) == message, case


def test_the_silent_cases_are_as_the_table_says(clone, tmp_path, capsys):
    output = clone / "examples" / "output"
    sample = str(output / "示范地块.wp")
    assert "no error: every colour is the default one" in outcome_row("A colour library that does not exist or is too short")
    short = tmp_path / "short.lib"
    short.write_bytes((output / "Pcolor.lib").read_bytes()[:100])
    default = next(velmorpy.MapGisFile(sample).getFeature())["style"]
    for library in (tmp_path / "missing.lib", short):
        assert next(velmorpy.MapGisFile(sample, str(library)).getFeature())["style"] == default
        assert velmorpy.MapGisColorLib(str(library)).count == 0

    assert "no error: `Description` and `Files` are `None`" in outcome_row("A missing project file")
    project = velmorpy.MapGisProject(str(tmp_path / "missing.mpj"))
    assert (project.Description, project.Files) == (None, None)

    row = outcome_row("A subscriber that raises an `Exception`")
    assert 'no error: "Error in message slot: " and the error\'s text are printed on standard output' in row
    parcels = velmorpy.MapGisFile(sample)

    def failing(message):
        if message["index"] == 3:
            raise ValueError("no room")

    parcels.subscribe("progress", failing)
    parcels.saveAsGeoJson(str(tmp_path / "parcels.geojson"))
    assert capsys.readouterr().out == "Error in message slot: no room\n"
    exported = json.loads((tmp_path / "parcels.geojson").read_text(encoding="utf-8"))
    assert len(exported["features"]) == parcels.FeatureCount


# --- what the prose says of the features' keys, colours and texts ------------------------

PROSE = " ".join(README.split())  # the README's text with its line breaks undone
KEY_ORDERS = {"line": ["type", "id", "geometry", "style", "properties", "timeStamp"],
              "polygon": ["type", "id", "geometry", "style", "properties", "timeStamp"],
              "point": ["type", "subType", "id", "geometry", "timeStamp", "style", "properties"]}
# The colour keys whose default is white; every other colour of a style defaults to black.
WHITE_BY_DEFAULT = {("line", "subColor"), ("polygon", "fillColor"), ("polygon", "patternColor")}


def one_of_each_kind(folder):
    """A line, a polygon and a point file of one feature each (points: every kind), with
    every colour number set to one that no colour library holds."""
    fields = [mw.Field("名称", 0, size=12)]
    files = {kind: mw.VectorFile(kind, fields) for kind in KEY_ORDERS}
    name = {"名称": "道路"}
    files["line"].add_line([(0.0, 0.0), (1.0, 1.0)], attributes=name, Color=77, SubColor=78)
    arc = files["polygon"].add_arc([(0.0, 0.0), (1.0, 0.0), (1.0, 1.0), (0.0, 0.0)], Color=77)
    files["polygon"].add_polygon([arc], attributes=name, FillColor=77, PatternColor=78)
    for kind, sub in [(0, {"FontColor": 77}), (1, {"Color": 77}), (2, {"Color": 77, "FillColor": 78}),
                      (3, {"Color": 77}), (4, {}), (5, {"Color": 77})]:
        files["point"].add_point(0.5, 0.5, kind=kind, text="注记" if kind in (0, 5) else None, sub=sub,
                                 attributes=name)
    suffix = {"line": "wl", "polygon": "wp", "point": "wt"}
    return {kind: mw.write(folder / f"kinds.{suffix[kind]}", builder.build()) for kind, builder in files.items()}


def test_features_hold_their_keys_in_the_order_the_readme_lists(tmp_path):
    assert ("come in another order: " + ", ".join(f"`{key}`" for key in KEY_ORDERS["point"])) in PROSE
    for kind, path in one_of_each_kind(tmp_path).items():
        source = velmorpy.MapGisFile(str(path))
        source.saveAsGeoJson(str(tmp_path / f"{kind}.geojson"))
        exported = json.loads((tmp_path / f"{kind}.geojson").read_text(encoding="utf-8"))["features"]
        assert [list(feature) for feature in source.getFeature()] == [KEY_ORDERS[kind]] * len(exported)
        assert [list(feature) for feature in exported] == [KEY_ORDERS[kind]] * len(exported), kind


def test_the_default_colour_depends_on_the_key(tmp_path, no_default_library):
    missing = str(tmp_path / "no" / "Pcolor.lib")
    assert velmorpy.MapGisColorLib(missing).HEX(99) == "#000000"
    colours = 0
    for kind, path in one_of_each_kind(tmp_path).items():
        for library in ((), (missing,)):
            for feature in velmorpy.MapGisFile(str(path), *library).getFeature():
                for key, value in feature["style"].items():
                    if key.lower().endswith("color"):
                        colours += 1
                        assert value == ("#FFFFFF" if (kind, key) in WHITE_BY_DEFAULT else "#000000"), (kind, key)
    assert colours == 2 * (2 + 2 + 5)  # a line's, a polygon's, and those of string, marker, circle and arc points


@pytest.mark.parametrize("name, decoded", [("朱镕基", "朱F基"), ("张赟", "张S"), ("李珺", "李B")])
def test_gbk_names_read_under_the_default_code_page_as_the_readme_shows(tmp_path, name, decoded):
    """A character GB2312 lacks whose second GBK byte is an ASCII letter leaves that letter."""
    assert f"{name} {decoded}" in PROSE or f"{name} gives {decoded}" in PROSE
    assert name.encode("gbk").decode("gb2312", "ignore") == decoded
    builder = mw.VectorFile("line", [mw.Field("名称", 0, size=12)], encoding="gbk")
    builder.add_line([(0.0, 0.0), (1.0, 1.0)], attributes={"名称": name})
    path = str(mw.write(tmp_path / "names.wl", builder.build()))
    assert next(velmorpy.MapGisFile(path).getFeature())["properties"]["名称"]["value"] == decoded
    assert next(velmorpy.MapGisFile(path, encoding="GBK").getFeature())["properties"]["名称"]["value"] == name



def typed(degrees, minutes, seconds):
    return degrees + minutes / 60 + seconds / 3600


@pytest.mark.parametrize("longitude, latitude, scale, axis", [
    ((87, 20, 37.5), (24, 28, 45), 5000, 1),  # the README's corner, an ulp south of its parallel
    ((114, 4, 22.5), (30, 30, 0), 2000, 0),   # an ulp west of its meridian
], ids=["south", "west"])
def test_a_corner_typed_in_seconds_can_get_the_neighbouring_sheet(longitude, latitude, scale, axis):
    """What the README says of corners typed as d + m/60 + s/3600 or by angle(dms=...): the
    sheet beyond the line, whose far edge is the line, and the sheet itself for a point
    inside it."""
    assert "can fall an ulp south or west of its line and get the neighbouring sheet" in PROSE
    position = [typed(*longitude), typed(*latitude)]
    assert position == [velmorpy.Projection.angle(dms=f"{d}°{m}′{s}″") for d, m, s in (longitude, latitude)]
    far, near = ("east", "west") if axis == 0 else ("north", "south")
    line = position[axis]
    assert velmorpy.MapGrid.map(*position, scale)["boundary"][far] == pytest.approx(line, abs=1e-9)
    position[axis] += 1e-6
    assert velmorpy.MapGrid.map(*position, scale)["boundary"][near] == pytest.approx(line, abs=1e-9)
