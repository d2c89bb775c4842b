"""The binding kit itself, through its probe module (tests/probe/kit_probe.cpp): the
boundary between C++ and the interpreter, the generator type, the closing step, run-time
dictionary keys, the recursion guards, and what Through and read_attribute find on
instances while scripts change them and their classes."""
import gc
import signal
import sys

import pytest

from conftest import traceback_names
from support.export_check import Colliding


@pytest.fixture(scope="module")
def Probe(kit_probe):
    return kit_probe.Probe


# --- the boundary -------------------------------------------------------------------

BOUNDARY = [
    # what plain C++ throws, the exception a script sees, its text
    ("out_of_range", SystemError,
     "unexpected C++ exception std::out_of_range: basic_string::substr: __pos (which is 10) > this->size() (which is 3)"),
    ("runtime_error", SystemError, "unexpected C++ exception std::runtime_error: plain runtime error"),
    ("int", SystemError, "unexpected C++ exception int"),
    ("bad_alloc", MemoryError, ""),
    ("struct", __import__("struct").error, "unpack requires a buffer of 16 bytes"),
    ("os", OSError, "[Errno 22] Invalid argument"),
    ("enoent", FileNotFoundError, "[Errno 2] No such file or directory"),
    ("unknown", Exception, "unknown kind"),
]


@pytest.mark.parametrize("kind, error, text", BOUNDARY, ids=[case[0] for case in BOUNDARY])
def test_every_cpp_exception_becomes_an_interpreter_exception(Probe, kind, error, text):
    with pytest.raises(error) as caught:
        Probe.raiseCpp(kind)
    assert type(caught.value) is error
    assert str(caught.value) == text
    assert traceback_names(caught.value)[-1] == "src.velmorpy.Probe.raiseCpp"


def test_a_failure_carries_the_entries_of_the_local_functions_it_left(Probe):
    with pytest.raises(ValueError, match="math domain error") as caught:
        Probe.raiseCpp("local")
    assert traceback_names(caught.value)[-3:] == [
        "src.velmorpy.Probe.raiseCpp", "src.velmorpy.Probe.raiseCpp.outer", "src.velmorpy.Probe.raiseCpp.inner"]


def test_os_errors_pick_the_subclass_of_their_errno(Probe):
    with pytest.raises(OSError) as caught:
        Probe.raiseCpp("enoent")
    assert caught.value.errno == 2


# --- generators ---------------------------------------------------------------------

def test_a_generator_looks_like_one(Probe):
    log = []
    items = Probe.count(3, log)
    assert items.__name__ == "count"
    assert items.__qualname__ == "Probe.count"
    assert repr(items).startswith("<generator object Probe.count at ")
    assert iter(items) is items
    assert log == []  # the call only made the generator
    assert list(items) == [0, 1, 2]
    assert log == ["release"]
    assert list(items) == []
    assert log == ["release"]


def test_an_error_releases_first_and_finishes_the_generator(Probe):
    log = []
    items = Probe.count(5, log, 2)
    assert next(items) == 0 and next(items) == 1
    with pytest.raises(ValueError, match="failed at 2") as caught:
        next(items)
    assert log == ["release"]
    assert traceback_names(caught.value)[-1] == "src.velmorpy.Probe.count"
    assert list(items) == []


def test_an_error_of_release_after_an_error_replaces_it_and_chains(Probe):
    log = []
    items = Probe.count(5, log, 1, True)
    next(items)
    with pytest.raises(RuntimeError, match="release failed") as caught:
        next(items)
    assert isinstance(caught.value.__context__, ValueError)
    assert str(caught.value.__context__) == "failed at 1"
    assert log == ["release"]


def test_an_error_of_release_at_the_end_is_raised(Probe):
    items = Probe.count(1, [], -1, True)
    assert next(items) == 0
    with pytest.raises(RuntimeError, match="release failed"):
        next(items)
    assert list(items) == []


def test_close_releases_once_and_finishes(Probe):
    log = []
    items = Probe.count(5, log)
    next(items)
    assert items.close() is None
    assert log == ["release"]
    assert items.close() is None
    assert log == ["release"]
    assert list(items) == []


