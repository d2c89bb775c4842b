"""Checks shared by the export tests: a reader's export against the transcription's on
its twin, an attribute that logs its reads, and a dictionary key that logs every
comparison a lookup makes."""

from __future__ import annotations

from support import feature_reference as reference
from support.vector_reference import same_error


def assert_export_like_reference(reader, twin, tmp_path, between=lambda: None):
    """Exports `reader` and the transcription of `twin`, with `between()` run in between;
    the errors must match and the files hold the same text. Returns the reader's error."""
    out = tmp_path / "out.json"
    error = None
    try:
        reader.saveAsGeoJson(str(out))
    except Exception as e:  # noqa: BLE001 - compared below
        error = e
    between()
    text, expected_error = reference.export(twin)
    assert same_error(error, expected_error), (error, expected_error)
    assert out.read_bytes().decode("utf-8") == text
    return error


def error_outcome(error):
    """An error as a test compares it: its type and its arguments (None for none)."""
    return None if error is None else (type(error), error.args)


def export_outcomes(reader, twin, tmp_path, between=lambda: None):
    """Exports `reader` and the transcription of `twin`, with `between()` run in between:
    the outcome of each, (the text written, error_outcome of its error)."""
    out = tmp_path / "out.json"
    error = None
    try:
        reader.saveAsGeoJson(str(out))
    except Exception as e:  # noqa: BLE001 - compared by the caller
        error = e
    between()
    text, expected_error = reference.export(twin)
    return (out.read_bytes().decode("utf-8"), error_outcome(error)), (text, error_outcome(expected_error))


class LoggedRead:
    """A class attribute whose every read through an object is logged, by name, in the
    object's own "log" list; the value is kept in the object's dictionary."""

    def __set_name__(self, owner, name):
        self.name = name

    def __get__(self, obj, owner=None):
        if obj is None:
            return self
        obj.__dict__["log"].append(self.name)
        return obj.__dict__["_" + self.name]

    def __set__(self, obj, value):
        obj.__dict__["_" + self.name] = value


class Colliding:
    """A key of an instance's __dict__ with the hash of a name: every lookup of that name
    in the dictionary compares it, and the comparison is logged."""

    def __init__(self, name, log):
        self.name, self.log = name, log

    def __hash__(self):
        return hash(self.name)

    def __eq__(self, other):
        self.log.append(other)
        return False
