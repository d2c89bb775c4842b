"""The module's sources as the compiler sees them: every file under src parsed by libclang
with the module's compile options, each call resolved to the function it calls.

What a source check reads as text can be hidden from it by the compiler's own means (a
macro, token pasting, a digit separator, an overloaded operator, a conversion, a default
argument, a lambda held in a variable); here every file is parsed, and what each
expression evaluates is the set of functions the compiler resolved its calls to.

Each source file is parsed in a process of its own (the files are independent), the
headers read where it includes them, and gives plain facts, keyed by the compiler's
unique names of the functions (USRs), which are the same in every translation unit: so a
function declared in a header and defined in a source file is one key, and the facts of
all files are joined into one index of the whole tree.

libclang comes from the test tools (the `libclang` package); it is asked for a few
things its Python bindings do not wrap (a binary operator's kind, the methods a method
overrides) through its C functions."""
import atexit
import ctypes
import functools
import multiprocessing
import os
import re
import subprocess
import sysconfig
from concurrent.futures import ProcessPoolExecutor
from dataclasses import dataclass, field
from pathlib import Path

import clang.cindex as ci

ROOT = Path(__file__).resolve().parent.parent.parent
SOURCES = ROOT / "src"

# Files parsed as translation units of their own; the others under src (the generated
# tables, *.inc) are read where a parsed file includes them.
PARSED_SUFFIXES = {".cpp", ".hpp", ".h", ".cc", ".cxx", ".hh", ".hxx", ".c", ".ipp", ".tcc", ".tpp"}

GCC_BUILTIN = re.compile(r"^use of undeclared identifier '__builtin_\w+'$")
FUNCTIONS = {ci.CursorKind.FUNCTION_DECL, ci.CursorKind.CXX_METHOD, ci.CursorKind.CONSTRUCTOR,
             ci.CursorKind.DESTRUCTOR, ci.CursorKind.CONVERSION_FUNCTION, ci.CursorKind.FUNCTION_TEMPLATE}
REFERENCES = {ci.CursorKind.DECL_REF_EXPR, ci.CursorKind.MEMBER_REF_EXPR, ci.CursorKind.OVERLOADED_DECL_REF}
VARIABLES = {ci.CursorKind.VAR_DECL, ci.CursorKind.FIELD_DECL}
# Binary operators whose operands C++ leaves unsequenced (C++17 orders &&, ||, the comma,
# <<, >>, assignments, [] and the pointer-to-member operators).
UNSEQUENCED_OPERATORS = {"*", "/", "%", "+", "-", "<", ">", "<=", ">=", "==", "!=", "&", "^", "|", "<=>"}
# The operators whose overloads keep the built-in operator's order of operands.
SEQUENCED_OVERLOADS = {"<<", ">>", "=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>=", "&&", "||",
                       ",", "[]", "->*"}


def compile_options(*trees):
    """The module's options as CMakeLists.txt gives them to every source (the warnings and
    code-generation options aside, which change nothing the parser sees): C++20, src and
    the interpreter's headers on the include path (after `trees`, other source trees
    whose files include the module's), the release build's NDEBUG; and, as
    libclang comes without the compiler's own headers (stddef.h...), those of the C++
    compiler the module is built with. -O3 is the release build's: with it, that
    compiler's intrinsics are functions rather than macros of its own builtins."""
    python_include = sysconfig.get_paths()["include"]
    options = ["-x", "c++", "-std=c++20", "-O3", *(f"-I{tree}" for tree in (*trees, SOURCES)),
               f"-I{python_include}", "-DNDEBUG", "-Dvelmorpy_EXPORTS", "-fPIC", "-ffp-contract=off", "-fno-fast-math",
               # every error reported, none ending the parse early: the compiler's x86
               # intrinsics headers call builtins of its own that libclang does not know,
               # which leaves those functions' bodies unread and nothing else
               "-ferror-limit=0"]
    builtin = compiler_headers()
    if builtin:
        options += ["-isystem", builtin]
    return options


