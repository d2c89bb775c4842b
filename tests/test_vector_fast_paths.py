"""The feature iteration and the export where a script reaches what the native path
reads: the colour library object of an iteration, a record count or a field name of a
script's making, a key of a script's making in the reader's dictionary, an object whose
finalizer runs when the module lets go of it. Each case runs the module and the
transcription (support/feature_reference.py) on twin readers with the same changes and
requires the same features (or error) and the same exported text (or error): each test
asserts that its outcome equals the transcription's.

The concurrency and memory cases run in a fresh interpreter, with a timeout: two
threads meeting in the first use of the interpreter's own codec, a codec that keeps
what it was given to decode."""

from __future__ import annotations

import gc
import itertools
import json

import pytest

import velmorpy
from support import feature_reference as reference
from support import mapgis_writer as mw
from support.export_check import error_outcome, export_outcomes
from support.vector_reference import bitwise

FIELDS = [mw.Field("名称", 0, size=8), mw.Field("N", 3), mw.Field("D", 5, digits=2), mw.Field("类型", 0, size=6)]


def values(k):
    return {"名称": f"名{k}", "N": k, "D": k / 3, "类型": "林地"}


def line_file(vf):
    vf.add_line([(0, 0), (1, 1)], attributes=values(0), Color=1, SubColor=2)
    vf.add_line([(2, 2)], attributes=values(1), flag=0)
    vf.add_line([(3, 3), (4, 4)], attributes=values(2), SubColor=2, Color=2)
    vf.add_line([(5, 5)], attributes=values(3), Color=1, SubColor=1)
    vf.add_line([(6, 6)], attributes=values(4), Color=2, SubColor=1)


def point_file(vf):
    for k in range(6):
        vf.add_point(k + 0.5, -k, kind=k, text=f"注记{k}" if k in (0, 4, 5) else None,
                     sub={"FontColor": 1 + k % 2} if k == 0 else {"Color": 1 + k % 2} if k in (1, 2, 3) else {},
                     attributes=values(k))
    vf.add_point(9, 9, kind=0, text="末点", attributes=values(6))


def polygon_file(vf):
    a = vf.add_arc([(0, 0), (1, 0), (1, 1)], start=1, finish=2)
    b = vf.add_arc([(1, 1), (0, 1), (0, 0)], start=2, finish=1)
    c = vf.add_arc([(5, 5), (6, 5), (5, 5)], start=0, finish=0)
    vf.add_polygon([a, b, 0, c], attributes=values(0), FillColor=1, PatternColor=2)
    vf.add_polygon([-b, -a], attributes=values(1), FillColor=2, PatternColor=1)
    vf.add_polygon([c], attributes=values(2), FillColor=1, PatternColor=1)
    vf.add_polygon([a, b], attributes=values(3), FillColor=2, PatternColor=2)


FILES = {"line": line_file, "point": point_file, "polygon": polygon_file}
COLOURS = [(0, 255, 0, 0, 0, 0), (9, 0, 0, 200, 0, 0), (0, 0, 0, 0, 0, 15)]


@pytest.fixture
def twins(tmp_path):
    """twins(kind, cls=MapGisFile) -> (reader, reader of the transcription) on one file."""
    library = mw.write(tmp_path / "Pcolor.lib", mw.colour_library(COLOURS))

    def make(kind, cls=velmorpy.MapGisFile):
        vf = mw.VectorFile(kind, FIELDS)
        FILES[kind](vf)
        path = mw.write(tmp_path / f"f.{kind}", vf.build())
        return cls(str(path), str(library)), cls(str(path), str(library))

    return make


def outcome(iterator):
    """What an iteration gives: its features (bitwise) and the error that ended it."""
    features = []
    try:
        for feature in iterator:
            features.append(feature)
    except Exception as error:  # noqa: BLE001 - compared by the caller
        return bitwise(features), error_outcome(error)
    return bitwise(features), None


def detached(value):
    """`value` (made by bitwise) with every text an exact str: it holds none of the
    feature's own objects, so that what a feature alone holds is let go of with it."""
    if isinstance(value, str):
        return str.__str__(value)
    if isinstance(value, (list, tuple)):
        return type(value)(detached(v) for v in value)
    return value


def step_outcome(iterator):
    """The next feature (bitwise, detached) or None, and the error the step raised."""
    try:
        return detached(bitwise(next(iterator))), None
    except StopIteration:
        return None, None
    except Exception as error:  # noqa: BLE001 - compared by the caller
        return None, error_outcome(error)