def test_close_reports_an_error_of_release(Probe):
    items = Probe.count(5, [], -1, True)
    next(items)
    with pytest.raises(RuntimeError, match="release failed"):
        items.close()
    assert list(items) == []


def test_dropping_a_paused_generator_releases_it(Probe):
    log = []
    items = Probe.count(5, log)
    next(items)
    del items
    assert log == ["release"]


def test_an_error_while_finalising_is_reported_as_unraisable(Probe, monkeypatch):
    seen = []
    monkeypatch.setattr(sys, "unraisablehook", seen.append)
    items = Probe.count(5, [], -1, True)
    next(items)
    del items
    assert len(seen) == 1
    assert isinstance(seen[0].exc_value, RuntimeError)
    assert str(seen[0].exc_value) == "release failed"


def test_a_generator_resurrected_while_finalising_is_tracked_again(Probe, monkeypatch):
    kept = []
    monkeypatch.setattr(sys, "unraisablehook", lambda report: kept.append(report.object))
    items = Probe.count(5, [], -1, True)
    next(items)
    del items
    assert len(kept) == 1
    # Kept alive by the hook: the collector must see it again, as any live container.
    assert gc.is_tracked(kept[0])
    assert list(kept[0]) == []


def test_a_generator_in_a_reference_cycle_is_collected(Probe):
    import weakref
    log = []
    items = Probe.count(5, log)
    next(items)
    log.append(items)  # the state holds the log, the log holds the generator
    alive = weakref.ref(items)
    del items, log
    gc.collect()
    assert alive() is None


# --- the closing step ---------------------------------------------------------------

def test_the_closing_step_runs_after_success(Probe):
    log = []
    assert Probe.guarded(log, False, False) == "done"
    assert log == ["body", "closing"]


def test_the_closing_step_runs_after_an_error(Probe):
    log = []
    with pytest.raises(KeyError):
        Probe.guarded(log, True, False)
    assert log == ["body", "closing"]


def test_an_error_of_the_closing_step_replaces_the_first_and_carries_it(Probe):
    log = []
    with pytest.raises(OSError, match="closing") as caught:
        Probe.guarded(log, True, True)
    assert isinstance(caught.value.__context__, KeyError)
    assert log == ["body", "closing"]


def test_an_error_of_the_closing_step_after_success_is_raised_alone(Probe):
    with pytest.raises(OSError, match="closing") as caught:
        Probe.guarded([], False, True)
    assert caught.value.__context__ is None


# --- run-time keys ------------------------------------------------------------------

def test_keys_made_at_run_time_keep_their_own_text(Probe):
    names = ["名称", "a", "bb", "a2", "名称2", "x" * 40]
    assert list(Probe.keys(names).items()) == [(name, i) for i, name in enumerate(names)]
    # A second call with other texts in the same buffer sees its own texts.
    assert list(Probe.keys(["z", "y"])) == ["z", "y"]


# --- recursion ----------------------------------------------------------------------

@pytest.mark.parametrize("direct", [False, True], ids=["through-call", "direct-run"])
def test_recursion_through_the_class_ends_in_recursion_error(Probe, direct):
    assert Probe.recurse(50, direct) == 0
    with pytest.raises(RecursionError):
        Probe.recurse(200_000, direct)
    # The interpreter is fine afterwards.
    assert Probe.recurse(10, direct) == 0


def test_a_subclass_override_takes_part_in_the_recursion(Probe):
    calls = []

    class Counting(Probe):
        @classmethod
        def recurse(cls, depth, direct=False):
            calls.append(depth)
            return Probe.recurse.__func__(cls, depth, direct)

    assert Counting.recurse(3, True) == 0
    assert calls == [3, 2, 1, 0]


def test_a_plain_descent_ends_in_recursion_error_before_the_stack_does(Probe):
    assert Probe.descend(1000) == 1000
    with pytest.raises(RecursionError, match="maximum recursion depth exceeded"):
        Probe.descend(10**8)


# --- operations and attributes found through an instance -------------------------------

