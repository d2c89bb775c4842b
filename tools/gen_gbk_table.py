"""Writes src/mapgis/gbk_table.inc from the running interpreter's own gbk codec.

The export decodes GBK text fields (code page 936) natively when the interpreter would
decode them with its own gbk codec, exactly as that codec decodes them with errors
"ignore": by the same model as GB2312 (tools/gen_gb2312_table.py), which this script
checks against the gbk codec on every single byte, every pair and random byte strings.

GBK extends GB2312, so the table holds only what GBK adds: the native decoder takes a
pair's character from the GB2312 table where that maps it, and from this table
elsewhere. The script does not assume the extension: it compares the two codecs pair by
pair and writes
- kChanges: the pairs within the GB2312 table's range whose gbk character differs from
  the gb2312 one (0 for none), say A1A4, which gbk reads as U+00B7 and gb2312 as U+30FB;
- kRows and kOutside: the characters of the pairs outside that range, lead by lead, as
  one run of trails per lead;
and checks that this rule gives the gbk codec's character for every pair. Run it with
the interpreter the module is built for and commit the output:

    python tools/gen_gbk_table.py > src/mapgis/gbk_table.inc
"""

import argparse
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from gen_gb2312_table import bounds, check_model, pair_map, write_codes, write_head  # noqa: E402


def split(gbk, gb2312):
    """The changes inside the gb2312 table's range and the runs of trails outside it."""
    first_lead, last_lead, first_trail, last_trail = bounds(gb2312)

    def inside(lead, trail):
        return first_lead <= lead <= last_lead and first_trail <= trail <= last_trail

    changes = sorted((lead, trail, ord(gbk.get((lead, trail), "\0")))
                     for lead in range(first_lead, last_lead + 1) for trail in range(first_trail, last_trail + 1)
                     if gbk.get((lead, trail)) != gb2312.get((lead, trail)))
    rows = {}
    for lead, trail in gbk:
        if not inside(lead, trail):
            rows.setdefault(lead, []).append(trail)
    runs = {lead: (min(trails), max(trails)) for lead, trails in rows.items()}
    for lead, (first, last) in runs.items():
        if any(inside(lead, trail) for trail in range(first, last + 1)):
            sys.exit("the run of lead %02X crosses the gb2312 table" % lead)
    return changes, runs


def rule(lead, trail, gb2312, changes, runs, gbk):
    """The native decoder's character for (lead, trail), as a code point (0: none)."""
    for changed_lead, changed_trail, character in changes:
        if (changed_lead, changed_trail) == (lead, trail):
            return character
    if (lead, trail) in gb2312:
        return ord(gb2312[lead, trail])
    first, last = runs.get(lead, (1, 0))
    return ord(gbk.get((lead, trail), "\0")) if first <= trail <= last else 0


def main():
    argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter).parse_args()
    gbk = pair_map("gbk")
    gb2312 = pair_map("gb2312")
    check_model("gbk", gbk, 936)
    changes, runs = split(gbk, gb2312)
    for lead in range(0x100):
        for trail in range(0x100):
            if rule(lead, trail, gb2312, changes, runs, gbk) != ord(gbk.get((lead, trail), "\0")):
                sys.exit("the tables do not give gbk's character for %02X %02X" % (lead, trail))
    first_lead, last_lead, first_trail, last_trail = bounds(gbk)
    out = sys.stdout
    write_head(out, "gen_gbk_table.py", "gbk and gb2312 codecs",
               "The range of the pairs (lead, trail) the gbk codec maps.", bounds(gbk))
    out.write("// Within the gb2312 table's range, the pairs whose gbk character (0: none) is not gb2312's.\n")
    out.write("static constexpr Change kChanges[] = {\n")
    for lead, trail, character in changes:
        out.write("    {0x%02X, 0x%02X, 0x%04X},\n" % (lead, trail, character))
    out.write("};\n")
    out.write("// Outside that range, each lead's characters (0: none) for a run of trails, kept in\n"
              "// kOutside from `start` on; leads kFirstLead to kLastLead.\n")
    out.write("static constexpr Row kRows[%d] = {\n" % (last_lead - first_lead + 1))
    outside, start = [], 0
    for lead in range(first_lead, last_lead + 1):
        first, last = runs.get(lead, (first_trail, first_trail - 1))
        out.write("    {0x%02X, %d, %d},\n" % (first, last - first + 1, start))
        outside += [ord(gbk.get((lead, trail), "\0")) for trail in range(first, last + 1)]
        start += last - first + 1
    out.write("};\n")
    out.write("static constexpr std::uint16_t kOutside[%d] = {\n" % len(outside))
    write_codes(out, outside, "    ")
    out.write("};\n")


if __name__ == "__main__":
    main()
