"""A script sees the order in which the module reads from the interpreter: which
`__getitem__`, `__getattr__`, `__float__` or `__eq__` runs first, and which error is
raised when two reads would both fail. C++ leaves the order in which a call's arguments
are evaluated unspecified (GCC evaluates them right to left), so two reads passed as
arguments of one call, `equal(item(p, 0), item(q, 0))`, happen in an order the compiler
picks. Every such read is made into a named local first, in the order the operation
reads. The sources are read here: a call two or more of whose arguments each read from
the interpreter fails with its file, line and the enclosing function. So does a method
call whose arguments read (`kit::call_method(object, "name", {read(b)})`): the method is
looked up after them, where `object.name(b)` looks it up first.

What reads: the kit's counted calls (and the few kit functions and classes that reach a
script's code through them), a direct interpreter call that may run a script's code,
and, found from the sources themselves, every function of this module whose body makes
such a read (a local `item(point, 0)` that indexes the point, say). An operand list
within braces is evaluated in order, and a lambda's body is not evaluated where it is
written: neither is taken for an argument's read.

The sources are read twice: as text (quick, and needing nothing but the files), and as
the compiler sees them (libclang, tests/support/compiler_view.py), which no macro, digit
separator, overloaded operator, conversion, default argument or lambda held in a
variable hides; there the operands of every operator C++ leaves unsequenced are checked
too. A finding of the compiler's view reads
    FILE:LINE: FUNCTION reads in 2 arguments of CALLEE (FIRST READ; SECOND READ)
with the first function of each operand that reaches a read."""
import functools
import re
from pathlib import Path

import pytest

from support import compiler_view
from support.read_order_shapes import SHAPES, USES
from test_interpreter_calls_outside_kit import ALLOWED as CALLS_ALLOWED
from test_interpreter_calls_outside_kit import KIT_IMPLEMENTATION, is_forbidden, without_comments_and_texts

ROOT = Path(__file__).resolve().parent.parent
SOURCES = ROOT / "src"
SUFFIXES = {".cpp", ".hpp", ".h", ".cc", ".ipp", ".inc"}

# The kit's functions (namespace velmor::kit) that read from the interpreter: each may
# run a script's code or raise an error that depends on what a script gave.
KIT_READS = {
    # items and attributes
    "get_item", "dict_get", "dict_contains", "get_attr", "read_attribute", "optional_attribute",
    "own_attribute", "sequence_item", "sequence_length", "sequence_contains", "sequence_index",
    "sequence_tuple", "sequence_list", "length", "iterate", "next_item",
    # comparing, hashing, texts of objects
    "compare", "compare_object", "equals", "hash", "str", "repr", "format", "format_text", "utf8",
    "encode", "decode", "filesystem_bytes",
    # numbers and conversions
    "add", "subtract", "multiply", "true_divide", "floor_divide", "bit_or", "power_of", "negative", "absolute",
    "index", "to_int", "to_float", "as_double", "as_long_long", "as_ssize", "is_true",
    # calls, imports, and what runs an operation or a script's signal handlers
    "call", "call_method", "call_with_keywords", "vectorcall", "vectorcall_method", "import_module", "with_entry",
    "check_signals", "Through",
    # stores, which may let go of a script's value or hash a script's key
    "store_item", "delete_item", "set_item", "set_attr", "store_list_item", "set_list_slice",
}
# Member functions of the kit's classes that read, matched by name wherever they are
# called on an object: Through::call calls what a lookup found, which may be a script's;
# OwnCodecCheck::decodes looks a codec up in the registry, whose search functions may be
# a script's.
KIT_MEMBER_READS = {"call", "decodes"}

# Member functions of the standard library's classes and of Ref, called on objects all
# over the sources: a member of the module's of the same name that reads (a default
# colour's get(), a reader's release(), which closes its file) is not told apart from
# them by its name alone. A call of such a member without an object, inside its class, is
# taken for a read; a call on an object is not.
STANDARD_MEMBERS = {"get", "release", "reset", "size", "data", "at", "begin", "end", "find", "insert", "erase",
                    "clear", "push_back", "emplace_back", "append", "count", "value", "substr", "front", "back",
                    "empty", "swap", "resize", "reserve", "assign", "compare", "contains", "starts_with",
                    "ends_with", "view", "str", "c_str", "load", "store", "exchange", "what"}

