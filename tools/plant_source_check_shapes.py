"""Plants the shapes of tests/support/read_order_shapes.py into a copy of the module's tree
and runs the two source checks there, to show that each shape makes them fail naming its
file.

    .venv/bin/python tools/plant_source_check_shapes.py CLONE [SHAPE ...]

CLONE is a clone of this repository (git clone . /tmp/scratch-shapes); its src gets the
shapes' files (each named after its shape) and its own copies of
tests/test_interpreter_read_order.py and tests/test_interpreter_calls_outside_kit.py are
run with this interpreter, which must have velmorpy and the test tools installed. Prints,
per shape, the findings that name its files, and exits 1 when a shape is not refused.
"""
import argparse
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests"))
from support.read_order_shapes import SHAPES  # noqa: E402

CHECKS = ["tests/test_interpreter_read_order.py", "tests/test_interpreter_calls_outside_kit.py"]


def plant(clone, shapes):
    for _, files, _ in shapes:
        for relative, source in files.items():
            path = clone / "src" / relative
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(source, encoding="utf-8")


def run_checks(clone):
    """The failure lines of the two checks run in `clone`."""
    result = subprocess.run([sys.executable, "-m", "pytest", "-vv", "-p", "no:cacheprovider", "--tb=short",
                             "-k", "no_expression_leaves or no_direct_interpreter_call or no_call_leaves",
                             *CHECKS], cwd=clone, capture_output=True, text=True)
    return result.stdout


def main(arguments):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("clone", type=Path, nargs="?", help="a clone of this repository, whose src gets the shapes")
    parser.add_argument("shape", nargs="*", metavar="SHAPE", help="the shapes to plant (default: every one)")
    options = parser.parse_args(arguments)
    if options.clone is None:
        parser.error("the clone to plant the shapes into is required")
    unknown = sorted(set(options.shape) - {name for name, _, _ in SHAPES})
    if unknown:
        parser.error(f"no shape named {', '.join(unknown)}")
    clone = options.clone.resolve()
    shapes = [shape for shape in SHAPES if not options.shape or shape[0] in options.shape]
    plant(clone, shapes)
    output = run_checks(clone)
    missed = 0
    for name, files, check in shapes:
        first = next(iter(files))
        lines = {line.strip().removeprefix("E").strip().removeprefix("AssertionError: ")
                 for line in output.splitlines()}
        named = sorted(line for line in lines if line.startswith(f"{first}:"))
        missed += not named
        print(f"{'refused' if named else 'MISSED '} {name} ({check}): {first}")
        for line in named:
            print(f"    {line}")
    print(f"{len(shapes) - missed} of {len(shapes)} shapes refused")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
