"""The byte-field helpers of the base class."""
import pytest

import velmorpy

VelmorBase = velmorpy.VelmorBase

TEXT_FIELDS = [
    (b"", "GB2312", ""),
    (b"\x00\x00\x00", "GB2312", ""),
    (b"ABC\x00DEF", "GB2312", "ABC"),
    (b"  A  \x00", "GB2312", "  A"),
    (b"\xb2\xe2\xca\xd4\xa1\xa1\x00", "GB2312", "测试"),     # the ideographic space A1 A1 goes
    (b"A\xff", "GB2312", "A"),                               # undecodable bytes are dropped
    (b"abc", "utf-8", "abc"),
    (b"abc", "UTF8", "abc"),
    (b"\xb2\xe2\xca\xd4", "gbk", "测试"),
    (b"A\t\r\n\x0b\x0c\x1c", "ascii", "A"),
    (b"\x00abc", "no-such-codec", ""),                       # nothing to decode: no lookup
    ("x\u3000\u2003".encode("utf-8"), "utf-8", "x"),
]


@pytest.mark.parametrize("data, encoding, text", TEXT_FIELDS)
def test_bytes_to_str(data, encoding, text):
    assert VelmorBase.bytesToStr(data, encoding) == text


def test_bytes_to_str_defaults_to_gb2312():
    assert VelmorBase.bytesToStr("地图".encode("gb2312")) == "地图"


@pytest.mark.parametrize("encoding, error", [("no-such-codec", LookupError), ("utf-8\x00", ValueError)])
def test_bytes_to_str_codec_errors(encoding, error):
    with pytest.raises(error):
        VelmorBase.bytesToStr(b"abc", encoding)


@pytest.mark.parametrize("data", [b"abc", b"", b"\x00abc"])
@pytest.mark.parametrize("encoding", ["utf-8\x00", "\x00", "utf-\udc808", "\ud800"])
def test_bytes_to_str_refuses_a_bad_codec_name_as_decode_does(data, encoding):
    # also with nothing to decode: decode converts the name before it looks at the data
    with pytest.raises(Exception) as expected:
        data.split(b"\0", 1)[0].decode(encoding, "ignore")
    with pytest.raises(type(expected.value)) as caught:
        VelmorBase.bytesToStr(data, encoding)
    assert str(caught.value) == str(expected.value)


INTEGER_FIELDS = [
    (b"", 0), (b"\x07", 7), (b"\xff", 255), (b"\x80", 128), (b"\x01\x02", 513),
    (b"\xff" * 9, 2 ** 72 - 1), (b"\x00" * 4 + b"\x01", 2 ** 32),
]


@pytest.mark.parametrize("data, value", INTEGER_FIELDS)
def test_bytes_integer(data, value):
    assert VelmorBase.bytesInteger(data) == value
    assert type(VelmorBase.bytesInteger(data)) is int


def test_base_instance_holds_only_its_table():
    base = VelmorBase()
    assert vars(base) == {"subscribers": {}}
    assert base.bytesInteger(b"\x07") == 7
    assert isinstance(base, velmorpy.Messenger)
