"""The message bus every GIS object carries."""
import functools

import pytest

import velmorpy

Messenger = velmorpy.Messenger


def f(value):
    pass


def g(value):
    pass


class Listener:
    def __init__(self):
        self.received = []

    def method(self, value):
        self.received.append(value)


def test_constructor_gives_each_object_its_own_table():
    a, b = Messenger(), Messenger()
    assert vars(a) == {"subscribers": {}}
    a.subscribe("progress", f)
    assert b.subscribers == {}
    calls = []
    a.subscribe("k", calls.append)
    b.publish("k", 1)
    assert calls == []


def test_subscribe_keeps_one_of_equal_slots():
    m = Messenger()
    listener = Listener()
    m.subscribe("progress", f)
    m.subscribe("progress", f)
    m.subscribe("progress", listener.method)
    m.subscribe("progress", listener.method)  # a fresh bound method equals the stored one
    m.subscribe("other", f)
    assert m.subscribers == {"progress": [f, listener.method], "other": [f]}


class Falsy:
    def __bool__(self):
        return False

    def __call__(self, value):
        pass


class BadTruth:
    def __bool__(self):
        raise ZeroDivisionError("truth")


SUBSCRIBE_ERRORS = [
    (("", None), TypeError, "The [messageSlot] parameter should not be empty."),
    (("k", None), TypeError, "The [messageSlot] parameter should not be empty."),
    (("k", Falsy()), TypeError, "The [messageSlot] parameter should not be empty."),
    (("k", 5), TypeError, "The [messageSlot - 5] parameter must be a callable function."),
    (("k", "text"), TypeError, "The [messageSlot - text] parameter must be a callable function."),
    (("", f), TypeError, "The [messageKey] parameter should not be empty."),
    (("k", BadTruth()), ZeroDivisionError, "truth"),
]


@pytest.mark.parametrize("args, error, message", SUBSCRIBE_ERRORS)
def test_subscribe_refusals_leave_the_table_unchanged(args, error, message):
    m = Messenger()
    with pytest.raises(error) as caught:
        m.subscribe(*args)
    assert str(caught.value) == message
    assert m.subscribers == {}


def test_blank_key_is_a_key():
    m = Messenger()
    m.subscribe(" ", f)
    assert m.subscribers == {" ": [f]}


@pytest.mark.parametrize("args", [(), ("",), (None, f), ("", f)])
def test_unsubscribe_without_key_clears_the_same_table(args):
    m = Messenger()
    table = m.subscribers
    m.subscribe("a", f)
    m.subscribe("b", g)
    m.unsubscribe(*args)
    assert m.subscribers is table and table == {}


def test_unsubscribe_key_and_slot():
    m = Messenger()
    m.subscribe("k", f)
    m.subscribe("k", g)
    m.subscribe("j", f)
    m.unsubscribe("k", f)
    assert m.subscribers == {"k": [g], "j": [f]}
    m.unsubscribe("k", g)
    assert m.subscribers == {"k": [], "j": [f]}
    m.unsubscribe("j")
    assert m.subscribers == {"k": []}
    calls = []
    m.publish("k", calls)


def callable_instance(value):
    pass


class CallableInstance:
    def __call__(self, value):
        pass

    def __str__(self):
        return "a callable instance"


UNSUBSCRIBE_ERRORS = [
    (("never",), "The [messageKey - never] parameter not found."),
    (("k", g), "The [messageSlot - g] parameter not found."),
    (("k", 7), "The [messageSlot - 7] parameter not found."),
    # Callables without __name__ are named by their text form.
    (("k", functools.partial(g, 1)), f"The [messageSlot - {functools.partial(g, 1)}] parameter not found."),
    (("k", CallableInstance()), "The [messageSlot - a callable instance] parameter not found."),
]


@pytest.mark.parametrize("args, message", UNSUBSCRIBE_ERRORS)
def test_unsubscribe_refusals(args, message):
    m = Messenger()
    m.subscribe("k", f)
    with pytest.raises(TypeError) as caught:
        m.unsubscribe(*args)
    assert str(caught.value) == message
    assert m.subscribers == {"k": [f]}


def test_publish_calls_slots_in_order_with_one_argument():
    m = Messenger()
    calls = []
    m.subscribe("k", lambda value: calls.append(("first", value)))
    m.subscribe("k", lambda *args: calls.append(("second",) + args))
    m.publish("k", {"index": 0})
    assert calls == [("first", {"index": 0}), ("second", {"index": 0})]


def test_publish_without_subscribers_calls_nothing_and_changes_nothing():
    m = Messenger()
    assert m.publish("nobody", 1) is None
    assert m.publish() is None
    assert m.subscribers == {}
    calls = []
    m.subscribe("k", calls.append)
    for key in (None, "K", "k "):
        assert m.publish(key, 2) is None
    assert calls == []
    assert m.subscribers == {"k": [calls.append]}


def test_ordinary_slot_errors_are_printed_and_delivery_goes_on(capsys):
    m = Messenger()
    calls = []

    def failing(value):
        raise ValueError("bad")

    m.subscribe("k", failing)
    m.subscribe("k", calls.append)
    m.publish("k", 1)
    assert capsys.readouterr().out == "Error in message slot: bad\n"
    assert calls == [1]


@pytest.mark.parametrize("error", [KeyboardInterrupt, SystemExit, GeneratorExit])
def test_other_slot_errors_stop_the_delivery(error):
    m = Messenger()
    calls = []

    def interrupting(value):
        raise error()

    m.subscribe("k", interrupting)
    m.subscribe("k", calls.append)
    with pytest.raises(error):
        m.publish("k", 1)
    assert calls == []