@functools.cache
def compiler_headers():
    """The folder of the C++ compiler's own headers (stddef.h...), if one is found."""
    for compiler in (os.environ.get("CXX"), "c++", "g++"):
        if not compiler:
            continue
        try:
            found = subprocess.run([compiler, "-print-file-name=include"], capture_output=True, text=True,
                                   check=True).stdout.strip()
        except (OSError, subprocess.CalledProcessError):
            continue
        if Path(found, "stddef.h").is_file():
            return found
    return None


_lib = ci.conf.lib
_lib.clang_getCursorBinaryOperatorKind.argtypes = [ci.Cursor]
_lib.clang_getCursorBinaryOperatorKind.restype = ctypes.c_int
_lib.clang_getBinaryOperatorKindSpelling.argtypes = [ctypes.c_int]
_lib.clang_getBinaryOperatorKindSpelling.restype = ci._CXString
_lib.clang_getOverriddenCursors.argtypes = [ci.Cursor, ctypes.POINTER(ctypes.POINTER(ci.Cursor)),
                                            ctypes.POINTER(ctypes.c_uint)]
_lib.clang_getOverriddenCursors.restype = None
_lib.clang_disposeOverriddenCursors.argtypes = [ctypes.POINTER(ci.Cursor)]
_lib.clang_disposeOverriddenCursors.restype = None


def binary_operator(cursor):
    kind = _lib.clang_getCursorBinaryOperatorKind(cursor)
    return ci._CXString.from_result(_lib.clang_getBinaryOperatorKindSpelling(kind))


def overridden(cursor):
    found, count = ctypes.POINTER(ci.Cursor)(), ctypes.c_uint()
    _lib.clang_getOverriddenCursors(cursor, ctypes.byref(found), ctypes.byref(count))
    usrs = [found[i].get_usr() for i in range(count.value)]
    if count.value:
        _lib.clang_disposeOverriddenCursors(found)
    return usrs


@dataclass
class Facts:
    """What one or more translation units give. Keys are the compiler's unique names of
    functions, "lambda:FILE:LINE:COLUMN" for a lambda's body, "default:KEY:INDEX" for
    the default argument of a function's parameter, and "held:CLASS" for what a class's
    members that hold a function may call."""
    # key -> (qualified name, file relative to src or None when declared outside it)
    names: dict = field(default_factory=dict)
    # key of a definition -> the keys its body (or initialiser list) calls or hands on
    bodies: dict = field(default_factory=dict)
    # "default:KEY:INDEX" -> the keys the default argument calls
    defaults: dict = field(default_factory=dict)
    # qualified name -> keys of the definitions of that name (a member of a class
    # template's specialisation is found through its template's definition)
    by_name: dict = field(default_factory=dict)
    # calls and operators with at least one operand that calls something: (file, line,
    # column, enclosing function, what is called, sequenced, callee keys, per operand the
    # keys it calls, in order)
    sites: list = field(default_factory=list)
    # (key of the enclosing definition, callee keys, per argument the indices of the
    # enclosing function's parameters it names)
    forwards: list = field(default_factory=list)
    # direct uses of functions declared outside src: (file, line, enclosing function,
    # its definition's key, name)
    direct: list = field(default_factory=list)
    # files that could not be parsed cleanly: (file, message)
    errors: list = field(default_factory=list)
    # the files under the trees read: parsed, or included by a parsed file
    files: set = field(default_factory=set)

    def merge(self, other):
        self.names.update(other.names)
        for key, called in other.bodies.items():
            self.bodies.setdefault(key, [])
            self.bodies[key] += [k for k in called if k not in self.bodies[key]]
        self.defaults.update(other.defaults)
        for name, keys in other.by_name.items():
            self.by_name.setdefault(name, set()).update(keys)
        self.sites += other.sites
        self.forwards += other.forwards
        self.direct += other.direct
        self.errors += other.errors
        self.files |= other.files


