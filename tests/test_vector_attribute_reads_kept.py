"""What the attribute reader keeps from one record to the next, and the changes a script
makes between two features that it must see: the reader's field list, code page and
bytesToStr (kept while the reader's class is unmodified and its own dictionary holds
the same objects), and whether the code page is the interpreter's own gb2312 codec (kept
while the codec registry's cache and the codec information found are unchanged).

Each change is made after the second feature, in the export by a subscriber to its
progress and in the iteration between two steps; the module and the reference
(support/feature_reference.py) run on twin readers with the same change, and must give
the same features, text and exception. Each case also checks that the change showed."""

from __future__ import annotations

import codecs

import pytest

import velmorpy
from support import feature_reference as reference
from support import mapgis_writer as mw
from support.export_check import assert_export_like_reference
from support.vector_reference import bitwise, same_error

FIELDS = [mw.Field("名称", 0, size=12), mw.Field("N", 3), mw.Field("备注", 0, size=12)]
TEXTS = ["甲乙丙　", "丁", "戊己", "庚", "辛壬癸", "子"]
AFTER = 1  # the change comes after the feature of this index


class Reader(velmorpy.MapGisFile):
    """A subclass the cases may modify, with bytesToStr a static method of its own (the
    module's operation, so that it still runs natively until a case changes it)."""

    bytesToStr = staticmethod(velmorpy.VelmorBase.bytesToStr)


@pytest.fixture
def twins(tmp_path):
    vf = mw.VectorFile("polygon", FIELDS)
    arc = vf.add_arc([(0, 0), (1, 0), (1, 1), (0, 0)], start=1, finish=1)
    for k, text in enumerate(TEXTS):
        vf.add_polygon([arc], attributes={"名称": text, "N": k, "备注": TEXTS[-1 - k]}, FillColor=1)
    path = str(mw.write(tmp_path / "f.wp", vf.build()))

    def make(encoding=None, slots=False):
        """A reader and its twin, each of a class of its own (a case may modify it).
        With `slots`, a class with a slot of its own, whose instances keep their
        attributes in their dictionary alone (the interpreter reports every change of
        it), rather than inline beside it."""
        pair = []
        for _ in range(2):
            namespace = {"bytesToStr": staticmethod(velmorpy.VelmorBase.bytesToStr)}
            if slots:
                namespace["__slots__"] = ("extra",)
            cls = type("Reader", (Reader,), namespace)
            pair.append(cls(path))
            if encoding is not None:
                pair[-1].Encoding = encoding
        return pair

    return make


def run_with_change(make, change, undo, tmp_path):
    """The export and the iteration of readers from `make()` against the reference on
    their twins, each with `change(r)` after feature AFTER and `undo()` after each run.
    Returns the features iterated and the iteration's exception."""
    reader, twin = make()
    for r in (reader, twin):
        r.subscribe("progress", lambda message, r=r: change(r) if message["index"] == AFTER else None)
    try:
        assert_export_like_reference(reader, twin, tmp_path, between=undo)
    finally:
        undo()

    reader, twin = make()
    features, error = stepped(reader.getFeature(), change, reader)
    undo()
    expected, expected_error = stepped(reference.features(twin), change, twin)
    undo()
    assert same_error(error, expected_error), (error, expected_error)
    assert bitwise(features) == bitwise(expected)
    return features, error


def stepped(generator, change, reader):
    out = []
    try:
        for feature in generator:
            out.append(feature)
            if len(out) == AFTER + 1:
                change(reader)
    except Exception as e:  # noqa: BLE001 - compared by the caller
        return out, e
    return out, None


def names(features):
    return [f["properties"]["名称"]["value"] for f in features]


# --- the reader's own state ------------------------------------------------------------------


def set_encoding(r, value):
    # A statement, so that the interpreter stores it as it stores attributes of a hot loop.
    r.Encoding = value


def encoding_by_statement(r):
    for _ in range(8):
        set_encoding(r, "gbk")
    set_encoding(r, "utf-8")


def new_dictionary(r):
    r.__dict__ = dict(r.__dict__, Encoding="utf-8")


def fields_reversed_in_new_struct(r):
    r.FieldStruct = dict(r.FieldStruct, fields=r.FieldStruct["fields"][::-1])


def fields_replaced_in_struct(r):
    r.FieldStruct["fields"] = r.FieldStruct["fields"][:1]


def bytes_to_str_on_instance(r):
    r.bytesToStr = lambda data, encoding: "<" + data.decode("gb2312", "ignore") + ">"