def test_through_an_instance_finds_the_own_operation_bound_as_the_lookup_binds_it(Probe):
    class Sub(Probe):
        pass

    obj = Sub()
    for _ in range(2):  # the second time from what the class answered before
        assert Probe.lookup(obj, "ping") == (True, obj)
        assert Probe.lookup(obj, "pingClass") == (True, Sub)
        assert Probe.lookup(obj, "pingStatic") == (True, None)
        assert Probe.lookup(Sub, "ping") == (True, None)


def test_through_an_instance_its_own_dict_comes_before_the_operation(Probe):
    class Sub(Probe):
        pass

    obj = Sub()
    assert Probe.lookup(obj, "ping") == (True, obj)
    obj.ping = lambda: "instance value"
    assert Probe.lookup(obj, "ping") == (False, "instance value")
    other = Sub()
    obj.ping = other.ping   # the own operation, bound to another object
    assert Probe.lookup(obj, "ping") == (True, other)
    del obj.ping
    assert Probe.lookup(obj, "ping") == (True, obj)
    vars(obj)["pingStatic"] = lambda: "from the dict"
    assert Probe.lookup(obj, "pingStatic") == (False, "from the dict")
    obj.__dict__ = {}
    assert Probe.lookup(obj, "pingStatic") == (True, None)


def test_through_an_instance_sees_its_class_modified_after_a_lookup(Probe):
    class Base(Probe):
        pass

    class Sub(Base):
        pass

    obj = Sub()
    assert Probe.lookup(obj, "ping") == (True, obj)
    Base.ping = lambda self: "base override"
    assert Probe.lookup(obj, "ping") == (False, "base override")
    del Base.ping
    assert Probe.lookup(obj, "ping") == (True, obj)
    Sub.ping = property(lambda self: lambda: "a property")
    assert Probe.lookup(obj, "ping") == (False, "a property")
    del Sub.ping
    Sub.__getattribute__ = lambda self, name: (lambda: f"getattribute {name}")
    assert Probe.lookup(obj, "ping") == (False, "getattribute ping")
    del Sub.__getattribute__
    assert Probe.lookup(obj, "ping") == (True, obj)

    class Other(Probe):
        def ping(self):
            return "other class"

    obj.__class__ = Other
    assert Probe.lookup(obj, "ping") == (False, "other class")


class Plain:
    pass


class Slotted:
    __slots__ = ("value",)


def test_an_instance_attribute_reads_as_getattr_reads_it(Probe):
    obj = Plain()
    obj.value = 1
    assert Probe.read(obj, "value") == 1
    obj.value = [2]
    assert Probe.read(obj, "value") == [2]
    Plain.value = "class value"
    assert Probe.read(obj, "value") == [2]
    del obj.value
    assert Probe.read(obj, "value") == "class value"
    Plain.value = property(lambda self: "property")   # a data descriptor comes first
    obj.__dict__["value"] = "shadowed"
    assert Probe.read(obj, "value") == "property"
    del Plain.value
    assert Probe.read(obj, "value") == "shadowed"
    Plain.value = staticmethod(len)                  # a descriptor yielding to the instance
    assert Probe.read(obj, "value") == "shadowed"
    del obj.value
    assert Probe.read(obj, "value") is len
    del Plain.value
    Plain.__getattr__ = lambda self, name: f"missing {name}"
    assert Probe.read(obj, "value") == "missing value"
    del Plain.__getattr__
    obj.__dict__ = {"value": "new dict"}
    assert Probe.read(obj, "value") == "new dict"
    slotted = Slotted()
    slotted.value = 5
    assert Probe.read(slotted, "value") == 5
    assert Probe.read(Plain, "__name__") == "Plain"


class Described:
    shown = property(lambda self: "property")

    def __init__(self):
        self.value = "instance"


class Hooked:
    def __getattr__(self, name):
        return "hooked"


def with_colliding_key(obj):
    vars(obj)[Colliding("value", [])] = None
    return obj


# What a read may run of a script's code: it counts as code run exactly when it may.
READS = [
    (Described, "value", "instance", False),
    (lambda: Plain, "__name__", "Plain", True),              # a class: not the generic lookup
    (Described, "shown", "property", True),
    (Hooked, "value", "hooked", True),
    (lambda: with_colliding_key(Described()), "value", "instance", True),
]


