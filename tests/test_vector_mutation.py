"""Seeded mutations of vector files: every input opens exactly as the reference opening
does (same exception and text, same attributes), never crashes and never allocates by
a count stored in the file. A longer run of the same harness: tools/fuzz_vector_open.py."""

from __future__ import annotations

import struct
import tracemalloc

import pytest

from velmorpy import MapGisFile
from support import mapgis_writer as mw
from support import vector_mutation as vm
from support.vector_reference import load_vector_probe


def test_mutated_files_open_like_the_reference(tmp_path):
    probe = load_vector_probe()
    tally = vm.run(MapGisFile, tmp_path, count=4000, seed=20250910, budget=4.0, probe=probe)
    assert tally.inputs >= 200
    assert probe is None or tally.attribute_records > tally.opened
    # The mutations reach the reader's main failures as well as successful openings.
    assert tally.opened > 0 and {"error", "OSError"} & set(tally.errors) and len(tally.errors) >= 4, tally


@pytest.mark.parametrize("name, vf, data", vm.corpus(), ids=lambda v: v if isinstance(v, str) else "")
def test_stored_counts_and_offsets_allocate_nothing_by_their_value(tmp_path, name, vf, data):
    path = tmp_path / "huge.wl"
    for number, at, code in vf.numbers:
        bits = struct.calcsize(code) * 8
        for value in ((1 << (bits - 1)) - 1 if code[-1].islower() else (1 << bits) - 1,):
            mutated = data[:at] + struct.pack(code, value) + data[at + struct.calcsize(code):]
            path.write_bytes(mutated)
            limit = 64 * len(mutated) + (1 << 20)
            peak = peak_while_checked(str(path))
            if peak >= limit:
                # An allocation made by a stored count comes back on every opening; one
                # that does not is the interpreter's own (a table of its own, such as
                # that of interned texts, grown once while this opening ran).
                peak = min(peak, peak_while_checked(str(path)))
            assert peak < limit, (name, number, value, peak)


def peak_while_checked(path):
    tracemalloc.start()
    try:
        vm.check(MapGisFile, path)
        return tracemalloc.get_traced_memory()[1]
    finally:
        tracemalloc.stop()