# Members of the module's classes that read in one class and not in another of the same
# name, where the calls by that name on an object are of the one that does not read.
# (A call without an object, inside the class, is told apart by the file.)
PLAIN_MEMBERS = {
    "integer": "features::Value::integer() is the integer a value holds; the JSON writer's integer(), which writes "
               "an int's text, is called inside its class only",
}

# Calls that are no function calls: a statement's or an operator's parentheses.
NOT_CALLS = {"if", "while", "for", "switch", "catch", "return", "sizeof", "alignof", "decltype", "noexcept",
             "static_assert", "alignas", "throw", "co_return", "co_await", "requires"}

# (file relative to src, enclosing function, callee) -> why the call may read in more
# than one argument, or look a method up after its arguments' reads.
ALLOWED = {
    ("geometry/loads_binding.cpp", "loads_body", "load"):
        "args.object<I>() hands back an argument of the call: no read (another class's object() reads)",
    ("mapgrid/grid_binding.cpp", "grid_body", "std::make_unique"):
        "zoom_level converts the exact int the declaration admits, which runs nothing, and args.object<I>() "
        "hands back an argument of the call",
    ("mapgis/colour_library_binding.cpp", "load", "kit::call_method"):
        "f.seek is looked up on a file object of the interpreter's own open, which runs no code of a script, so "
        "no one can tell it was looked up after the size was asked for",
}
# The calls that look a method up after reading their arguments.
METHOD_CALLS = {"call_method"}

CALL = re.compile(r"\b(?P<name>[A-Za-z_]\w*)\s*(?:<[^<>;{}()]*>)?\s*\(")
QUALIFIER = re.compile(r"(?:\.|->|(?:\b\w+\s*::\s*)+)\s*$")
KIT_MENTION = re.compile(r"\bkit::(\w+)\b(?!\s*[(<])")
LAMBDA = re.compile(r"\[[^\[\]]*\]\s*(?:\([^()]*\)\s*)?(?:mutable\s*)?(?:noexcept\s*)?(?:->\s*[\w:<>*&\s]+?)?\s*\{")
OPENING, CLOSING = "([{", ")]}"


def matching(code, start):
    """The index of the bracket that closes the one at `start`."""
    depth = 0
    for index in range(start, len(code)):
        char = code[index]
        if char in OPENING:
            depth += 1
        elif char in CLOSING:
            depth -= 1
            if depth == 0:
                return index
    return len(code) - 1


def without_lambda_bodies(code):
    """`code` with the bodies of lambdas blanked: written where a call's arguments are,
    they are not run there."""
    parts, position = [], 0
    for found in LAMBDA.finditer(code):
        if found.start() < position:
            continue
        end = matching(code, found.end() - 1)
        parts += [code[position:found.end()], re.sub(r"[^\n]", " ", code[found.end():end]), "}"]
        position = end + 1
    return "".join(parts) + code[position:]


def definitions(code):
    """(name, whether a member function, body start, body end) of each function defined
    in `code` (comments and texts blanked); a lambda or block inside a function belongs to
    that function."""
    found, stack, head_start = [], [], 0
    for index, char in enumerate(code):
        if char in ";}":
            if char == "}" and stack:
                kind, name, member, start = stack.pop()
                if kind == "function":
                    found.append((name, member, start, index))
            head_start = index + 1
        elif char == "{":
            head = code[head_start:index]
            entry = ("other", None, False, index)
            if not any(kind == "function" for kind, *_ in stack):
                if re.match(r"\s*(template\s*<[^{]*>\s*)?(class|struct|union)\b", head):
                    entry = ("class", None, False, index)
                elif "(" in head and not re.match(r"\s*(namespace|enum)\b", head):
                    words = head[:head.index("(")].split()
                    if words:
                        in_class = any(kind == "class" for kind, *_ in stack)
                        entry = ("function", words[-1], in_class or "::" in words[-1], index)
            stack.append(entry)
            head_start = index + 1
    return found


def calls(code):
    """(qualifier, name, index of its opening parenthesis) of each call in `code`."""
    for found in CALL.finditer(code):
        before = QUALIFIER.search(code, max(0, found.start() - 120), found.start())
        qualifier = re.sub(r"\s", "", before.group(0)) if before else ""
        yield qualifier, found.group("name"), found.end() - 1


