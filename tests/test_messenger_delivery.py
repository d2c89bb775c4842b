"""publish while its slots change the list they are on.

Every entry still in the key's list when its turn comes is called once per publication,
in list order: each step calls the first entry of the live list that this publication
has not called yet, where an object called n times counts as called at its first n
places. A Python transcription of that rule (reference_publish below) is the measure: the
module must call the same slots in the same order as the transcription, on a table of
named cases and on seeded random sequences of changes, for every class that carries the
bus and for the export's progress messages."""
import random

import pytest

import velmorpy
from tests.support import mapgis_writer as mw

Messenger = velmorpy.Messenger


def reference_publish(self, key=None, value=None):
    """publish, transcribed: each step reads the list's length, then its entries from the
    first, and calls the first one not yet called."""
    if key not in self.subscribers:
        return
    slots = self.subscribers[key]
    called = {}  # id -> (the object, held so that its id names it; the times it was called)
    while True:
        seen = {}
        for i in range(len(slots)):
            slot = slots[i]
            seen[id(slot)] = seen.get(id(slot), 0) + 1
            if seen[id(slot)] > called.get(id(slot), (None, 0))[1]:
                break
        else:
            return
        called[id(slot)] = (slot, called.get(id(slot), (None, 0))[1] + 1)
        try:
            slot(value)
        except Exception as error:
            print("Error in message slot: " + str(error))


class ReferenceBus(Messenger):
    publish = reference_publish


class Stop(BaseException):
    """Ends a publication that the rule itself never ends (a slot adding itself again on
    every call), at the same call for the module and the transcription."""


class Slots:
    """A sequence that is not a list: the slots of a key, read through __len__ and
    __getitem__."""

    def __init__(self, items):
        self.items = list(items)

    def __len__(self):
        return len(self.items)

    def __getitem__(self, i):
        return self.items[i]

    def append(self, item):
        self.items.append(item)

    def remove(self, item):
        self.items.remove(item)


class SlotList(list):
    pass


CONTAINERS = {"list": list, "list subclass": SlotList, "sequence": Slots}


def backing(container):
    return container.items if isinstance(container, Slots) else container


# What a slot may do to the bus: (name, arguments) -> f(bus, live list, slots by name).
def _insert(pos, name):
    return lambda bus, live, s: live.insert(pos, s[name])


def _insert_before(name, before):
    return lambda bus, live, s: live.insert(live.index(s[before]), s[name]) if s[before] in live else None


def _insert_fresh_before(before):
    def act(bus, live, s):
        fresh = s["make"]("new")
        live.insert(live.index(s[before]), fresh)
    return act


def _append(name):
    return lambda bus, live, s: live.append(s[name])


def _delete(pos):
    def act(bus, live, s):
        if live:
            del live[pos % len(live)]
    return act


def _replace(pos, name):
    def act(bus, live, s):
        if live:
            live[pos % len(live)] = s[name]
    return act


def _remove(name):
    return lambda bus, live, s: live.remove(s[name]) if s[name] in live else None


def _to_end(name):
    def act(bus, live, s):
        if s[name] in live:
            live.remove(s[name])
            live.append(s[name])
    return act


def _rotate(bus, live, s):
    if live:
        live.append(live.pop(0))


def _reverse(bus, live, s):
    live.reverse()


def _subscribe(name):
    return lambda bus, live, s: bus.subscribe("k", s[name])


def _unsubscribe(name):
    def act(bus, live, s):
        try:
            bus.unsubscribe("k", s[name])
        except TypeError:  # the key or the slot is gone
            pass
    return act


def _delete_key(bus, live, s):
    if "k" in bus.subscribers:
        bus.unsubscribe("k")


def _clear(bus, live, s):
    bus.unsubscribe()


def _new_table(bus, live, s):
    bus.subscribers = {"k": [s["a"]]}