def steps_alongside(reader, twin, between):
    """(step, our outcome, the transcription's outcome) for each step of both iterations
    until ours ends, `between(reader, step)` run on each reader after each of its
    features; no feature is kept."""
    ours, theirs = reader.getFeature(), reference.features(twin)
    for step in itertools.count():
        a, b = step_outcome(ours), step_outcome(theirs)
        yield step, a, b
        if a[0] is None:
            return
        between(reader, step)
        between(twin, step)


# --- the colour library object of an iteration -----------------------------------------------

LIBRARY_CHANGES = {
    "count 0": lambda lib: setattr(lib, "count", 0),
    "count 1": lambda lib: setattr(lib, "count", 1),
    "records replaced": lambda lib: setattr(lib, "_MapGisColorLib__ColorBuffer",
                                            mw.colour_record((0, 0, 255, 0, 0, 0)) * 3),
    "HEX on the instance": lambda lib: setattr(lib, "HEX", lambda index=1, defaultColor="#000000": f"#{index}!"),
    "RGB on the instance": lambda lib: setattr(lib, "RGB", lambda index=1, defaultColor=(0, 0, 0): (index, 2, 3)),
    "record layout on the instance": lambda lib: setattr(lib, "_MapGisColorLib__PcolorLibBody", "<4B2B26x"),
}


def libraries_made(monkeypatch, how):
    """The colour library objects the iterations make, in order, reached as a script
    reaches them: a subclass put in the module's place, or the collector's list."""
    if how == "subclass":
        made = []

        class Recording(velmorpy.MapGisColorLib):
            def __init__(self, name=None):
                made.append(self)
                super().__init__(name)

        monkeypatch.setattr(velmorpy, "MapGisColorLib", Recording)
        return lambda: made
    # Held, so that no object made later can take the place of one of them.
    before = [o for o in gc.get_objects() if type(o) is velmorpy.MapGisColorLib]
    return lambda: [o for o in gc.get_objects()
                    if type(o) is velmorpy.MapGisColorLib and not any(o is b for b in before)]


@pytest.mark.parametrize("how", ["subclass", "collector"])
@pytest.mark.parametrize("kind", ["line", "polygon", "point"])
@pytest.mark.parametrize("change", list(LIBRARY_CHANGES))
def test_colour_answers_follow_the_library_object(twins, monkeypatch, how, kind, change):
    reader, twin = twins(kind)
    libraries = libraries_made(monkeypatch, how)
    ours, theirs = reader.getFeature(), reference.features(twin)
    assert bitwise(next(ours)) == bitwise(next(theirs))
    made = libraries()
    assert len(made) == 2
    for library in made:
        LIBRARY_CHANGES[change](library)
    assert outcome(ours) == outcome(theirs)


@pytest.mark.parametrize("kind", ["line", "polygon"])
@pytest.mark.parametrize("change", list(LIBRARY_CHANGES))
def test_colour_answers_follow_the_library_object_during_the_export(twins, tmp_path, monkeypatch, kind, change):
    reader, twin = twins(kind)
    libraries = libraries_made(monkeypatch, "subclass")
    for r in (reader, twin):
        r.subscribe("progress", lambda message: LIBRARY_CHANGES[change](libraries()[-1])
                    if message["index"] == 1 else None)
    ours, theirs = export_outcomes(reader, twin, tmp_path)
    assert ours == theirs


# --- conversions and comparisons of a script's objects ------------------------------------------

class Count:
    """A record count whose conversion to an index gives the reader another layout."""

    def __init__(self, reader, name, layout, count):
        self.reader, self.name, self.layout, self.count = reader, name, layout, count

    def __index__(self):
        setattr(self.reader, "_MapGisFile__" + self.name, self.layout)
        return self.count


LONGER = {"line": ("FeaturePolyline", "<2B5i1h2B1i1f1B2f3i1h4x"),
          "point": ("FeaturePointHead", "<1B1h1i2d8s1b1B2x"),
          "polygon": ("FeaturePolygon", "<1B3i1h2f1h1i1B1h8s4x")}