class Reads:
    """Which calls read from the interpreter, in one source tree: its functions that read
    are found by reading their bodies, again until no more are found."""

    def __init__(self, codes, group_of):
        self.group_of = group_of
        self.free = {}          # group -> names of its free functions that read
        self.members = set()    # names of member functions that read, in some class
        self.own_members = {}   # file -> names of the member functions it defines that read
        # each function's calls, and the kit functions it names to hand on, read once
        bodies = []
        for path, code in codes.items():
            for name, member, start, end in definitions(code):
                body = code[start:end]
                called = [(qualifier, callee) for qualifier, callee, _ in calls(body) if callee not in NOT_CALLS]
                named = any(callee in KIT_READS for callee in KIT_MENTION.findall(body))
                bodies.append((path, name.split("::")[-1], member, called, named))
        changed = True
        while changed:
            changed = False
            for path, short, member, called, named in bodies:
                known = self.own_members.setdefault(path, set()) if member else \
                    self.free.setdefault(group_of(path), set())
                if short in known:
                    continue
                if named or any(self.read(path, qualifier, callee) for qualifier, callee in called):
                    known.add(short)
                    if member:
                        self.members.add(short)
                    changed = True

    def member_reads(self, name):
        """Whether `object.name(` reads: the kit's members that read, and any member of the
        module's classes that reads under a name no standard class gives its members."""
        if name in KIT_MEMBER_READS:
            return True
        return name in self.members and name not in STANDARD_MEMBERS and name not in PLAIN_MEMBERS

    def read(self, path, qualifier, name):
        """Whether the call `qualifier name(` in the file `path` reads."""
        if qualifier in ("kit::", "velmor::kit::"):
            return name in KIT_READS
        if qualifier in (".", "->"):
            return self.member_reads(name)
        if qualifier.startswith("std::") or qualifier == "Ref::":
            return False
        if qualifier:
            return any(name in names for names in self.free.values())
        return (is_forbidden(name) or (self.group_of(path) == "core" and name in KIT_READS) or
                name in self.free.get(self.group_of(path), ()) or name in self.free.get("core", ()) or
                name in self.own_members.get(path, ()))

    def reads_in(self, path, code):
        """The names of the calls in `code` that read (a lambda's body is not run there)."""
        return [name for qualifier, name, _ in calls(without_lambda_bodies(code))
                if name not in NOT_CALLS and self.read(path, qualifier, name)]


def arguments(code, opening):
    """The arguments of the call whose list opens at `opening`: commas at its own depth
    part them."""
    closing = matching(code, opening)
    parts, depth, start = [], 0, opening + 1
    for index in range(opening + 1, closing):
        char = code[index]
        if char in OPENING:
            depth += 1
        elif char in CLOSING:
            depth -= 1
        elif char == "," and depth == 0:
            parts.append(code[start:index])
            start = index + 1
    parts.append(code[start:closing])
    return parts


def enclosing(functions, index):
    """The name of the function whose body holds `index`."""
    holders = [(start, name) for name, _, start, end in functions if start < index < end]
    return max(holders)[1] if holders else "(file scope)"


def findings_in(codes, group_of, reads=None):
    reads = reads or Reads(codes, group_of)
    found = []
    for path, code in sorted(codes.items()):
        functions = definitions(code)
        for qualifier, name, opening in calls(code):
            if name in NOT_CALLS:
                continue
            callee = qualifier + name
            every = arguments(code, opening)
            reading = [names for names in (reads.reads_in(path, argument) for argument in every) if names]
            method_reads = [] if name not in METHOD_CALLS or qualifier not in ("kit::", "") else \
                [name for argument in every[2:] for name in reads.reads_in(path, argument)]
            if len(reading) < 2 and not method_reads:
                continue
            function = enclosing(functions, opening)
            if (path, function, callee) in ALLOWED:
                continue
            where = f"{path}:{code.count(chr(10), 0, opening) + 1}: {function}"
            if len(reading) >= 2:
                what = "; ".join(", ".join(names) for names in reading)
                found.append(f"{where} reads in {len(reading)} arguments of {callee} ({what})")
            if method_reads:
                found.append(f"{where} looks the method of {callee} up after reading its arguments "
                             f"({', '.join(method_reads)})")
    return found


def source_files():
    return sorted(path for path in SOURCES.rglob("*") if path.suffix in SUFFIXES and path.is_file())


@functools.cache
def tree_codes():
    return {path.relative_to(SOURCES).as_posix(): without_comments_and_texts(path.read_text(encoding="utf-8"))
            for path in source_files()}


