"""Ctrl-C during MapGisFile.saveAsGeoJson, also inside one giant feature (reading it,
making its text, writing that out), and inside one in getFeature: the export checks for
signals as it goes, by the work it does and whenever a write is interrupted, so
KeyboardInterrupt ends it within moments, after the closing writes: the output is a
complete collection of the features written before.

Each export runs in a child process that gets SIGINT: from the test, with nobody
subscribed to "progress", or, to meet one stretch of work inside a giant feature, from a
timer of its own set when a feature is read. How soon the interrupt arrives is the
behaviour under test, so it is measured, on the clock all processes share, against a
bound far beyond the few milliseconds of work between two checks."""

from __future__ import annotations

import itertools
import json
import os
import random
import select
import signal
import struct
import subprocess
import sys
import time

import pytest

import velmorpy
from tests.support import mapgis_writer as mw

# How soon KeyboardInterrupt must follow the signal.
PROMPT = 0.5
# The same, where the interrupt ends a giant feature: what it was read into and written
# into (a gigabyte) is freed on the way out, some 30 ms, but the sanitizer's allocator
# marks every freed page in its shadow memory, some 0.2 s, more on a busy machine.
PROMPT_AFTER_GIANT = PROMPT * (3 if os.environ.get("VELMOR_SANITIZED") else 1)

CHILD = r"""
import gc, json, os, signal, sys, time, traceback
import velmorpy

def report(**values):
    print(json.dumps(values), flush=True)

# A process started in the background by a shell inherits SIGINT ignored, and the
# interpreter then leaves it so: install its own handler as it does at start-up.
signal.signal(signal.SIGINT, signal.default_int_handler)
source, out, mode, *numbers = sys.argv[1:]
reader = velmorpy.MapGisFile(source)
signalled = {}
read_last = [None]  # the feature read last: its "progress" was published, or getFeature yielded it
def on_read(index):
    pass
every = None  # SIGALRM every so many seconds while the export runs

if mode == "announce":
    # A handler of the script's own: it tells when it ran, which is when the export
    # let it run, then interrupts as the default one does.
    def interrupted(signum, frame):
        report(handled_at=time.monotonic())
        raise KeyboardInterrupt
    signal.signal(signal.SIGINT, interrupted)
elif mode == "after":
    # SIGINT <seconds> after feature <n> was read, sent by a handler of SIGALRM that the
    # export runs at its next check.
    def on_read(index):
        if index == int(numbers[0]):
            signalled["at"] = time.monotonic() + float(numbers[1])
            signal.setitimer(signal.ITIMER_REAL, float(numbers[1]))
    signal.signal(signal.SIGALRM, lambda signum, frame: os.kill(os.getpid(), signal.SIGINT))
elif mode == "writing out":
    # SIGINT once the output holds more than 8 MB: a giant feature's text is being
    # written to it.
    def look(signum, frame):
        if not signalled and os.stat(out).st_size > 8 << 20:
            signalled["at"] = time.monotonic()
            os.kill(os.getpid(), signal.SIGINT)
    signal.signal(signal.SIGALRM, look)
    every = 0.001
elif mode == "change time stamp":
    # At the export's first check after feature <n> was read (not one in this script's
    # own code), the time stamp changes in place.
    reader.TimeStamp = ["before"]
    def change(signum, frame):
        if read_last[0] == int(numbers[0]) and frame.f_code.co_name == "<module>" and len(reader.TimeStamp) == 1:
            reader.TimeStamp.append("after")
    signal.signal(signal.SIGALRM, change)
    every = 0.001
elif mode == "look at lists":
    # Goes through every list the collector knows. Once the long line is made, that
    # takes longer than the timer's interval: the signals meanwhile are let pass.
    looking = []
    def look(signum, frame):
        if looking:
            return
        looking.append(True)
        for thing in gc.get_objects():
            if type(thing) is list:
                for item in thing:
                    pass
        looking.clear()
    signal.signal(signal.SIGALRM, look)
    every = 0.01

def read(index):
    read_last[0] = index
    on_read(index)

if mode in ("after", "change time stamp") and out != "-":
    reader.subscribe("progress", lambda message: read(message["index"]))
print("started", flush=True)
if every:
    signal.setitimer(signal.ITIMER_REAL, every, every)
try:
    if out == "-":
        for feature in reader.getFeature():
            read(feature["id"])
    else:
        reader.saveAsGeoJson(out)
except KeyboardInterrupt as error:
    result = dict(interrupted_at=time.monotonic(), signalled_at=signalled.get("at"),
                  raised_in=[entry.name for entry in traceback.extract_tb(error.__traceback__)])
else:
    result = dict(returned_at=time.monotonic())
# The timer stops before the interpreter's shutdown gives SIGALRM its default (ending
# the process) again.
signal.setitimer(signal.ITIMER_REAL, 0)
report(**result)
"""


def start_child(source, out, mode="default", *numbers):
    """The child exporting `source` to `out`, or with `out` "-" iterating getFeature."""
    child = subprocess.Popen([sys.executable, "-c", CHILD, str(source), str(out), mode, *map(str, numbers)],
                             stdout=subprocess.PIPE,
                             text=True, env=os.environ.copy())
    assert child.stdout.readline() == "started\n"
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
    child = start_child(source, out)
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
    child = start_child(source, fifo, "announce")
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


