"""Every call into the interpreter that can run a script's code goes through a counted kit
function (src/core/interpreter_calls.hpp, kit.hpp, attribute_read.hpp), which advances the
count of code runs when it may have run some. An answer kept while that count is
unchanged (src/core/kept_answer.hpp) would silently go stale after a direct call that ran
a script's code uncounted, so the sources are read here: outside the few files that
implement the counted calls -- the binding files of every subsystem and of src/core
alike -- a direct use of such a function, of a type's slot, or of the count itself fails
with its file, line and the enclosing function; inside those files, a function that makes
such a call must advance the count itself. Beside the reading as text, the compiler's view
(tests/support/compiler_view.py) finds every use of such a function however it is spelt:
built by token pasting, from a macro, or among digit separators the text takes for a
character literal."""
import fnmatch
import re
from pathlib import Path

import pytest

from support import compiler_view
from support.read_order_shapes import SHAPES

ROOT = Path(__file__).resolve().parent.parent
SOURCES = ROOT / "src"
# Every file under src is read as C++ source, whatever it is named: a header or a source
# under a suffix not listed here fails test_every_source_file_is_read.
SUFFIXES = {".cpp", ".hpp", ".inc", ".h", ".cc", ".ipp", ".cxx", ".hh", ".hxx", ".c", ".tcc", ".tpp"}

# The files that implement the counted calls (relative to src), and what they implement.
# Their direct calls are the counted calls themselves: the check asks of them only that
# a function making such a call advances the count (COUNTING_WORDS) or is listed in
# ALLOWED with its reason.
KIT_IMPLEMENTATION = {
    "core/interpreter_calls.hpp": "the counted calls in line: items, comparisons, hashing, texts, numbers",
    "core/interpreter_calls.cpp": "the counted calls: calling, importing, stores, formats, codecs, iteration",
    "core/kit.hpp": "the counted dictionary store, kit::set_item, and the records the kit fills, kit::new_record",
    "core/helpers.cpp": "the counted attribute reads and writes, calls, texts' UTF-8 and raising",
    "core/attribute_read.hpp": "the counted attribute read",
    "core/attribute_read.cpp": "the counted attribute read",
    "core/signal_check.cpp": "the counted signal check",
    "core/through.cpp": "the counted call through self or cls",
    "core/own_codec.cpp": "the counted codec lookup",
    "core/boundary.cpp": "the one boundary, which sets the pending error",
    "core/pending_error.hpp": "the counted setting and letting go of the pending and the handled error",
    "core/pending_error.cpp": "the counted setting and letting go of the pending and the handled error",
    "core/text_utf8.hpp": "a text's UTF-8 without the codec registry, and the counted kit::utf8",
    "core/text_utf8.cpp": "a text's UTF-8 without the codec registry, and the counted kit::utf8",
    "core/ref.hpp": "the owned reference, which counts the last reference let go of",
    "core/code_runs.hpp": "the count of code runs itself",
    "core/kept_answer.hpp": "the kept answers, which rest on the count and the class signals",
    "core/kept_answer.cpp": "the kept answers, which rest on the count and the class signals",
}

# The interpreter functions that can run a script's code, and the counted kit function a
# binding file uses instead. A "*" stands for any run of characters ("PyNumber_*" for
# every function that name begins, "PyUnicode_As*String" for the encoders).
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
    # a text's UTF-8 and texts decoded: a lone surrogate, or a byte that is no UTF-8, makes
    # the coder look its error handler up in the codec registry (the UTF-8 encoder does
    # not apply "strict" itself, nor the decoder "strict" or "surrogatepass"), where a
    # script may have registered its own under that name
    "PyUnicode_AsUTF8*": "kit::utf8 (counted), or kit::ascii_text for the module's own texts",
    "PyUnicode_As*String": "kit::encode",
    "PyUnicode_Encode*": "kit::encode",
    "PyUnicode_Decode*": "kit::decode / kit::text_passing_surrogates",
    "PyUnicode_FromEncodedObject": "kit::decode",
    # PyFloat_FromString reads an object that is not a text through its buffer protocol
    "PyFloat_FromString": "kit::to_float",
    # a pending or handled error let go of (its __del__, its arguments' or its frames'),
    # an exception type called, a context replaced
    "PyErr_Clear": "kit::clear_error",
    "PyErr_Set*": "kit::raise / kit::raise_object / kit::restore_error / kit::set_handled_exception",
    "PyErr_Restore": "kit::restore_error",
    "PyErr_Fetch": "PyErr_GetRaisedException into a Ref",
    "PyErr_NormalizeException": "PyErr_GetRaisedException into a Ref",
    "PyErr_NoMemory": "throw std::bad_alloc (the boundary sets it)",
    "PyErr_Bad*": "kit::raise",
    "PyException_Set*": "kit::set_attr",
    # a slot looked up by number
    "PyType_GetSlot": "the counted kit call for what the slot does",
    # a reference let go of by hand: the last one runs a __del__ or a callback uncounted
    "Py_DECREF": "a Ref let go of",
    "Py_XDECREF": "a Ref let go of",
    "Py_DecRef": "a Ref let go of",
    "Py_CLEAR": "a Ref let go of",
    "Py_SETREF": "a Ref assigned",
    "Py_XSETREF": "a Ref assigned",
}

