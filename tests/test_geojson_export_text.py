"""The export's native paths where a script cannot tell them from the algorithm
(support/feature_reference.py run on a twin reader): text fields decoded without the
interpreter's codec when bytesToStr would use its own gb2312 or gbk codec, whatever the
bytes;
every other codec, and codecs a script registers or swaps meanwhile, through the
interpreter; and the "progress" message made only when someone listens, with every read
a script can observe made as the call would make it."""

from __future__ import annotations

import codecs
import encodings

import pytest

import velmorpy
from support import feature_reference as reference
from support import mapgis_writer as mw
from support.export_check import LoggedRead, assert_export_like_reference

FIELDS = [mw.Field("名称", 0, size=12), mw.Field("N", 3), mw.Field("备注", 0, size=12)]

# Text fields as stored: valid pairs, pairs the codec does not map (the lead byte alone
# is dropped), a lead byte at the end, trailing white space (U+3000 is A1A1), a zero byte
# ending the text, characters the JSON text escapes, bytes only other codecs map: names
# in GBK with characters outside GB2312, pairs GBK reads otherwise than GB2312 (A1A4,
# A1AA), a GBK pair whose trail lies below 0x80 and one whose trail it does not map.
TEXTS = [
    "甲乙丙　　",
    b"\xb0\xa1\xff\xfe\xb0",
    b"\xa1\xa1\xa1",
    b"ab \t\x0b\x1c\x1f  ",
    b"\x81\x40x\xa1\x41",
    b"\xb0\xa1\x00\xb0\xa1",
    b"\"\\\n\x01\x7f/",
    b"",
    b"   \xa1\xa1",
    b"\xa8\xa2\xa4\xa1\xf7\xfe\xd7\xfa",
    b"\xe9\xa1\xc8\xfd\xa1\xe3",
    "王喆宅基地".encode("gbk"),
    b"\xa1\xa4\xa1\xaa\xa8\x44\x81\x40\x81\x7f\xfe\xa0",
]


def polygon_file(tmp_path, texts=TEXTS, name="f.wp"):
    vf = mw.VectorFile("polygon", FIELDS)
    arc = vf.add_arc([(0, 0), (1, 0), (1, 1), (0, 0)], start=1, finish=1)
    for k, text in enumerate(texts):
        vf.add_polygon([arc], attributes={"名称": text, "N": k, "备注": texts[-1 - k]}, FillColor=1)
    return str(mw.write(tmp_path / name, vf.build()))


@pytest.fixture
def twins(tmp_path):
    path = polygon_file(tmp_path)
    library = str(tmp_path / "no.lib")
    return velmorpy.MapGisFile(path, library), velmorpy.MapGisFile(path, library)


@pytest.mark.parametrize("encoding", ["GB2312", "gb2312", "EUC-CN", "euc_cn", "chinese", "gb 2312",
                                      "gbk", "GBK", " Gbk ", "cp936", "CP936", "936", "ms936", "MS936", "cp-936",
                                      "gb18030", "big5", "utf-8", "latin-1", "ascii", "hz"])
def test_text_fields_in_every_codec(twins, tmp_path, encoding):
    reader, twin = twins
    reader.Encoding = twin.Encoding = encoding
    assert_export_like_reference(reader, twin, tmp_path)


@pytest.mark.parametrize("encoding", ["GB2312", "GBK"])
def test_every_pair_of_bytes_decodes_as_the_codec_decodes_it(tmp_path, encoding):
    """Each lead byte followed by every other byte, in a field of its own, and the same
    with white space (U+3000 among it) after it: every pair the table maps, every pair
    it does not, and lead bytes left alone at the end."""
    size = 2 * 255 + 8
    vf = mw.VectorFile("polygon", [mw.Field("T", 0, size=size)])
    arc = vf.add_arc([(0, 0), (1, 0), (1, 1), (0, 0)], start=1, finish=1)
    for lead in range(0x80, 0x100):
        text = b"".join(bytes([lead, trail]) for trail in range(1, 256))
        for tail in (b"", b"\xa1\xa1 \t\xa1", bytes([lead])):
            vf.add_polygon([arc], attributes={"T": text + tail}, FillColor=1)
    path = str(mw.write(tmp_path / "pairs.wp", vf.build()))
    reader, twin = velmorpy.MapGisFile(path, None, encoding), velmorpy.MapGisFile(path, None, encoding)
    assert assert_export_like_reference(reader, twin, tmp_path) is None
    assert [f["properties"] for f in reader.getFeature()] == [f["properties"] for f in reference.features(twin)]