def bytes_to_str_on_class(r):
    type(r).bytesToStr = staticmethod(lambda data, encoding: "<class>")


def static_method_given_another_function(r):
    # The class's namespace keeps the same object: only the static method changes.
    type(r).__dict__["bytesToStr"].__init__(lambda data, encoding: "<same object>")


def encoding_made_a_property(r):
    type(r).Encoding = property(lambda self: "utf-8")


READER_CHANGES = {
    "Encoding set by a statement": (encoding_by_statement, "utf-8"),
    "Encoding set through vars()": (lambda r: vars(r).__setitem__("Encoding", "utf-8"), "utf-8"),
    "Encoding set by setattr": (lambda r: setattr(r, "Encoding", "utf-8"), "utf-8"),
    "Encoding deleted": (lambda r: delattr(r, "Encoding"), AttributeError),
    "another __dict__": (new_dictionary, "utf-8"),
    "FieldStruct replaced": (fields_reversed_in_new_struct, "reversed"),
    "fields replaced in FieldStruct": (fields_replaced_in_struct, "one field"),
    "bytesToStr set on the instance": (bytes_to_str_on_instance, "<"),
    "bytesToStr set on the class": (bytes_to_str_on_class, "<class>"),
    "the class's static method given another function": (static_method_given_another_function, "<same object>"),
    "Encoding a property of the class": (encoding_made_a_property, "utf-8"),
}


@pytest.mark.parametrize("slots", [False, True], ids=["attributes inline", "attributes in the dictionary"])
@pytest.mark.parametrize("case", list(READER_CHANGES))
def test_changes_of_the_reader_are_seen_from_the_next_record(twins, tmp_path, case, slots):
    change, shows = READER_CHANGES[case]
    features, error = run_with_change(lambda: twins(slots=slots), change, lambda: None, tmp_path)
    before = names(features[:AFTER + 1])
    assert before == ["甲乙丙", "丁"]
    if shows is AttributeError:
        assert isinstance(error, AttributeError)
    elif shows == "utf-8":
        assert names(features[AFTER + 1:]) == [t.encode("gb2312").decode("utf-8", "ignore").rstrip()
                                               for t in TEXTS[AFTER + 1:]]
    elif shows == "reversed":
        assert list(features[-1]["properties"]) == ["备注", "N", "名称"]
    elif shows == "one field":
        assert list(features[-1]["properties"]) == ["名称"]
    else:
        assert all(name.startswith(shows) for name in names(features[AFTER + 1:]))
    assert error is not None or len(features) == len(TEXTS)


# --- the codec registry --------------------------------------------------------------------


class Info(codecs.CodecInfo):
    """Codec information of a class of its own, which a case may modify."""


class Search:
    """Finds the codec named `name`: the gb2312 codec's own decoder in information of
    the class Info (so that the module decodes natively), or after `swap()` a decoder of
    a script."""

    name = "velmor_test_kept"

    def __init__(self, as_tuple=False):
        self.gb2312 = codecs.lookup("gb2312")
        self.swapped = False
        self.as_tuple = as_tuple  # a plain 4-tuple, as the registry also accepts
        self.found = []
        self.dictionaries = []  # dictionaries a case keeps alive

    def __call__(self, name):
        if name != self.name:
            return None
        decode = self.gb2312.decode
        if self.swapped:
            def decode(data, errors="strict"):
                return "<" + self.gb2312.decode(data, errors)[0] + ">", len(data)
        info = Info(self.gb2312.encode, decode, name=self.name)
        if self.as_tuple:
            info = tuple(info)
        self.found.append(info)
        return info

    def info(self):
        return codecs.lookup(self.name)


def rival(name):
    """Another search function, that would find another codec under the name."""
    return codecs.lookup("utf-8") if name == Search.name else None


@pytest.fixture
def search(request):
    found = Search(getattr(request, "param", False))
    codecs.register(found)
    yield found
    codecs.unregister(found)  # also empties the registry's cache


def another_dictionary(search):
    info = search.info()
    info.__dict__ = dict(info.__dict__, _is_text_encoding=False)


def restore_dictionary(search):
    info = search.info()
    info.__dict__ = {k: v for k, v in info.__dict__.items() if k != "_is_text_encoding"}


class NotText(codecs.CodecInfo):
    """Codec information that names no text encoding."""

    _is_text_encoding = False


def class_changed(search):
    search.info().__class__ = NotText


