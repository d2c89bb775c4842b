"""publish while its slots change the list they are on.

Every entry still in the key's list when its turn comes is called once per publication,
in list order: each step calls the first entry of the live list that this publication
has not called yet. An entry has been called when it is the same slot as one called, as
`in` tells a slot in a list, identity first, then `==`: the slot called that is the
entry; failing that, the first slot called (in the order of first calls) that equals it.
Two bound methods of one function on one object are one slot, although each read of the
attribute makes a new object; so are two objects of a class whose own __eq__ makes them
equal, which is called as that search calls it. A slot called n times counts as called
at its first n places. A Python transcription of that rule (reference_publish below) is
the measure: the module must call the same slots and make the same comparisons, in the
same order, as the transcription, on a table of named cases and on seeded random
sequences of changes, for every class that carries the bus and for the export's progress
messages."""
import random

import pytest

import velmorpy
from tests.support import mapgis_writer as mw

Messenger = velmorpy.Messenger


def called_slot(called, entry):
    """The place in `called` of the slot `entry` is, or None: the slot called that is
    `entry`; failing that, the first that equals it (the called slot on the left)."""
    for place, (slot, times) in enumerate(called):
        if slot is entry:
            return place
    for place, (slot, times) in enumerate(called):
        if slot == entry:
            return place
    return None


def reference_publish(self, key=None, value=None):
    """publish, transcribed: each step reads the list's length, then its entries from the
    first, and calls the first one not yet called."""
    if key not in self.subscribers:
        return
    slots = self.subscribers[key]
    called = []  # [the object of a slot's first call, the times the slot was called]
    while True:
        seen = [0] * len(called)  # the places of each slot met in this step
        for i in range(len(slots)):
            entry = slots[i]
            place = called_slot(called, entry)
            if place is None:
                called.append([entry, 1])
                break
            seen[place] += 1
            if seen[place] > called[place][1]:
                called[place][1] += 1
                break
        else:
            return
        try:
            entry(value)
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


def _toggle_comparison(bus, live, s):
    """Gives the class of "p" a comparison of its own, or takes it away."""
    plain = s["Plain"]
    if "__eq__" in plain.__dict__:
        del plain.__eq__
    else:
        plain.__eq__ = s["equal_to_z"]


def _toggle_class(bus, live, s):
    """Gives "p" the class with a comparison of its own, or the one without."""
    p = s["p"]
    p.__class__ = s["PlainEqual"] if type(p) is s["Plain"] else s["Plain"]


class Handler:
    """The slots "h" and "m": each read gives a new bound method of the one handler,
    equal to those read before."""

    def __init__(self, act):
        self.act = act

    def h(self, value):
        self.act("h")

    def m(self, value):
        self.act("m")


class Equal:
    """The slot "q": each read gives a new object, equal by its class's own __eq__ to those
    read before. Its comparisons are logged."""

    def __init__(self, name, act, log):
        self.__name__ = name
        self.act, self.log = act, log

    def __call__(self, value):
        self.act(self.__name__)

    def __eq__(self, other):
        self.log.append(f"{self.__name__}={getattr(other, '__name__', '?')}")
        return self.__name__ == other.__name__ if isinstance(other, Equal) else NotImplemented

    def __hash__(self):
        return hash(self.__name__)


def plain_classes(act, log):
    """The class of the slot "p", one object read again and again, which compares by
    identity until a slot gives it a comparison (equal to "z", logged); and a class with
    that comparison, which a slot may give "p" instead."""

    def equal_to_z(self, other):
        log.append(f"p={getattr(other, '__name__', '?')}")
        return other is self or getattr(other, "__name__", None) == "z"

    class Plain:
        def __init__(self):
            self.__name__ = "p"

        def __call__(self, value):
            act("p")

    class PlainEqual(Plain):
        __eq__ = equal_to_z
        __hash__ = object.__hash__

    return Plain, PlainEqual, equal_to_z


class SlotTable(dict):
    """The slots by name: functions, "h" and "m" read anew as bound methods, "q" made anew."""

    def __getitem__(self, name):
        if name in ("h", "m"):
            return getattr(dict.__getitem__(self, "handler"), name)
        if name == "q":
            return dict.__getitem__(self, "make_equal")()
        return dict.__getitem__(self, name)


