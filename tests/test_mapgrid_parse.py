"""MapGrid.parse: heads, 1:1,000,000 and new-style numbers, the old-style levels from
1:500,000 down to 1:500, every message, Unicode text as the interpreter's `re` reads it,
calls through subclasses, and a seeded mutation test against the `re` transcription."""

import random

import pytest

from support import mapgrid_reference as ref
from velmorpy import MapGrid

J47B = {"north": 38.0, "south": 36.0, "west": 99.0, "east": 102.0}
J47D = {"north": 37.333333333333336, "south": 37.0, "west": 101.0, "east": 101.5}
J47K = {"north": 37.001736111111114, "south": 37.0, "west": 101.0, "east": 101.00260416666667}


def parsed(code):
    result = MapGrid.parse(code)
    assert list(result) == ["scale", "boundary"]
    assert list(result["boundary"]) == ["north", "south", "west", "east"]
    assert result == ref.parse(code)
    return result


def message_of(code):
    with pytest.raises(Exception) as caught:
        MapGrid.parse(code)
    assert type(caught.value) is Exception
    with pytest.raises(Exception) as expected:
        ref.parse(code)
    assert str(caught.value) == str(expected.value)
    return str(caught.value)


class TestMillionAndNewStyle:
    @pytest.mark.parametrize("code, scale, boundary", [
        ("J47", 1000000, {"north": 40, "south": 36, "west": 96, "east": 102}),
        ("SJ47", 1000000, {"north": -36, "south": -40, "west": 96, "east": 102}),
        ("W01", 1000000, {"north": 92, "south": 88, "west": -180, "east": -174}),
        ("S47", 1000000, {"north": 76, "south": 72, "west": 96, "east": 102}),
        ("J47B002002", 500000, J47B),
        ("J47C003004", 250000, {"north": 38.0, "south": 37.0, "west": 100.5, "east": 102.0}),
        ("J47D009011", 100000, J47D),
        ("J47E018021", 50000, {"north": 37.166666666666664, "south": 37.0, "west": 101.0, "east": 101.25}),
        ("J47F036041", 25000, {"north": 37.083333333333336, "south": 37.0, "west": 101.0, "east": 101.125}),
        ("J47G072081", 10000, {"north": 37.041666666666664, "south": 37.0, "west": 101.0, "east": 101.0625}),
        ("J47H144161", 5000, {"north": 37.020833333333336, "south": 37.0, "west": 101.0, "east": 101.03125}),
        ("J47I432481", 2000, {"north": 37.00694444444444, "south": 37.0, "west": 101.0,
                              "east": 101.01041666666667}),
        ("J47J08640961", 1000, {"north": 37.00347222222222, "south": 37.0, "west": 101.0,
                                "east": 101.00520833333333}),
        ("J47K17281921", 500, J47K),
        ("SA01K23042304", 500, {"north": -3.998263888888889, "south": -4.0, "west": -174.00260416666666,
                                "east": -174.0}),
    ])
    def test_numbers(self, code, scale, boundary):
        result = parsed(code)
        assert result == {"scale": scale, "boundary": boundary}
        kind = int if scale == 1000000 else float
        assert all(type(v) is kind for v in result["boundary"].values())

    @pytest.mark.parametrize("code", [
        "j 47 b 002 002", "J-47B002002", "J47B002002 ", "J47B002002\n", "\n\nJ47B002002", "  J \u3000 47B002002",
        "J47\u00a0B\u2028002\x1c002\x85", "N J47B002002", "nj47b002002",
        "J47B\uff10\uff10\uff12\u0660\u0660\u0662",  # \d takes decimal digits of every script
    ])
    def test_spelling_does_not_matter(self, code):
        assert parsed(code) == {"scale": 500000, "boundary": J47B}

    @pytest.mark.parametrize("code, expected", [
        ("J47B003001", "[003] should be between [1～2] in [code] parameter."),
        ("J47B001003", "[003] should be between [1～2] in [code] parameter."),
        ("J47B999999", "[999] should be between [1～2] in [code] parameter."),
        ("J47B000002", "[000 002] should be greater than 0 in [code] parameter."),
        ("J47K00001234", "[0000 1234] should be greater than 0 in [code] parameter."),
        ("J47J23052305", "[2305] should be between [1～2304] in [code] parameter."),
        ("J47J00012305", "[2305] should be between [1～2304] in [code] parameter."),
        ("J47J11531152", "[1153] should be between [1～1152] in [code] parameter."),
        ("J47J11521153", "[1153] should be between [1～1152] in [code] parameter."),
        ("J47D\uff10\uff11\uff13001", "[\uff10\uff11\uff13] should be between [1～12] in [code] parameter."),
        ("J47\u212a17281921", "[\u212a] should be one of [BCDEFGHIJK] in [code] parameter."),
        ("J47\u0130432481", "[\u0130] should be one of [BCDEFGHIJK] in [code] parameter."),
    ])
    def test_new_style_checks(self, code, expected):
        assert message_of(code) == expected

    def test_dotless_i_is_a_scale_letter(self):
        assert parsed("J47\u0131432481") == parsed("J47I432481")

    @pytest.mark.parametrize("code, expected", [
        ("J61", "Unable to recognize [code] parameter."), ("J7", "Unable to recognize [code] parameter."),
        ("", "Unable to recognize [code] parameter."), ("ab J47", "Unable to recognize [code] parameter."),
        ("X47", "Unable to recognize [code] parameter."), ("J\uff14\uff17", "Unable to recognize [code] parameter."),
        ("J476", "Invalid [code] parameter."), ("J47X", "Invalid [code] parameter."),
        ("*J47", "Invalid [code] parameter."), ("J47B02002", "Invalid [code] parameter."),
        ("J47B00020002", "Invalid [code] parameter."), ("J47J0864961", "Invalid [code] parameter."),
        ("\u212a47", "Invalid [code] parameter."),  # a row letter the band letters lack
    ])
    def test_heads_and_unreadable_rests(self, code, expected):
        assert message_of(code) == expected

    @pytest.mark.parametrize("code, expected", [
        ("J47B002002\nJ-48", {"north": 40, "south": 36, "west": 102, "east": 108}),  # hyphen form first
        ("x\nJ47", {"north": 40, "south": 36, "west": 96, "east": 102}),
        ("S\nJ47", {"north": -36, "south": -40, "west": 96, "east": 102}),  # a head may cross a line break
        ("J47\nB002002", {"north": 40, "south": 36, "west": 96, "east": 102}),  # the rest ends with its line
    ])
    def test_lines(self, code, expected):
        assert parsed(code)["boundary"] == expected

    @pytest.mark.parametrize("code", ["\n" * 200000 + "x", "N" + " \n" * 100000 + "x", "J\n" * 100000])
    def test_long_texts_stay_linear(self, code):
        # The interpreter's `re` takes quadratic time over these; the scanners do not.
        with pytest.raises(Exception, match=r"^Unable to recognize \[code\] parameter\.$"):
            MapGrid.parse(code)