class _Walker:
    def __init__(self, tu, main, roots, facts):
        self.tu, self.main, self.roots, self.facts = tu, main, [Path(r) for r in roots], facts
        self.main_relative = self.relative(main)
        self.headers = set()    # the headers this unit reports on besides its main file
        self.owning = {}        # file name -> whether this unit reports on it
        self.lambda_vars = {}   # USR of a variable -> keys of the lambdas it holds
        self.parameters = {}    # key of a definition -> the USRs of its parameters
        self.sources = {}

    # where things are
    def relative(self, path):
        if path is None:
            return None
        resolved = Path(path).resolve()
        for root in self.roots:
            if resolved.is_relative_to(root):
                return resolved.relative_to(root).as_posix()
        return None

    def place(self, cursor):
        """(file relative to src, line) of a cursor, or of where its extent starts (an
        implicit conversion's member reference has no place of its own)."""
        for location in (cursor.location, cursor.extent.start):
            if location.file is not None:
                return self.relative(location.file.name) or location.file.name, location.line
        return self.main_relative, 0

    def owned(self, cursor):
        """Whether this translation unit reports on the cursor: it is in its main file, in
        a header given to it, or in a file under src that is parsed only where it is
        included."""
        file = cursor.location.file
        if file is None:
            return False
        name = file.name
        if name not in self.owning:
            resolved = str(Path(name).resolve())
            self.owning[name] = resolved in self.headers or resolved == self.main or \
                (Path(name).suffix not in PARSED_SUFFIXES and self.relative(name) is not None)
        return self.owning[name]

    def qualified(self, cursor):
        parts = []
        while cursor is not None and cursor.kind != ci.CursorKind.TRANSLATION_UNIT:
            if cursor.kind not in (ci.CursorKind.LINKAGE_SPEC, ci.CursorKind.UNEXPOSED_DECL):
                parts.append(cursor.spelling or "(anonymous)")
            cursor = cursor.semantic_parent
        return "::".join(reversed(parts))

    # keys
    def lambda_key(self, cursor):
        location = cursor.location
        relative = self.relative(location.file.name) if location.file else None
        key = f"lambda:{relative}:{location.line}:{location.column}"
        self.facts.names.setdefault(key, (f"the lambda at {relative}:{location.line}", relative))
        return key

    def keys(self, declaration):
        """The keys of a declaration a call or a name resolved to (a function template's
        specialisation also under its template's key)."""
        if declaration is None or declaration.kind not in FUNCTIONS:
            return []
        parent = declaration.semantic_parent
        if (declaration.spelling == "operator()" and parent is not None and parent.kind == ci.CursorKind.CLASS_DECL
                and "@Sa" in parent.get_usr()):
            return [self.lambda_key(declaration)]
        found = []
        for each in (declaration, _lib.clang_getSpecializedCursorTemplate(declaration)):
            if each is None or each.kind not in FUNCTIONS:
                continue
            usr = each.get_usr()
            if usr and usr not in found:
                found.append(usr)
                if usr not in self.facts.names:
                    file = each.location.file
                    self.facts.names[usr] = (self.qualified(each), self.relative(file.name) if file else None)
        return found

    def resolved(self, call):
        referenced = call.referenced
        if referenced is not None and referenced.kind in FUNCTIONS:
            return referenced, self.keys(referenced)
        keys = []
        for child in call.walk_preorder():
            if child.kind == ci.CursorKind.OVERLOADED_DECL_REF:
                for index in range(child.get_num_overloaded_decls()):
                    keys += [k for k in self.keys(child.get_overloaded_decl(index)) if k not in keys]
                break
            if child.kind in (ci.CursorKind.DECL_REF_EXPR, ci.CursorKind.MEMBER_REF_EXPR):
                field = child.referenced
                if child.kind == ci.CursorKind.MEMBER_REF_EXPR and field is not None and \
                        field.kind == ci.CursorKind.FIELD_DECL:
                    keys.append(self.holder_key(field.semantic_parent))
                break
        return None, keys

    def holder_key(self, owner):
        """The key of what a class's members may hold and call: a call through a member
        that holds a function (a pacer's signal check, a step's closing) may call any
        function or lambda handed to the class's constructors or written in its
        members' initialisers."""
        key = f"held:{owner.get_usr()}"
        if key not in self.facts.names:
            file = owner.location.file
            self.facts.names[key] = (f"a function {self.qualified(owner)} holds",
                                     self.relative(file.name) if file else None)
        return key

    def hold(self, owner, expressions):
        """Notes the functions and lambdas named in `expressions` as held by `owner`."""
        key = self.holder_key(owner)
        held = self.facts.bodies.setdefault(key, [])
        for expression in expressions:
            for each in expression.walk_preorder():
                if each.kind == ci.CursorKind.LAMBDA_EXPR:
                    found = [self.lambda_key(each)]
                elif each.kind in REFERENCES and each.referenced is not None:
                    found = self.keys(each.referenced) + self.lambda_vars.get(each.referenced.get_usr(), [])
                else:
                    continue
                held.extend(k for k in found if k not in held)

    # what an expression calls
    def called(self, cursor, handed=False, into=None):
        """The keys `cursor` calls when evaluated, in order: every call's function (with the
        default arguments it leaves out) and, handed to a call that is not a constructor,
        every function, lambda or variable holding a lambda it names. A lambda's body is
        not run where it is written."""
        into = [] if into is None else into
        kind = cursor.kind

        def add(keys):
            into.extend(k for k in keys if k not in into)

        if kind == ci.CursorKind.LAMBDA_EXPR:
            if handed:
                add([self.lambda_key(cursor)])
            return into
        if kind == ci.CursorKind.CALL_EXPR:
            declaration, keys = self.resolved(cursor)
            add(keys)
            for index, argument in enumerate(cursor.get_arguments()):
                if argument.extent.start.file is None and keys:
                    add([f"default:{keys[0]}:{index}"])
            handed = declaration is None or declaration.kind != ci.CursorKind.CONSTRUCTOR
        elif kind == ci.CursorKind.CXX_NEW_EXPR:
            handed = True
        elif kind in REFERENCES and handed:
            referenced = cursor.referenced
            if referenced is not None:
                add(self.keys(referenced))
                add(self.lambda_vars.get(referenced.get_usr(), []))
        for child in cursor.get_children():
            self.called(child, handed, into)
        return into

    def held_lambdas(self, cursor):
        """The lambdas a variable's initialiser holds: written there, or held by a
        variable it names."""
        found = []
        for child in cursor.walk_preorder():
            if child.kind == ci.CursorKind.LAMBDA_EXPR:
                found.append(self.lambda_key(child))
            elif child.kind == ci.CursorKind.DECL_REF_EXPR and child.referenced is not None:
                found += self.lambda_vars.get(child.referenced.get_usr(), [])
        return found

    def source_before(self, location):
        """The character before `location` in its file, spaces skipped."""
        name = location.file.name if location.file else None
        if name is None:
            return ""
        if name not in self.sources:
            self.sources[name] = Path(name).read_bytes()
        text, offset = self.sources[name], location.offset - 1
        while offset >= 0 and text[offset:offset + 1].isspace():
            offset -= 1
        return text[offset:offset + 1].decode("latin-1") if offset >= 0 else ""

    # the walk
    def walk(self, cursor, function=None, definition=None):
        kind = cursor.kind
        if kind in FUNCTIONS or kind == ci.CursorKind.LAMBDA_EXPR:
            self.function(cursor, function)
            return
        if kind in VARIABLES:
            held = self.held_lambdas(cursor)
            if held:
                self.lambda_vars[cursor.get_usr()] = held
            if kind == ci.CursorKind.FIELD_DECL:
                self.hold(cursor.semantic_parent, [c for c in cursor.get_children() if c.kind.is_expression()])
        if kind == ci.CursorKind.CALL_EXPR:
            self.call_site(cursor, function, definition)
            referenced = cursor.referenced
            if referenced is not None and referenced.kind == ci.CursorKind.CONSTRUCTOR:
                self.hold(referenced.semantic_parent, cursor.get_arguments())
        elif kind == ci.CursorKind.BINARY_OPERATOR:
            operator = binary_operator(cursor)
            operands = list(cursor.get_children())
            self.site(cursor, function, f"operator {operator}", operator not in UNSEQUENCED_OPERATORS, [], operands)
        if kind in REFERENCES:
            referenced = cursor.referenced
            if referenced is not None and referenced.kind in FUNCTIONS:
                keys = self.keys(referenced)
                if keys and self.facts.names[keys[0]][1] is None and function is not None:
                    relative, line = self.place(cursor)
                    self.facts.direct.append((relative, line, function[0], function[1], referenced.spelling))
        for child in cursor.get_children():
            self.walk(child, function, definition)

    def function(self, cursor, enclosing):
        outer = enclosing
        if cursor.kind == ci.CursorKind.LAMBDA_EXPR:
            key, name = self.lambda_key(cursor), (enclosing[0] if enclosing else "(lambda)")
            parameters = []
        else:
            keys = self.keys(cursor)
            if not keys:
                return
            key = keys[0]
            parent = cursor.semantic_parent
            name = cursor.spelling
            if parent is not None and parent.kind in (ci.CursorKind.CLASS_DECL, ci.CursorKind.STRUCT_DECL,
                                                       ci.CursorKind.CLASS_TEMPLATE):
                name = f"{parent.spelling}::{name}"
            parameters = [child.get_usr() for child in cursor.get_children()
                          if child.kind == ci.CursorKind.PARM_DECL]
            # default arguments, evaluated where a call leaves them out
            for index, child in enumerate(c for c in cursor.get_children() if c.kind == ci.CursorKind.PARM_DECL):
                expressions = [c for c in child.get_children() if c.kind.is_expression()]
                if expressions:
                    called = []
                    for expression in expressions:
                        self.called(expression, into=called)
                    self.facts.defaults[f"default:{key}:{index}"] = called
                    for expression in expressions:
                        self.walk(expression, (name, key), None)
            if not cursor.is_definition():
                return
            qualified = self.facts.names[key][0]
            self.facts.by_name.setdefault(qualified, set()).add(key)
            if cursor.kind == ci.CursorKind.CXX_METHOD:
                for base in overridden(cursor):
                    # a call of the base's function may run this one
                    self.facts.bodies.setdefault(base, [])
                    if key not in self.facts.bodies[base]:
                        self.facts.bodies[base].append(key)
        body = [child for child in cursor.get_children()
                if child.kind not in (ci.CursorKind.PARM_DECL, ci.CursorKind.TYPE_REF, ci.CursorKind.TEMPLATE_REF,
                                      ci.CursorKind.NAMESPACE_REF, ci.CursorKind.TEMPLATE_TYPE_PARAMETER,
                                      ci.CursorKind.TEMPLATE_NON_TYPE_PARAMETER)]
        if cursor.kind == ci.CursorKind.CONSTRUCTOR:
            self.hold(cursor.semantic_parent, [c for c in body if c.kind.is_expression()])
        called = self.facts.bodies.setdefault(key, [])
        for child in body:
            for each in child.walk_preorder():
                if each.kind == ci.CursorKind.CALL_EXPR:
                    _, keys = self.resolved(each)
                    called.extend(k for k in keys if k not in called)
                    for index, argument in enumerate(each.get_arguments()):
                        if argument.extent.start.file is None and keys:
                            default = f"default:{keys[0]}:{index}"
                            if default not in called:
                                called.append(default)
                elif each.kind in REFERENCES and each.referenced is not None:
                    called.extend(k for k in self.keys(each.referenced) if k not in called)
                elif each.kind == ci.CursorKind.LAMBDA_EXPR:
                    lambda_key = self.lambda_key(each)
                    if lambda_key not in called:
                        called.append(lambda_key)
        if parameters:
            self.parameters[key] = parameters
        for child in body:
            self.walk(child, outer if cursor.kind == ci.CursorKind.LAMBDA_EXPR and outer else (name, key), key)

    def call_site(self, cursor, function, definition):
        declaration, keys = self.resolved(cursor)
        arguments = list(cursor.get_arguments())
        callee = cursor.spelling or "(call)"
        sequenced = False
        if declaration is not None:
            callee = self.facts.names[keys[0]][0].removeprefix("velmor::") if keys else declaration.spelling
            spelling = declaration.spelling
            if spelling.startswith("operator") and not spelling[8:9].isalnum() and spelling[8:9] not in (" ", "_"):
                symbol = spelling[8:].strip()
                if symbol == "()":
                    arguments = arguments[1:]   # the object is evaluated before the arguments
                else:
                    sequenced = symbol in SEQUENCED_OVERLOADS
                    callee = f"operator {symbol}"
            elif declaration.kind == ci.CursorKind.CONSTRUCTOR:
                written = [a for a in arguments if a.extent.start.file is not None]
                if written and self.source_before(written[0].extent.start) == "{":
                    sequenced = True   # a braced list is evaluated in order
        self.site(cursor, function, callee, sequenced, keys, arguments)
        if definition is not None and keys:
            parameters = self.parameters.get(definition, [])
            if parameters:
                named = []
                for argument in arguments:
                    indices = set()
                    for each in argument.walk_preorder():
                        if each.kind == ci.CursorKind.DECL_REF_EXPR and each.referenced is not None:
                            usr = each.referenced.get_usr()
                            if usr in parameters:
                                indices.add(parameters.index(usr))
                    named.append(sorted(indices))
                if any(named):
                    self.facts.forwards.append((definition, keys, named))

    def site(self, cursor, function, callee, sequenced, keys, operands):
        called = []
        for index, operand in enumerate(operands):
            if operand.extent.start.file is None:   # a default argument
                called.append([f"default:{keys[0]}:{index}"] if keys else [])
            else:
                called.append(self.called(operand))
        if sum(1 for c in called if c) < 1:
            return
        relative, line = self.place(cursor)
        self.facts.sites.append((relative, line, cursor.location.column,
                                 function[0] if function else "(file scope)", callee, sequenced, keys, called))


