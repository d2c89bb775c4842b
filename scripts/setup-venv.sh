#!/usr/bin/env bash
# Creates .venv with CPython 3.13 (once) and installs velmorpy with its test tools;
# with --runtime, velmorpy with what the example needs (the progress bar's tqdm).
#
# Rebuilds are incremental: the build tools live in .venv itself and the build folder
# persists under build/ (a new isolated build environment would make scikit-build-core
# start every build afresh). A plain `pip install .` builds in a temporary folder of its
# own instead. Nothing is installed when the module was last installed in this mode
# after the last change to what it is built from.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--runtime" ]; then
    mode=runtime
    wanted=(. tqdm)
else
    mode=test
    wanted=(".[test]")
fi
stamp=".venv/velmorpy-installed-$mode"
if [ -x .venv/bin/python ] && [ -f "$stamp" ] &&
    [ -z "$(find src CMakeLists.txt pyproject.toml scripts/setup-venv.sh -newer "$stamp" -print -quit)" ]; then
    exit 0
fi
if [ ! -x .venv/bin/python ]; then
    "$(scripts/python.sh)" -m venv .venv
    .venv/bin/python -m pip install --quiet --upgrade pip
fi
.venv/bin/python -m pip install --quiet "scikit-build-core>=0.10" "cmake>=3.20" ninja
# Marked before the build starts: a file changed while it runs is newer than the mark.
touch "$stamp.next"
.venv/bin/python -m pip install --quiet --no-build-isolation \
    --config-settings=build-dir="build/{wheel_tag}-{build_type}" "${wanted[@]}"
mv "$stamp.next" "$stamp"