def subsystem(relative):
    return relative.split("/")[0]


@functools.cache
def tree_reads():
    return Reads(tree_codes(), subsystem)


def test_the_check_reads_every_subsystem():
    assert {"core", "mapgis", "mapgrid", "projection", "geometry"} <= {subsystem(r) for r in tree_codes()}


def test_no_call_leaves_the_order_of_two_reads_to_the_compiler():
    found = findings_in(tree_codes(), subsystem, tree_reads())
    assert not found, "\n".join(found)


def test_the_allowed_exceptions_name_their_reason_and_still_exist():
    codes = tree_codes()
    for (relative, function, callee), reason in ALLOWED.items():
        assert reason.strip(), f"{relative} {function} {callee}: no reason given"
        assert relative in codes, f"{relative} no longer exists"
        assert function in {name for name, *_ in definitions(codes[relative])}, f"{relative}: no {function}"


def test_the_check_finds_the_functions_that_read():
    reads = tree_reads()
    # the position's item and the table's record of Projection.geodesics, found through
    # the functions they call; a reader's layout and section start, read through members
    assert {"item", "subscripted_item", "datum_record", "reduced_latitude_by_interpreter"} <= reads.free["projection"]
    assert {"layout", "section_start", "size_of"} <= reads.members
    assert all(reads.member_reads(name) for name in ("layout", "section_start", "size_of"))


def test_the_plain_members_are_read_by_name_in_some_class_only():
    reads = tree_reads()
    for name, reason in PLAIN_MEMBERS.items():
        assert reason.strip() and name in reads.members, f"{name}: no member of the name reads any more"


CHECKED_CASES = [
    # source, findings as (function, callee, number of reading arguments; 0: a method looked
    # up after its arguments' reads)
    ("Ref f(PyObject* a, PyObject* b) {\n    return g(kit::get_item(a, x), kit::get_item(b, x));\n}\n",
     [("f", "g", 2)]),
    # a local function that reads, through another one
    ("Ref one(PyObject* p) { return kit::get_item(p, zero); }\n"
     "Ref item(PyObject* p) { if (p) return Ref(); return one(p); }\n"
     "bool equal(PyObject* a, PyObject* b);\n"
     "Ref f(PyObject* p, PyObject* q) {\n    if (equal(item(p).get(), item(q).get())) return Ref();\n}\n",
     [("f", "equal", 2)]),
    # the old order of Projection.geodesics' first test and longitude difference
    ("Ref item(PyObject* point, Py_ssize_t i) {\n    return kit::get_item(point, index(i));\n}\n"
     "Ref geodesics(Call& call) {\n"
     "    if (equal(item(p1, 0).get(), item(p2, 0).get()) && equal(item(p1, 1).get(), item(p2, 1).get()))\n"
     "        return kit::real(0.0);\n"
     "    const double L = pymath::radians(difference(item(p2, 0).get(), item(p1, 0).get()));\n}\n",
     [("geodesics", "equal", 2), ("geodesics", "equal", 2), ("geodesics", "difference", 2)]),
    # reads in nested calls, conversions, a kit class's method and its constructor
    ("double f(PyObject* a, PyObject* b) {\n    return h(1.0, std::max(kit::as_double(a), kit::as_double(b)));\n}\n",
     [("f", "std::max", 2)]),
    ("void f(Through& t, PyObject* a) {\n    g(t.call({a}), kit::str(a).get());\n}\n", [("f", "g", 2)]),
    ("void f(PyObject* a) {\n    g(kit::Through(a, n, body).own(), kit::str(a).get());\n}\n", [("f", "g", 2)]),
    ("void f(PyObject* a) {\n    g(kit::str(a),\n      kit::repr(a));\n}\n", [("f", "g", 2)]),
    # members that read: inside their class, and on an object of theirs elsewhere
    ("struct S {\n    Ref read(PyObject* a) { return kit::get_attr(a, n); }\n"
     "    void f(PyObject* a) { g(read(a), this->read(a)); }\n};\n", [("f", "g", 2)]),
    ("class Reads { Ref layout(int w); };\nRef Reads::layout(int w) { return kit::read_attribute(r, n[w]); }\n"
     "void f(Reads& r) { g(r.layout(0), r.layout(1)); }\n", [("f", "g", 2)]),
    # a function handing a kit function on to be called reads
    ("Value slow(const Value& a) { return arithmetic(a, kit::multiply); }\n"
     "void f(const Value& a) { g(slow(a), slow(a)); }\n", [("f", "g", 2)]),
    # a method looked up after its argument is read
    ("void f(PyObject* a) {\n    kit::call_method(a, \"m\", {kit::get_attr(a, \"x\").get()});\n}\n",
     [("f", "kit::call_method", 0)]),
    # one read per argument at most, or reads sequenced: nothing to find
    ("Ref f(PyObject* a) {\n    Ref x = kit::get_item(a, i);\n    Ref y = kit::get_item(a, j);\n"
     "    return g(x.get(), y.get());\n}\n", []),
    ("Ref f(PyObject* a) { return g(kit::get_item(a, i).get(), kit::integer(1)); }\n", []),
    ("Ref f(PyObject* a) { return kit::tuple({kit::str(a), kit::repr(a)}); }\n", []),
    ("Ref f(PyObject* a) { return kit::with_entry(q, [&] { return g(kit::str(a)); }, kit::repr(a)); }\n", []),
    ("Ref f(PyObject* a) { return kit::get_attr(kit::get_attr(a, n).get(), m); }\n", []),
    ("Ref f(PyObject* a) { if (kit::is_true(a) && kit::equals(a, b)) return g(kit::str(a)); }\n", []),
    ("Ref f(PyObject* a) { return kit::call_method(kit::get_attr(a, n).get(), \"m\", {b}); }\n", []),
    ("Ref f(PyObject* a) { return g(std::string(x.size(), y.size()), Ref::check(h(a))); }\n", []),
    ("class C { Ref get() const { return kit::read_attribute(f, n); } };\n"
     "void f(const Ref& a, const Ref& b) { g(a.get(), b.get()); }\n", []),
    ("// g(kit::str(a), kit::repr(a)) in a comment\nvoid f() { raise(\"g(kit::str(a), kit::repr(a))\"); }\n", []),
]
FINDING = re.compile(r"scratch/binding\.cpp:\d+: (\S+) (?:reads in (\d+) arguments of|looks the method of) (\S+) ")


