#!/usr/bin/env bash
# Builds velmorpy with AddressSanitizer and UndefinedBehaviorSanitizer and runs the
# whole test suite against that build. Any sanitizer report aborts the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-venv.sh
build=build/sanitized
PATH="$PWD/.venv/bin:$PATH" cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELMOR_SANITIZE=ON -DVELMOR_KIT_PROBE=ON -DPython_EXECUTABLE="$PWD/.venv/bin/python" >/dev/null
PATH="$PWD/.venv/bin:$PATH" cmake --build "$build"
# The interpreter is a C program: libstdc++ must be loaded before the sanitizer
# runtime looks for the C++ throw it intercepts.
runtimes="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libstdc++.so)"
# The interpreter itself is not built with the sanitizers: leaks it keeps until exit
# are not ours to report.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Names the build that tests/conftest.py must find loaded, instrumented and with the
# sanitizer runtime in the process; it refuses to run the suite otherwise.
export VELMOR_SANITIZED="$PWD/$build"
export VELMOR_KIT_PROBE_DIR="$PWD/$build"
echo "testing the sanitized build in $PWD/$build"
PYTHONPATH="$build" LD_PRELOAD="$runtimes" .venv/bin/python -m pytest -p no:cacheprovider "$@"
