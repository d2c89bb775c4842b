"""The native decoders of GB2312 and GBK text fields as plain C++ (compiled into a small
driver, tests/native/double_byte_text_driver.cpp) against the interpreter's gb2312 and
gbk codecs, as bytesToStr uses them: the bytes before the first zero byte decoded with
errors "ignore", trailing white space removed. Every single byte and every pair of
bytes, alone and between other text; then seeded random fields and mutations of real
names."""

from __future__ import annotations

import random

import pytest

from support.native_driver import compile_driver

SOURCES = ["src/mapgis/gb2312_text.cpp", "src/mapgis/gbk_text.cpp",
           "src/core/unicode_classes.cpp"]
CODECS = ["gb2312", "gbk"]


@pytest.fixture(scope="module")
def decoder(tmp_path_factory):
    driver = compile_driver(tmp_path_factory.mktemp("driver"), "double_byte_text_driver", SOURCES)

    def run(codec, fields):
        text = "".join(f"{codec} {field.split(b'\0', 1)[0].hex() or '-'}\n" for field in fields)
        return [bytes.fromhex(line if line != "-" else "").decode("utf-8") for line in driver(text).splitlines()]

    return run


def check(decoder, codec, fields):
    got = decoder(codec, fields)
    assert len(got) == len(fields)
    expected = [field.split(b"\0", 1)[0].decode(codec, "ignore").rstrip() for field in fields]
    wrong = [(field, text, want) for field, text, want in zip(fields, got, expected) if text != want]
    assert not wrong, f"{len(wrong)} fields decoded otherwise than the codec, first: {wrong[:5]}"


def mapped_pairs(codec):
    pairs = []
    for lead in range(0x80, 0x100):
        for trail in range(0x100):
            try:
                bytes([lead, trail]).decode(codec)
            except UnicodeDecodeError:
                continue
            pairs.append(bytes([lead, trail]))
    return pairs


@pytest.mark.parametrize("codec", CODECS)
def test_every_byte_and_every_pair(decoder, codec):
    """Each pair alone (a zero trail ends the field after the lead byte), and after text
    with white space after it (A1A1 is U+3000): a pair the codec does not map loses its
    lead byte alone, and the trail is read anew."""
    singles = [bytes([byte]) for byte in range(0x100)]
    pairs = [bytes([lead, trail]) for lead in range(0x100) for trail in range(0x100)]
    check(decoder, codec, singles + pairs + [b"x\xb0\xa1" + pair + b"\xa1\xa1 \t" for pair in pairs])


NAMES = ["王喆宅基地", "李堃", "朱镕基", "张赟", "陈珺溪村", "测试　", "北京市海淀区", "地类图斑 2024"]


def random_field(rng, pairs, leads):
    """Bytes of mapped pairs, lead bytes, white space and any byte, in any order."""
    field = bytearray()
    for _ in range(rng.randrange(24)):
        pick = rng.random()
        if pick < 0.4:
            field += rng.choice(pairs)
        elif pick < 0.55:
            field.append(rng.choice(leads))
        elif pick < 0.7:
            field += rng.choice([b" ", b"\t", b"\x1c", b"\x1f", b"\xa1\xa1", b"\xa1"])
        else:
            field.append(rng.randrange(256))
    return bytes(field)


def mutated_name(rng):
    """A real name in GBK, with bytes flipped, dropped, inserted or cut away."""
    field = bytearray(rng.choice(NAMES).encode("gbk"))
    for _ in range(rng.randrange(1, 4)):
        at = rng.randrange(len(field) + 1)
        what = rng.randrange(4)
        if what == 0 and at < len(field):
            field[at] ^= 1 << rng.randrange(8)
        elif what == 1 and at < len(field):
            del field[at]
        elif what == 2:
            field.insert(at, rng.randrange(256))
        else:
            del field[at:]
    return bytes(field)


@pytest.mark.parametrize("codec", CODECS)
def test_random_fields_and_mutated_names(decoder, codec):
    rng = random.Random(936 if codec == "gbk" else 2312)
    pairs = mapped_pairs(codec)
    leads = sorted({pair[0] for pair in pairs})
    fields = [random_field(rng, pairs, leads) for _ in range(20000)]
    fields += [mutated_name(rng) for _ in range(20000)]
    check(decoder, codec, fields)
