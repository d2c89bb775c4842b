"""scripts/example.sh as a user runs it: from a folder outside the clone, a relative
OUT_DIR names a folder there, not one inside the clone."""

from __future__ import annotations

import os
import shutil
import subprocess
import uuid
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[1]
# What the test command sets for this process only: the script must run as a user's
# shell would start it, with the clone's .venv and its installed build.
RUN_ONLY_HERE = {"PYTHONPATH", "LD_PRELOAD", "ASAN_OPTIONS", "UBSAN_OPTIONS", "VELMOR_SANITIZED",
                 "VELMOR_KIT_PROBE_DIR", "PYTEST_CURRENT_TEST"}
SAMPLE_FILES = ["Pcolor.lib", "示范地块.geojson", "示范地块.wp", "示范工程.mpj"]


@pytest.fixture
def user_environment():
    if not (ROOT / ".venv" / "velmorpy-installed-test").is_file():
        pytest.skip("the script reuses the clone's .venv, which scripts/test.sh makes (not made here)")
    return {name: value for name, value in os.environ.items() if name not in RUN_ONLY_HERE}


def test_relative_out_dir_is_the_callers(tmp_path, user_environment):
    relative = Path(f"example-out-{uuid.uuid4().hex}") / "run"
    in_the_clone = ROOT / relative.parts[0]
    try:
        done = subprocess.run([str(ROOT / "scripts" / "example.sh"), str(relative)], cwd=tmp_path,
                              env=user_environment, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=600)
        assert not in_the_clone.exists()
    finally:
        shutil.rmtree(in_the_clone, ignore_errors=True)
    assert done.returncode == 0, done.stderr
    out = tmp_path / relative
    assert sorted(path.name for path in out.iterdir()) == SAMPLE_FILES
    assert done.stdout.splitlines()[-1].startswith(f"GeoJSON written to {out / '示范地块.geojson'} (")
    # The installation the test command made serves the example: nothing is built.
    assert "building velmorpy" not in done.stderr
