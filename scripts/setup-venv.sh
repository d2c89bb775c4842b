#!/usr/bin/env bash
# Creates .venv with CPython 3.13 (once) and installs velmorpy with its test tools;
# with --runtime, velmorpy with what the example needs (the progress bar's tqdm, which the
# test tools include, so an installation for the tests serves the example as well).
#
# Rebuilds are incremental: the build tools live in .venv itself and the build folder
# persists under build/ (a new isolated build environment would make scikit-build-core
# start every build afresh). A plain `pip install .` builds in a temporary folder of its
# own instead. Nothing is installed when the module was last installed in this mode (or,
# for the example, with the test tools) after the last change to what it is built from.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--runtime" ]; then
    mode=runtime
    wanted=(. tqdm)
    serving=(runtime test)
else
    mode=test
    wanted=(".[test]")
    serving=(test)
fi
stamp=".venv/velmorpy-installed-$mode"
for done in "${serving[@]}"; do
    if [ -x .venv/bin/python ] && [ -f ".venv/velmorpy-installed-$done" ] &&
        [ -z "$(find src CMakeLists.txt pyproject.toml scripts/setup-venv.sh \
            -newer ".venv/velmorpy-installed-$done" -print -quit)" ]; then
        exit 0
    fi
done
# The first build takes from about 20 seconds (eight cores) to a minute and a half (one)
# without output of its own: say what is going on.
echo "building velmorpy in $PWD/build and installing it into $PWD/.venv (the first time takes up to a minute and a half, less with more cores)" >&2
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