def test_failing_print_leaves_publish_chained_to_the_slot_error(monkeypatch):
    import sys

    class Broken:
        def write(self, text):
            raise OSError("closed")

    m = Messenger()
    calls = []

    def failing(value):
        raise ValueError("bad")

    m.subscribe("k", failing)
    m.subscribe("k", calls.append)
    monkeypatch.setattr(sys, "stdout", Broken())
    with pytest.raises(OSError) as caught:
        m.publish("k", 1)
    assert isinstance(caught.value.__context__, ValueError)
    assert calls == []


class NoText(Exception):
    def __str__(self):
        raise LookupError("no text")


class NotAText(Exception):
    def __str__(self):
        return 5


@pytest.mark.parametrize("error, raised", [(NoText, LookupError), (NotAText, TypeError)])
def test_failing_text_of_the_slot_error_is_chained_to_it(error, raised):
    import sys

    m = Messenger()
    calls = []

    def failing(value):
        raise error()

    m.subscribe("k", failing)
    m.subscribe("k", calls.append)
    try:
        raise KeyError("outer")
    except KeyError as outer:
        with pytest.raises(raised) as caught:
            m.publish("k", 1)
        # The error being handled around publish is the same again afterwards.
        assert sys.exception() is outer
    assert type(caught.value.__context__) is error
    assert calls == []


def delivery(actions):
    """Subscribes slots a, b, c to "k"; `actions` maps a slot name to what it does
    to the bus when called. Returns the names called in two publications."""
    m = Messenger()
    calls = []
    slots = {}

    def make(name):
        def slot(value):
            calls.append((value, name))
            for action in actions.get(name, ()):
                action(m, slots)
        slot.__name__ = name
        return slot

    for name in "abc":
        slots[name] = make(name)
        m.subscribe("k", slots[name])
    slots["d"] = make("d")
    m.publish("k", 1)
    m.publish("k", 2)
    return [name for value, name in calls if value == 1], [name for value, name in calls if value == 2]


DELIVERIES = [
    ("nothing changes", {}, ["a", "b", "c"], ["a", "b", "c"]),
    ("a removes itself", {"a": [lambda m, s: m.unsubscribe("k", s["a"])]}, ["a", "b", "c"], ["b", "c"]),
    ("b removes a", {"b": [lambda m, s: m.unsubscribe("k", s["a"])]}, ["a", "b", "c"], ["b", "c"]),
    ("a removes c", {"a": [lambda m, s: m.unsubscribe("k", s["c"])]}, ["a", "b"], ["a", "b"]),
    ("a appends d", {"a": [lambda m, s: m.subscribe("k", s["d"])]}, ["a", "b", "c", "d"], ["a", "b", "c", "d"]),
    ("b removes itself and appends d",
     {"b": [lambda m, s: m.unsubscribe("k", s["b"]), lambda m, s: m.subscribe("k", s["d"])]},
     ["a", "b", "c", "d"], ["a", "c", "d"]),
    ("a deletes the key", {"a": [lambda m, s: m.unsubscribe("k")]}, ["a", "b", "c"], []),
    ("a clears everything", {"a": [lambda m, s: m.unsubscribe()]}, ["a", "b", "c"], []),
]


@pytest.mark.parametrize("actions, first, second", [d[1:] for d in DELIVERIES], ids=[d[0] for d in DELIVERIES])
def test_delivery_while_slots_change_the_list(actions, first, second):
    assert delivery(actions) == (first, second)


def test_a_slot_listed_twice_is_called_twice():
    m = Messenger()
    calls = []
    m.subscribe("k", calls.append)
    m.subscribers["k"].append(calls.append)
    m.publish("k", 1)
    assert calls == [1, 1]


def test_table_is_read_afresh():
    m = Messenger()
    m.subscribers = {"k": [f]}
    m.unsubscribe("k", f)
    assert m.subscribers == {"k": []}
    del m.subscribers
    for call in (lambda: m.subscribe("k", f), lambda: m.unsubscribe("k"), lambda: m.publish("k")):
        with pytest.raises(AttributeError):
            call()


def test_equality_errors_propagate():
    class Grumpy:
        def __eq__(self, other):
            raise RuntimeError("no comparing")

        def __call__(self, value):
            pass

        __hash__ = None

    m = Messenger()
    m.subscribe("k", Grumpy())
    with pytest.raises(RuntimeError):
        m.subscribe("k", f)


def test_table_is_read_again_after_a_key_comparison_ran_code():
    m = Messenger()
    seen = []

    class Swapping:
        """Compared with "progress" by the membership test: replaces the table."""

        def __hash__(self):
            return hash("progress")

        def __eq__(self, other):
            m.subscribers = {"progress": [lambda value: seen.append(("new table", value))]}
            return False

    m.subscribers = {Swapping(): [], "progress": [lambda value: seen.append(("old table", value))]}
    m.publish("progress", 1)
    assert seen == [("new table", 1)]


@pytest.mark.parametrize("make", [tuple, type("Slots", (list,), {})], ids=["tuple", "list subclass"])
def test_slots_in_another_sequence_are_called_in_order(make):
    m = Messenger()
    calls = []
    m.subscribers = {"k": make([lambda value: calls.append(("a", value)), lambda value: calls.append(("b", value))])}
    m.publish("k", 1)
    assert calls == [("a", 1), ("b", 1)]
