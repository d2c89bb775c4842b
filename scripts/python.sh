#!/usr/bin/env bash
# Prints the path of a CPython 3.13 interpreter: on PATH, or the one pyenv installed.
set -euo pipefail
for candidate in python3.13 "${PYENV_ROOT:-$HOME/.pyenv}"/versions/3.13*/bin/python3.13; do
    if command -v "$candidate" >/dev/null 2>&1; then
        if "$candidate" -c 'import sys; sys.exit(sys.version_info[:2] != (3, 13))' 2>/dev/null; then
            command -v "$candidate"
            exit 0
        fi
    fi
done
echo "CPython 3.13 not found (install it, e.g. with pyenv install 3.13)" >&2
exit 1
