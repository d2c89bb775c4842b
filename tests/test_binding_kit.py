"""Operation objects and the argument and result rules every operation follows."""
import inspect

import pytest

import velmorpy
from conftest import traceback_names

Messenger = velmorpy.Messenger
VelmorBase = velmorpy.VelmorBase


def slot(value):
    pass


# --- operation objects ------------------------------------------------------------

OPERATIONS = [
    # class, name, kind, defaults, annotations, signature text
    (Messenger, "__init__", "instance", None, {}, "(self)"),
    (Messenger, "subscribe", "instance", None,
     {"key": "str", "slot": "Callable", "return": "None"},
     "(self, key: 'str', slot: 'Callable') -> 'None'"),
    (Messenger, "unsubscribe", "instance", (None, None),
     {"key": "Union[str, None]", "slot": "Union[Callable, None]", "return": "None"},
     "(self, key: 'Union[str, None]' = None, slot: 'Union[Callable, None]' = None) -> 'None'"),
    (Messenger, "publish", "instance", (None, None),
     {"key": "str", "value": "Any", "return": "None"},
     "(self, key: 'str' = None, value: 'Any' = None) -> 'None'"),
    (VelmorBase, "bytesToStr", "static", ("GB2312",),
     {"data": "bytes", "encoding": "str", "return": "str"},
     "(data: 'bytes', encoding: 'str' = 'GB2312') -> 'str'"),
    (VelmorBase, "bytesInteger", "static", None, {"data": "bytes", "return": "int"},
     "(data: 'bytes') -> 'int'"),
]


@pytest.mark.parametrize("cls, name, kind, defaults, annotations, signature", OPERATIONS,
                         ids=[f"{c.__name__}.{n}" for c, n, *_ in OPERATIONS])
def test_operation_objects_introspect_like_functions(cls, name, kind, defaults, annotations, signature):
    raw = cls.__dict__[name]
    wrapper = {"instance": None, "static": staticmethod, "class": classmethod}[kind]
    function = raw if wrapper is None else raw.__func__
    if wrapper is not None:
        assert type(raw) is wrapper
    assert getattr(cls, name) is function
    assert function.__name__ == name
    assert function.__qualname__ == f"{cls.__qualname__}.{name}"
    assert function.__module__ == "src.velmorpy"
    assert isinstance(function.__doc__, str) and function.__doc__.strip()
    assert function.__defaults__ == defaults
    assert list(function.__annotations__.items()) == list(annotations.items())
    assert str(inspect.signature(function)) == signature


def test_instance_operations_bind_to_their_instance():
    bus = Messenger()
    bound = bus.subscribe
    assert bound.__self__ is bus and bound.__func__ is Messenger.subscribe
    assert bound == bus.subscribe
    assert str(inspect.signature(bound)) == "(key: 'str', slot: 'Callable') -> 'None'"


def test_defaults_are_built_once_and_shared():
    assert Messenger.publish.__defaults__ is Messenger.publish.__defaults__
    assert VelmorBase.bytesToStr.__defaults__[0] is VelmorBase.bytesToStr.__defaults__[0]


def test_static_operations_work_through_class_and_instance():
    assert VelmorBase.bytesToStr(b"A") == VelmorBase().bytesToStr(b"A") == "A"
    assert VelmorBase.bytesInteger(b"\x07") == VelmorBase().bytesInteger(b"\x07") == 7


def test_velmor_base_defines_no_constructor():
    assert "__init__" not in VelmorBase.__dict__
    assert vars(VelmorBase()) == {"subscribers": {}}


# --- argument binding ---------------------------------------------------------------

POSITIONAL = "{}() takes {} {} positional argument{} ({} given)"
bus = Messenger()

CALL_ERRORS = [
    # description, call, message
    ("too few through an instance", lambda: bus.subscribe("k"), POSITIONAL.format("subscribe", "exactly", 3, "s", 2)),
    ("too many through an instance", lambda: bus.subscribe("k", slot, 1), POSITIONAL.format("subscribe", "exactly", 3, "s", 4)),
    ("missing before a keyword", lambda: bus.subscribe(slot=slot), POSITIONAL.format("subscribe", "exactly", 3, "s", 1)),
    ("missing receiver through the class", lambda: Messenger.subscribe(key="k", slot=slot),
     POSITIONAL.format("subscribe", "exactly", 3, "s", 0)),
    ("optional: too many", lambda: bus.publish("k", 1, 2), POSITIONAL.format("publish", "at most", 3, "s", 4)),
    ("static: none given", lambda: VelmorBase.bytesToStr(), POSITIONAL.format("bytesToStr", "at least", 1, "", 0)),
    ("static: too many", lambda: VelmorBase.bytesToStr(b"", "x", 1), POSITIONAL.format("bytesToStr", "at most", 2, "s", 3)),
    ("static: only the optional by keyword", lambda: VelmorBase.bytesToStr(encoding="x"),
     POSITIONAL.format("bytesToStr", "at least", 1, "", 0)),
    ("static exactly one", lambda: VelmorBase.bytesInteger(), POSITIONAL.format("bytesInteger", "exactly", 1, "", 0)),
    ("static exactly one, two given", lambda: VelmorBase.bytesInteger(b"", b""),
     POSITIONAL.format("bytesInteger", "exactly", 1, "", 2)),
    ("constructor with an argument", lambda: Messenger(1), POSITIONAL.format("__init__", "exactly", 1, "", 2)),
    ("overflow before keywords", lambda: bus.publish("k", 1, 2, nonsense=3), POSITIONAL.format("publish", "at most", 3, "s", 4)),
    ("multiple values", lambda: bus.subscribe("k", key="k", slot=slot),
     "subscribe() got multiple values for keyword argument 'key'"),
    ("unexpected keyword", lambda: bus.publish(topic="k"), "publish() got an unexpected keyword argument 'topic'"),
    ("first offending keyword wins", lambda: bus.publish("k", other=1, key="k"),
     "publish() got an unexpected keyword argument 'other'"),
    ("keyword error before a missing one", lambda: VelmorBase.bytesToStr(codec="x"),
     "bytesToStr() got an unexpected keyword argument 'codec'"),
]