def run(bus, container, initial, program, publications=1, limit=60):
    """Subscribes `initial` (names) to "k" of `bus` in a `container`, and publishes. Slot
    `name` does program[name] on every call; slot "x" raises ValueError. Returns the names
    called in each publication (with "stop" where the limit ended one) and the names left
    in the list."""
    calls = []
    slots = {}

    def make(name):
        def slot(value):
            calls[-1].append(name)
            if len(calls[-1]) > limit:
                raise Stop
            for action in program.get(name, ()):
                action(bus, backing(container_now), slots)
            if name == "x":
                raise ValueError("x failed")
        slot.__name__ = name
        return slot

    slots["make"] = make
    for name in "abcdexz":
        slots[name] = make(name)
    container_now = container([slots[name] for name in initial])
    bus.subscribers = {"k": container_now}
    for n in range(publications):
        calls.append([])
        try:
            bus.publish("k", n)
        except Stop:
            calls[-1].append("stop")
    return calls, [getattr(s, "__name__", "?") for s in backing(container_now)]


def point_file(path, count):
    vf = mw.VectorFile("point", [mw.Field("I", 2)])
    for n in range(count):
        vf.add_point(n + 0.5, 1.0, attributes={"I": n})
    return str(mw.write(path, vf.build()))


@pytest.fixture(scope="module")
def buses(tmp_path_factory):
    """A new object of each class that carries the bus."""
    points = point_file(tmp_path_factory.mktemp("bus") / "point.wt", 1)
    return [
        Messenger,
        velmorpy.VelmorBase,
        lambda: velmorpy.MapGisProject("/nonexistent/project.mpj"),
        lambda: velmorpy.MapGisColorLib("/nonexistent/Pcolor.lib"),
        lambda: velmorpy.MapGisFile(points),
        velmorpy.Projection,
        velmorpy.MapGrid,
        velmorpy.Geometry,
    ]

# (name, subscribed, what the slots do, called by the rule)
NAMED = [
    ("nothing changes", "abc", {}, "abc"),
    ("b inserts z at the front on every call", "abc", {"b": [_insert(0, "z")]}, "abzc"),
    ("b removes a and inserts z at the front", "abc", {"b": [_remove("a"), _insert(0, "z")]}, "abzc"),
    ("b puts z in a's place", "abc", {"b": [_replace(0, "z")]}, "abzc"),
    ("a resubscribes itself", "abc", {"a": [_unsubscribe("a"), _subscribe("a")]}, "abc"),
    ("a resubscribes itself, alone with b", "ab", {"a": [_unsubscribe("a"), _subscribe("a")]}, "ab"),
    ("b moves a to the end", "abc", {"b": [_to_end("a")]}, "abc"),
    ("b moves itself to the end", "abc", {"b": [_to_end("b")]}, "abc"),
    ("b rotates the list", "abc", {"b": [_rotate]}, "abc"),
    ("b reverses the list", "abc", {"b": [_reverse]}, "abc"),
    ("b inserts z before itself on every call", "abc", {"b": [_insert_before("z", "b")]}, "abzc"),
    ("b inserts a new slot before itself on every call", "abc", {"b": [_insert_fresh_before("b")]}, "abnewc"),
    ("z inserts b before itself", "azc", {"z": [_insert_before("b", "z")]}, "azbc"),
    ("a removes itself", "abc", {"a": [_unsubscribe("a")]}, "abc"),
    ("b removes itself", "abc", {"b": [_unsubscribe("b")]}, "abc"),
    ("b removes a", "abc", {"b": [_unsubscribe("a")]}, "abc"),
    ("c removes a and b", "abcd", {"c": [_unsubscribe("a"), _unsubscribe("b")]}, "abcd"),
    ("a removes c", "abc", {"a": [_unsubscribe("c")]}, "ab"),
    ("a appends d", "abc", {"a": [_subscribe("d")]}, "abcd"),
    ("c appends d", "abc", {"c": [_subscribe("d")]}, "abcd"),
    ("c inserts z at the front", "abc", {"c": [_insert(0, "z")]}, "abcz"),
    ("b removes itself and appends d", "abc", {"b": [_unsubscribe("b"), _subscribe("d")]}, "abcd"),
    ("a listed twice", "aba", {}, "aba"),
    ("a listed twice removes one of its places", "aab", {"a": [_remove("a")]}, "ab"),
    ("b adds a second place of a after it", "abc", {"b": [_insert(2, "a")]}, "abac"),
    ("b adds a second place of a at the front", "abc", {"b": [_insert(0, "a")]}, "abac"),
    ("b adds a second place of itself at the front", "abc",
     {"b": [lambda bus, live, s: live.insert(0, s["b"]) if live.count(s["b"]) == 1 else None]}, "abbc"),
    ("b adds a place of itself at the front on every call", "abc", {"b": [_insert(0, "b")]}, "ab" + "b" * 59 + "stop"),
    ("a deletes the key", "abc", {"a": [_delete_key]}, "abc"),
    ("a clears the table", "abc", {"a": [_clear]}, "abc"),
    ("a replaces the table", "abc", {"a": [_new_table]}, "abc"),
    ("a failing slot", "axb", {}, "axb"),
    ("a failing slot removes itself", "axb", {"x": [_unsubscribe("x")]}, "axb"),
    ("a slot adding itself at the end on every call", "ab", {"b": [_append("b")]}, "ab" + "b" * 59 + "stop"),
]