# What a family above does not take in: checks and macros over an object already known
# to be exact, and the interpreter's table of modules handed out, which run nothing.
NOT_FORBIDDEN = {
    "PyNumber_Check",
    "PySequence_Check",
    "PySequence_Fast_GET_SIZE",
    "PySequence_Fast_GET_ITEM",
    "PySequence_Fast_ITEMS",
    "PyImport_GetModuleDict",
}

# The slots of a type and of its number, sequence, mapping, async and buffer tables that
# hold a function a script's class may define (__eq__, __hash__, __next__, __call__,
# __getattribute__, __add__, __len__, __getitem__...): called through the slot, it runs
# uncounted. Naming one is refused, except to fill it in a type the module defines or to
# ask whether it is set (== or != after it).
SLOTS = re.compile(r"(?:->|\.)\s*\b(tp_(?:getattr|setattr|getattro|setattro|repr|str|hash|call|vectorcall|richcompare"
                   r"|iter|iternext|descr_get|descr_set|init|new|alloc|free|del|finalize|dealloc|traverse|clear"
                   r"|is_gc)|(?:nb|sq|mp|am|bf)_\w+)\b")
SLOT_FILLED_OR_ASKED = re.compile(r"\s*(?:=(?!=)|[!=]=)")

# The count and the class signals belong to the kit: outside it, a counted function
# decides the count and kit::Kept decides what a kept answer rests on.
FORBIDDEN_WORDS = ["tp_version_tag", "code_runs()", "code_may_have_run()"]

# What shows that a function of the kit's implementation advances the count: the count
# itself, or the helpers that advance it with the result of the call they are handed.
COUNTING_WORDS = re.compile(r"\bcode_may_have_run\s*\(|\bcounted_(?:result|status)\s*\(|\bdetail::(?:binary|unary)\s*\(")

