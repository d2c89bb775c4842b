"""The Python blocks of README.md run as they stand and print what their "# ->"
comments show, against the sample files that scripts/example.sh leaves where the
README says (made here by the example's own generator)."""

from __future__ import annotations

import contextlib
import importlib.util
import io
import re
from pathlib import Path

import pytest

import velmorpy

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
