"""MapGrid.grid: the lazy generator of sheet edges in a view window, its checks at the
first item, the zoom table, clipping, running sums and the summary record."""

import gc
import math
import random
import weakref

import pytest

from support import mapgrid_reference as ref
from velmorpy import MapGrid

ZOOM_ROWS = [
    (16, 500, 0.0026041666666666665, 0.001736111111111111), (15, 1000, 0.005208333333333333, 0.003472222222222222),
    (14, 2000, 0.010416666666666666, 0.006944444444444444), (13, 5000, 0.03125, 0.020833333333333332),
    (12, 10000, 0.0625, 0.041666666666666664), (11, 25000, 0.125, 0.08333333333333333),
    (10, 50000, 0.25, 0.16666666666666666), (9, 100000, 0.5, 0.3333333333333333),
    (8, 200000, 1.0, 0.6666666666666666), (7, 250000, 1.5, 1.0), (6, 500000, 3.0, 2.0),
    (5, 1000000, 6.0, 4.0), (0, 1000000, 6.0, 4.0), (-3, 1000000, 6.0, 4.0), (20, 500, 0.0026041666666666665,
                                                                               0.001736111111111111),
    (1000, 500, 0.0026041666666666665, 0.001736111111111111),
    (2 ** 70, 500, 0.0026041666666666665, 0.001736111111111111), (-(2 ** 70), 1000000, 6.0, 4.0),
]


def lines(*args):
    result = list(MapGrid.grid(*args))
    assert result == list(ref.grid(*args))
    return result


class TestLines:
    def test_world_sheets_of_a_window(self):
        result = lines(40, 20, 80, 100)
        assert [line["coordinates"] for line in result] == (
            [[[lng, 20.0], [lng, 40.0]] for lng in (84.0, 90.0, 96.0)]
            + [[[80.0, lat], [100.0, lat]] for lat in (20.0, 24.0, 28.0, 32.0, 36.0, 40.0)])
        assert [line["remarks"] for line in result] == ["longitude"] * 3 + ["latitude"] * 6
        for line in result:
            assert list(line) == ["remarks", "type", "coordinates", "scale"]
            assert line["type"] == "LineString" and line["scale"] == 1000000
            assert all(type(v) is float for vertex in line["coordinates"] for v in vertex)

    def test_records_are_new_objects(self):
        first, second = lines(40, 20, 80, 100)[:2]
        assert first["coordinates"] is not second["coordinates"]
        assert first["coordinates"][0] is not first["coordinates"][1]

    def test_edges_on_grid_lines_are_kept(self):
        result = lines(40, 20, 78, 102)
        assert [line["coordinates"][0][0] for line in result if line["remarks"] == "longitude"] == [
            78.0, 84.0, 90.0, 96.0, 102.0]

    @pytest.mark.parametrize("edge, meridian_ends, parallels", [
        (32, [32.0, 32.0], [32.0]), (30, [30.0, 30.0], []),
    ])
    def test_equal_edges(self, edge, meridian_ends, parallels):
        result = lines(edge, edge, 80, 100)
        assert all([v[1] for v in line["coordinates"]] == meridian_ends
                   for line in result if line["remarks"] == "longitude")
        assert [line["coordinates"][0][1] for line in result if line["remarks"] == "latitude"] == parallels

    def test_window_counts(self):
        result = lines(60, 30, 80, 100)
        assert [line["remarks"] for line in result].count("longitude") == 3
        assert [line["remarks"] for line in result].count("latitude") == 8

    def test_running_sums(self):
        result = lines(1, 0, 0, 1, 16)
        meridians = [line for line in result if line["remarks"] == "longitude"]
        assert meridians[-1]["coordinates"][0][0] == 0.9999999999999942
        assert len([line for line in result if line["remarks"] == "latitude"]) == 576

    @pytest.mark.parametrize("window", [
        (0.1, 0, 0, 0.1, 16), (-0.3, -0.9, -0.7, -0.2, 14), (89.5, 88.1, 179.1, 180, 13), (-90, -90, -180, -180, 12),
        (10.5, -10.5, -0.0, 0.0, 11), (45.25, 44.75, 120.3, 121.9, 9), (3, -3, -5, 5, 7),
    ])
    def test_windows_agree_with_the_transcription(self, window):
        lines(*window)
        assert list(MapGrid.grid(*window, True)) == list(ref.grid(*window, True))

    def test_random_windows_agree_with_the_transcription(self):
        rng = random.Random(16)
        for _ in range(300):
            zoom = rng.randint(-1, 17)
            size = next(ref.grid(1, 0, 0, 1, zoom, True))["step"][0] * rng.uniform(0.2, 20.0)
            south = rng.uniform(-90.0, 90.0 - size / 2)
            west = rng.uniform(-180.0, 180.0 - size)
            window = (min(south + size / 2, 90.0), south, west, west + size, zoom)
            lines(*window)
            assert list(MapGrid.grid(*window, True)) == list(ref.grid(*window, True))

    def test_world_at_zoom_16(self):
        meridians = parallels = 0
        last = None
        for line in MapGrid.grid(90, -90, -180, 180, 16):
            if line["remarks"] == "longitude":
                meridians += 1
            else:
                parallels += 1
                last = line
        assert (meridians, parallels) == (138241, 103680)
        assert last["coordinates"][0][1] < 90
        assert list(MapGrid.grid(90, -90, -180, 180, 16, True)) == [
            {"count": [138241, 103681], "step": [0.0026041666666666665, 0.001736111111111111], "scale": 500}]