@pytest.mark.parametrize("kind", ["line", "point", "polygon"])
def test_a_record_count_converted_by_a_script_is_code_run(twins, tmp_path, kind):
    reader, twin = twins(kind)
    name, layout = LONGER[kind]
    for r in (reader, twin):
        r.RecordCount = Count(r, name, layout, r.RecordCount)
    assert outcome(reader.getFeature()) == outcome(reference.features(twin))
    for r in (reader, twin):
        setattr(r, "_MapGisFile__" + name, getattr(type(r), "_MapGisFile__" + name))
    ours, theirs = export_outcomes(reader, twin, tmp_path)
    assert ours == theirs


class Name(str):
    """A field name whose hashing switches the reader's code page, counting its calls."""

    def __new__(cls, text, reader, log):
        self = super().__new__(cls, text)
        self.reader, self.log = reader, log
        return self

    def __hash__(self):
        self.log.append(str(self))
        self.reader.Encoding = "utf-8" if self.reader.Encoding != "utf-8" else "GB2312"
        return super().__hash__()

    def __eq__(self, other):
        return str.__eq__(self, other)


@pytest.mark.parametrize("kind", ["line", "point", "polygon"])
def test_field_names_of_a_script_are_hashed_where_the_dictionaries_are_built(twins, tmp_path, kind):
    reader, twin = twins(kind)
    logs = [[], []]
    for r, log in zip((reader, twin), logs):
        r.FieldStruct["fields"][0]["name"] = Name("名称", r, log)
    assert outcome(reader.getFeature()) == outcome(reference.features(twin))
    assert logs[0] == logs[1] and logs[0]
    for log in logs:
        log.clear()
    ours, theirs = export_outcomes(reader, twin, tmp_path)
    assert ours == theirs
    assert logs[0] == logs[1] and logs[0]


# --- what a script runs inside a read or a drop --------------------------------------------------

def move_texts(reader):
    """A new section directory whose text and vertex section starts one byte further
    on than the file's: the same directory whenever it is called."""
    heads = list(reader._featureDataHeads)
    start, count, end_flag = reader.__dict__.setdefault("original_texts", heads[1])
    heads[1] = (start + 1, count, end_flag)
    reader._featureDataHeads = heads


class CollidingName:
    """A key of the reader's dictionary with the hash of a name it holds: every lookup of
    that name compares it, and the first comparison moves the text section."""

    def __init__(self, name, reader):
        self.name, self.reader = name, reader

    def __hash__(self):
        return hash(self.name)

    def __eq__(self, other):
        if other == self.name:
            move_texts(self.reader)
        return False


@pytest.mark.parametrize("kind, name", [("point", "TimeStamp"), ("point", "_MapGisFile__FeaturePointString"),
                                        ("line", "Encoding"), ("line", "FieldStruct"), ("line", "StyleItems"),
                                        ("polygon", "_MapGisFile__Topology")])
def test_a_key_compared_in_the_readers_dictionary_is_code_run(twins, kind, name):
    reader, twin = twins(kind)
    for r in (reader, twin):
        value = vars(r).pop(name, None)
        vars(r)[CollidingName(name, r)] = None
        if value is not None:
            vars(r)[name] = value
    assert outcome(reader.getFeature()) == outcome(reference.features(twin))


class Stamp(str):
    """A time stamp whose finalizer moves the reader's text section."""

    def __new__(cls, text, reader):
        self = super().__new__(cls, text)
        self.reader = reader
        return self

    def __del__(self):
        move_texts(self.reader)


def new_stamp(reader, step=0):
    reader.TimeStamp = Stamp(f"t{step}", reader)


@pytest.mark.parametrize("kind", ["point", "line", "polygon"])
def test_a_time_stamp_finalised_between_features(twins, kind):
    reader, twin = twins(kind)
    for r in (reader, twin):
        new_stamp(r)
    features = 0
    for step, ours, theirs in steps_alongside(reader, twin, new_stamp):
        assert ours == theirs, step
        features += ours[0] is not None
    assert features >= 2


@pytest.mark.parametrize("kind", ["point", "line", "polygon"])
def test_a_time_stamp_finalised_during_the_export(twins, tmp_path, kind):
    reader, twin = twins(kind)
    for r in (reader, twin):
        new_stamp(r)
        r.subscribe("progress", lambda message, r=r: new_stamp(r, message["index"] + 1))
    ours, theirs = export_outcomes(reader, twin, tmp_path)
    assert ours == theirs


# --- a layout text with a lone surrogate ------------------------------------------------------------