@pytest.mark.parametrize("source, expected", CHECKED_CASES, ids=range(len(CHECKED_CASES)))
def test_the_check_names_the_call_and_its_function(source, expected):
    found = findings_in({"scratch/binding.cpp": without_comments_and_texts(source)}, subsystem)
    assert [(m.group(1), m.group(3), int(m.group(2) or 0)) for m in map(FINDING.match, found)] == expected


def test_the_check_gives_the_line_of_the_call():
    source = "void f(PyObject* a) {\n\n    g(kit::str(a), kit::repr(a));\n}\n"
    assert findings_in({"scratch/binding.cpp": without_comments_and_texts(source)}, subsystem) == [
        "scratch/binding.cpp:3: f reads in 2 arguments of g (str; repr)"]


# The compiler's view. What the text above cannot see -- a macro, a digit separator, an
# overloaded operator or conversion, a default argument, a lambda held in a variable, a
# function template's nested arguments -- the compiler resolves: every file under src is
# parsed (tests/support/compiler_view.py) and each call is taken for the function the
# compiler resolved it to. A function reads when a chain of calls from its body (its
# lambdas, member initialisers and the default arguments it leaves to its callees
# included) reaches one of the kit's reads or a direct interpreter call that may run a
# script's code. Two reads are refused among the arguments of one call, constructor or
# `new`, and among the operands of an operator C++ does not sequence (C++17 orders &&,
# ||, the comma, <<, >>, assignments, [] and a braced list).

# Direct interpreter calls that run a script's code only by letting go of a reference or
# of an error (a __del__), or that set an error on the way out: when a finaliser runs is
# no order of reads, and the owned reference counts the code it may run.
NOT_READS = {"Py_DECREF", "Py_XDECREF", "Py_DecRef", "Py_CLEAR", "Py_SETREF", "Py_XSETREF", "PyErr_Clear",
             "PyErr_Restore", "PyErr_Fetch", "PyErr_NormalizeException", "PyErr_NoMemory", "PyErr_SetObject",
             "PyErr_SetString", "PyErr_SetNone", "PyErr_SetRaisedException", "PyErr_SetHandledException",
             "PyErr_SetFromErrno", "PyErr_SetFromErrnoWithFilenameObject", "PyErr_SetFromErrnoWithFilename",
             "PyErr_SetFromErrnoWithFilenameObjects", "PyErr_BadArgument", "PyErr_BadInternalCall",
             "PyException_SetCause", "PyException_SetContext", "PyException_SetTraceback", "PyException_SetArgs"}