def facts_of(path, roots=(str(SOURCES),), options=None, headers=()):
    """The facts one file gives, parsed as a translation unit of its own, and those of
    `headers`, which it includes (each header is read in the first source file that
    includes it, or on its own: so each is read once)."""
    facts = Facts()
    index = ci.Index.create()
    path = str(Path(path).resolve())
    tu = index.parse(path, args=options or compile_options())
    walker = _Walker(tu, path, roots, facts)
    walker.headers = {str(Path(header).resolve()) for header in headers}
    relative = walker.main_relative
    for diagnostic in tu.diagnostics:
        where = diagnostic.location
        inside = where.file is not None and any(Path(where.file.name).resolve().is_relative_to(r) for r in roots)
        if diagnostic.severity >= ci.Diagnostic.Error and GCC_BUILTIN.search(diagnostic.spelling):
            continue   # a builtin of the compiler the module is built with, which libclang lacks
        if diagnostic.severity >= ci.Diagnostic.Fatal or (diagnostic.severity >= ci.Diagnostic.Error and inside):
            facts.errors.append((relative, f"{where.file.name if where.file else '?'}:{where.line}: "
                                           f"{diagnostic.spelling}"))
    facts.files.add(relative)
    included = set()
    for inclusion in tu.get_includes():
        name = walker.relative(inclusion.include.name)
        included.add(str(Path(inclusion.include.name).resolve()))
        if name is not None:
            facts.files.add(name)
    for cursor in tu.cursor.get_children():
        _walk_top(walker, cursor)
    for header in sorted(walker.headers - included):
        facts.merge(facts_of(header, roots, options))   # not included after all (a condition)
    return facts


