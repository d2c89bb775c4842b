"""The GeoJSON export of a file of short text fields in each Chinese code page, beside
the default one.

MapGIS on Chinese Windows writes its text in code page 936 (GBK); users whose files hold
characters outside GB2312 (堃, 喆, 镕, 赟, 珺 in people's and place names) open them with
encoding="GBK" or "cp936". The polygon file generated here with the test-support writer
has six short text fields per polygon (names, places, owners, codes, notes), stored in
GBK, and small rings, so that decoding the texts is much of the export's work. In one
run, taking turns round by round, it is exported to /dev/null with the default code page
and with the GBK names; each line shows the best round and the speed relative to the
default ("1.00x" is as fast).

Run:  .venv/bin/python bench/bench_text_codepages.py [--features N] [--rounds R]
"""

from __future__ import annotations

import argparse
import random
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT))

import velmorpy  # noqa: E402
from tests.support import mapgis_writer as mw  # noqa: E402
from timing import alternating_best  # noqa: E402

FIELDS = [mw.Field("名称", 0, size=20), mw.Field("权利人", 0, size=12), mw.Field("坐落", 0, size=24),
          mw.Field("地类", 0, size=10), mw.Field("编码", 0, size=12), mw.Field("备注", 0, size=16)]
SURNAMES = "王李张刘陈杨赵黄周吴徐孙朱马胡郭林何高罗"
GIVEN = "伟芳娜敏静丽强磊军洋勇艳杰涛明超秀霞平刚堃喆镕赟珺"
PLACES = ["东城街道", "西关村", "南湖镇", "北岗乡", "青石沟", "堃山村", "喆园小区", "珺溪村"]
KINDS = ["林地", "耕地", "水域", "建设用地", "草地", "宅基地"]
NOTES = ["", "已核实", "待调查", "界址清楚", "有争议", "  "]

ENCODINGS = ["GB2312", "GBK", "cp936"]


def texts(k: int, rng: random.Random) -> dict:
    owner = rng.choice(SURNAMES) + "".join(rng.choice(GIVEN) for _ in range(rng.randrange(1, 3)))
    place = rng.choice(PLACES)
    return {"名称": owner + rng.choice(["宅基地", "承包地", "林地"]), "权利人": owner,
            "坐落": place + f"{k % 97 + 1}号", "地类": rng.choice(KINDS),
            "编码": f"{rng.randrange(10**6):06d}{k % 1000:03d}", "备注": rng.choice(NOTES)}


def text_file(path: Path, features: int, seed: int = 936) -> Path:
    """`features` polygons, each a small closed arc of its own, with six text fields."""
    rng = random.Random(seed)
    vf = mw.VectorFile("polygon", FIELDS, encoding="gbk")
    for k in range(features):
        x, y = 39_500_000 + rng.uniform(0, 100_000), 4_400_000 + rng.uniform(0, 100_000)
        ring = [(round(x, 3), round(y, 3)), (round(x + 10, 3), round(y, 3)), (round(x + 10, 3), round(y + 10, 3)),
                (round(x, 3), round(y, 3))]
        vf.add_polygon([vf.add_arc(ring, start=k + 1, finish=k + 1)], attributes=texts(k, rng), FillColor=1 + k % 8)
    return mw.write(path, vf.build())


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--features", type=int, default=100_000)
    parser.add_argument("--rounds", type=int, default=7, help="rounds of every run, taken in turns")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as folder:
        folder = Path(folder)
        print(f"generating {args.features} polygons with six text fields each ...", flush=True)
        source = text_file(folder / "texts.wp", args.features)
        library = str(folder / "no.lib")
        readers = {encoding: velmorpy.MapGisFile(str(source), library, encoding) for encoding in ENCODINGS}
        gbk = readers["GBK"]
        check = [f["properties"]["权利人"]["value"] for f in gbk.getFeature()]
        assert any(c in name for name in check for c in "堃喆镕赟珺"), "no character outside GB2312 decoded"

        times = alternating_best([lambda r=r: r.saveAsGeoJson("/dev/null") for r in readers.values()],
                                 args.rounds, warmup=1)
        best = dict(zip(ENCODINGS, times))
        default = best["GB2312"]
        print(f"MapGIS file {source.stat().st_size / 1e6:.1f} MB, {args.features} features, export to /dev/null")
        print(f"{'encoding':10} {'time':>9} {'speed vs GB2312':>16}")
        for encoding, seconds in best.items():
            print(f"{encoding:10} {seconds:8.3f}s {default / seconds:15.2f}x")


if __name__ == "__main__":
    main()