def run(bus, container, initial, program, publications=1, limit=60):
    """Subscribes `initial` (names) to "k" of `bus` in a `container`, and publishes. Slot
    `name` does program[name] on every call; slot "x" raises ValueError. Returns the names
    called in each publication (with "stop" where the limit ended one), the names left
    in the list and the comparisons of slots with a comparison of their own, in order."""
    calls = []
    compared = []
    slots = SlotTable()

    def act(name):
        calls[-1].append(name)
        if len(calls[-1]) > limit:
            raise Stop
        for action in program.get(name, ()):
            action(bus, backing(container_now), slots)
        if name == "x":
            raise ValueError("x failed")

    def make(name):
        def slot(value):
            act(name)
        slot.__name__ = name
        return slot

    slots["make"] = make
    for name in "abcdexz":
        slots[name] = make(name)
    slots["handler"] = Handler(act)
    slots["make_equal"] = lambda: Equal("q", act, compared)
    plain, plain_equal, equal_to_z = plain_classes(act, compared)
    slots.update(Plain=plain, PlainEqual=plain_equal, equal_to_z=equal_to_z, p=plain())
    container_now = container([slots[name] for name in initial])
    bus.subscribers = {"k": container_now}
    for n in range(publications):
        calls.append([])
        try:
            bus.publish("k", n)
        except Stop:
            calls[-1].append("stop")
    return calls, [getattr(s, "__name__", "?") for s in backing(container_now)], compared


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
    # Bound methods: each read of h or m is a new object, equal to the one listed.
    ("the bound method h resubscribes itself", "hb", {"h": [_unsubscribe("h"), _subscribe("h")]}, "hb"),
    ("b unsubscribes and subscribes the bound method h again", "hbc",
     {"b": [_unsubscribe("h"), _subscribe("h")]}, "hbc"),
    ("b moves the bound method h to the end", "hbc", {"b": [_to_end("h")]}, "hbc"),
    ("the bound method h listed twice", "hbh", {}, "hbh"),
    ("the bound method h removes the bound method m", "hmb", {"h": [_unsubscribe("m")]}, "hb"),
    ("the bound method h adds a place of itself at the end on every call", "hb", {"h": [_append("h")]},
     "hb" + "h" * 59 + "stop"),
    # q: each read is a new object that its class's own __eq__ makes equal to the others.
    ("q resubscribes itself", "qb", {"q": [_unsubscribe("q"), _subscribe("q")]}, "qb"),
    ("b moves q to the end", "aqbc", {"b": [_to_end("q")]}, "aqbc"),
    ("a adds a second place of q at the front", "qab", {"a": [_insert(0, "q")]}, "qaqb"),
    # p: one object whose comparison a slot changes during the publication.
    ("a gives the class of p a comparison making z equal to p, and puts z at the front", "pab",
     {"a": [_toggle_comparison, _insert(0, "z")]}, "papb"),
    ("a gives p a class with a comparison making z equal to it, and puts z at the front", "pab",
     {"a": [_toggle_class, _insert(0, "z")]}, "papb"),
    ("z gives the class of p a comparison making p equal to z", "zpa", {"z": [_toggle_comparison]}, "zpa"),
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


# The names of a random case: functions alone; and with bound methods (h, m), new equal
# objects (q) and an object whose comparison the slots change (p).
POOLS = {
    "functions": ("abcdexz", ACTIONS),
    "bound methods and equal objects": ("abhmpqxz", ACTIONS + [lambda r, names: _toggle_comparison,
                                                              lambda r, names: _toggle_class]),
}


def random_case(r, names="abcdexz", actions=ACTIONS):
    initial = [r.choice(names) for _ in range(r.randrange(7))]
    program = {}
    for name in names:
        if r.random() < 0.6:
            program[name] = [r.choice(actions)(r, names) for _ in range(r.randrange(1, 4))]
    return initial, program


@pytest.mark.parametrize("pool", POOLS.values(), ids=POOLS.keys())
@pytest.mark.parametrize("container", CONTAINERS.values(), ids=CONTAINERS.keys())
def test_random_changes_agree_with_the_transcription(container, pool, capsys):
    r = random.Random(25)
    for case in range(1500):
        initial, program = random_case(r, *pool)
        expected = run(ReferenceBus(), container, initial, program, publications=2, limit=30)
        printed = capsys.readouterr().out
        assert run(Messenger(), container, initial, program, publications=2, limit=30) == expected, (case, initial)
        assert capsys.readouterr().out == printed


