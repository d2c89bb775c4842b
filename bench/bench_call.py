"""Per-call cost of an operation through the binding kit, beside a built-in doing the
same work with the interpreter's own argument parsing.

    VelmorBase.bytesInteger(b"\\x07")     vs  int.from_bytes(b"\\x07", "little")
    VelmorBase.bytesInteger(data=b"\\x07") vs  int.from_bytes(b"\\x07", byteorder="little")

Target: the kit's call costs at most 1.3x the built-in's, positional and keyword alike.
"""
import timeit

import velmorpy

VelmorBase = velmorpy.VelmorBase
FIELD = b"\x07"
CALLS = 1_000_000
REPEATS = 7

PAIRS = [
    ("positional", "VelmorBase.bytesInteger(FIELD)", 'int.from_bytes(FIELD, "little")'),
    ("keyword", "VelmorBase.bytesInteger(data=FIELD)", 'int.from_bytes(FIELD, byteorder="little")'),
]


def per_call(statement):
    best = min(timeit.repeat(statement, globals=globals(), number=CALLS, repeat=REPEATS))
    return best / CALLS * 1e9


def main():
    print(f"{'call':<11}{'velmorpy ns':>13}{'built-in ns':>13}{'ratio':>8}")
    for label, ours, builtin in PAIRS:
        mine, theirs = per_call(ours), per_call(builtin)
        print(f"{label:<11}{mine:>13.1f}{theirs:>13.1f}{mine / theirs:>8.2f}")
    print("ratio = velmorpy / built-in; target <= 1.30")


if __name__ == "__main__":
    main()