# (file relative to src, enclosing function) -> why the direct call stays, or (in a file
# of the kit's implementation) why the function need not count.
ALLOWED = {
    ("core/function_call.cpp", "function_vectorcall"):
        "a call of an operation comes from a script's code, which may have changed anything since the module "
        "last ran: the count is advanced as the call enters",
    ("core/generator.cpp", "generator_next"):
        "a step of a lazy operation comes from a script's code, which ran since the last step: the count is "
        "advanced as the step begins",
    ("core/function_object.cpp", "function_dealloc"):
        "the type's own deallocation, run where the last reference was let go of: by a Ref, which counts it, "
        "or by the interpreter running a script's code",
    ("core/function_object.cpp", "function_clear"):
        "the type's own clearing, which the cycle collector runs while it collects: counted where a collection "
        "may run (a signal check, a call, an object let go of)",
    ("core/generator.cpp", "generator_dealloc"):
        "the type's own deallocation and finalisation, run where the last reference was let go of: by a Ref, "
        "which counts it, or by the interpreter running a script's code",
    ("core/attribute_read.hpp", "generic_lookup"):
        "compares a class's slot with the address of PyObject_GenericGetAttr; calls nothing",
    ("core/equality_key.hpp", "compares_by_identity"):
        "compares a class's comparison slot with object's, to tell whether its instances compare by identity; "
        "calls neither",
    ("core/attribute_read.cpp", "own_attribute_plainly"):
        "looks an exact text up in a dictionary keyed by exact texts only, which compares texts alone",
    ("core/through.cpp", "own_operation"):
        "reads the callable an exact staticmethod or classmethod holds through the built-in type's own "
        "slot or member, which runs no code of a script",
    ("core/kit.hpp", "integer_value"): "reads an exact int, which runs nothing",
    ("core/kit.hpp", "new_record"):
        "fills a dictionary it has just made with the interned texts of distinct literals (kit::RecordKeys): "
        "hashes and compares texts alone and replaces no value",
    ("core/interpreter_calls.cpp", "cut_unfilled_list"):
        "deletes the places of a list the caller made and never filled: lets go of nothing",
    ("core/helpers.cpp", "traceback_code"):
        "the module's own table of traceback code objects, keyed by exact texts: looked into by an exact text, "
        "and filled where the key is missing, which compares texts alone and lets go of nothing",
    ("core/boundary.cpp", "set_failure"):
        "sets MemoryError or the OSError of an error number, classes of the interpreter's own that no script "
        "can change, with nothing pending (kit::clear_error let go of any error before, counted)",
    ("core/boundary.cpp", "set_unexpected"):
        "sets the interpreter's own SystemError with nothing pending (kit::clear_error let go of any error "
        "before, counted)",
    ("core/boundary.cpp", "set_pending_from_current"):
        "sets the interpreter's own SystemError or MemoryError where nothing is pending: found so, or let go "
        "of by kit::clear_error before, counted",
    ("core/pending_error.cpp", "restore_error"):
        "lets go of any pending error through kit::clear_error, whose Ref counts it, before setting the error "
        "given",
    ("core/pending_error.cpp", "set_handled_exception"):
        "holds the exception it replaces in a Ref, which counts it when it lets go of the last reference",
    ("core/text_utf8.cpp", "decoded_replacing"):
        "decodes under \"replace\", which the interpreter's UTF-8 decoder applies itself: no handler is looked up",
    ("core/text_utf8.cpp", "plain_utf8"):
        "encodes a text whose code points all have a UTF-8 form: the encoder meets no error and looks no "
        "handler up",
}


def is_forbidden(name):
    if name in NOT_FORBIDDEN:
        return False
    return any(fnmatch.fnmatchcase(name, pattern) for pattern in FORBIDDEN)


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
    return [owner[0] if owner else None for owner in function_bodies(code)]


def function_bodies(code):
    """enclosing_functions, each function told apart from another of the same name (an
    overload) by the place of its opening brace: (name, place) per line, or None."""
    owners = []
    stack = []  # per open brace: (the function it opens, its place), or None
    head_start = 0
    line_owner = None
    for index, char in enumerate(code):
        if char == "\n":
            owners.append(line_owner)
            line_owner = next((owner for owner in reversed(stack) if owner), None)
        elif char in ";}":
            if char == "}" and stack:
                stack.pop()
            head_start = index + 1
        elif char == "{":
            head = code[head_start:index]
            owner = None
            if not any(stack) and "(" in head and not re.match(r"\s*(namespace|class|struct|union|enum)\b", head):
                words = head[:head.index("(")].split()
                owner = (words[-1], index) if words else None
            stack.append(owner)
            head_start = index + 1
            line_owner = line_owner or owner
    owners.append(line_owner)
    return owners


def direct_calls(code):
    """(line number, what) for every direct use of a function of FORBIDDEN, and of a slot of
    SLOTS other than where a type the module defines fills it or where it is asked
    whether it is set, in the order they come."""
    calls = [(match.start(), match.group(0)) for match in re.finditer(r"\bPy[A-Za-z]*_\w+", code)
             if is_forbidden(match.group(0))]
    calls += [(match.start(), f"the slot {match.group(1)}") for match in SLOTS.finditer(code)
              if not SLOT_FILLED_OR_ASKED.match(code, match.end())]
    return [(code.count("\n", 0, place) + 1, what) for place, what in sorted(calls)]


