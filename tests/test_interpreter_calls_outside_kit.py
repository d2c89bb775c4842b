"""Outside the kit (src/core), every call into the interpreter that can run a script's
code goes through a counted kit function (src/core/interpreter_calls.hpp, kit.hpp,
attribute_read.hpp), which advances the count of code runs when it may have run some.
An answer kept while that count is unchanged (src/core/kept_answer.hpp) would silently
go stale after a direct call that ran a script's code uncounted, so the sources are read
here: a direct use of such a function, or of the count itself, fails with its file, line
and the enclosing function."""
import re
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parent.parent
SOURCES = ROOT / "src"
KIT = SOURCES / "core"
SUFFIXES = {".cpp", ".hpp", ".inc"}

# The interpreter functions that can run a script's code, and the counted kit function a
# binding file uses instead. A name ending in "*" stands for every function it begins.
FORBIDDEN = {
    # comparing and hashing
    "PyObject_RichCompare": "kit::compare_object",
    "PyObject_RichCompareBool": "kit::compare / kit::equals",
    "PyObject_Hash": "kit::hash",
    # attributes
    "PyObject_GetAttr": "kit::get_attr / kit::read_attribute",
    "PyObject_GetAttrString": "kit::get_attr",
    "PyObject_GetOptionalAttr": "kit::read_attribute",
    "PyObject_GetOptionalAttrString": "kit::read_attribute",
    "PyObject_HasAttr*": "kit::read_attribute",
    "PyObject_SetAttr": "kit::set_attr",
    "PyObject_SetAttrString": "kit::set_attr",
    "PyObject_DelAttr": "kit::set_attr",
    "PyObject_GenericGetAttr": "kit::read_attribute",
    "PyObject_Dir": "kit::call(kit::builtin(\"dir\"), ...)",
    "PyObject_IsInstance": "a type check, or kit::call",
    "PyObject_IsSubclass": "a type check, or kit::call",
    # items
    "PyObject_GetItem": "kit::get_item",
    "PyObject_SetItem": "kit::store_item",
    "PyObject_DelItem": "kit::delete_item",
    "PyDict_SetItem": "kit::set_item",
    "PyDict_SetItemString": "kit::set_item",
    "PyDict_GetItemRef": "kit::dict_get",
    "PyDict_GetItemWithError": "kit::dict_get",
    "PyDict_GetItemString": "kit::dict_get",
    "PyDict_Contains": "kit::dict_contains",
    "PyDict_DelItem": "kit::delete_item",
    "PyDict_SetDefault": "kit::dict_get and kit::set_item",
    "PyDict_Pop": "kit::dict_get and kit::delete_item",
    "PyList_SetItem": "PyList_SET_ITEM into a new list, or kit::store_item",
    "PyList_SetSlice": "kit::set_list_slice",
    "PyMapping_*": "kit::get_item / kit::call_method",
    # texts of objects
    "PyObject_Str": "kit::str",
    "PyObject_Repr": "kit::repr",
    "PyObject_ASCII": "kit::format_text(\"%A\", ...)",
    "PyObject_Format": "kit::format",
    "PyUnicode_Format": "kit::format_text",
    "PyUnicode_FromFormat": "kit::format_text",
    "PyUnicode_FromFormatV": "kit::format_text",
    "PyErr_Format": "kit::raise_format",
    "PyErr_FormatV": "kit::raise_format",
    "PyUnicode_AsEncodedString": "kit::encode",
    "PyUnicode_Decode": "kit::decode",
    "PyUnicode_FSConverter": "kit::filesystem_bytes",
    # numbers and conversions
    "PyNumber_*": "kit::add, kit::subtract, ... kit::index, kit::to_float",
    "PyLong_AsLong": "kit::integer_value / kit::as_long_long",
    "PyLong_AsLongAndOverflow": "kit::as_long_long",
    "PyLong_AsLongLong": "kit::integer_value / kit::as_long_long",
    "PyLong_AsLongLongAndOverflow": "kit::integer_value / kit::as_long_long",
    "PyLong_AsInt": "kit::as_long_long",
    "PyFloat_AsDouble": "kit::as_double",
    "PyObject_IsTrue": "kit::is_true",
    "PyObject_Not": "kit::is_true",
    "PyObject_Size": "kit::length",
    "PyObject_Length": "kit::length",
    "PyObject_LengthHint": "kit::length",
    # iterating and sequences
    "PyObject_GetIter": "kit::iterate",
    "PyIter_Next": "kit::next_item",
    "PySequence_*": "kit::sequence_tuple, kit::sequence_item, ...",
    # calling, importing, running
    "PyObject_Call*": "kit::call / kit::call_method",
    "PyObject_Vectorcall*": "kit::vectorcall / kit::vectorcall_method",
    "PyImport_*": "kit::import_module / kit::std_module",
    "PyEval_*": "kit::call",
    "PyRun_*": "kit::call",
    # what else may run a script's code: signal handlers, the display of warnings and of
    # unraisable errors, __fspath__, __bytes__, the comparisons and hashes of a set or a
    # sort, iterating what is joined or merged, weak reference callbacks, codecs
    "PyErr_CheckSignals": "kit::check_signals",
    "PyErr_Warn*": "kit::call (warnings.warn)",
    "PyErr_WriteUnraisable": "kit::call (sys.unraisablehook)",
    "PyErr_Print*": "kit::call",
    "PyErr_Display": "kit::call",
    "PyOS_FSPath": "kit::filesystem_bytes",
    "PyUnicode_FSDecoder": "kit::call (os.fsdecode)",
    "PyObject_Bytes": "kit::call (bytes)",
    "PyBytes_FromObject": "kit::call (bytes)",
    "PyObject_GenericSetAttr": "kit::set_attr",
    "PyObject_ClearWeakRefs": "a Ref let go of",
    "PyObject_Print": "kit::call (print)",
    "PyFile_*": "kit::call_method",
    "PyCodec_*": "kit::encode / kit::decode",
    "PyList_Sort": "kit::call_method (sort)",
    "PyUnicode_Join": "kit::call_method (join)",
    "PyDict_Update": "kit::call_method (update)",
    "PyDict_Merge*": "kit::call_method (update)",
    "PySet_New": "kit::call (set)",
    "PyFrozenSet_New": "kit::call (frozenset)",
    "PySet_Add": "kit::call_method (add)",
    "PySet_Contains": "kit::sequence_contains",
    "PySet_Discard": "kit::call_method (discard)",
}

