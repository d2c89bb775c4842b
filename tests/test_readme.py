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