def class_restored(search):
    info = search.info()
    if type(info) is NotText:
        info.__class__ = Info


def dictionary_replaced_old_kept(search):
    """Another dictionary, while the one before lives on (so that letting go of it
    reports nothing)."""
    info = search.info()
    search.dictionaries.append(info.__dict__)
    info.__dict__ = dict(info.__dict__, _is_text_encoding=False)


CODEC_CHANGES = {
    # change(search), undo(search), what shows after the change
    "search function unregistered and registered again": (
        lambda s: (setattr(s, "swapped", True), codecs.unregister(s), codecs.register(s)),
        lambda s: (setattr(s, "swapped", False), codecs.unregister(s), codecs.register(s)), "<"),
    "a search function registered later is not asked": (
        lambda s: codecs.register(rival), lambda s: codecs.unregister(rival), "unchanged"),
    "no text encoding, set on the information": (
        lambda s: setattr(s.info(), "_is_text_encoding", False),
        lambda s: s.info().__dict__.pop("_is_text_encoding", None), LookupError),
    "no text encoding, set on its class": (
        lambda s: setattr(Info, "_is_text_encoding", False),
        lambda s: Info.__dict__.get("_is_text_encoding") is False and delattr(Info, "_is_text_encoding"),
        LookupError),
    "no text encoding, in another dictionary": (another_dictionary, restore_dictionary, LookupError),
    "no text encoding, of another class": (class_changed, class_restored, LookupError),
    "no text encoding, in another dictionary, the first one kept": (
        dictionary_replaced_old_kept, restore_dictionary, LookupError),
}


# Each case with codec information, and where it needs no attribute, with a plain tuple.
CODEC_CASES = [pytest.param(as_tuple, case, id=f"{case}-{'plain tuple' if as_tuple else 'information'}")
               for case in CODEC_CHANGES for as_tuple in (False, True) if not (as_tuple and "text encoding" in case)]


@pytest.mark.parametrize("search, case", CODEC_CASES, indirect=["search"])
def test_changes_of_the_codec_are_seen_from_the_next_record(twins, tmp_path, search, case):
    change, undo, shows = CODEC_CHANGES[case]
    features, error = run_with_change(lambda: twins(search.name), lambda r: change(search), lambda: undo(search),
                                      tmp_path)
    assert names(features[:AFTER + 1]) == ["甲乙丙", "丁"]
    if shows is LookupError:
        assert isinstance(error, LookupError) and "is not a text encoding" in str(error)
        assert len(features) == AFTER + 1
    elif shows == "unchanged":
        assert error is None and names(features) == ["甲乙丙", "丁", "戊己", "庚", "辛壬癸", "子"]
    else:
        assert error is None and all(n.startswith(shows) for n in names(features[AFTER + 1:]))


@pytest.mark.parametrize("change", ["__class__", "__dict__"])
def test_the_own_codec_s_information_given_another_class_or_dictionary(twins, tmp_path, change):
    """The interpreter's own gb2312 information, found in the registry's cache, made one
    of no text encoding by assigning its class or its dictionary (the one before kept
    alive): decoding refuses the name from the next record on."""
    info = codecs.lookup("gb2312")
    saved = info.__dict__

    def changed(r):
        if change == "__class__":
            info.__class__ = NotText
        else:
            info.__dict__ = dict(saved, _is_text_encoding=False)

    def undo():
        info.__class__ = codecs.CodecInfo
        info.__dict__ = saved

    features, error = run_with_change(lambda: twins("gb2312"), changed, undo, tmp_path)
    assert names(features) == ["甲乙丙", "丁"]
    assert isinstance(error, LookupError) and str(error) == (
        "'gb2312' is not a text encoding; use codecs.decode() to handle arbitrary codecs")


def test_a_name_the_cache_lacks_runs_the_search_function_whose_changes_show_at_once(twins, search):
    """The search function is asked at the first text decoded: code of a script, which
    here changes the reader's Encoding, read anew for the next text field of the same
    record. The registry keeps its answer: the function is not asked again."""
    reader, twin = twins(search.name)
    running = []
    original_call = Search.__call__

    def meddling(self, name):
        info = original_call(self, name)
        if info is not None:
            running[-1].Encoding = "utf-8"
        return info

    Search.__call__ = meddling
    try:
        running.append(reader)
        features, error = stepped(reader.getFeature(), lambda r: None, reader)
        assert len(search.found) == 1
        codecs.unregister(search)  # empties the registry's cache
        codecs.register(search)
        running.append(twin)
        expected, expected_error = stepped(reference.features(twin), lambda r: None, twin)
        assert len(search.found) == 2
    finally:
        Search.__call__ = original_call
    assert same_error(error, expected_error), (error, expected_error)
    assert bitwise(features) == bitwise(expected)
    first = features[0]["properties"]
    assert first["名称"]["value"] == "甲乙丙"
    assert first["备注"]["value"] == TEXTS[-1].encode("gb2312").decode("utf-8", "ignore").rstrip()


