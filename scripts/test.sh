#!/usr/bin/env bash
# Builds and installs velmorpy into .venv, builds the probe modules for the tests (the
# binding kit's and the vector-file attribute reader's), then runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-venv.sh
probe=build/probe
PATH="$PWD/.venv/bin:$PATH" cmake -S . -B "$probe" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVELMOR_KIT_PROBE=ON -DPython_EXECUTABLE="$PWD/.venv/bin/python" >/dev/null
PATH="$PWD/.venv/bin:$PATH" cmake --build "$probe" --target velmor_kit_probe velmor_vector_probe >/dev/null
VELMOR_KIT_PROBE_DIR="$PWD/$probe" .venv/bin/python -m pytest "$@"
