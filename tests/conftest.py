import os
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

import velmorpy

MODULE_FILE = Path(velmorpy.__file__).resolve()


def address_sanitizer_runtimes():
    """The AddressSanitizer runtime libraries mapped into this process."""
    maps = Path("/proc/self/maps").read_text()
    return sorted({line.split()[-1] for line in maps.splitlines()
                   if "/libasan" in line.split()[-1]})


def check_sanitized_build(build_dir):
    """The sanitizer run (scripts/test-sanitized.sh names its build directory in
    VELMOR_SANITIZED) must test that build, instrumented and with the runtime loaded,
    and not an installed one that happens to be importable too."""
    build = Path(build_dir).resolve()
    if MODULE_FILE.parent != build:
        raise pytest.UsageError(f"sanitizer run imported {MODULE_FILE}, not the build in {build}")
    if b"__asan_init" not in MODULE_FILE.read_bytes():
        raise pytest.UsageError(f"{MODULE_FILE} is not built with AddressSanitizer")
    runtimes = address_sanitizer_runtimes()
    if not runtimes:
        raise pytest.UsageError("AddressSanitizer runtime is not loaded in the test process")
    return runtimes


SANITIZED_BUILD = os.environ.get("VELMOR_SANITIZED")
ASAN_RUNTIMES = check_sanitized_build(SANITIZED_BUILD) if SANITIZED_BUILD else []


def tested_build():
    if ASAN_RUNTIMES:
        return f"sanitized build {MODULE_FILE} (AddressSanitizer runtime {', '.join(ASAN_RUNTIMES)})"
    return f"build {MODULE_FILE}"


def pytest_report_header(config):
    return f"velmorpy: {tested_build()}"


def pytest_terminal_summary(terminalreporter):
    # also under -q, where the header is not shown
    terminalreporter.write_line(f"tested velmorpy {tested_build()}")


@pytest.fixture(scope="session")
def compiler_facts():
    """The module's sources as libclang parses them with the module's options
    (tests/support/compiler_view.py), once for the session: the source checks share it."""
    from support import compiler_view
    return compiler_view.source_tree_facts()


@pytest.fixture(scope="session")
def shape_facts(tmp_path_factory):
    """The shapes of tests/support/read_order_shapes.py, each in files of its own in one
    scratch tree beside src (whose headers they include), as libclang parses them."""
    from support import compiler_view
    from support.read_order_shapes import SHAPES
    tree = tmp_path_factory.mktemp("shapes") / "src"
    for _, files, _ in SHAPES:
        for relative, source in files.items():
            (tree / relative).parent.mkdir(parents=True, exist_ok=True)
            (tree / relative).write_text(source, encoding="utf-8")
    return compiler_view.tree_facts(tree, roots=(tree, compiler_view.SOURCES),
                                    options=compiler_view.compile_options(tree))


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
    behaviour, or interpreter options such as -b) and returns the completed process."""

    def run(source, check=True, options=()):
        script = tmp_path / "script.py"
        script.write_text(textwrap.dedent(source), encoding="utf-8")
        done = subprocess.run([sys.executable, *options, str(script)], capture_output=True, text=True,
                              env=os.environ.copy(), timeout=120)
        if check and done.returncode != 0:
            raise AssertionError(f"script failed:\n{done.stdout}\n{done.stderr}")
        return done

    return run


@pytest.fixture
def error_handlers():
    """register(name, handler): `handler` registered in the codec registry as the error
    handler `name` ("strict", "surrogatepass"...) for the test alone; the handler each
    name had is registered again afterwards."""
    import codecs
    saved = {}

    def register(name, handler):
        saved.setdefault(name, codecs.lookup_error(name))
        codecs.register_error(name, handler)

    yield register
    for name, original in saved.items():
        codecs.register_error(name, original)


def traceback_names(error):
    """The function names of the traceback entries an exception carries."""
    import traceback
    return [frame.name for frame in traceback.extract_tb(error.__traceback__)]