@pytest.mark.parametrize("make, name, value, counted", READS, ids=[f"{n}-{c}" for _, n, _, c in READS])
def test_a_read_counts_as_code_run_where_it_may_run_some(Probe, make, name, value, counted):
    found, ran = Probe.readCounted(make(), name)
    assert found == value and ran is counted


@pytest.mark.parametrize("signalled", [False, True], ids=["while no code runs", "while signals hold"])
def test_an_answer_begun_anew_and_abandoned_is_not_kept(Probe, signalled):
    """A reader that fails part way through reading an answer again must not take the old
    one afterwards as if it had been read anew."""
    assert Probe.keptAbandoned(signalled) == (True, False)


def test_a_static_method_given_another_function_is_no_longer_the_own_operation(Probe):
    class Sub(Probe):
        pass

    wrapper = vars(Probe)["pingStatic"]
    original = wrapper.__func__
    assert Probe.lookup(Sub, "pingStatic") == (True, None)
    wrapper.__init__(lambda: "given in place")
    try:
        assert Probe.lookup(Sub, "pingStatic") == (False, "given in place")
        assert Probe.lookup(Sub(), "pingStatic") == (False, "given in place")
    finally:
        wrapper.__init__(original)
    assert Probe.lookup(Sub, "pingStatic") == (True, None)


def test_a_missing_instance_attribute_fails_as_getattr_fails(Probe):
    import traceback
    obj = Plain()
    obj.present = 1
    for name in ["absent", "absent", "presnt"]:
        with pytest.raises(AttributeError) as ours:
            Probe.read(obj, name)
        with pytest.raises(AttributeError) as theirs:
            getattr(obj, name)
        assert (ours.value.args, ours.value.name, ours.value.obj) == (theirs.value.args, name, obj)
        assert traceback.format_exception_only(ours.value) == traceback.format_exception_only(theirs.value)


@pytest.mark.parametrize("name", ["value", "ping"])
def test_the_instance_dict_is_looked_in_once_as_getattr_looks(Probe, name):
    class Sub(Probe):
        pass

    def outcome(read):
        log.clear()
        try:
            found = read()
        except AttributeError as error:
            found = str(error)
        return found, list(log)

    def ours():
        if name == "value":
            return Probe.read(obj, name)
        own, found = Probe.lookup(obj, name)
        return "own" if own else found

    def theirs():
        found = getattr(obj, name)
        return found if name == "value" else "own" if getattr(found, "__self__", None) is obj else found()

    log = []
    obj = Sub()
    vars(obj)[Colliding(name, log)] = "collides"   # first in the name's probe sequence
    setattr(obj, name, lambda: "instance value")
    # A lookup may meet the colliding key more than once along the probe sequence: the
    # same number of comparisons either way.
    present = outcome(lambda: theirs() if name == "ping" else theirs()())
    assert present[0] == "instance value" and present[1][:1] == [name]
    assert outcome(lambda: ours() if name == "ping" else ours()()) == present
    delattr(obj, name)
    absent = outcome(theirs)
    assert absent[1][:1] == [name] and outcome(ours) == absent


# --- code run where the kit lets go of an object ---------------------------------------

LETTING_GO = ["drop", "replaced", "cleared", "raised over", "handled", "signals"]


@pytest.mark.parametrize("step", LETTING_GO)
def test_code_run_where_the_kit_lets_go_of_an_object_is_counted_after_it(Probe, step):
    """A __del__ (or a signal handler) may call an operation of the module, which counts as
    it enters, and then change what an answer kept inside that operation rests on: the
    count must go past that, whether the kit let go of a value replaced in a dictionary,
    of the pending or the handled error, or ran the signal handlers."""
    seen = []

    class Finalised(Exception):
        def __del__(self):
            seen.append(Probe.codeRuns())

    if step == "signals":
        previous = signal.signal(signal.SIGUSR1, lambda *_: seen.append(Probe.codeRuns()))
        try:
            before, after = Probe.runsAround(step, lambda: None)
        finally:
            signal.signal(signal.SIGUSR1, previous)
    else:
        before, after = Probe.runsAround(step, Finalised)
    assert len(seen) == 1 and before < seen[0] < after