# A layout of each kind of file that its features are read with.
SURROGATE_LAYOUTS = {"line": "FeaturePolyline", "point": "FeaturePointHead", "polygon": "Topology"}


@pytest.mark.parametrize("kind", ["line", "point", "polygon"])
def test_a_layout_with_a_lone_surrogate_is_none_of_the_class(twins, tmp_path, error_handlers, kind):
    """The class's own layout text with a lone surrogate in the place of its last letter: a
    "strict" error handler of a script's that answers that letter would give it the own
    layout's UTF-8, but struct, which the layout is handed to, takes only ASCII and
    refuses it."""
    name = "_MapGisFile__" + SURROGATE_LAYOUTS[kind]
    own = getattr(velmorpy.MapGisFile, name)
    error_handlers("strict", lambda error: (own[-1], error.end))
    reader, twin = twins(kind)
    for r in (reader, twin):
        setattr(r, name, own[:-1] + chr(0xDC00 + ord(own[-1])))
    ours = outcome(reader.getFeature())
    assert ours == outcome(reference.features(twin))
    assert ours[1][0] is UnicodeEncodeError
    ours, theirs = export_outcomes(reader, twin, tmp_path)
    assert ours == theirs


# --- in a fresh interpreter -------------------------------------------------------------------------

THREADS_AT_THE_FIRST_CODEC_USE = """
import sys, threading, time
import velmorpy
assert "_codecs_cn" not in sys.modules

entered = threading.Event()

class Slow:
    # Lets the other thread run while an import of the codec's modules is under way.
    seen = set()
    def find_spec(self, name, path=None, target=None):
        if name in ("_codecs_cn", "encodings.gb2312") and name not in self.seen:
            self.seen.add(name)
            entered.set()
            time.sleep(0.3)
        return None

sys.meta_path.insert(0, Slow())
results = []

def run():
    reader = velmorpy.MapGisFile({path!r}, None, "utf-8")
    reader.Encoding = "gb2312"
    results.append([f["properties"]["name"]["value"] for f in reader.getFeature()])

first = threading.Thread(target=run)
first.start()
entered.wait()
second = threading.Thread(target=run)
second.start()
first.join()
second.join()
assert results == [["名0", "名1", "名2"]] * 2, results
print("ok")
"""


def test_two_threads_meeting_at_the_first_use_of_the_own_codec(run_python, tmp_path):
    vf = mw.VectorFile("line", [mw.Field("name", 0, size=8)])
    for k in range(3):
        vf.add_line([(k, k)], attributes={"name": f"名{k}"})
    path = mw.write(tmp_path / "f.wl", vf.build())
    done = run_python(THREADS_AT_THE_FIRST_CODEC_USE.format(path=str(path)), check=False)
    assert done.returncode == 0 and done.stdout.strip() == "ok", done.stderr[-3000:]


IMPORTS_OF_A_READING = """
import sys
import velmorpy

seen = []

class Watching:
    def find_spec(self, name, path=None, target=None):
        seen.append(name)
        return None

assert "_codecs_cn" not in sys.modules
sys.meta_path.insert(0, Watching())
if {plain!r}:
    texts = [data.decode({encoding!r}) for data in {fields!r}]
else:
    reader = velmorpy.MapGisFile({path!r}, None, {encoding!r})
    texts = [f["properties"]["name"]["value"] for f in reader.getFeature()]
# The codec modules: a reading imports others (the colour library's search, pathlib).
print(repr((texts, [name for name in seen if name.startswith(("encodings", "_codecs", "_multibytecodec"))])))
"""


@pytest.mark.parametrize("encoding", ["cp1252", "big5", "gb2312"])
def test_the_own_codec_check_imports_nothing_a_plain_reading_does_not(run_python, tmp_path, encoding):
    """Whether a code page names the interpreter's own gb2312 codec is asked of the codec
    modules imported already: a finder of a script's sees the imports decoding makes
    (the codec's own module, found through the registry), and no other."""
    import ast
    words = {"cp1252": ["café", "naïve"], "big5": ["中文", "台北"], "gb2312": ["名称", "林地"]}[encoding]
    vf = mw.VectorFile("line", [mw.Field("name", 0, size=8)], encoding=encoding)
    for word in words:
        vf.add_line([(0, 0)], attributes={"name": word})
    path = str(mw.write(tmp_path / "f.wl", vf.build()))
    fields = [word.encode(encoding) for word in words]
    outcomes = [ast.literal_eval(run_python(IMPORTS_OF_A_READING.format(
        plain=plain, encoding=encoding, fields=fields, path=path)).stdout) for plain in (True, False)]
    assert outcomes[1] == outcomes[0] == (words, outcomes[0][1])
    assert ("_codecs_cn" in outcomes[1][1]) == (encoding == "gb2312")