def findings_in(path, relative):
    """Outside the kit's implementation: every direct call, and every mention of the count
    or the class signals. Inside it: every function that makes a direct call and never
    advances the count."""
    source = path.read_text(encoding="utf-8")
    code = without_comments_and_texts(source)
    owners = function_bodies(code)
    lines = code.split("\n")
    found = []
    if relative in KIT_IMPLEMENTATION:
        uncounted = {}
        for number, name in direct_calls(code):
            owner = owners[number - 1]
            function = owner[0] if owner else "(file scope)"
            if (relative, function) in ALLOWED:
                continue
            body = "\n".join(line for line, other in zip(lines, owners) if other == owner) if owner else ""
            if not COUNTING_WORDS.search(body):
                uncounted.setdefault(owner, []).append((number, function, name))
        for calls in uncounted.values():
            number, function, _ = calls[0]
            names = ", ".join(dict.fromkeys(name for _, _, name in calls))
            found.append(f"{relative}:{number}: {function} calls {names} without counting")
        return found
    for number, name in direct_calls(code):
        owner = owners[number - 1]
        function = owner[0] if owner else "(file scope)"
        if (relative, function) not in ALLOWED:
            found.append(f"{relative}:{number}: {function} calls {name} directly")
    for number, raw in enumerate(source.split("\n"), start=1):
        owner = owners[number - 1]
        function = owner[0] if owner else "(file scope)"
        for word in FORBIDDEN_WORDS:
            if word in raw and (relative, function) not in ALLOWED:
                found.append(f"{relative}:{number}: {function} mentions {word}")
    return found


def compiler_findings(facts):
    """The direct calls as the compiler resolved them, which no spelling hides (a name built
    by token pasting, a macro of the module's, a call among digit separators): outside the
    kit's implementation every use of a function of FORBIDDEN, named or called; inside it,
    every function that makes one and never advances the count."""
    counting = {key for key, (qualified, _) in facts.names.items()
                if COUNTING_WORDS.search(qualified.split("::")[-1] + "(")
                or qualified.endswith(("detail::binary", "detail::unary"))}
    found, seen, uncounted = [], set(), {}
    for relative, line, function, key, name in sorted(facts.direct, key=lambda use: use[:2]):
        if not is_forbidden(name) or (relative, line, name) in seen:
            continue
        seen.add((relative, line, name))
        if {(relative, function), (relative, function.split("::")[-1])} & ALLOWED.keys():
            continue
        if relative in KIT_IMPLEMENTATION:
            if not counting & set(facts.bodies.get(key, ())):
                uncounted.setdefault((relative, key), []).append((line, function, name))
        else:
            found.append((relative, line, f"{relative}:{line}: {function} calls {name} directly"))
    for (relative, _), calls in uncounted.items():
        line, function, _ = calls[0]
        names = ", ".join(dict.fromkeys(name for _, _, name in calls))
        found.append((relative, line, f"{relative}:{line}: {function} calls {names} without counting"))
    return found


def with_compiler_findings(found, compiler_found):
    """`found` and the compiler's findings at the lines it does not name already (a macro
    the text names, Py_CLEAR, is the function it expands to for the compiler, Py_DECREF)."""
    lines = {finding.split(": ")[0] for finding in found}
    return found + [finding for relative, line, finding in compiler_found if f"{relative}:{line}" not in lines]


def source_files():
    return sorted(path for path in SOURCES.rglob("*") if path.is_file())


def subsystems():
    return sorted({path.relative_to(SOURCES).parts[0] for path in source_files()})


def test_every_source_file_is_read():
    # A header or a source under another suffix would otherwise go unread.
    assert [path for path in source_files() if path.suffix not in SUFFIXES] == []


def test_the_check_reads_every_subsystem():
    # A source tree moved or renamed would otherwise leave the check reading nothing.
    assert {"core", "mapgis", "mapgrid", "projection", "geometry"} <= set(subsystems())


@pytest.mark.parametrize("subsystem", subsystems())
def test_no_direct_interpreter_call_outside_the_kit(subsystem, compiler_facts):
    found = []
    for path in source_files():
        relative = path.relative_to(SOURCES).as_posix()
        if relative.split("/")[0] == subsystem:
            found += findings_in(path, relative)
    found = with_compiler_findings(found, [finding for finding in compiler_findings(compiler_facts)
                                           if finding[0].split("/")[0] == subsystem])
    assert not found, "\n".join(found)


