"""publish on a long list of slots that keep changing it, beside a plain-Python
transcription of the delivery rule that keeps its calls in a dictionary.

Every slot swaps the first two entries of the key's list when it is called. Each step of
the delivery then walks past entries that were already called, from the front, to the
first one that was not: a publication to n such slots makes about n * n / 2 of those
visits, and the time of one publication grows with the square of n at best.

    Messenger.publish, 1,500 slots        the module
    Messenger.publish, 3,000 slots        the module
    transcription, 3,000 slots            each step reads the list's length, then its
                                          entries from the first, counting the places of
                                          each slot met in a dictionary, and calls the
                                          first entry met more often than it was called

Targets: at 3,000 slots the module takes at most half the transcription's time, and at
most 5 times its own time at 1,500 slots (4 for a cost that grows with the square).

Run:  .venv/bin/python bench/bench_publish.py [--rounds R]
"""

from __future__ import annotations

import argparse
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import velmorpy  # noqa: E402
from timing import alternating_best  # noqa: E402


def transcribed_publish(self, key=None, value=None):
    """The delivery rule in plain Python, its calls kept in a dictionary keyed by the
    slot (a dictionary finds a function, or an equal bound method, by ==)."""
    if key not in self.subscribers:
        return
    slots = self.subscribers[key]
    called = {}
    while True:
        seen = {}
        for i in range(len(slots)):
            slot = slots[i]
            places = seen[slot] = seen.get(slot, 0) + 1
            if places > called.get(slot, 0):
                break
        else:
            return
        called[slot] = called.get(slot, 0) + 1
        try:
            slot(value)
        except Exception as error:
            print("Error in message slot: " + str(error))


class Transcribed(velmorpy.Messenger):
    publish = transcribed_publish


def swapping_bus(kind, count: int, calls: list):
    """A bus of `kind` with `count` slots on "k", each swapping the first two entries."""
    bus = kind()
    live = []

    def make():
        def slot(value):
            calls.append(value)
            live[0], live[1] = live[1], live[0]
        return slot

    live.extend(make() for _ in range(count))
    bus.subscribers = {"k": live}
    return bus, live


def publication(kind, count: int):
    """A function publishing once to a fresh list of `count` swapping slots, and the
    preparation that makes that list before each timed round."""
    calls = []
    state = {}

    def prepare():
        calls.clear()
        state["bus"], state["live"] = swapping_bus(kind, count, calls)

    def run():
        state["bus"].publish("k", 1)
        if len(calls) != count:
            raise AssertionError(f"{len(calls)} calls for {count} slots")

    return run, prepare


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()

    sides = [("Messenger.publish, 1,500 slots", velmorpy.Messenger, 1500),
             ("Messenger.publish, 3,000 slots", velmorpy.Messenger, 3000),
             ("transcription, 3,000 slots", Transcribed, 3000)]
    made = [publication(kind, count) for _, kind, count in sides]
    # Each round publishes to a list made afresh (a publication leaves its list reordered).
    functions = [run for run, _ in made]
    prepares = [prepare for _, prepare in made]
    best = alternating_best(functions, args.rounds, warmup=0, prepare=prepares)
    print(f"{'publication':<34}{'seconds':>10}")
    for (label, _, _), seconds in zip(sides, best):
        print(f"{label:<34}{seconds:>10.4f}")
    small, large, transcription = best
    print(f"\nmodule / transcription at 3,000 slots: {large / transcription:.3f}  (target <= 0.5)")
    print(f"module 3,000 / 1,500 slots:            {large / small:.2f}  (target <= 5)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
