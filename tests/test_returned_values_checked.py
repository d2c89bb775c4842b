"""Values a script's code hands back to the module -- a standard function it replaced, an
override of a method the module calls through the object or the class -- are checked
for their type before the module reads them, and refused with the error the plain
reading gives: never read as the type they are not."""

from __future__ import annotations

import codecs
import json
import os
import time
from pathlib import Path

import pytest

import velmorpy
from support import feature_reference
from support import mapgis_writer as mw
from support.export_check import assert_export_like_reference
from support.vector_reference import open_reference, same_error

# ---------------------------------------------------------------------------
# The export: what json.dumps returned for a feature goes to the file's write, and what
# it returned for the summary to the pattern search.


class LongNamedClassWhoseNameRunsPastTheFiftyCharactersAMessageKeeps:
    pass


class Text(str):
    """A text of a class of its own, whose str() is another text."""

    def __str__(self):
        return "not this"


class Buffered:
    """Bytes-like through the buffer protocol of a script's class."""

    def __init__(self, log):
        self.log = log

    def __buffer__(self, flags):
        self.log.append("buffer")
        return memoryview(b"{}")

    def __release_buffer__(self, view):
        self.log.append("release")


class NoBuffer:
    """A class whose buffer is refused by its own __buffer__."""

    def __buffer__(self, flags):
        raise ValueError("no buffer here")


RETURNED = {
    "int": lambda: 5,
    "float": lambda: 1.5,
    "bytes": lambda: b'{"a": 1}',
    "bytearray": lambda: bytearray(b'{"a": 1}'),
    "memoryview": lambda: memoryview(b'{"a": 1}'),
    "None": lambda: None,
    "list": lambda: ['{"a": 1}'],
    "dict": lambda: {"a": 1},
    "a long class name": LongNamedClassWhoseNameRunsPastTheFiftyCharactersAMessageKeeps,
    "buffer of a script's class": lambda: Buffered([]),
    "buffer refused": NoBuffer,
    "str subclass": lambda: Text('{"type": "x", "n": "\u00e9"}'),
}


def polygon_file(tmp_path):
    vf = mw.VectorFile("polygon", [mw.Field("N", 3)])
    arc = vf.add_arc([(0, 0), (1, 0), (1, 1), (0, 0)], start=1, finish=1)
    for k in range(4):
        vf.add_polygon([arc], attributes={"N": k}, FillColor=1)
    return str(mw.write(tmp_path / "f.wp", vf.build()))


def twins(tmp_path):
    path = polygon_file(tmp_path)
    library = str(tmp_path / "no.lib")
    return velmorpy.MapGisFile(path, library), velmorpy.MapGisFile(path, library)


def replace_dumps(monkeypatch, make):
    """json.dumps replaced by one that returns make() for a value holding the marked
    time stamp (a lone surrogate, which only the interpreter's writer writes) and what
    the interpreter's own returns for every other value."""
    dumps = json.dumps

    def replaced(value, **options):
        if "\udcff" in dumps(value, ensure_ascii=False):
            return make()
        return dumps(value, **options)

    monkeypatch.setattr(json, "dumps", replaced)


def stamp_from(index):
    """A subscriber that marks the reader's time stamp from feature `index` on."""
    def change(reader):
        reader.subscribe("progress", lambda message: setattr(
            reader, "TimeStamp", "t\udcff" if message["index"] >= index else "t"))
    return change


@pytest.mark.parametrize("make", RETURNED.values(), ids=list(RETURNED))
@pytest.mark.parametrize("where, change", [
    ("first feature", stamp_from(0)),
    ("third feature", stamp_from(2)),
    ("summary", lambda reader: setattr(reader, "TimeStamp", "t\udcff")),
], ids=lambda v: v if isinstance(v, str) else "")
def test_export_refuses_what_json_dumps_returned_as_the_file_and_search_refuse_it(
        tmp_path, monkeypatch, make, where, change):
    reader, twin = twins(tmp_path)
    change(reader), change(twin)
    replace_dumps(monkeypatch, make)
    error = assert_export_like_reference(reader, twin, tmp_path)
    # A subclass of str is written as the text it holds; anything else refused.
    if make is RETURNED["str subclass"]:
        assert error is None
    else:
        assert isinstance(error, TypeError)