def test_the_kit_implementation_names_what_it_implements():
    for relative, reason in KIT_IMPLEMENTATION.items():
        assert reason.strip(), f"{relative}: no reason given"
        assert (SOURCES / relative).is_file(), f"{relative} no longer exists"


def test_the_allowed_exceptions_name_their_reason_and_still_exist():
    for (relative, function), reason in ALLOWED.items():
        assert reason.strip(), f"{relative} {function}: no reason given"
        assert (SOURCES / relative).is_file(), f"{relative} no longer exists"
        code = without_comments_and_texts((SOURCES / relative).read_text(encoding="utf-8"))
        assert function in enclosing_functions(code), f"{relative}: no function {function} any more"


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
    # a text's UTF-8, a text decoded, the pending error let go of or replaced, a number
    # read from a buffer
    ("std::string_view u(PyObject* t) {\n    Py_ssize_t n;\n    return {PyUnicode_AsUTF8AndSize(t, &n), n};\n}\n",
     [("u", "PyUnicode_AsUTF8AndSize")]),
    ("Ref b(PyObject* t) { return Ref::check(PyUnicode_AsUTF8String(t)); }\n", [("b", "PyUnicode_AsUTF8String")]),
    ("Ref d(const char* s) { return Ref::check(PyUnicode_DecodeUTF8(s, 3, \"surrogatepass\")); }\n",
     [("d", "PyUnicode_DecodeUTF8")]),
    ("bool c() {\n    PyErr_Clear();\n    return false;\n}\n", [("c", "PyErr_Clear")]),
    ("void r(PyObject* k) {\n    PyErr_SetObject(PyExc_KeyError, k);\n    PyErr_SetString(PyExc_TypeError, \"x\");\n}\n",
     [("r", "PyErr_SetObject"), ("r", "PyErr_SetString")]),
    ("void e(PyObject* x) { PyErr_SetRaisedException(x); PyErr_SetHandledException(x); }\n",
     [("e", "PyErr_SetRaisedException"), ("e", "PyErr_SetHandledException")]),
    ("Ref f2(PyObject* s) { return Ref::check(PyFloat_FromString(s)); }\n", [("f2", "PyFloat_FromString")]),
    ("void x(PyObject* o, PyObject*& held) {\n    Py_DECREF(o);\n    Py_XSETREF(held, nullptr);\n}\n",
     [("x", "Py_DECREF"), ("x", "Py_XSETREF")]),
    # slots called, or read to be called, however spelled
    ("bool lt(PyObject* a, PyObject* b) {\n    return Py_TYPE(a)->tp_richcompare(a, b, Py_LT) == Py_True;\n}\n",
     [("lt", "the slot tp_richcompare")]),
    ("Py_hash_t h2(PyObject* a) {\n    auto hash = Py_TYPE(a)\n        -> tp_hash;\n    return hash(a);\n}\n",
     [("h2", "the slot tp_hash")]),
    ("Ref n2(PyObject* a) { return Ref::steal(Py_TYPE(a)->tp_as_number->nb_add(a, a)); }\n",
     [("n2", "the slot nb_add")]),
    ("Ref s2(PyObject* a) {\n    PySequenceMethods* m = Py_TYPE(a)->tp_as_sequence;\n    return Ref::steal(m->sq_item(a, 0));\n}\n",
     [("s2", "the slot sq_item")]),
    ("Ref i2(PyObject* it) { return Ref::steal((*Py_TYPE(it)->tp_iternext)(it)); }\n", [("i2", "the slot tp_iternext")]),
    ("Ref g2(PyObject* o, PyObject* n) { return Ref::steal(Py_TYPE(o)->tp_getattro(o, n)); }\n",
     [("g2", "the slot tp_getattro")]),
    # a slot filled in a type the module defines, or asked whether it is set
    ("void t2(PyTypeObject& t) {\n    t.tp_call = PyVectorcall_Call;\n    t.tp_iternext = next;\n}\n", []),
    ("bool m2(PyObject* o) {\n    const PyMappingMethods* m = Py_TYPE(o)->tp_as_mapping;\n"
     "    return m != nullptr && m->mp_subscript != nullptr;\n}\n", []),
]


