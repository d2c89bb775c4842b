"""The rings of polygons that share arcs, and the texts the export remembers, against
json.dumps of what getFeature yields. An arc's text is made once, where the first
polygon along it walks it, and copied for the next (walked the same way or the other,
with or without its first vertex); the vertex a ring leaves out of an arc is taken
from the text just written when its bits are the same. Keys and texts are remembered
by the text object: texts a script puts in their place are written as they are."""

from __future__ import annotations

import json
import math
import random

import pytest

import velmorpy
from support.float_samples import random_value
from tests.support import mapgis_writer as mw
from tests.test_geojson_export import expected_text

FIELDS = [mw.Field("名称", 0, size=16), mw.Field("编号", 3)]


def export_text(reader, tmp_path) -> str:
    out = tmp_path / "o.json"
    reader.saveAsGeoJson(str(out))
    return out.read_text(encoding="utf-8")


def finite(rng) -> float:
    v = random_value(rng)
    return v if math.isfinite(v) else rng.choice([0.0, -0.0, 2.5e-5, 1e22])


@pytest.mark.parametrize("seed", [1, 2, 3])
def test_shared_arcs_with_values_of_every_kind(tmp_path, seed):
    """A grid of cells whose border arcs hold doubles of every kind, each inner arc
    walked forwards by one cell and backwards by the next, every third cell with a hole;
    some arcs listed twice in a row by a later polygon (the same walk again)."""
    rng = random.Random(seed)
    vf = mw.VectorFile("polygon", FIELDS)
    rows, columns = 6, 7
    nodes = [[(finite(rng), finite(rng)) for _ in range(columns + 1)] for _ in range(rows + 1)]

    def node_number(r, c):
        return 1 + r * (columns + 1) + c

    def arc(a, b):
        inner = [(finite(rng), finite(rng)) for _ in range(rng.randrange(0, 6))]
        return vf.add_arc([nodes[a[0]][a[1]], *inner, nodes[b[0]][b[1]]], start=node_number(*a), finish=node_number(*b))

    across = {(r, c): arc((r, c), (r, c + 1)) for r in range(rows + 1) for c in range(columns)}
    down = {(r, c): arc((r, c), (r + 1, c)) for r in range(rows) for c in range(columns + 1)}
    k = 0
    for r in range(rows):
        for c in range(columns):
            ring = [across[r, c], down[r, c + 1], -across[r + 1, c], -down[r, c]]
            if k % 3 == 0:
                hole = [(finite(rng), finite(rng)) for _ in range(3)]
                ring += [0, vf.add_arc(hole + hole[:1], start=0, finish=0)]
            vf.add_polygon(ring, attributes={"名称": f"块{k}", "编号": k})
            k += 1
    for r in range(rows):
        # The same cell again, and again walked the other way round.
        vf.add_polygon([across[r, 0], down[r, 1], -across[r + 1, 0], -down[r, 0]])
        vf.add_polygon([down[r, 0], across[r + 1, 0], -down[r, 1], -across[r, 0]])
    reader = velmorpy.MapGisFile(str(mw.write(tmp_path / "m.wp", vf.build())), str(tmp_path / "Pcolor.lib"))
    assert export_text(reader, tmp_path) == expected_text(reader)


# Nodes the topology joins whose vertices differ only in their bits: the text of the
# vertex a ring leaves out is the arc's own, not the one written before it.
@pytest.mark.parametrize("mine, before", [
    ((1.0, -0.0), (1.0, 0.0)),
    ((-0.0, 2.5), (0.0, 2.5)),
    ((math.nextafter(39500000.125, 0.0), 4400000.5), (39500000.125, 4400000.5)),
    ((1e16, 3.0), (1.0000000000000002e16, 3.0)),
    ((1e-5, 0.25), (1.0000000000000003e-05, 0.25)),
])
def test_left_out_vertex_keeps_its_own_text(tmp_path, mine, before):
    vf = mw.VectorFile("polygon", FIELDS)
    a = vf.add_arc([(0.5, 0.5), (1.5, 0.5), before], start=1, finish=2)
    b = vf.add_arc([mine, (0.75, 1.5), (0.5, 0.5)], start=2, finish=1)
    vf.add_polygon([a, b])          # b's first vertex left out, a's last written
    vf.add_polygon([-b, -a])        # b walked backwards from its copy: its first vertex is written
    vf.add_polygon([a, b])          # both copied as they were made
    vf.add_polygon([b, a])          # a's first vertex left out: the same bits as b's last
    reader = velmorpy.MapGisFile(str(mw.write(tmp_path / "m.wp", vf.build())), str(tmp_path / "Pcolor.lib"))
    text = export_text(reader, tmp_path)
    assert text == expected_text(reader)
    rings = [f["geometry"]["coordinates"][0] for f in json.loads(text)["features"]]
    assert [repr(v) for v in rings[1][2]] == [repr(v) for v in mine]


def test_long_arcs_and_arcs_written_over(tmp_path):
    """Arcs too long to remember, and enough shared arcs of many vertices that the
    remembered texts are written over, round the buffer, before their second use."""
    rng = random.Random(4)
    vf = mw.VectorFile("polygon", FIELDS)
    long_arc = [(rng.uniform(0, 1e6), rng.uniform(-90, 90)) for _ in range(5000)]
    arcs = []
    for k in range(40):
        first = vf.add_arc(long_arc if k == 0 else [(round(rng.uniform(0, 1e7), 3), -1.5 * k) for _ in range(2500)],
                           start=2 * k + 1, finish=2 * k + 2)
        back = vf.add_arc([(1e7 + k, 0.5), (2e7 + k, 1.5)], start=2 * k + 2, finish=2 * k + 1)
        arcs.append((first, back))
    for first, back in arcs + arcs[::-1] + arcs:
        vf.add_polygon([first, back])
        vf.add_polygon([-back, -first])
    reader = velmorpy.MapGisFile(str(mw.write(tmp_path / "m.wp", vf.build())), str(tmp_path / "Pcolor.lib"))
    assert export_text(reader, tmp_path) == expected_text(reader)


def test_texts_a_subscriber_puts_are_written(tmp_path):
    """Style keys and time stamps made anew for every feature (more of them than the
    memory keeps, some long, some with escapes), each written as it was when read."""
    vf = mw.VectorFile("line", FIELDS)
    for k in range(700):
        vf.add_line([(k, 0.5)], attributes={"名称": f"线{k}", "编号": k})
    reader = velmorpy.MapGisFile(str(mw.write(tmp_path / "l.wl", vf.build())), str(tmp_path / "Pcolor.lib"))
    made = {}

    def keys_for(index):
        long = "长" * (20 + index % 7)
        return [f"k{index}", f"键\"{index}\\", long + str(index), "色", f"{index % 3}\n"] + [f"x{index}-{j}" for j in range(5)]

    def slot(message):
        index = message["index"]
        reader.StyleItems = keys_for(index)
        reader.TimeStamp = "".join(["时间", str(index)] + (["-" * 70] if index % 2 else []))
        made[index] = reader.TimeStamp

    reader.subscribe("progress", slot)
    features = json.loads(export_text(reader, tmp_path))["features"]
    for k, feature in enumerate(features[1:], start=1):
        keys = keys_for(k - 1)
        expected = list(dict.fromkeys(keys))
        assert list(feature["style"]) == expected
        assert feature["timeStamp"] == made[k - 1]