def test_a_script_buffer_is_taken_and_given_back_as_the_search_takes_it(tmp_path, monkeypatch):
    reader, twin = twins(tmp_path)
    log, twin_log = [], []
    returned = iter([Buffered(log), Buffered(twin_log)])
    for r in (reader, twin):
        r.TimeStamp = "t\udcff"
    replace_dumps(monkeypatch, lambda: next(returned))
    error = assert_export_like_reference(reader, twin, tmp_path)
    assert error.args == ("cannot use a string pattern on a bytes-like object",)
    assert log == twin_log == ["buffer", "release"]


# json.dumps is called with the options the call names and no others, so that a
# replacement taking just those serves too.

def test_export_calls_json_dumps_with_ensure_ascii_alone(tmp_path, monkeypatch):
    reader, twin = twins(tmp_path)
    for r in (reader, twin):
        stamp_from(1)(r)
    dumps, calls = json.dumps, []

    def replaced(value, *, ensure_ascii):
        calls.append(ensure_ascii)
        return dumps(value, ensure_ascii=ensure_ascii).replace("\udcff", "?")

    monkeypatch.setattr(json, "dumps", replaced)
    assert assert_export_like_reference(reader, twin, tmp_path) is None
    assert calls and not any(calls)


GEOMETRY = {"type": "Point", "coordinates": [1.0, 2.0], "name": "n\udcff"}


def test_geometry_dumps_calls_json_dumps_with_ensure_ascii_and_indent_alone(monkeypatch):
    dumps = json.dumps

    def replaced(value, *, ensure_ascii, indent):
        return dumps(value, ensure_ascii=ensure_ascii, indent=indent)

    monkeypatch.setattr(json, "dumps", replaced)
    assert velmorpy.Geometry.dumps(GEOMETRY) == dumps(GEOMETRY, ensure_ascii=False, indent=4)


@pytest.mark.parametrize("make", RETURNED.values(), ids=list(RETURNED))
def test_geometry_dumps_answers_what_json_dumps_returned_by_the_result_rule(monkeypatch, make):
    """The encoder's text is returned unchanged: the result rule lets exactly a text or
    None pass."""
    returned = make()
    monkeypatch.setattr(json, "dumps", lambda value, **options: returned)
    if type(returned) is str or returned is None:
        assert velmorpy.Geometry.dumps(GEOMETRY) is returned
        return
    with pytest.raises(TypeError) as caught:
        velmorpy.Geometry.dumps(GEOMETRY)
    assert str(caught.value) == f"Expected str, got {type(returned).__name__}"


# ---------------------------------------------------------------------------
# bytesToStr: what a codec's decoder returned is stripped as `.rstrip()` strips it, by
# its own class's rstrip.


class Decoded(str):
    """A text as a script's decoder may return it."""


class OwnStrip(str):
    def rstrip(self, chars=None):
        return "<" + str.rstrip(self, chars) + ">"


class StripToBytes(str):
    def rstrip(self, chars=None):
        return b"stripped"


DECODED_CLASSES = {"frt_decoded": Decoded, "frt_own_strip": OwnStrip, "frt_strip_to_bytes": StripToBytes}


def search_decoded(name):
    made = DECODED_CLASSES.get(name)
    if made is None:
        return None

    def decode(data, errors="strict"):
        return made(bytes(data).decode("latin-1")), len(data)

    return codecs.CodecInfo(None, decode, name=name)


@pytest.fixture
def decoded_codecs():
    codecs.register(search_decoded)
    yield
    codecs.unregister(search_decoded)


def plain_bytes_to_str(data, encoding):
    """bytesToStr by its steps, with the result rule of its declared result."""
    value = data.split(b"\0", 1)[0].decode(encoding, "ignore").rstrip()
    if type(value) is not str:
        raise TypeError(f"Expected str, got {type(value).__name__}")
    return value


def outcome(function, *args):
    try:
        value = function(*args)
    except Exception as error:  # noqa: BLE001 - compared by the caller
        return type(error), str(error)
    return type(value), value


@pytest.mark.parametrize("encoding", list(DECODED_CLASSES))
@pytest.mark.parametrize("data", [b"ab", b"ab \t", b"a", b"a ", b"ab\x00cd", b""])
def test_bytes_to_str_strips_a_decoded_subclass_by_its_own_rstrip(decoded_codecs, data, encoding):
    assert outcome(velmorpy.VelmorBase.bytesToStr, data, encoding) == outcome(plain_bytes_to_str, data, encoding)