# The kit's classes whose constructor or members read (qualified names).
KIT_CLASS_READS = {"velmor::kit::Through::Through", "velmor::kit::Through::call", "velmor::kit::OwnCodecCheck::decodes"}
# The calls that look a method up after reading their arguments, and the positions of
# the arguments that name the object and the method (read before the look-up).
METHOD_LOOKUPS = {"velmor::kit::call_method": {0, 1}, "velmor::kit::vectorcall_method": {0}}

# (file relative to src, enclosing function, what is called) -> why the two reads, or
# the look-up after the arguments' reads, are sound there.
COMPILER_ALLOWED = {
    ("mapgis/colour_library_binding.cpp", "load", "kit::call_method"):
        ALLOWED[("mapgis/colour_library_binding.cpp", "load", "kit::call_method")],
}


def is_read_root(qualified, file):
    """Whether a function reads in itself: a kit function or class member of the reading
    ones, or an interpreter function (declared outside src) that may run a script's code."""
    name = qualified.split("::")[-1]
    if file is None:
        return is_forbidden(name) and name not in NOT_READS
    if qualified in KIT_CLASS_READS:
        return True
    return qualified == f"velmor::kit::{name}" and name in KIT_READS


def compiler_reads(facts):
    """The keys that read. Inside the files that implement the kit's counted calls, a
    direct interpreter call reads unless the other check's list of exceptions says why
    the function calling it runs nothing of a script's (kit::integer_value reads an
    exact int)."""
    roots = [key for key, (qualified, file) in facts.names.items() if is_read_root(qualified, file)]
    quiet = {function for _, function in CALLS_ALLOWED}

    def followed(caller, callee):
        return facts.names.get(caller, ("", None))[1] not in KIT_IMPLEMENTATION or \
            facts.names.get(callee, ("", None))[1] is not None or \
            facts.names.get(caller, ("", None))[0].split("::")[-1] not in quiet

    return compiler_view.reaching(facts, roots, followed)


def method_lookups(facts):
    """key -> the argument positions that name the object and the method, for the kit's
    method calls and every function handing its parameters on to one as those."""
    found = {key: positions for key, (qualified, _) in facts.names.items()
             for name, positions in METHOD_LOOKUPS.items() if qualified == name}
    changed = True
    while changed:
        changed = False
        for definition, callees, named in facts.forwards:
            for callee in callees:
                if callee not in found or callee == definition:
                    continue
                forwarded = {index for position in found[callee] if position < len(named)
                             for index in named[position]}
                if forwarded and not forwarded <= found.get(definition, set()):
                    found[definition] = found.get(definition, set()) | forwarded
                    changed = True
    return found


def compiler_findings(facts, allowed=COMPILER_ALLOWED):
    """Each call or operator that leaves the order of two reads to the compiler, and each
    method looked up after its arguments' reads: file:line, the enclosing function, what
    is called, and the first read of each operand that reads."""
    reads = compiler_reads(facts)
    lookups = method_lookups(facts)
    found, seen = [], set()
    for relative, line, column, function, callee, sequenced, keys, operands in facts.sites:
        if (relative, line, column, callee) in seen:
            continue
        seen.add((relative, line, column, callee))
        reading = [(index, next(key for key in operand if key in reads)) for index, operand in enumerate(operands)
                   if any(key in reads for key in operand)]
        where = f"{relative}:{line}: {function}"
        excepted = (relative, function, callee) in allowed
        if not sequenced and len(reading) >= 2 and not excepted:
            what = "; ".join(compiler_view.display(facts, key) for _, key in reading)
            kind = "operands of" if callee.startswith("operator ") else "arguments of"
            found.append(f"{where} reads in {len(reading)} {kind} {callee} ({what})")
        positions = next((lookups[key] for key in keys if key in lookups), None)
        late = [key for index, key in reading if positions is not None and index not in positions]
        if late and not excepted:
            found.append(f"{where} looks the method of {callee} up after reading its arguments "
                         f"({', '.join(compiler_view.display(facts, key) for key in late)})")
    return found


