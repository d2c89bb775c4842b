#!/usr/bin/env bash
# The main job: builds and installs velmorpy into .venv (without the test tools), then
# generates a sample MapGIS polygon file and exports it to GeoJSON with a progress bar.
# Usage: scripts/example.sh [OUT_DIR]   (a relative OUT_DIR is taken from where it is run)
set -euo pipefail
# The script moves to the top of the clone: a relative OUT_DIR is resolved first, against
# the caller's directory, so that the files land where the caller asked.
if [ $# -gt 0 ] && [ -n "$1" ] && [ "${1#/}" = "$1" ]; then
    set -- "$PWD/$1" "${@:2}"
fi
cd "$(dirname "$0")/.."
scripts/setup-venv.sh --runtime
.venv/bin/python examples/export_sample.py "$@"