@pytest.mark.parametrize("encoding", ["frt_decoded", "frt_own_strip"])
def test_attribute_texts_decoded_to_a_subclass(tmp_path, decoded_codecs, encoding):
    texts = [b"ab", b"cd  ", b"e", b""]
    vf = mw.VectorFile("polygon", [mw.Field("T", 0, size=8)])
    arc = vf.add_arc([(0, 0), (1, 0), (1, 1), (0, 0)], start=1, finish=1)
    for text in texts:
        vf.add_polygon([arc], attributes={"T": text}, FillColor=1)
    path = str(mw.write(tmp_path / "t.wp", vf.build()))
    reader = velmorpy.MapGisFile(path, str(tmp_path / "no.lib"))
    reader.Encoding = encoding
    values = [feature["properties"]["T"]["value"] for feature in reader.getFeature()]
    expected = [plain_bytes_to_str(text, encoding) for text in texts]
    assert [(type(v), v) for v in values] == [(type(v), v) for v in expected]


# ---------------------------------------------------------------------------
# The constructor's standard functions and the export's reading of what they gave: the
# time stamp is whatever time.strftime returned, handed on as it is.

STANDARD = {
    "strftime gives an int": (time, "strftime", lambda *args: 5),
    "strftime gives bytes": (time, "strftime", lambda *args: b"2020"),
    "strftime gives a subclass": (time, "strftime", lambda *args: Text("2020")),
    "strftime gives None": (time, "strftime", lambda *args: None),
    "localtime gives a text": (time, "localtime", lambda *args: "now"),
    "getmtime gives a text": (os.path, "getmtime", lambda *args: "1"),
    "getmtime gives bytes": (os.path, "getmtime", lambda *args: b"1"),
    "isfile gives an empty list": (os.path, "isfile", lambda *args: []),
    "isfile gives a text": (os.path, "isfile", lambda *args: "yes"),
}


@pytest.mark.parametrize("module, name, replacement", STANDARD.values(), ids=list(STANDARD))
def test_constructor_hands_on_what_standard_functions_returned(tmp_path, monkeypatch, module, name, replacement):
    path = polygon_file(tmp_path)
    monkeypatch.setattr(module, name, replacement)
    expected, expected_error = open_reference(path)
    error = None
    try:
        reader = velmorpy.MapGisFile(path)
    except Exception as e:  # noqa: BLE001 - compared below
        error = e
    assert same_error(error, expected_error), (error, expected_error)
    if error is None:
        assert type(reader.TimeStamp) is type(expected["TimeStamp"]) and reader.TimeStamp == expected["TimeStamp"]


@pytest.mark.parametrize("stamp", [5, b"2020", Text("2020"), None, 1.5, ["t"], {"t": 1}],
                         ids=["int", "bytes", "subclass", "None", "float", "list", "dict"])
def test_export_writes_a_time_stamp_of_any_type_as_json_dumps_does(tmp_path, stamp):
    reader, twin = twins(tmp_path)
    reader.TimeStamp = twin.TimeStamp = stamp
    assert_export_like_reference(reader, twin, tmp_path)


# ---------------------------------------------------------------------------
# Overrides the export calls through the object: what getCapabilities returned is
# encoded and searched, what getFeature yielded is reduced and encoded, each read as the
# algorithm reads it, whatever its type.

class Pairs:
    """An attribute dictionary of a class of its own: items() gives what it was given."""

    def __init__(self, items):
        self._items = items

    def items(self):
        return self._items


CAPABILITIES = {
    "int": 5,
    "None": None,
    "text with braces": "x{members}y",
    "subclass of str": Text("{a}"),
    "bytes": b"{a}",
    "list": [1, {"b": 2}],
    "nested braces": {"a": {"b": {}}},
    "empty dict": {},
}