def test_the_compiler_reads_every_file_under_src(compiler_facts):
    # parsed, or included where it is read (a generated table); an error in a file of the
    # module's leaves the compiler's view of it incomplete
    every = {path.relative_to(SOURCES).as_posix() for path in SOURCES.rglob("*") if path.is_file()}
    assert every - compiler_facts.files == set()
    assert not compiler_facts.errors, "\n".join(f"{relative}: {message}" for relative, message in compiler_facts.errors)


def test_the_compiler_options_are_the_modules():
    # the options that change what the parser sees, as CMakeLists.txt sets them
    cmake = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    options = compiler_view.compile_options()
    assert "set(CMAKE_CXX_STANDARD 20)" in cmake and "-std=c++20" in options
    assert "target_include_directories(velmorpy PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)" in cmake
    assert f"-I{SOURCES}" in options
    assert not re.search(r"(add_compile_definitions|target_compile_definitions|add_definitions)\s*\(", cmake), \
        "a definition of CMakeLists.txt is not among compiler_view.compile_options()"


def test_no_expression_leaves_the_order_of_two_reads_to_the_compiler(compiler_facts):
    found = compiler_findings(compiler_facts)
    assert not found, "\n".join(found)


def test_the_compiler_view_allowed_exceptions_name_their_reason_and_are_still_needed(compiler_facts):
    found = compiler_findings(compiler_facts, allowed={})
    for (relative, function, callee), reason in COMPILER_ALLOWED.items():
        assert reason.strip(), f"{relative} {function} {callee}: no reason given"
        assert any(finding.startswith(f"{relative}:") and f": {function} " in finding and f" {callee} " in finding
                   for finding in found), f"{relative} {function} {callee}: nothing to allow any more"


def test_the_compiler_view_finds_the_functions_that_read(compiler_facts):
    reads = compiler_reads(compiler_facts)
    reading = {compiler_facts.names[key][0] for key in reads if key in compiler_facts.names}
    # found through the functions they call: a default colour's get(), the geodesics'
    # position item and table record, a reader's layouts
    assert {"velmor::(anonymous)::DefaultColour::get", "velmor::projection::(anonymous)::item",
            "velmor::projection::datum_record", "velmor::mapgis::ReaderReads::layout",
            "velmor::mapgis::ReaderReads::size_of", "velmor::kit::call_with_keywords"} - reading == set()
    # a record's value read natively or from a value the interpreter unpacked, an exact
    # int read by the kit: no script code runs
    assert {"velmor::mapgis::features::Record::at", "velmor::kit::integer_value"} & reading == set()


READ_ORDER_SHAPES = [shape for shape in SHAPES if shape[2] == "read_order"]


@pytest.mark.parametrize("name, files", [shape[:2] for shape in READ_ORDER_SHAPES],
                         ids=[shape[0] for shape in READ_ORDER_SHAPES])
def test_the_compiler_view_refuses_each_shape_naming_its_file(shape_facts, name, files):
    first = next(iter(files))
    assert not [error for error in shape_facts.errors if error[0] in files], "the shape does not compile"
    found = [finding for finding in compiler_findings(shape_facts) if finding.split(":")[0] in files]
    assert found and all(finding.startswith(f"{first}:") for finding in found), found


