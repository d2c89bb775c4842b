"""Long mutation run over MapGIS vector files (the harness of tests/test_vector_mutation.py).

    VELMOR_KIT_PROBE_DIR=build/probe .venv/bin/python tools/fuzz_vector_open.py --count 1000000 --seed 1

Every input must open exactly as the reference opening does (same exception and text,
same attributes), and, when the probe modules were built (scripts/test.sh builds them
into build/probe), the attribute records of the files that open must read exactly as
the reading algorithm reads them. A crash ends the process, so the last "at input"
line names the input to reproduce with --seed and --count. Prints the outcome counts
and the rate.
"""

from __future__ import annotations

import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests"))

from velmorpy import MapGisFile  # noqa: E402
from support import vector_mutation as vm  # noqa: E402
from support.vector_reference import load_vector_probe  # noqa: E402
from support.run_options import parser_of_run  # noqa: E402


def main() -> None:
    parser = parser_of_run(__doc__, 100_000, "mutated inputs")
    parser.add_argument("--progress", type=int, default=100_000, help="report every N inputs")
    args = parser.parse_args()

    started = time.perf_counter()

    def report(i: int, name: str, what: str) -> None:
        if i % args.progress == 0:
            print(f"at input {i} ({time.perf_counter() - started:.0f} s): {name}: {what}", flush=True)

    with tempfile.TemporaryDirectory(dir="/dev/shm" if Path("/dev/shm").is_dir() else None) as directory:
        probe = load_vector_probe()
        if probe is None:
            print("no probe module (VELMOR_KIT_PROBE_DIR): attribute records are not read", flush=True)
        tally = vm.run(MapGisFile, Path(directory), count=args.count, seed=args.seed, on_input=report, probe=probe)
    print(f"{tally.inputs} inputs in {tally.seconds:.1f} s ({tally.inputs / tally.seconds:.0f}/s), "
          f"slowest {tally.slowest * 1000:.1f} ms, {tally.attribute_records} attribute records read")
    for outcome, n in sorted(tally.errors.items(), key=lambda kv: -kv[1]):
        print(f"  {outcome:>12}: {n}")


if __name__ == "__main__":
    main()
