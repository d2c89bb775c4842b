import os
import subprocess
import sys
import textwrap

import pytest

import velmorpy


# The sanitizer run must exercise its own build, not the installed one.
if os.environ.get("VELMOR_SANITIZED"):
    assert "sanitized" in velmorpy.__file__, velmorpy.__file__


def pytest_report_header(config):
    return f"velmorpy from {velmorpy.__file__}"


@pytest.fixture(scope="session")
def kit_probe():
    """The binding kit's probe module, built beside the module under test by
    scripts/test.sh and scripts/test-sanitized.sh (VELMOR_KIT_PROBE_DIR)."""
    folder = os.environ.get("VELMOR_KIT_PROBE_DIR")
    if not folder:
        pytest.skip("the kit probe is built by scripts/test.sh (VELMOR_KIT_PROBE_DIR unset)")
    sys.path.insert(0, folder)
    try:
        import velmor_kit_probe
    finally:
        sys.path.remove(folder)
    return velmor_kit_probe


@pytest.fixture
def run_python(tmp_path):
    """Runs a script in a fresh interpreter process (for one-per-process start-up
    behaviour) and returns the completed process."""

    def run(source, check=True):
        script = tmp_path / "script.py"
        script.write_text(textwrap.dedent(source), encoding="utf-8")
        done = subprocess.run([sys.executable, str(script)], capture_output=True, text=True,
                              env=os.environ.copy(), timeout=120)
        if check and done.returncode != 0:
            raise AssertionError(f"script failed:\n{done.stdout}\n{done.stderr}")
        return done

    return run


def traceback_names(error):
    """The function names of the traceback entries an exception carries."""
    import traceback
    return [frame.name for frame in traceback.extract_tb(error.__traceback__)]