COMPILER_CASES = [
    # source within a namespace of its own (the kit included, USES declared), what the
    # findings call (a part of its name)
    # C++17 orders these: nothing to find
    ("Ref f(PyObject* a, PyObject* b) {\n    double x = kit::as_double(a);\n    double y = kit::as_double(b);\n"
     "    use(x, y);\n    return kit::tuple({kit::str(a), kit::repr(b)});\n}\n", []),
    ("bool f(PyObject* a, PyObject* b) {\n    return (kit::is_true(a) && kit::is_true(b)) || kit::is_true(b);\n}\n", []),
    ("double f(PyObject* a, PyObject* b) {\n    return (kit::as_double(a), kit::as_double(b));\n}\n", []),
    ("double f(PyObject* a, PyObject* b) {\n    return kit::is_true(a) ? kit::as_double(a) : kit::as_double(b);\n}\n", []),
    ("void f(PyObject* a, PyObject* b) {\n    double v[4] = {};\n    v[kit::length(a) & 3] = kit::as_double(b);\n"
     "    v[0] += kit::as_double(a);\n}\n", []),
    ("void f(PyObject* a, PyObject* b) {\n    std::string s;\n    (s += std::to_string(kit::length(a))) += "
     "std::to_string(kit::length(b));\n}\n", []),
    ("struct W {\n    W(double x, double y);\n};\n"
     "W f(PyObject* a, PyObject* b) { return W{kit::as_double(a), kit::as_double(b)}; }\n", []),
    ("struct F {\n    double scaled(double by) const;\n};\nF make(PyObject* o);\n"
     "double f(PyObject* a, PyObject* b) { return make(a).scaled(kit::as_double(b)); }\n", []),
    # a lambda written but not run there, a kit call run inside another's body
    ("Ref f(PyObject* a, PyObject* b) {\n"
     "    return combine(kit::with_entry(\"m\", [&] { return kit::str(a); }), kit::repr(b));\n}\n", ["combine"]),
    ("double later(double x, const std::function<double()>& then);\n"
     "double f(PyObject* a, PyObject* b) { return later(kit::as_double(a), [&] { return kit::as_double(b); }); }\n",
     []),
    ("Ref f(PyObject* a, PyObject* b) { return kit::get_attr(kit::get_attr(a, b).get(), b); }\n", []),
    ("Ref f(PyObject* a, PyObject* b) { return kit::call_method(kit::get_attr(a, b).get(), b, {a}); }\n", []),
    # left to the compiler: the arguments of a constructor and of new, the operands of |
    ("struct W {\n    W(double x, double y);\n};\n"
     "W* f(PyObject* a, PyObject* b) { return new W(kit::as_double(a), kit::as_double(b)); }\n", ["W::W"]),
    ("struct W {\n    W(double x, double y);\n};\n"
     "void f(PyObject* a, PyObject* b) { W w(kit::as_double(a), kit::as_double(b)); (void)w; }\n", ["W::W"]),
    ("bool f(PyObject* a, PyObject* b) { return kit::is_true(a) | kit::is_true(b); }\n", ["operator |"]),
    ("bool f(PyObject* a, PyObject* b) { return use_truth(kit::length(a) * 2 != kit::length(b)); }\n",
     ["operator !="]),
    # a function a member holds, handed to the constructor, called through the member
    ("struct Pacer {\n    explicit Pacer(void (*check)()) : check_(check) {}\n    void did() { check_(); }\n"
     "    void (*check_)();\n};\n"
     "double f(PyObject* a) {\n    Pacer pacer(kit::check_signals);\n"
     "    return use((pacer.did(), 1.0), kit::as_double(a));\n}\n", ["use"]),
    # nested: each call or operator that reads in two operands
    ("double f(PyObject* a, PyObject* b) {\n"
     "    return use(use(kit::as_double(a), kit::as_double(b)), kit::as_double(b) + kit::as_double(a));\n}\n",
     ["use", "use", "operator +"]),
]


@pytest.fixture(scope="module")
def case_facts(tmp_path_factory):
    tree = tmp_path_factory.mktemp("cases")
    for number, (source, _) in enumerate(COMPILER_CASES):
        (tree / f"case_{number}.cpp").write_text(
            f'#include "core/kit.hpp"\n#include <functional>\n#include <string>\nnamespace velmor::case_{number} {{\n{USES}{source}}}\n',
            encoding="utf-8")
    return compiler_view.tree_facts(tree, roots=(tree, SOURCES), options=compiler_view.compile_options(tree))


@pytest.mark.parametrize("number", range(len(COMPILER_CASES)))
def test_the_compiler_view_refuses_what_cpp_leaves_open_and_only_that(case_facts, number):
    source, expected = COMPILER_CASES[number]
    assert not [error for error in case_facts.errors if error[0] == f"case_{number}.cpp"]
    found = [finding for finding in compiler_findings(case_facts) if finding.startswith(f"case_{number}.cpp:")]
    called = [finding.split(" reads in ")[1].split(" of ", 1)[1].rsplit(" (", 1)[0] for finding in found]
    assert sorted(callee.removeprefix(f"case_{number}::") for callee in called) == sorted(expected), found


def test_the_compiler_view_gives_the_file_line_function_and_both_reads(case_facts):
    number = len(COMPILER_CASES) - 1
    assert sorted(finding for finding in compiler_findings(case_facts) if finding.startswith(f"case_{number}.cpp:")) == [
        f"case_{number}.cpp:10: f reads in 2 arguments of case_{number}::use (kit::as_double; kit::as_double)",
        f"case_{number}.cpp:10: f reads in 2 arguments of case_{number}::use (kit::as_double; kit::as_double)",
        f"case_{number}.cpp:10: f reads in 2 operands of operator + (kit::as_double; kit::as_double)"]
