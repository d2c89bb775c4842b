#!/usr/bin/env bash
# The main job: builds and installs velmorpy into .venv, then runs the example script.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-venv.sh
.venv/bin/python examples/example.py "$@"