# What a family above does not take in: checks and macros over an object already known
# to be exact, which run nothing.
NOT_FORBIDDEN = {
    "PyNumber_Check",
    "PySequence_Check",
    "PySequence_Fast_GET_SIZE",
    "PySequence_Fast_GET_ITEM",
    "PySequence_Fast_ITEMS",
}

# The count and the class signals belong to the kit: outside it, a counted function
# decides the count and kit::Kept decides what a kept answer rests on.
FORBIDDEN_WORDS = ["tp_version_tag", "code_runs()", "code_may_have_run()"]

# (file relative to src, enclosing function) -> why the direct call stays. Empty: none
# does.
ALLOWED = {}


def is_forbidden(name):
    if name in NOT_FORBIDDEN:
        return False
    return any(name == pattern or (pattern.endswith("*") and name.startswith(pattern[:-1]))
               for pattern in FORBIDDEN)


def without_comments_and_texts(source):
    """The source with comments, string and character literals blanked out, keeping every
    line where it was (so a mention in a comment or a message is no call)."""
    pattern = re.compile(r'//[^\n]*|/\*.*?\*/|R"([^(]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'',
                         re.S)
    return pattern.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), source)


def enclosing_functions(code):
    """For each line of `code` (comments and texts blanked), the function whose body holds
    it: the name before the parameter list of the innermost brace opened after a
    parameter list outside any function (a lambda or a block inside one belongs to it)."""
    owners = []
    stack = []  # per open brace: the function it opens, or None
    head_start = 0
    line_owner = None
    for index, char in enumerate(code):
        if char == "\n":
            owners.append(line_owner)
            line_owner = next((name for name in reversed(stack) if name), None)
        elif char in ";}":
            if char == "}" and stack:
                stack.pop()
            head_start = index + 1
        elif char == "{":
            head = code[head_start:index]
            name = None
            if not any(stack) and "(" in head and not re.match(r"\s*(namespace|class|struct|union|enum)\b", head):
                words = head[:head.index("(")].split()
                name = words[-1] if words else None
            stack.append(name)
            head_start = index + 1
            line_owner = line_owner or name
    owners.append(line_owner)
    return owners


