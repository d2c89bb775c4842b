"""Timing shared by the benchmarks: the sides of a comparison run in alternating rounds
and each keeps its best, so that a busy moment of the shared machine favours no side."""

from __future__ import annotations

import time


def alternating_best(functions, rounds: int, number: int = 1, warmup: int = 3, prepare=None,
                     once_over: float = float("inf")) -> list[float]:
    """Best seconds of `number` calls of each function over `rounds` alternating rounds.
    `prepare`, one callable or None per function, runs untimed before each of its
    rounds; a function whose first round took longer than `once_over` seconds runs
    once."""
    prepare = prepare or [None] * len(functions)
    for function in functions:  # warm up caches and the processor's clock
        for _ in range(warmup):
            function()
    best = [float("inf")] * len(functions)
    for _ in range(rounds):
        for i, function in enumerate(functions):
            if once_over < best[i] < float("inf"):
                continue
            if prepare[i] is not None:
                prepare[i]()
            start = time.perf_counter()
            for _ in range(number):
                function()
            best[i] = min(best[i], time.perf_counter() - start)
    return best


def best_per_vertex(functions, vertices: int, number: int = 50, rounds: int = 5) -> list[float]:
    """Best time per vertex of each function, in ns, timed in alternating rounds."""
    best = alternating_best(functions, rounds, number=number, warmup=0)
    return [t / number / vertices * 1e9 for t in best]