class TestOldStyle:
    @pytest.mark.parametrize("old, new", [
        ("J-47-D", "J47B002002"), ("J47-D", "J47B002002"), ("j-47-d", "J47B002002"), ("J-47-A", "J47B001001"),
        ("J-47-[12]", "J47C003004"), ("J-47-[1]", "J47C001001"), ("J-47-[01]", "J47C001001"),
        ("J-47-[\uff11\uff12]", "J47C003004"),
        ("J-47-107", "J47D009011"), ("J-47-１０７", "J47D009011"), ("J-47-107  ", "J47D009011"),
        ("J-47-107-C", "J47E018021"), ("J-47-107-c", "J47E018021"),
        ("J-47-107-C-3", "J47F036041"),
        ("J-47-107-(57)", "J47G072081"), ("J-47-107-(5)", "J47G065085"), ("J-47-107-(05)", "J47G065085"),
        ("J-47-1-(1)", "J47G001001"), ("J-47-144-(64)", "J47G096096"),
        ("J-47-107-(57)-c", "J47H144161"), ("J-47-107-(57)-c-7", "J47I432481"),
        ("J-47-107-(57)-c-7-3", "J47J08640961"), ("J-47-107-(57)-c-7-3-3", "J47K17281921"),
        ("J-47-107-(57)-c-9", "J47I432483"), ("J-47-107-(57)-c-9-4", "J47J08640966"),
        ("J-47-107-(57)-c-9-4-2", "J47K17271932"), ("J-47-107-(57)-c-3", "J47I430483"),
        ("J-47-107 - (57) - C - 7 - 3 - 3", "J47K17281921"),
        ("J-47-107-(57)-c-7-3-3-4", "J47K17281921"), ("J-47-107-(57)-c-7-3-34", "J47K17281921"),
        ("J-47-107-(57)-c-7-3-3xyz", "J47K17281921"),
    ])
    def test_same_sheet_as_the_new_number(self, old, new):
        assert parsed(old) == parsed(new)

    @pytest.mark.parametrize("longitude, latitude", [(101, 37), (101, -37), (-101, 37), (-0.5, -0.5)])
    @pytest.mark.parametrize("scale", [500000, 250000, 100000, 50000, 25000, 10000, 5000, 2000, 1000, 500])
    def test_old_numbers_of_map_name_its_new_numbers(self, longitude, latitude, scale):
        sheet = MapGrid.map(longitude, latitude, scale)
        assert parsed(sheet["old"]) == parsed(sheet["new"]) == {"scale": scale, "boundary": sheet["boundary"]}

    @pytest.mark.parametrize("code, boundary", [
        ("J-47-(30)", {"north": 37.33333333333333, "south": 36.666666666666664, "west": 101.0, "east": 102.0}),
        ("J-47-(1)", {"north": 40.0, "south": 39.333333333333336, "west": 96.0, "east": 97.0}),
        ("J-47-(\uff13\uff10)", {"north": 37.33333333333333, "south": 36.666666666666664, "west": 101.0,
                                  "east": 102.0}),
        ("SA-01-(1)", {"north": 1.1102230246251565e-16, "south": -0.6666666666666665, "west": -180.0,
                       "east": -179.0}),
    ])
    def test_two_hundred_thousand(self, code, boundary):
        assert parsed(code) == {"scale": 200000, "boundary": boundary}

    @pytest.mark.parametrize("code, expected", [
        ("J-47-[17]", "[17] should be between [1～16] in [code] parameter."),
        ("J-47-[0]", "[0] should be between [1～16] in [code] parameter."),
        ("J-47-(37)", "[37] should be between [1～36] in [code] parameter."),
        ("J-47-(57)", "[57] should be between [1～36] in [code] parameter."),
        ("J-47-(00)", "[00] should be between [1～36] in [code] parameter."),
        ("J-47-145", "[145] should be between [1～144] in [code] parameter."),
        ("J-47-000", "[000] should be between [1～144] in [code] parameter."),
        ("J-47-000-x", "[000] should be between [1～144] in [code] parameter."),
        ("J-47-107-C-5", "[J-47-107-C-5] should be between [1～4] in [code] parameter."),
        ("J-47-107-C-3-1", "[J-47-107-C-3-1] should be between [1～4] in [code] parameter."),
        ("J-47-107-C-x", "[J-47-107-C-x] should be between [1～4] in [code] parameter."),
        (" j-47-107-c-\uff13 ", "[ j-47-107-c-\uff13 ] should be between [1～4] in [code] parameter."),
        ("J-47-107-C-\ud800", "[J-47-107-C-\ud800] should be between [1～4] in [code] parameter."),
        ("J-47-107-(0)", "[0] should be between [1～64] in [code] parameter."),
        ("J-47-107-(00)", "[00] should be between [1～64] in [code] parameter."),
        ("J-47-107-(65)", "[65] should be between [1～64] in [code] parameter."),
        ("J-47-107-(65)-e", "[65] should be between [1～64] in [code] parameter."),
    ])
    def test_range_messages(self, code, expected):
        assert message_of(code) == expected

    @pytest.mark.parametrize("code", [
        "J-47-E", "J-47-D-1", "J-47-(30)-A", "J-47-[ 12]", "J-47-[123]", "J-47-1071", "J-47-107-E",
        "J-47-107 -", "J-47-x", "J-47-", "J-47-107-(123)", "J-47-107-( 57)", "J-47-107-(57 )",
        "J-47-107-(57)-e", "J-47-107-(57)-c-0", "J-47-107-(57)-c-7-5", "J-47-107-(57)-c-7-3-9",
        "J-47-107-(57)-", "J-47-107-(57)c", "J-47-107-(57)-c-73", "J-47-107-(57)-c-\uff17",
        "J-47-107-(57)-\u0441",  # Cyrillic es is no 1:5,000 letter
    ])
    def test_invalid(self, code):
        assert message_of(code) == "Invalid [code] parameter."