def _walk_top(walker, cursor):
    if cursor.kind in (ci.CursorKind.NAMESPACE, ci.CursorKind.LINKAGE_SPEC, ci.CursorKind.UNEXPOSED_DECL):
        if cursor.location.file is None or walker.relative(cursor.location.file.name) is None:
            if cursor.kind == ci.CursorKind.NAMESPACE:
                return   # a namespace of the standard library's or the interpreter's headers
        for child in cursor.get_children():
            _walk_top(walker, child)
        return
    if not walker.owned(cursor):
        return
    walker.walk(cursor)


def _facts_of_file(arguments):
    return facts_of(*arguments)


INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.M)
SOURCE_SUFFIXES = {".cpp", ".cc", ".cxx", ".c"}


def translation_units(files, roots):
    """(file parsed, the headers read in it) for every file of `files`: each source file
    with the headers of `files` it is the first (in order of names) to include, directly
    or not; each header no source file includes on its own. Parsing a header once where it
    is included, rather than again on its own, halves the time the compiler's view takes."""
    files = [Path(file).resolve() for file in files]
    headers = {file for file in files if file.suffix not in SOURCE_SUFFIXES}
    direct = {}

    def includes(file):
        if file not in direct:
            found = []
            for name in INCLUDE.findall(file.read_text(encoding="utf-8", errors="replace")):
                for base in (file.parent, *roots):
                    candidate = (Path(base) / name).resolve()
                    if candidate in headers:
                        found.append(candidate)
                        break
            direct[file] = found
        return direct[file]

    owner, units = {}, []
    for source in sorted(file for file in files if file not in headers):
        reached, stack = [], [source]
        while stack:
            for header in includes(stack.pop()):
                if header not in reached:
                    reached.append(header)
                    stack.append(header)
        mine = [header for header in reached if header not in owner]
        owner.update(dict.fromkeys(mine, source))
        units.append((source, mine))
    units += [(header, []) for header in sorted(headers) if header not in owner]
    return units


