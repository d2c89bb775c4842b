"""Long fuzz run of the geometry loader and writers against the reference written out in
plain Python (tests/support/geometry_reference.py).

    python tools/fuzz_geometry.py [--count COUNT] [--seed SEED]

Generates COUNT cases (default 100000) from SEED (default: the time): WKT, free
coordinate text, GeoJSON text and coordinate lists, bent by random edits, loaded in all
modes, and geometry dictionaries written back by dumps, toWkt, swapXY and getXY. Prints
every disagreement (outcome or in-place effect) and a summary; exits 1 on any."""

import copy
import os
import random
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests"))

from support import geometry_fuzz, geometry_reference as reference  # noqa: E402
from support.run_options import count_and_seed, parser_of_run  # noqa: E402
from velmorpy import Geometry  # noqa: E402

WRITERS = [(Geometry.dumps, reference.dumps), (Geometry.toWkt, reference.to_wkt),
           (Geometry.swapXY, reference.swap_xy), (Geometry.getXY, reference.get_xy),
           (lambda g: Geometry.getXY(g, False), lambda g: reference.get_xy(g, False))]


def main():
    count, seed = count_and_seed(parser_of_run(__doc__, 100_000, "loader cases", seed=None).parse_args())
    started = time.perf_counter()
    failures = geometry_fuzz.run(Geometry.loads, count, seed)
    rng = random.Random(seed + 1)
    for _ in range(count // 2):
        value = geometry_fuzz.text_case(rng) if rng.random() < 0.4 else geometry_fuzz.geometry_value(rng)
        for mine, theirs in WRITERS:
            a, b = copy.deepcopy(value), copy.deepcopy(value)
            got, want = geometry_fuzz.outcome(mine, a), geometry_fuzz.outcome(theirs, b)
            if not (geometry_fuzz.same(got, want) and geometry_fuzz.same(a, b)):
                failures.append((value, mine, got, want))
    for failure in failures[:50]:
        print("DISAGREE", *(repr(part)[:300] for part in failure), sep="\n  ")
    elapsed = time.perf_counter() - started
    print(f"seed {seed}: {count} loads cases, {count // 2} writer cases, {len(failures)} disagreements, "
          f"{elapsed:.1f} s")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
