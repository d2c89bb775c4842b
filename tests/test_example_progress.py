"""The example's progress display (examples/export_sample.py): a bounded amount of
output however many features there are, and "done" only once the export has returned
(each message comes before its feature is written), and no bar left open however the
export ends."""

from __future__ import annotations

import importlib.util
import io
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[1]
FEATURES = 200_000


@pytest.fixture(scope="module")
def example():
    spec = importlib.util.spec_from_file_location("export_sample", ROOT / "examples" / "export_sample.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


class Terminal(io.StringIO):
    def isatty(self):
        return True


def announce_all(progress):
    for index in range(FEATURES):
        progress({"index": index, "count": FEATURES})


def test_lines_per_tenth_when_not_a_terminal(example):
    shown = io.StringIO()
    progress = example.Progress(FEATURES, shown)
    announce_all(progress)
    assert shown.getvalue().splitlines()[-1] == f"progress {FEATURES * 9 // 10}/{FEATURES} (90%)"
    progress.finish()
    lines = shown.getvalue().splitlines()
    assert len(lines) == 10 and lines[-1] == f"progress {FEATURES}/{FEATURES} (100%)"


def test_bar_on_a_terminal_redraws_a_few_times(example):
    pytest.importorskip("tqdm")
    shown = Terminal()
    progress = example.Progress(FEATURES, shown)
    announce_all(progress)
    before_the_end = shown.getvalue()
    progress.finish()
    text = shown.getvalue()
    assert len(text.encode()) < 20_000
    assert f"{FEATURES}/{FEATURES}" not in before_the_end and f"{FEATURES}/{FEATURES}" in text


def test_bar_is_closed_when_the_export_raises(example, tmp_path, monkeypatch):
    """An export that fails (here: its target is a folder) leaves no bar open on the
    terminal."""
    tqdm = pytest.importorskip("tqdm").tqdm
    opened, closed = [], []

    class Bar(tqdm):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, **kwargs)
            opened.append(self)

        def close(self):
            closed.append(self)
            super().close()

    (tmp_path / "示范地块.geojson").mkdir()
    monkeypatch.setattr(example, "tqdm", Bar)
    monkeypatch.setattr("sys.stdout", Terminal())
    monkeypatch.setattr("sys.argv", ["export_sample.py", str(tmp_path)])
    with pytest.raises(IsADirectoryError):
        example.main()
    assert len(opened) == 1 and closed[:1] == opened
