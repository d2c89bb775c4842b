"""Plain C++ of the module compiled with a small driver of tests/native, for tests that
feed it text on standard input and read its answers from standard output. Built with the
module's floating-point options, and with the sanitizers when the suite runs under the
sanitizer build (VELMOR_SANITIZED)."""

from __future__ import annotations

import os
import shutil
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]


def compile_driver(folder: Path, driver: str, sources, optimise="-O1", defines=()):
    """The driver tests/native/DRIVER.cpp built with `sources` (relative to the clone)
    into `folder`; a function that runs it on an input text and returns its output. Skips
    the test where the machine has no C++ compiler."""
    compiler = shutil.which("g++") or shutil.which("c++")
    if compiler is None:
        pytest.skip("no C++ compiler")
    binary = folder / Path(driver).stem
    flags = ["-std=c++20", optimise, "-Wall", "-Wextra", "-Werror", "-ffp-contract=off",
             *(f"-D{name}" for name in defines)]
    if os.environ.get("VELMOR_SANITIZED"):
        flags += ["-fsanitize=address,undefined", "-fno-sanitize-recover=undefined", "-g"]
    subprocess.run([compiler, *flags, "-I", str(ROOT / "src"), str(ROOT / "tests/native" / f"{driver}.cpp"),
                    *(str(ROOT / source) for source in sources), "-o", str(binary)], check=True)
    # The sanitizer build's runtime is preloaded into the interpreter, not into the driver.
    env = {key: value for key, value in os.environ.items() if key != "LD_PRELOAD"}

    def run(text: str) -> str:
        return subprocess.run([str(binary)], input=text, capture_output=True, text=True, check=True,
                              env=env).stdout

    return run