def findings_in(path, relative):
    source = path.read_text(encoding="utf-8")
    code = without_comments_and_texts(source)
    owners = enclosing_functions(code)
    found = []
    for number, (line, raw) in enumerate(zip(code.split("\n"), source.split("\n")), start=1):
        function = owners[number - 1] or "(file scope)"
        for name in re.findall(r"\bPy[A-Za-z]*_\w+", line):
            if is_forbidden(name) and (relative, function) not in ALLOWED:
                found.append(f"{relative}:{number}: {function} calls {name} directly")
        for word in FORBIDDEN_WORDS:
            if word in raw and (relative, function) not in ALLOWED:
                found.append(f"{relative}:{number}: {function} mentions {word}")
    return found


def sources_outside_kit():
    return sorted(path for path in SOURCES.rglob("*")
                  if path.suffix in SUFFIXES and path.is_file() and KIT not in path.parents)


def subsystems():
    return sorted({path.relative_to(SOURCES).parts[0] for path in sources_outside_kit()})


def test_the_check_reads_every_subsystem():
    # A source tree moved or renamed would otherwise leave the check reading nothing.
    assert {"mapgis", "mapgrid", "projection", "geometry"} <= set(subsystems())


@pytest.mark.parametrize("subsystem", subsystems())
def test_no_direct_interpreter_call_outside_the_kit(subsystem):
    found = []
    for path in sources_outside_kit():
        relative = path.relative_to(SOURCES).as_posix()
        if relative.split("/")[0] == subsystem:
            found += findings_in(path, relative)
    assert not found, "\n".join(found)


def test_the_allowed_exceptions_name_their_reason_and_still_exist():
    for (relative, function), reason in ALLOWED.items():
        assert reason.strip(), f"{relative} {function}: no reason given"
        assert (SOURCES / relative).is_file(), f"{relative} no longer exists"


CHECKED_CASES = [
    # source, the findings (function, name)
    ("Ref f(PyObject* a) {\n    return Ref::check(PyObject_Str(a));\n}\n", [("f", "PyObject_Str")]),
    ("namespace velmor {\nstruct S {\n    bool same(PyObject* a, PyObject* b) const {\n"
     "        return PyObject_RichCompareBool(a, b, Py_EQ) == 1;\n    }\n};\n}\n",
     [("same", "PyObject_RichCompareBool")]),
    ("Ref Reader::next() {\n    auto step = [&] { return PyIter_Next(it); };\n    return step();\n}\n",
     [("Reader::next", "PyIter_Next")]),
    ("Ref g(PyObject* a) { return detail::binary(PyNumber_Add, a, a); }\n", [("g", "PyNumber_Add")]),
    ("Ref h(PyObject* a) { return Ref::check(PyObject_CallOneArg(a, a)); }\n", [("h", "PyObject_CallOneArg")]),
    ("void s() { if (PyErr_CheckSignals() < 0) throw_python_error(); }\n", [("s", "PyErr_CheckSignals")]),
    ("bool k(PyObject* a) { return PyNumber_Check(a) && PySequence_Check(a); }\n", []),
    ("Ref m(PyObject* a) { return Ref::borrow(PySequence_Fast_GET_ITEM(a, 0)); }\n", []),
    ("// PyObject_GetAttr in a comment is no call\nvoid n() { raise(\"PyObject_Str(x)\"); }\n", []),
    ("void p() {\n    /* PyIter_Next\n       spans lines */\n    q();\n}\n", []),
]


@pytest.mark.parametrize("source, expected", CHECKED_CASES, ids=range(len(CHECKED_CASES)))
def test_the_check_names_the_call_and_its_function(tmp_path, source, expected):
    path = tmp_path / "binding.cpp"
    path.write_text(source, encoding="utf-8")
    found = findings_in(path, "scratch/binding.cpp")
    assert [(line.split(": ")[1].split(" calls ")[0], line.split(" calls ")[1].split()[0]) for line in found] == expected


@pytest.mark.parametrize("word", FORBIDDEN_WORDS)
def test_the_check_refuses_the_count_and_the_tag_even_in_comments(tmp_path, word):
    path = tmp_path / "binding.cpp"
    path.write_text(f"void f() {{\n    // {word}\n}}\n", encoding="utf-8")
    assert findings_in(path, "scratch/binding.cpp") == [f"scratch/binding.cpp:2: f mentions {word}"]