@pytest.mark.parametrize("subscribed, program, expected", [case[1:] for case in NAMED], ids=[c[0] for c in NAMED])
def test_named_changes_on_every_class_and_sequence(subscribed, program, expected, buses):
    for container in CONTAINERS.values():
        reference = run(ReferenceBus(), container, subscribed, program)
        assert ["".join(names) for names in reference[0]] == [expected]
        for make in buses:
            assert run(make(), container, subscribed, program) == reference


ACTIONS = [
    lambda r, names: _insert(r.randrange(5), r.choice(names)),
    lambda r, names: _append(r.choice(names)),
    lambda r, names: _delete(r.randrange(5)),
    lambda r, names: _replace(r.randrange(5), r.choice(names)),
    lambda r, names: _remove(r.choice(names)),
    lambda r, names: _to_end(r.choice(names)),
    lambda r, names: _insert_before(r.choice(names), r.choice(names)),
    lambda r, names: _rotate,
    lambda r, names: _reverse,
    lambda r, names: _subscribe(r.choice(names)),
    lambda r, names: _unsubscribe(r.choice(names)),
    lambda r, names: _delete_key,
    lambda r, names: _clear,
    lambda r, names: _new_table,
]


def random_case(r):
    names = "abcdexz"
    initial = [r.choice(names) for _ in range(r.randrange(7))]
    program = {}
    for name in names:
        if r.random() < 0.6:
            program[name] = [r.choice(ACTIONS)(r, names) for _ in range(r.randrange(1, 4))]
    return initial, program


@pytest.mark.parametrize("container", CONTAINERS.values(), ids=CONTAINERS.keys())
def test_random_changes_agree_with_the_transcription(container, capsys):
    r = random.Random(25)
    for case in range(1500):
        initial, program = random_case(r)
        expected = run(ReferenceBus(), container, initial, program, publications=2, limit=30)
        printed = capsys.readouterr().out
        assert run(Messenger(), container, initial, program, publications=2, limit=30) == expected, (case, initial)
        assert capsys.readouterr().out == printed


def test_progress_messages_of_the_export_follow_the_rule(tmp_path):
    reader = velmorpy.MapGisFile(point_file(tmp_path / "points.wt", 3))
    calls = []

    def make(name, action=None):
        def slot(message):
            calls.append((message["index"], name))
            if len(calls) > 100:
                raise Stop
            if action:
                action(reader.subscribers["progress"])
        return slot

    z = make("z")
    for slot in (make("a"), make("b", lambda live: live.insert(0, z)), make("c")):
        reader.subscribe("progress", slot)
    reader.saveAsGeoJson(str(tmp_path / "out.json"))
    # Each message reaches z as often as b has put it in front, the last time after b.
    assert [name for index, name in calls if index == 0] == ["a", "b", "z", "c"]
    assert [name for index, name in calls if index == 1] == ["z", "a", "b", "z", "c"]
    assert [name for index, name in calls if index == 2] == ["z", "z", "a", "b", "z", "c"]
