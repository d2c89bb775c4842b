"""Doubles that exercise every branch of the module's float text: random bit patterns,
decimals of 0 to 17 places at every scale, powers of ten and two with their neighbours,
subnormals, the edges where repr turns to an exponent, integers near 2**53 and the
zeros. Shared by the suite's seeded comparison with repr() and the long check in
tools/check_float_text.py."""

import math
import random
import struct


def from_bits(bits):
    return struct.unpack("<d", struct.pack("<Q", bits))[0]


def fixed_values():
    """The values every run includes: powers and their neighbours, the exponent edges."""
    values = [0.0, -0.0, 5e-324, -5e-324, 2.2250738585072014e-308, 2.225073858507201e-308,
              1.7976931348623157e308, math.inf, -math.inf, math.nan,
              1e16, 1e-4, 1e-5, 9999999999999998.0, 1e15, 999999999999999.9, 99999999999999.95,
              0.30000000000000004, 0.1, 0.2, 0.3]
    for e in range(-323, 309):
        values.append(float(f"1e{e}"))
    for e in range(-1074, 1024):
        values.append(math.ldexp(1.0, e))
    around = []
    for v in values:
        if math.isfinite(v):
            around += [math.nextafter(v, -math.inf), math.nextafter(v, math.inf)]
    for i in range(-64, 65):
        around.append(float(2**53 + i))
        around.append(float(2**52 + i))
        around.append(float(10**16 + 2 * i))
    return values + around


def random_value(rng):
    """One double of a randomly chosen kind."""
    kind = rng.randrange(6)
    if kind == 0:  # any bit pattern (NaNs included)
        return from_bits(rng.getrandbits(64))
    if kind == 1:  # a decimal of 0..17 places at any scale
        places = rng.randrange(18)
        return float(f"{rng.randrange(1, 10**places + 1)}e{rng.randrange(-340, 310) - places}")
    if kind == 2:  # coordinates rounded to 0..17 places
        return round(rng.uniform(-180, 180) * 10 ** rng.randrange(-6, 9), rng.randrange(18))
    if kind == 3:  # subnormal
        return from_bits(rng.getrandbits(52) | rng.getrandbits(1) << 63)
    if kind == 4:  # near the exponent edges of repr, and 2**53
        base = rng.choice([1e-4, 1e-5, 1e15, 1e16, 1e17, 2.0**53, 1e-300, 1e300])
        return base * rng.choice([1, -1]) * (1 + rng.randrange(-1000, 1000) * 2**-52)
    # full precision: a result of computation
    return rng.uniform(-1, 1) * 10 ** rng.randrange(-20, 21)


def sample(seed, count):
    rng = random.Random(seed)
    return fixed_values() + [random_value(rng) for _ in range(count)]
