"""Tests of what a refused open does, run also by root (CI runs as root).

Root opens a file without permissions because it holds two capabilities that override
them (CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH), not because of its user id. A test
marked `@file_permissions_apply` runs with both dropped from the effective set of the
test's thread, where the module opens files, and gets them back afterwards (they stay
permitted, so they can be raised again). Files and folders stay the test's own, so
nothing else has to be arranged for another user."""

from __future__ import annotations

import ctypes
import functools
import os
import tempfile

import pytest

_CAPABILITY_VERSION_3 = 0x20080522
_OVERRIDES = (1 << 1) | (1 << 2)  # CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH


class _Header(ctypes.Structure):
    _fields_ = [("version", ctypes.c_uint32), ("pid", ctypes.c_int)]


class _Sets(ctypes.Structure):
    _fields_ = [("effective", ctypes.c_uint32), ("permitted", ctypes.c_uint32), ("inheritable", ctypes.c_uint32)]


def _call(name: str, sets) -> None:
    libc = ctypes.CDLL(None, use_errno=True)
    if getattr(libc, name)(ctypes.byref(_Header(_CAPABILITY_VERSION_3, 0)), sets) != 0:
        error = ctypes.get_errno()
        raise OSError(error, f"{name}: {os.strerror(error)}")


def _refused_open_is_seen() -> bool:
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "closed")
        with open(path, "wb"):
            pass
        os.chmod(path, 0)
        try:
            with open(path, "rb"):
                return False
        except PermissionError:
            return True


def file_permissions_apply(test):
    @functools.wraps(test)
    def as_an_ordinary_user(*args, **kwargs):
        if os.geteuid() != 0:
            return test(*args, **kwargs)
        held = (_Sets * 2)()
        try:
            _call("capget", held)
            dropped = (_Sets * 2)(*held)
            dropped[0].effective &= ~_OVERRIDES
            _call("capset", dropped)
        except (OSError, AttributeError) as error:
            pytest.skip(f"root's override of file permissions cannot be dropped here ({error})")
        try:
            if not _refused_open_is_seen():
                pytest.skip("root opens a file without permissions here even without its overriding capabilities")
            return test(*args, **kwargs)
        finally:
            _call("capset", held)

    return as_an_ordinary_user