# The vertices of a giant line: it takes a good part of a second to read, more to write as
# text, and seconds to make into lists, far beyond PROMPT without checks inside it.
GIANT = 16_000_000
# A line long enough for many checks inside its text and its lists, short enough to
# export whole.
LONG = 1_000_000
# The short lines before the long ones.
SHORT = 3
COORDINATES = "src.velmorpy.MapGisFile.getFeature.__GetCoordinates"


def lines_over_one_run(path, vertices, lines, short_after=0):
    """SHORT short lines, `lines` lines of `vertices` vertices each over one run stored
    once after everything else (written a piece at a time), then `short_after` short
    lines."""
    rng = random.Random(3)
    piece = b"".join(struct.pack("<2d", round(39_500_000 + rng.uniform(0, 1e5), 3),
                                 round(4_400_000 + rng.uniform(0, 1e5), 3)) for _ in range(4000))
    vf = mw.VectorFile("line")
    for k in range(SHORT):
        vf.add_line([(k, k), (k + 1, k)])
    long_ones = [vf.add_raw(mw.POLYLINE.pack({"Flag": 1, "Vertices": vertices})) for _ in range(lines)]
    for k in range(short_after):
        vf.add_line([(-k, k), (-k - 1, k)])
    data = bytearray(vf.build())
    # A run's start counts from the vertex section.
    starts = {f"line{slot} Start" for slot in long_ones}
    for name, at, code in vf.numbers:
        if name in starts:
            struct.pack_into(code, data, at, len(data) - vf.offsets["section1"])
    with open(path, "wb") as file:
        file.write(data)
        assert vertices % 4000 == 0
        for k in range(0, vertices // 4000, 100):
            file.write(piece * min(100, vertices // 4000 - k))
    return path


@pytest.fixture(scope="module")
def giant_lines(tmp_path_factory):
    """Two giant lines after the short ones: 256 MB, made once."""
    path = lines_over_one_run(tmp_path_factory.mktemp("giant") / "giant.wl", GIANT, 2)
    yield path
    path.unlink()


@pytest.fixture(scope="module")
def long_line(tmp_path_factory):
    """One long line between short ones."""
    return lines_over_one_run(tmp_path_factory.mktemp("long") / "long.wl", LONG, 1, short_after=1)


def finished_child(source, out, mode, *numbers):
    """The child's report once it ended, with a process exit status of 0."""
    child = start_child(source, out, mode, *numbers)
    try:
        report = next_report(child, timeout=120)
        assert child.wait(timeout=60) == 0
    finally:
        if child.poll() is None:
            child.kill()
        child.wait()
    assert report is not None, "no report"
    return report


def interrupted_child(source, out, mode, *numbers):
    """The child's report, once it was interrupted as `mode` has it, within PROMPT_AFTER_GIANT."""
    report = finished_child(source, out, mode, *numbers)
    assert "interrupted_at" in report, report
    assert report["interrupted_at"] - report["signalled_at"] < PROMPT_AFTER_GIANT
    return report


def short_lines_only(text, source):
    """The output is a whole collection of the short lines before the long ones, and of
    nothing else."""
    expected = list(itertools.islice(velmorpy.MapGisFile(str(source)).getFeature(), SHORT))
    for feature in expected:
        feature["properties"] = {}
    assert json.loads(text)["features"] == expected


# The progress of a feature is published once it is read, before its text is made; its
# text goes to the file once whole.
@pytest.mark.parametrize("mode, numbers, reading", [
    ("after", (SHORT - 1, 0.1), True),
    ("after", (SHORT, 0.1), False),
    ("writing out", (), False),
], ids=["reading", "making its text", "writing it out"])
def test_interrupt_inside_a_giant_feature(giant_lines, tmp_path, mode, numbers, reading):
    out = tmp_path / "out.json"
    report = interrupted_child(giant_lines, out, mode, *numbers)
    assert (COORDINATES in report["raised_in"]) == reading
    short_lines_only(out.read_text(encoding="utf-8"), giant_lines)


# The lists are made once the line is read: the later signal meets them on any machine
# that reads the line within it, and one that does not reads it, which the interrupt
# must end just as soon.
@pytest.mark.parametrize("delay", [0.1, 0.8], ids=["reading", "making its lists"])
def test_interrupt_getFeature_inside_a_giant_feature(giant_lines, delay):
    report = interrupted_child(giant_lines, "-", "after", SHORT - 1, delay)
    if delay < 0.5:
        assert COORDINATES in report["raised_in"]


def test_a_handler_inside_a_long_feature_changes_only_the_features_after_it(long_line, tmp_path):
    """A handler that runs while a feature's text is made acts as if it ran once the text
    was whole, as the feature's dictionary is written by json.dumps before any handler
    runs: what it changes shows from the next feature on."""
    out = tmp_path / "out.json"
    assert "returned_at" in finished_child(long_line, out, "change time stamp", SHORT)
    stamps = [feature["timeStamp"] for feature in json.loads(out.read_text(encoding="utf-8"))["features"]]
    assert stamps == [["before"]] * (SHORT + 1) + [["before", "after"]]


def test_a_handler_inside_a_long_feature_meets_only_whole_lists(long_line):
    """getFeature makes a long line's lists with checks between their vertices: a handler
    going through every list the collector knows meanwhile finds no place unfilled."""
    assert "returned_at" in finished_child(long_line, "-", "look at lists")
