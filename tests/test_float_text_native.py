"""The float text as plain C++ (tests/native/float_text_driver.cpp) against repr() and
json.dumps: the method of the module's build, and the word-at-a-time method of machines
without SSE2, which this machine would otherwise never run; and the writers of listed
pairs ("[x, y], "), each of those the build and the processor have."""

from __future__ import annotations

import json
import os
import struct

import pytest

from support.float_samples import sample
from support.native_driver import compile_driver

SOURCES = ["src/core/float_text.cpp", "src/core/shortest_double.cpp", "src/core/json_text.cpp",
           "src/core/json_pair_list.cpp"]


@pytest.fixture(scope="module", params=["simd", "words"])
def writer(request, tmp_path_factory):
    driver = compile_driver(tmp_path_factory.mktemp(f"driver_{request.param}"), "float_text_driver", SOURCES,
                            optimise="-O2", defines=["VELMOR_FLOAT_TEXT_NO_SIMD"] if request.param == "words" else [])

    def run(values):
        text = "".join(struct.pack("<d", v)[::-1].hex() + "\n" for v in values)
        lines = driver(text).splitlines()
        singles = [tuple(line.split(" ")) for line in lines[:len(values)]]
        pairs = {}
        for line in lines[len(values):]:
            name, pair = line.split("\t")
            pairs.setdefault(name, []).append(pair)
        return singles, pairs

    run.method = request.param
    return run


def wide_vectors() -> bool:
    """Whether this processor has what the wide writer needs (x86-64, AVX2, BMI1 and 2)."""
    try:
        with open("/proc/cpuinfo") as info:
            flags = next((line.split(":")[1].split() for line in info if line.startswith("flags")), [])
    except OSError:
        return False
    return os.uname().machine == "x86_64" and {"avx2", "bmi1", "bmi2"} <= set(flags)


def few_place_values():
    """Decimals of every digit count and place count where the few-place method lays them
    out (the whole part from none to fifteen digits, the fraction's zeros), and the
    edges of the binades where the digit count of the scaled value changes."""
    values = []
    for whole in range(0, 16):
        for places in range(0, 17 - max(whole, 1)):
            for digits in ("1", "9", "10", "123456789012345", "999999999999999", "100000000000001"):
                text = digits[: whole + places] or "1"
                text = text.ljust(whole + places, "0")
                values.append(float(text[:whole] + "." + text[whole:]) if whole else float("0." + text))
    for e in range(-27, 50):
        for v in (2.0 ** e, 2.0 ** (e + 1)):
            for k in range(-3, 4):
                w = v
                for _ in range(abs(k)):
                    w = __import__("math").nextafter(w, __import__("math").inf if k > 0 else 0.0)
                values += [w, -w, round(w, 3), round(w, 6)]
    for p in range(-6, 17):
        values += [10.0 ** p, -(10.0 ** p), 10.0 ** p * 0.999, 10.0 ** p * 1.001]
    return values


@pytest.mark.parametrize("values", [few_place_values(), sample(7, 60000)], ids=["few places", "every kind"])
def test_text_is_repr_and_json(writer, values):
    singles, pairs = writer(values)
    assert len(singles) == len(values)
    for v, (text, json_text) in zip(values, singles):
        assert text == repr(v), v
        assert json_text == json.dumps(v), v
    listed = [f"[{json.dumps(values[i])}, {json.dumps(values[i + 1])}], " for i in range(0, len(values) - 1, 2)]
    expected = listed + listed[::-1]
    assert "portable" in pairs
    if writer.method == "simd" and wide_vectors():
        assert "wide" in pairs
    for name, got in pairs.items():
        assert len(got) == len(expected), name
        for g, e in zip(got, expected):
            assert g == e, name
