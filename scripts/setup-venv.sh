#!/usr/bin/env bash
# Creates .venv with CPython 3.13 (once) and installs velmorpy with its test tools.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -x .venv/bin/python ]; then
    "$(scripts/python.sh)" -m venv .venv
    .venv/bin/python -m pip install --quiet --upgrade pip
fi
.venv/bin/python -m pip install --quiet ".[test]"
