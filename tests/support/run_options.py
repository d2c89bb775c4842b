"""The command line of the long runs under tools/: how many cases and from which seed."""

import argparse
import time


def parser_of_run(doc, count, what, seed=1):
    """A parser whose --count (default `count`) counts `what`, with --seed; a seed of None
    stands for the time of the run."""
    parser = argparse.ArgumentParser(description=doc, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--count", type=int, default=count, help=f"{what} (default {count})")
    seed_default = "the time" if seed is None else seed
    parser.add_argument("--seed", type=int, default=seed, help=f"seed of the cases (default: {seed_default})")
    return parser


def count_and_seed(args):
    """The run's count and seed, the time standing for a seed left out."""
    return args.count, (args.seed if args.seed is not None else int(time.time()))
