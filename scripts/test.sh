#!/usr/bin/env bash
# Builds and installs velmorpy into .venv, then runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-venv.sh
.venv/bin/python -m pytest "$@"