class TestSummary:
    def test_summary_record(self):
        generator = MapGrid.grid(60, 30, 80, 100, 1, True)
        assert next(generator) == {"count": [5, 9], "step": [6.0, 4.0], "scale": 1000000}
        with pytest.raises(StopIteration):
            next(generator)

    def test_key_order_and_types(self):
        (record,) = MapGrid.grid(60, 30, 80, 100, 1, True)
        assert list(record) == ["count", "step", "scale"]
        assert all(type(v) is int for v in record["count"])

    def test_floor_division_counts(self):
        assert next(MapGrid.grid(0.1, 0, 0, 0.1, 16, True))["count"] == [40, 58]
        assert len([line for line in lines(0.1, 0, 0, 0.1, 16) if line["remarks"] == "longitude"]) == 39

    @pytest.mark.parametrize("summary, is_summary", [(1, True), ("no", True), ([], False), (0, False),
                                                     (None, False)])
    def test_summary_is_taken_by_its_truth(self, summary, is_summary):
        first = next(MapGrid.grid(40, 20, 80, 100, 0, summary))
        assert ("count" in first) is is_summary

    @pytest.mark.parametrize("zoom, scale, lng_step, lat_step", ZOOM_ROWS)
    def test_zoom_table(self, zoom, scale, lng_step, lat_step):
        record = next(MapGrid.grid(1, 0, 0, 1, zoom, True))
        assert record["step"] == [lng_step, lat_step] and record["scale"] == scale
        assert all(type(v) is float for v in record["step"])


class TestChecks:
    @pytest.mark.parametrize("args, message", [
        ((95, 20, 80, 100), "[95.0] should be between [-90 ～ +90] in [north] parameter."),
        ((math.nan, 20, 80, 100), "[nan] should be between [-90 ～ +90] in [north] parameter."),
        ((40, -91, 80, 100), "[-91.0] should be between [-90 ～ +90] in [south] parameter."),
        ((10, 20, 80, 100), "[north:10.0] should be greater than [south:20.0] in parameters."),
        ((40, 20, -181, 100), "[-181.0] should be between [-180 ～ +180] in [west] parameter."),
        ((40, 20, 80, math.inf), "[inf] should be between [-180 ～ +180] in [east] parameter."),
        ((40, 20, 100, 80), "[east:80.0] should be greater than [west:100.0] in parameters."),
        ((95, 20, 100, 80), "[95.0] should be between [-90 ～ +90] in [north] parameter."),
    ])
    def test_checks_run_at_the_first_item(self, args, message):
        generator = MapGrid.grid(*args)
        with pytest.raises(Exception) as caught:
            next(generator)
        assert type(caught.value) is Exception and str(caught.value) == message
        with pytest.raises(StopIteration):
            next(generator)

    def test_truth_test_of_summary_fails_after_the_checks(self):
        class Undecided:
            def __bool__(self):
                raise ValueError("no truth")

        with pytest.raises(Exception, match=r"north\] parameter"):
            next(MapGrid.grid(95, 20, 80, 100, 0, Undecided()))
        with pytest.raises(ValueError, match="^no truth$"):
            next(MapGrid.grid(40, 20, 80, 100, 0, Undecided()))

    def test_call_converts_and_checks_types_only(self):
        generator = MapGrid.grid(95, 20, 80, 100)
        assert iter(generator) is generator
        with pytest.raises(TypeError, match="^must be real number, not str$"):
            MapGrid.grid("95", 20, 80, 100)


class TestGeneratorObject:
    def test_names(self):
        generator = MapGrid.grid(40, 20, 80, 100)
        assert generator.__name__ == "grid"
        assert generator.__qualname__ == "MapGrid.grid"

    def test_close_and_drop(self):
        generator = MapGrid.grid(40, 20, 80, 100)
        next(generator)
        generator.close()
        with pytest.raises(StopIteration):
            next(generator)
        dropped = MapGrid.grid(40, 20, 80, 100)
        next(dropped)
        reference = weakref.ref(dropped)
        del dropped
        gc.collect()
        assert reference() is None

    def test_through_an_instance(self):
        assert list(MapGrid().grid(40, 20, 80, 100)) == list(MapGrid.grid(40, 20, 80, 100))

    def test_failure_carries_the_traceback_entry(self):
        from conftest import traceback_names

        with pytest.raises(Exception) as caught:
            next(MapGrid.grid(95, 20, 80, 100))
        assert any(name.startswith("src.velmorpy.MapGrid.grid") for name in traceback_names(caught.value))
