#!/usr/bin/env bash
# Creates .venv with CPython 3.13 (once) and installs velmorpy with its test tools;
# with --runtime, velmorpy alone (what the example needs).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -x .venv/bin/python ]; then
    "$(scripts/python.sh)" -m venv .venv
    .venv/bin/python -m pip install --quiet --upgrade pip
fi
if [ "${1:-}" = "--runtime" ]; then
    .venv/bin/python -m pip install --quiet .
else
    .venv/bin/python -m pip install --quiet ".[test]"
fi