@pytest.mark.parametrize("call, message", [c[1:] for c in CALL_ERRORS], ids=[c[0] for c in CALL_ERRORS])
def test_call_errors(call, message):
    with pytest.raises(TypeError) as caught:
        call()
    assert str(caught.value) == message


def test_every_parameter_can_be_given_by_keyword():
    m = Messenger()
    Messenger.subscribe(self=m, key="k", slot=slot)
    assert m.subscribers == {"k": [slot]}
    assert VelmorBase.bytesToStr(encoding="ascii", data=b"ab") == "ab"


# --- exact types --------------------------------------------------------------------

class Text(str):
    pass


class Data(bytes):
    pass


INCORRECT = "Argument '{}' has incorrect type (expected {}, got {})"
TYPE_ERRORS = [
    # call, parameter, expected, got, with note
    (lambda: VelmorBase.bytesToStr(bytearray(b"x")), "data", "bytes", "bytearray", False),
    (lambda: VelmorBase.bytesToStr(memoryview(b"x")), "data", "bytes", "memoryview", False),
    (lambda: VelmorBase.bytesToStr(Data(b"x")), "data", "bytes", "Data", True),
    (lambda: VelmorBase.bytesToStr(b"x", None), "encoding", "str", "NoneType", False),
    (lambda: VelmorBase.bytesToStr(b"x", Text("ascii")), "encoding", "str", "Text", True),
    (lambda: VelmorBase.bytesInteger(True), "data", "bytes", "bool", False),
    (lambda: bus.subscribe(None, slot), "key", "str", "NoneType", False),
    (lambda: bus.subscribe(Text("k"), slot), "key", "str", "Text", True),
    (lambda: bus.unsubscribe(5), "key", "str", "int", False),
    (lambda: bus.publish(b"k"), "key", "str", "bytes", False),
]


@pytest.mark.parametrize("call, param, expected, got, noted", TYPE_ERRORS,
                         ids=[f"{p}-{g}" for _, p, _, g, _ in TYPE_ERRORS])
def test_exact_type_refusals(call, param, expected, got, noted):
    with pytest.raises(TypeError) as caught:
        call()
    assert str(caught.value) == INCORRECT.format(param, expected, got)
    notes = getattr(caught.value, "__notes__", [])
    assert len(notes) == (1 if noted else 0)
    if noted:
        assert "subclass" in notes[0]


def test_none_passes_where_the_default_is_none():
    m = Messenger()
    calls = []
    m.subscribe("k", calls.append)
    # None reaches the body as the key: looked up as given, found only where a script put it.
    assert m.publish(None) is None
    assert calls == []
    m.subscribers[None] = [calls.append]
    assert m.publish(None, 5) is None
    assert calls == [5]
    # ... and for unsubscribe, a None key clears every subscription.
    assert m.unsubscribe(None, None) is None
    assert m.subscribers == {}
    m.subscribe("k", calls.append)
    assert m.unsubscribe(None) is None
    assert m.subscribers == {}


def test_first_failing_parameter_is_reported():
    with pytest.raises(TypeError, match="Argument 'data'"):
        VelmorBase.bytesToStr(bytearray(b""), None)


def test_unchecked_parameters_accept_anything():
    m = Messenger()
    received = []
    m.subscribe("k", received.append)
    m.publish("k", [1, 2])            # "Any"
    m.unsubscribe("k", received.append)  # "Union[Callable, None]"
    assert received == [[1, 2]]


# --- traceback entries --------------------------------------------------------------

def test_every_exception_leaving_an_operation_names_it():
    with pytest.raises(TypeError) as binding_error:
        bus.subscribe()
    assert "src.velmorpy.Messenger.subscribe" in traceback_names(binding_error.value)
    with pytest.raises(TypeError) as body_error:
        Messenger().unsubscribe("never")
    assert "src.velmorpy.Messenger.unsubscribe" in traceback_names(body_error.value)
    with pytest.raises(LookupError) as codec_error:
        VelmorBase.bytesToStr(b"abc", "no-such-codec")
    assert traceback_names(codec_error.value)[-1] == "src.velmorpy.VelmorBase.bytesToStr"


def test_nested_operations_each_add_their_entry():
    class Deep(Messenger):
        pass

    outer = Messenger()
    inner = Deep()
    outer.subscribe("k", lambda value: inner.subscribe("", slot))  # an Exception: printed, not raised
    outer.subscribe("x", lambda value: (_ for _ in ()).throw(KeyboardInterrupt))
    with pytest.raises(KeyboardInterrupt) as caught:
        outer.publish("x")
    assert traceback_names(caught.value).count("src.velmorpy.Messenger.publish") == 1