class TestThroughTheClass:
    def test_nested_parse_goes_through_the_subclass(self):
        seen = []

        class Recording(MapGrid):
            @classmethod
            def parse(cls, code):
                seen.append(code)
                return super().parse(code)

        assert Recording.parse("J-47-107-(57)-c") == MapGrid.parse("J47H144161")
        assert seen == ["J-47-107-(57)-c", "NJ47H144161"]
        seen.clear()
        assert Recording.parse("J-47-(30)") == MapGrid.parse("J-47-(30)")
        assert seen == ["J-47-(30)"]  # the 1:200,000 series is answered directly

    def test_nested_answer_is_returned_unchanged(self):
        class Answering(MapGrid):
            @classmethod
            def parse(cls, code):
                if code == "SJ47B002002":
                    return {"rewritten": code}
                return MapGrid.parse.__func__(cls, code)

        assert Answering.parse("sj-47-d") == {"rewritten": "SJ47B002002"}

    def test_nested_result_type_is_checked_by_the_outer_call(self):
        class Texting(MapGrid):
            @classmethod
            def parse(cls, code):
                return code if code.startswith("N") else MapGrid.parse.__func__(cls, code)

        with pytest.raises(TypeError, match="^Expected dict, got str$"):
            Texting.parse("J-47-D")

    def test_corner_goes_through_the_subclass(self):
        class Shifted(MapGrid):
            @classmethod
            def _MapGrid__corner1000000(cls, code):
                return {"west": 0, "south": 0.5}

        assert Shifted.parse("J47") == {"scale": 1000000,
                                        "boundary": {"north": 4.5, "south": 0.5, "west": 0, "east": 6}}
        assert Shifted.parse("J47B002002")["boundary"] == {"north": 2.5, "south": 0.5, "west": 3.0, "east": 6.0}

    @pytest.mark.parametrize("answer, error, message", [
        ({"longitude": 1}, ValueError, "not enough values to unpack (expected 2, got 1)"),
        ({"a": 1, "b": 2, "c": 3}, ValueError, "too many values to unpack (expected 2)"),
        (None, AttributeError, "'NoneType' object has no attribute 'values'"),
        ({"longitude": "x", "latitude": 0}, TypeError, 'can only concatenate str (not "int") to str'),
    ])
    def test_corner_answers_are_taken_as_the_interpreter_takes_them(self, answer, error, message):
        class Odd(MapGrid):
            @classmethod
            def _MapGrid__corner1000000(cls, code):
                return answer

        with pytest.raises(error) as caught:
            Odd.parse("J47")
        assert str(caught.value) == message

    def test_quarter_letters_are_read_through_the_class(self):
        class Lettered(MapGrid):
            _MapGrid__mapword = "DCBA"
            _MapGrid__mapword5000 = "dcba"

        assert Lettered.parse("J-47-D") == MapGrid.parse("J47B001001")
        assert Lettered.parse("J-47-107-(57)-a") == MapGrid.parse("J-47-107-(57)-d")