YIELDED = {
    "int": lambda: 5,
    "None": lambda: None,
    "no properties": lambda: {"type": "Feature"},
    "properties a list": lambda: {"properties": [("k", {"value": 1})]},
    "pairs of three": lambda: {"properties": Pairs([("k", {"value": 1}, 2)])},
    "pairs that are texts": lambda: {"properties": Pairs(["kv"])},
    "entry without value": lambda: {"properties": {"k": {"v": 1}}},
    "entry a list": lambda: {"properties": {"k": [1]}},
    "entry a text": lambda: {"properties": {"k": "value"}},
    "a tuple of pairs": lambda: {"properties": Pairs((("k", {"value": b"x"}),))},
    "a text subclass": lambda: {"properties": {"k": {"value": Text("t")}}},
}


UNSET = object()


def overriding_reader(tmp_path, capabilities=UNSET, yielded=None):
    """A reader whose getCapabilities returns `capabilities`, and whose getFeature
    yields an empty feature, then what yielded() makes anew for each export."""
    class Overriding(velmorpy.MapGisFile):
        if capabilities is not UNSET:
            def getCapabilities(self):
                return capabilities
        if yielded is not None:
            def getFeature(self):
                yield {"properties": {}}
                yield yielded()

    return Overriding(polygon_file(tmp_path), str(tmp_path / "no.lib"))


def assert_export_like_algorithm(reader, tmp_path):
    out, expected = tmp_path / "o.json", tmp_path / "e.json"
    error = None
    try:
        reader.saveAsGeoJson(str(out))
    except Exception as e:  # noqa: BLE001 - compared below
        error = e
    expected_error = feature_reference.write_export(reader, str(expected), reader.getFeature)
    assert same_error(error, expected_error), (error, expected_error)
    assert out.read_bytes() == expected.read_bytes()


@pytest.mark.parametrize("value", CAPABILITIES.values(), ids=list(CAPABILITIES))
def test_export_reads_what_get_capabilities_returned_as_the_algorithm_does(tmp_path, value):
    assert_export_like_algorithm(overriding_reader(tmp_path, capabilities=value), tmp_path)


@pytest.mark.parametrize("value", YIELDED.values(), ids=list(YIELDED))
def test_export_reads_what_get_feature_yielded_as_the_algorithm_does(tmp_path, value):
    assert_export_like_algorithm(overriding_reader(tmp_path, yielded=value), tmp_path)


# ---------------------------------------------------------------------------
# The codec module the check of the interpreter's own decoders asks (a script may have
# put its own in its place): what its getcodec returns is taken for a codec only when it
# is an object of the codec module's own class.

FAKE_CODEC_MODULE = """
    import codecs, pathlib, sys, types
    sys.path.insert(0, {support!r})
    import velmorpy
    from support import mapgis_writer as mw

    vf = mw.VectorFile("polygon", [mw.Field("T", 0, size=8)])
    arc = vf.add_arc([(0, 0), (1, 0), (1, 1), (0, 0)], start=1, finish=1)
    vf.add_polygon([arc], attributes={{"T": b"\\xb0\\xa1"}}, FillColor=1)
    path = str(mw.write(pathlib.Path({folder!r}) / "t.wp", vf.build()))

    class Lookalike:
        # The size and the name of the codec module's class, and a builtin method bound
        # to the object itself where its decode is.
        __slots__ = ("definition", "module")
        decode = object.__dir__

    Lookalike.__name__ = "_multibytecodec.MultibyteCodec"
    made = {{}}

    def getcodec(name):
        made[name] = codec = Lookalike()
        codec.definition = codec.module = None
        return codec

    module = types.ModuleType("_codecs_cn")
    module.getcodec = getcodec
    sys.modules["_codecs_cn"] = module
    codecs.register(lambda name: codecs.CodecInfo(None, made["gb2312"].decode, name=name)
                    if name == "lookalike" and "gb2312" in made else None)

    reader = velmorpy.MapGisFile(path, {folder!r} + "/no.lib")
    reader.Encoding = "lookalike"
    for attempt in range(2):
        try:
            print([feature["properties"]["T"]["value"] for feature in reader.getFeature()])
        except TypeError as error:
            print(error)
"""


def test_a_lookalike_of_the_codec_class_is_no_codec(tmp_path, run_python):
    support = str(Path(__file__).resolve().parent)
    done = run_python(FAKE_CODEC_MODULE.format(support=support, folder=str(tmp_path)))
    assert done.stdout.splitlines() == ["Lookalike.__dir__() takes no arguments (2 given)"] * 2