@pytest.mark.parametrize("encoding, error", [("no-such-codec", LookupError), ("rot13", LookupError),
                                             ("gb\x002312", ValueError), ("gb\ud8002312", UnicodeEncodeError)])
def test_codec_errors_as_decoding_raises_them(twins, tmp_path, encoding, error):
    reader, twin = twins
    reader.Encoding = twin.Encoding = encoding
    assert isinstance(assert_export_like_reference(reader, twin, tmp_path), error)


def test_only_empty_texts_need_no_codec(tmp_path):
    path = polygon_file(tmp_path, [b"", b"\x00abc"])
    reader, twin = velmorpy.MapGisFile(path), velmorpy.MapGisFile(path)
    reader.Encoding = twin.Encoding = "no-such-codec"
    assert assert_export_like_reference(reader, twin, tmp_path) is None


# A lone surrogate (a file name's undecodable byte, say) reaches the file's codec with the
# piece that holds it: the error names that piece and the place in it.
SURROGATES = {
    "file name, in the summary's members": ("x\udcff.wp", lambda r: None),
    "time stamp, in a feature": ("f.wp", lambda r: r.subscribe("progress", lambda message: setattr(
        r, "TimeStamp", "t\udcff" if message["index"] == 2 else "t"))),
}


@pytest.mark.parametrize("name, change", SURROGATES.values(), ids=list(SURROGATES))
def test_a_lone_surrogate_fails_as_writing_its_piece_fails(tmp_path, name, change):
    path = polygon_file(tmp_path, name=name)
    reader, twin = velmorpy.MapGisFile(path, str(tmp_path / "no.lib")), velmorpy.MapGisFile(path, str(tmp_path / "no.lib"))
    change(reader), change(twin)
    error = assert_export_like_reference(reader, twin, tmp_path)
    assert isinstance(error, UnicodeEncodeError)


class Registered:
    """Codecs of the test's own names in the interpreter's registry: the gb2312 and gbk
    codecs themselves under other names, a look-alike whose decoder is a script's, the
    gb2312 decoder marked as no text encoding; `swapped` makes the next lookups find the
    look-alike under the first name, and the gbk codec under the name of gb2312."""

    def __init__(self):
        self.swapped = False
        self.gb2312 = codecs.lookup("gb2312")
        self.gbk = codecs.lookup("gbk")

    def look_alike(self):
        def decode(data, errors="strict"):
            text, used = self.gb2312.decode(data, errors)
            return "<" + text + ">", used
        return codecs.CodecInfo(self.gb2312.encode, decode, name="look_alike")

    def __call__(self, name):
        if name == "velmor_test_gb":
            return self.look_alike() if self.swapped else self.gb2312
        if name == "velmor_test_cn":
            return self.gbk if self.swapped else self.gb2312
        if name == "velmor_test_gbk":
            return self.gbk
        if name == "velmor_test_look_alike":
            return self.look_alike()
        if name == "velmor_test_binary":
            return codecs.CodecInfo(self.gb2312.encode, self.gb2312.decode, name="binary", _is_text_encoding=False)
        return None

    def swap(self, swapped=True):
        """Unregistering empties the registry's cache: the next lookup asks again."""
        self.swapped = swapped
        codecs.unregister(self)
        codecs.register(self)


@pytest.fixture
def registered():
    search = Registered()
    codecs.register(search)
    yield search
    codecs.unregister(search)


@pytest.mark.parametrize("encoding", ["velmor_test_gb", "velmor_test_gbk", "velmor_test_look_alike",
                                      "velmor_test_binary"])
def test_codecs_a_script_registered(twins, tmp_path, registered, encoding):
    reader, twin = twins
    reader.Encoding = twin.Encoding = encoding
    assert_export_like_reference(reader, twin, tmp_path)


@pytest.mark.parametrize("encoding, then", [("velmor_test_gb", '"<'), ("velmor_test_cn", '"王喆宅基地"')],
                         ids=["the look-alike", "the gbk codec"])