def test_mutations_agree_with_the_re_transcription():
    """Seeded mutations of valid and near-valid numbers: the same answer or message."""
    rng = random.Random(20250910)
    alphabet = [" ", "\n", "\t", "\u3000", "\x85", "\u200b", "-", "(", ")", "[", "]", "*", "0", "1", "4", "9",
                "\uff11", "\u0663", "N", "S", "s", "\u017f", "\u0131", "\u0130", "\u212a", "c", "C", "e", "x",
                "\ud800"]
    seeds = ["J47", "SJ-47-D", "J-47-[12]", "J-47-(30)", "J-47-107-C-3", "J-47-107-(57)-c-7-3-3",
             "J47B002002", "J47K17281921", "W60", "SA-01-(1)"]
    mismatches = []
    for _ in range(20000):
        chars = list(rng.choice(seeds))
        for _ in range(rng.randint(1, 3)):
            where = rng.randint(0, len(chars))
            roll = rng.random()
            if roll < 0.4:
                chars.insert(where, rng.choice(alphabet))
            elif roll < 0.7 and where < len(chars):
                del chars[where]
            elif where < len(chars):
                chars[where] = rng.choice(alphabet)
        code = "".join(chars)
        outcomes = []
        for parse in (MapGrid.parse, ref.parse):
            try:
                outcomes.append(("ok", parse(code)))
            except Exception as error:  # noqa: BLE001
                outcomes.append((type(error), str(error)))
        if outcomes[0] != outcomes[1]:
            mismatches.append((code, *outcomes))
    assert mismatches == []
