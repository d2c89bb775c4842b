"""Every script under tools/ answers --help with its usage and stops there, and refuses
an option it does not know instead of starting a run of minutes."""

from __future__ import annotations

import subprocess
import sys
from pathlib import Path

import pytest

TOOLS = sorted(path for path in (Path(__file__).resolve().parents[1] / "tools").glob("*.py")
               if path.name != "__init__.py")


def run(tool: Path, *arguments: str) -> subprocess.CompletedProcess:
    return subprocess.run([sys.executable, str(tool), *arguments], capture_output=True, text=True, timeout=60,
                          cwd=tool.parent.parent)


@pytest.mark.parametrize("tool", TOOLS, ids=[tool.name for tool in TOOLS])
def test_help_prints_the_usage_and_nothing_else(tool):
    answered = run(tool, "--help")
    assert answered.returncode == 0, answered.stderr
    assert answered.stdout.startswith(f"usage: {tool.name}"), answered.stdout[:200]
    assert answered.stderr == ""


@pytest.mark.parametrize("tool", TOOLS, ids=[tool.name for tool in TOOLS])
def test_an_unknown_option_is_refused_with_the_usage(tool):
    refused = run(tool, "--no-such-option")
    assert refused.returncode == 2 and refused.stdout == ""
    assert refused.stderr.startswith(f"usage: {tool.name}")
    assert "unrecognized arguments: --no-such-option" in refused.stderr
