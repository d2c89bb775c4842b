"""Ctrl-C during MapGisFile.saveAsGeoJson with nobody subscribed to "progress": the
export checks for signals as it goes, by the work it does and whenever a write is
interrupted, so KeyboardInterrupt ends it within moments, after the closing writes: the
output is a complete collection of the features written before.

Each export runs in a child process that the test sends SIGINT. How soon the interrupt
arrives is the behaviour under test, so it is measured, on the clock both processes
share, against a bound far beyond the few milliseconds of work between two checks."""

from __future__ import annotations

import json
import os
import select
import signal
import struct
import subprocess
import sys
import time

import velmorpy
from tests.support import mapgis_writer as mw

# How soon KeyboardInterrupt must follow the signal.
PROMPT = 0.5

CHILD = r"""
import json, signal, sys, time
import velmorpy

# A process started in the background by a shell inherits SIGINT ignored, and the
# interpreter then leaves it so: install its own handler as it does at start-up.
signal.signal(signal.SIGINT, signal.default_int_handler)
if sys.argv[3] == "announce":
    # A handler of the script's own: it tells when it ran, which is when the export
    # let it run, then interrupts as the default one does.
    def interrupted(signum, frame):
        print(json.dumps({"handled_at": time.monotonic()}), flush=True)
        raise KeyboardInterrupt
    signal.signal(signal.SIGINT, interrupted)
reader = velmorpy.MapGisFile(sys.argv[1])
print("exporting", flush=True)
try:
    reader.saveAsGeoJson(sys.argv[2])
except KeyboardInterrupt:
    print(json.dumps({"interrupted_at": time.monotonic()}), flush=True)
else:
    print(json.dumps({"returned_at": time.monotonic()}), flush=True)
"""


def start_export(source, out, mode="default"):
    child = subprocess.Popen([sys.executable, "-c", CHILD, str(source), str(out), mode], stdout=subprocess.PIPE,
                             text=True, env=os.environ.copy())
    assert child.stdout.readline() == "exporting\n"
    return child


def next_report(child, timeout):
    """The child's next line of report, or None when none comes within `timeout`."""
    ready, _, _ = select.select([child.stdout], [], [], timeout)
    return json.loads(child.stdout.readline()) if ready else None


def interrupt(child):
    """Sends SIGINT; returns the time it was sent."""
    sent = time.monotonic()
    os.kill(child.pid, signal.SIGINT)
    return sent


def many_arcs_polygons(folder, polygons=2000, listed=20000):
    """Polygons that list one arc `listed` times (the repeats are read, then dropped
    from the ring): much reading for each small feature written. The whole export
    takes seconds."""
    vf = mw.VectorFile("polygon")
    arc = vf.add_arc([(39_500_000.0 + k, 4_400_000.0 + k % 7) for k in range(100)], start=1, finish=2)
    listing = vf.put(bytes(4) + struct.pack("<l", arc) * listed)
    for _ in range(polygons):
        vf.add_raw(mw.POLYGON.pack({"Flag": 1, "Polylines": listed + 1, "Start": listing}))
    return mw.write(folder / "arcs.wp", vf.build())


def long_lines(folder, lines=400, vertices=5000):
    """Lines of many vertices each (one vertex run shared by all): much text written for
    little reading, 50 MB in all."""
    vf = mw.VectorFile("line")
    start = vf.put(b"".join(struct.pack("<2d", 39_500_000.125 + k, 4_400_000.5 - k) for k in range(vertices)))
    for _ in range(lines):
        vf.add_raw(mw.POLYLINE.pack({"Flag": 1, "Vertices": vertices, "Start": start}))
    return mw.write(folder / "long.wl", vf.build())


def assert_features_written_before(text, source, total):
    """The output is a whole collection of the first features, fewer than all."""
    written = json.loads(text)["features"]
    assert len(written) < total
    if written:
        first = next(velmorpy.MapGisFile(str(source)).getFeature())
        first["properties"] = {}
        assert written == [dict(first, id=k) for k in range(len(written))]


def test_interrupt_during_a_long_export(tmp_path):
    source = many_arcs_polygons(tmp_path)
    out = tmp_path / "out.json"
    child = start_export(source, out)
    time.sleep(0.3)
    sent = interrupt(child)
    report = next_report(child, timeout=120)
    child.wait(timeout=10)
    assert "interrupted_at" in report, report
    assert report["interrupted_at"] - sent < PROMPT
    assert_features_written_before(out.read_text(encoding="utf-8"), source, 2000)


def test_interrupt_while_a_slow_reader_holds_up_a_write(tmp_path):
    source = long_lines(tmp_path)
    fifo = tmp_path / "out.fifo"
    os.mkfifo(fifo)
    # Opened before the export opens it, so that neither waits for the other.
    reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
    child = start_export(source, fifo, "announce")
    try:
        # Nothing is read: the pipe fills and the export waits in a write.
        time.sleep(0.5)
        sent = interrupt(child)
        handled = next_report(child, timeout=10)
        assert handled is not None, "the handler did not run while the write waited"
        assert handled["handled_at"] - sent < PROMPT
        # Now read everything: the closing writes follow.
        text = bytearray()
        while True:
            select.select([reader], [], [], 10)
            data = os.read(reader, 1 << 20)
            if not data:
                break
            text += data
        assert "interrupted_at" in next_report(child, timeout=10)
        assert_features_written_before(text.decode("utf-8"), source, 400)
    finally:
        os.close(reader)
        if child.poll() is None:
            child.kill()
        child.wait()