A_CODEC_KEEPING_ITS_INPUT = """
import codecs, sys
sys.path.insert(0, {tests!r})
import velmorpy
from support import mapgis_writer as mw

kept = []

def decode(data, errors="strict"):
    kept.append(data)
    return bytes(data).decode("gb2312", errors), len(data)

def search(name):
    if name == "keeping":
        return codecs.CodecInfo(codecs.lookup("gb2312").encode, decode, name="keeping")
    return None

codecs.register(search)
fields = [mw.Field("名称", 0, size=8), mw.Field("类型", 0, size=6)]
vf = mw.VectorFile({kind!r}, fields)
for k in range(40):
    if {kind!r} == "point":
        vf.add_point(k, k, kind=0, text=f"注记{{k}}", attributes={{"名称": f"名{{k}}", "类型": "林地"}})
    else:
        vf.add_line([(k, k)] * 3, attributes={{"名称": f"名{{k}}", "类型": "林地"}})
path = mw.write(__import__("pathlib").Path({folder!r}) / "f.w", vf.build())
reader = velmorpy.MapGisFile(str(path), None, "keeping")
features = list(reader.getFeature())
reader.saveAsGeoJson({folder!r} + "/out.json")
del features, reader
gc = __import__("gc"); gc.collect()
# What the codec kept stays readable memory of the interpreter's objects.
total = sum(len(bytes(view)) for view in kept)
assert len(kept) >= 80, len(kept)
print("ok")
"""


@pytest.mark.parametrize("kind", ["line", "point"])
def test_a_codec_that_keeps_its_input(run_python, tmp_path, kind):
    from pathlib import Path
    done = run_python(A_CODEC_KEEPING_ITS_INPUT.format(tests=str(Path(__file__).parent), folder=str(tmp_path),
                                                       kind=kind), check=False)
    assert done.returncode == 0 and done.stdout.strip() == "ok", done.stderr[-3000:]


BYTES_WARNINGS_DURING_THE_EXPORT = """
import json, sys, warnings
from pathlib import Path
sys.path.insert(0, {tests!r})
import velmorpy
from support import feature_reference as reference
from support import mapgis_writer as mw

folder = Path({folder!r})
vf = mw.VectorFile("line", [mw.Field("name", 0, size=8), mw.Field("N", 3)])
for k in range(3):
    vf.add_line([(k, k), (k + 1, k + 1)], attributes={{"name": f"n{{k}}", "N": k}})
path = str(mw.write(folder / "f.wl", vf.build()))
described = {{}}
shown = []

def rename_the_field(message, category, *rest):
    shown.append(category.__name__)
    described["field"]["name"] = "renamed"

warnings.simplefilter("always", BytesWarning)
warnings.showwarning = rename_the_field

def outcome(export):
    reader = velmorpy.MapGisFile(path, None, "utf-8")
    # Compared with the codes 0 to 8 for every record: under -b each comparison of bytes
    # with an int shows a warning, through a function of the script's.
    reader.FieldStruct["fields"][0]["typeCode"] = b"0"
    described["field"] = reader.FieldStruct["fields"][0]
    shown.clear()
    return export(reader), list(shown)

def ours(reader):
    reader.saveAsGeoJson(str(folder / "out.json"))
    return (folder / "out.json").read_text(encoding="utf-8")

print(json.dumps([outcome(ours), outcome(lambda reader: reference.export(reader)[0])]))
"""


def test_a_warning_shown_by_a_comparison_of_bytes_is_code_run(run_python, tmp_path):
    # Under python -b, comparing bytes with an int runs the warnings' display, which a
    # script may replace: here it renames the field between two records of the export.
    from pathlib import Path
    done = run_python(BYTES_WARNINGS_DURING_THE_EXPORT.format(tests=str(Path(__file__).parent),
                                                                folder=str(tmp_path)), options=["-b"])
    ours, theirs = json.loads(done.stdout)
    assert ours == theirs
    assert '"renamed"' in ours[0] and len(ours[1]) == 27
