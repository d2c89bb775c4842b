#!/usr/bin/env bash
# The main job: builds and installs velmorpy into .venv (without the test tools), then
# generates a sample MapGIS polygon file and exports it to GeoJSON with a progress bar.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-venv.sh --runtime
.venv/bin/python examples/export_sample.py "$@"