def test_codec_swapped_by_a_subscriber_is_used_from_the_next_feature(twins, tmp_path, registered, encoding, then):
    reader, twin = twins
    for r in (reader, twin):
        r.Encoding = encoding
        r.subscribe("progress", lambda message: registered.swap() if message["index"] == 3 else None)
    assert_export_like_reference(reader, twin, tmp_path, between=lambda: registered.swap(False))
    text = (tmp_path / "out.json").read_text(encoding="utf-8")
    assert '"甲乙丙"' in text and then in text   # the gb2312 codec first, then the other


def test_a_script_codec_found_for_gbk_itself_is_used(twins, tmp_path):
    """A script that takes the standard search function out of the registry and answers
    for "gbk" itself with a codec of its own: "GBK" then decodes with that codec, while
    "cp936", which the script leaves to the standard search function, stays the
    interpreter's gbk codec."""
    gbk = codecs.lookup("gbk")

    def decode(data, errors="strict"):
        text, used = gbk.decode(data, errors)
        return "<" + text + ">", used

    def search(name):
        if name == "gbk":
            return codecs.CodecInfo(gbk.encode, decode, name="gbk")
        return encodings.search_function(name)

    reader, twin = twins
    codecs.unregister(encodings.search_function)
    codecs.register(search)
    try:
        for encoding, shows in [("GBK", '"<王喆宅基地'), ("cp936", '"王喆宅基地"')]:
            reader.Encoding = twin.Encoding = encoding
            assert assert_export_like_reference(reader, twin, tmp_path) is None
            assert shows in (tmp_path / "out.json").read_text(encoding="utf-8")
    finally:
        codecs.unregister(search)
        codecs.register(encodings.search_function)


def test_encoding_changed_by_a_subscriber(twins, tmp_path):
    reader, twin = twins
    for r in (reader, twin):
        r.subscribe("progress", lambda message, r=r: setattr(r, "Encoding", ["gbk", "utf-8", "GB2312"][message["index"] % 3]))
    assert_export_like_reference(reader, twin, tmp_path)


# --- the progress message ---------------------------------------------------------------


class LoggedDict(dict):
    def __init__(self, log):
        super().__init__()
        self.log = log

    def __contains__(self, key):
        self.log.append(("in", key))
        return super().__contains__(key)

    def __getitem__(self, key):
        self.log.append(("[]", key))
        return super().__getitem__(key)


def observed_class(*logged):
    class Observed(velmorpy.MapGisFile):
        def __init__(self, *args):
            self.__dict__["log"] = []
            super().__init__(*args)

    for name in logged:
        descriptor = LoggedRead()
        descriptor.__set_name__(Observed, name)
        setattr(Observed, name, descriptor)
    return Observed


@pytest.mark.parametrize("logged", [("FeatureCount",), ("subscribers",), ("FeatureCount", "subscribers"), ()],
                         ids=["count", "subscribers", "both", "none"])
@pytest.mark.parametrize("listener", [False, True], ids=["nobody listens", "a subscriber"])
@pytest.mark.parametrize("table", ["dict", "logged dict"])
def test_progress_reads_as_the_call_makes_them(tmp_path, logged, listener, table):
    path = polygon_file(tmp_path)
    cls = observed_class(*logged)
    reader, twin = cls(path), cls(path)
    messages = {id(reader): [], id(twin): []}
    for r in (reader, twin):
        if table == "logged dict":
            r.subscribers = LoggedDict(r.log)
        if listener:
            r.subscribe("progress", lambda message, r=r: messages[id(r)].append(message))
        r.subscribe("other", print)
        r.log.clear()
    assert_export_like_reference(reader, twin, tmp_path)
    assert reader.log == twin.log
    assert messages[id(reader)] == messages[id(twin)]
    if listener:
        assert len(messages[id(reader)]) == len(TEXTS)
        assert len({id(m) for m in messages[id(reader)]}) == len(TEXTS)   # a new dictionary each time


def test_publish_overridden_gets_every_message(tmp_path):
    class Publishing(velmorpy.MapGisFile):
        def publish(self, key=None, value=None):
            self.seen.append((key, value))

    path = polygon_file(tmp_path)
    reader = Publishing(path)
    reader.seen = []
    reader.saveAsGeoJson(str(tmp_path / "o.json"))
    assert reader.seen == [("progress", {"index": n, "count": reader.FeatureCount}) for n in range(len(TEXTS))]