def test_a_decoder_of_a_script_runs_its_code_which_shows_at_the_next_field(twins, tmp_path):
    """A codec whose decoder is a script's function, which changes the reader's Encoding:
    the next text field of the same record is decoded with the new one."""
    name = "velmor_test_meddling"
    gb2312 = codecs.lookup("gb2312")
    running = []

    def decode(data, errors="strict"):
        running[-1].Encoding = "utf-8"
        return gb2312.decode(data, errors)

    def find(asked):
        return codecs.CodecInfo(gb2312.encode, decode, name=name) if asked == name else None

    codecs.register(find)
    try:
        reader, twin = twins(name)
        running.append(reader)
        features, error = stepped(reader.getFeature(), lambda r: None, reader)
        running.append(twin)
        expected, expected_error = stepped(reference.features(twin), lambda r: None, twin)
        assert same_error(error, expected_error), (error, expected_error)
        assert bitwise(features) == bitwise(expected)

        reader, twin = twins(name)
        running.append(reader)
        out = tmp_path / "out.json"
        reader.saveAsGeoJson(str(out))
        running.append(twin)
        text, expected_error = reference.export(twin)
        assert expected_error is None and out.read_bytes().decode("utf-8") == text
    finally:
        codecs.unregister(find)
    first = features[0]["properties"]
    assert first["名称"]["value"] == "甲乙丙"
    assert first["备注"]["value"] == TEXTS[-1].encode("gb2312").decode("utf-8", "ignore").rstrip()


# --- a value let go of between two fields ------------------------------------------------

class Swapping:
    """A value whose finaliser makes the search function find a decoder of a script's."""

    def __init__(self, search):
        self.search = search

    def __del__(self):
        self.search.swapped = True
        codecs.unregister(self.search)  # also empties the registry's cache
        codecs.register(self.search)


def test_a_value_replaced_by_a_field_of_the_same_name_is_let_go_of_as_code_run(tmp_path, search):
    """Two fields of one name: the first one's value, an object of a script's made by a
    subclass's bytesInteger (for the second feature only), is let go of when the second
    one's value replaces it in the feature's properties, and its __del__ changes the codec
    the code page names. The next text field of the same record is decoded with the codec
    now registered, not as the code page's own codec kept from the text field before; in
    the export too, which lets go of the value where the iteration does."""
    fields = [mw.Field("代码", 1), mw.Field("名称", 0, size=12), mw.Field("代码", 3), mw.Field("备注", 0, size=12)]
    vf = mw.VectorFile("polygon", fields)
    arc = vf.add_arc([(0, 0), (1, 0), (1, 1), (0, 0)], start=1, finish=1)
    for k, text in enumerate(["甲乙丙", "丁", "戊己"]):
        vf.add_polygon([arc], attributes={"代码": k, "名称": text, "备注": text}, FillColor=1)
    path = str(mw.write(tmp_path / "twice.wp", vf.build()))

    class Named(Reader):
        armed = False

        def bytesInteger(self, data=None):
            if self.armed and data == b"\x01":
                return Swapping(search)
            return velmorpy.VelmorBase.bytesInteger(data)

    def unswapped():
        search.swapped = False
        codecs.unregister(search)
        codecs.register(search)

    def armed():
        reader = Named(path)
        reader.Encoding = search.name
        reader.armed = True
        return reader

    outcomes = []
    for read in (velmorpy.MapGisFile.getFeature, reference.features):
        unswapped()
        reader = armed()
        outcomes.append(stepped(read(reader), lambda r: None, reader))
    (features, error), (expected, expected_error) = outcomes
    assert same_error(error, expected_error), (error, expected_error)
    assert bitwise(features) == bitwise(expected)
    assert [(f["properties"]["名称"]["value"], f["properties"]["备注"]["value"]) for f in features] == [
        ("甲乙丙", "甲乙丙"), ("丁", "<丁>"), ("<戊己>", "<戊己>")]

    unswapped()
    assert_export_like_reference(armed(), armed(), tmp_path, between=unswapped)