@pytest.mark.parametrize("source, expected", CHECKED_CASES, ids=range(len(CHECKED_CASES)))
def test_the_check_names_the_call_and_its_function(tmp_path, source, expected):
    path = tmp_path / "binding.cpp"
    path.write_text(source, encoding="utf-8")
    found = findings_in(path, "scratch/binding.cpp")
    assert [(line.split(": ")[1].split(" calls ")[0], line.split(" calls ")[1].removesuffix(" directly"))
            for line in found] == expected


@pytest.mark.parametrize("suffix", sorted(SUFFIXES))
def test_every_suffix_of_source_is_checked(tmp_path, suffix):
    path = tmp_path / f"binding{suffix}"
    path.write_text("inline Ref f(PyObject* a) { return Ref::check(PyObject_GetAttr(a, a)); }\n", encoding="utf-8")
    assert findings_in(path, f"scratch/binding{suffix}") == [
        f"scratch/binding{suffix}:1: f calls PyObject_GetAttr directly"]


KIT_CASES = [
    # source of a file of the kit's implementation, the functions found not counting
    # a helper that wraps a call that may run a script's code without counting it
    ("std::string_view utf8(PyObject* t) {\n    Py_ssize_t n = 0;\n    const char* d = PyUnicode_AsUTF8AndSize(t, &n);\n"
     "    if (d == nullptr) throw_python_error();\n    return {d, n};\n}\n", ["utf8"]),
    ("void clear() { PyErr_Clear(); }\n", ["clear"]),
    ("bool less(PyObject* a, PyObject* b) { return Py_TYPE(a)->tp_richcompare(a, b, Py_LT) == Py_True; }\n",
     ["less"]),
    # counted: the call's result handed to a counting helper, or the count advanced after
    ("inline Ref str(PyObject* o) { return detail::counted_result(PyObject_Str(o), !plain_value(o)); }\n", []),
    ("Ref get(PyObject* o, PyObject* n) {\n    PyObject* v = PyObject_GetAttr(o, n);\n    code_may_have_run();\n"
     "    return Ref::check(v);\n}\n", []),
    ("inline Ref add(PyObject* a, PyObject* b) { return detail::binary(PyNumber_Add, a, b); }\n", []),
    # an overload that counts does not cover one that does not
    ("Ref get(PyObject* o, PyObject* n) {\n    PyObject* v = PyObject_GetAttr(o, n);\n    code_may_have_run();\n"
     "    return Ref::check(v);\n}\nRef get(PyObject* o, const char* n) {\n"
     "    return Ref::check(PyObject_GetAttrString(o, n));\n}\n", ["get"]),
]


@pytest.mark.parametrize("source, uncounted", KIT_CASES, ids=range(len(KIT_CASES)))
def test_the_kit_counts_in_every_function_that_calls_directly(tmp_path, source, uncounted):
    path = tmp_path / "helpers.cpp"
    path.write_text(source, encoding="utf-8")
    found = findings_in(path, "core/helpers.cpp")
    assert [line.split(": ")[1].split(" calls ")[0] for line in found] == uncounted
    assert all(line.endswith("without counting") for line in found)


@pytest.mark.parametrize("word", FORBIDDEN_WORDS)
def test_the_check_refuses_the_count_and_the_tag_even_in_comments(tmp_path, word):
    path = tmp_path / "binding.cpp"
    path.write_text(f"void f() {{\n    // {word}\n}}\n", encoding="utf-8")
    assert findings_in(path, "scratch/binding.cpp") == [f"scratch/binding.cpp:2: f mentions {word}"]


CALL_SHAPES = [shape for shape in SHAPES if shape[2] == "calls"]


@pytest.mark.parametrize("name, files", [shape[:2] for shape in CALL_SHAPES], ids=[shape[0] for shape in CALL_SHAPES])
def test_the_compiler_view_finds_direct_calls_the_text_hides(shape_facts, tmp_path, name, files):
    first = next(iter(files))
    assert not [error for error in shape_facts.errors if error[0] in files], "the shape does not compile"
    found = [finding for relative, _, finding in compiler_findings(shape_facts) if relative in files]
    assert found and all(finding.startswith(f"{first}:") and "PyObject_Str" in finding for finding in found), found
    # hidden from the reading as text
    path = tmp_path / "shape.cpp"
    path.write_text(files[first], encoding="utf-8")
    assert findings_in(path, first) == []