def parsed_files(sources):
    return sorted(path for path in Path(sources).rglob("*") if path.is_file() and path.suffix in PARSED_SUFFIXES)


@functools.cache
def _pool():
    """The processes that parse, started once and kept for the test session: spawned, not
    forked, as the test process may run threads of its own."""
    pool = ProcessPoolExecutor(max_workers=os.cpu_count() or 1, mp_context=multiprocessing.get_context("spawn"))
    atexit.register(pool.shutdown)
    return pool


def tree_facts(sources=SOURCES, files=None, roots=None, options=None):
    """The joined facts of every file under `sources` (or of `files`), parsed in parallel."""
    files = parsed_files(sources) if files is None else files
    roots = tuple(str(Path(r).resolve()) for r in (roots or (sources,)))
    options = options or compile_options()
    units = translation_units(files, roots)
    # the units with the most headers first: the longest jobs start early
    jobs = [(str(path), roots, options, tuple(map(str, headers)))
            for path, headers in sorted(units, key=lambda unit: -len(unit[1]))]
    joined = Facts()
    for facts in _pool().map(_facts_of_file, jobs, chunksize=1):
        joined.merge(facts)
    return joined


@functools.cache
def source_tree_facts():
    """The facts of the module's own tree, parsed once per test session."""
    return tree_facts()


def reaching(facts, roots, followed=lambda caller, callee: True):
    """The keys from which a chain of calls (a body's calls, a default argument's, a
    class template member's definition found by its name) reaches one of `roots`,
    through the calls `followed` admits."""
    callers = {}

    def edge(caller, callee):
        if followed(caller, callee):
            callers.setdefault(callee, set()).add(caller)

    for key, called in facts.bodies.items():
        for callee in called:
            edge(key, callee)
    for key, called in facts.defaults.items():
        for callee in called:
            edge(key, callee)
    for key, (qualified, _) in facts.names.items():
        if key not in facts.bodies:
            for definition in facts.by_name.get(qualified, ()):
                if definition != key:
                    edge(key, definition)
    found, queue = set(roots), list(roots)
    while queue:
        for caller in callers.get(queue.pop(), ()):
            if caller not in found:
                found.add(caller)
                queue.append(caller)
    return found


def display(facts, key):
    """A key as a developer names it."""
    if key.startswith("default:"):
        function = key[len("default:"):].rsplit(":", 1)[0]
        return f"the default argument of {display(facts, function)}"
    qualified = facts.names.get(key, (key, None))[0]
    return qualified.removeprefix("velmor::")