# Callables of the interpreter's own types that a script reads anew, each read a new
# object equal to the one listed: read(log, kept) gives one that appends to `log`.
READ_ANEW = {
    "a built-in method": lambda log, kept: log.append,
    "a method-wrapper": lambda log, kept: kept.__call__,
    "a bound method of a class method": lambda log, kept: Recorder.record,
}


class Recorder:
    log = []

    @classmethod
    def record(cls, value):
        cls.log.append(value)


@pytest.mark.parametrize("read", READ_ANEW.values(), ids=READ_ANEW.keys())
def test_a_callable_of_the_interpreter_read_anew_is_the_slot_called(read, buses):
    for make in [ReferenceBus, *buses]:
        log = Recorder.log = []
        kept = log.append
        bus = make()

        def b(value):
            log.append("b")
            bus.unsubscribe("k", read(log, kept))
            bus.subscribe("k", read(log, kept))

        bus.subscribers = {"k": [read(log, kept), b]}
        bus.publish("k", "x")
        assert log == ["x", "b"]


class Meddling:
    """A slot whose class's own __eq__ does something to the live list, or raises, before
    it answers that it does not know (NotImplemented)."""

    def __init__(self, log, live, action):
        self.__name__ = "m"
        self.log, self.live, self.action = log, live, action

    def __call__(self, value):
        self.log.append("m")

    def __eq__(self, other):
        self.log.append(f"m={getattr(other, '__name__', '?')}")
        self.action(self.live)
        return NotImplemented

    __hash__ = object.__hash__


def _raise_value_error(live):
    raise ValueError("no comparing")


def _delete_last(live):
    if live:
        del live[-1]


MEDDLING = {
    "raises ValueError": _raise_value_error,
    "deletes the last entry": _delete_last,
    "clears the list": list.clear,
    "appends a new slot": lambda live: live.append(lambda value: None) if len(live) < 8 else None,
}


def meddled(bus, container, action):
    """What publish does to [m, a, b, c], m comparing as `action` says: the calls and
    comparisons in order, and the error that left publish."""
    log = []

    def make(name):
        def slot(value):
            log.append(name)
        slot.__name__ = name
        return slot

    live = container([])
    backing(live).extend([Meddling(log, backing(live), action), make("a"), make("b"), make("c")])
    bus.subscribers = {"k": live}
    try:
        bus.publish("k", 1)
    except Exception as error:
        return log, type(error), str(error)
    return log, None, None


@pytest.mark.parametrize("action", MEDDLING.values(), ids=MEDDLING.keys())
@pytest.mark.parametrize("container", CONTAINERS.values(), ids=CONTAINERS.keys())
def test_comparisons_that_change_the_list_or_raise(container, action, buses):
    # The comparisons are the transcription's, in its order; an error of one leaves
    # publish; an exact list shortened meanwhile is read no further than its end.
    expected = meddled(ReferenceBus(), container, action)
    assert expected[0][:2] == ["m", "m=a"]
    for make in buses:
        assert meddled(make(), container, action) == expected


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


class ReferenceReader(velmorpy.MapGisFile):
    publish = reference_publish


@pytest.mark.parametrize("reader_class", [velmorpy.MapGisFile, ReferenceReader], ids=["module", "transcription"])
def test_progress_messages_reach_a_bound_method_that_subscribes_itself_again(reader_class, tmp_path):
    reader = reader_class(point_file(tmp_path / "points.wt", 3))
    calls = []

    class Follower:
        def on_progress(self, message):
            calls.append((message["index"], "h"))
            if len(calls) > 100:
                raise Stop
            reader.unsubscribe("progress", self.on_progress)
            reader.subscribe("progress", self.on_progress)

    reader.subscribe("progress", Follower().on_progress)
    reader.subscribe("progress", lambda message: calls.append((message["index"], "b")))
    reader.saveAsGeoJson(str(tmp_path / "out.json"))
    # Once per message: the method read anew is the slot already called.
    assert calls == [(0, "h"), (0, "b"), (1, "b"), (1, "h"), (2, "b"), (2, "h")]
