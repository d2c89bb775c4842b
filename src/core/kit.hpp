// The binding kit: how a class of this module is declared.
//
// A class is a ClassSpec: its name, base, documentation and, in source order, its
// entries. An entry is either a class attribute (built once at start-up) or an
// operation. An operation is one table row: name, kind, parameters with their declared
// type texts and defaults, the declared result text, the documentation and a C++ body.
// From the row the kit builds the operation object scripts see (introspection,
// binding to instances, classmethod/staticmethod wrapping) and the checks run on every
// call (argument binding, exact types, real-number conversion, the result type). A
// body receives the bound, checked arguments in a Call and returns a Ref.
//
// Bodies report failures by throwing: velmor::Failure from the plain computations,
// PythonError when an interpreter call has already set an exception (Ref::check does
// that), or through kit::raise. Every body runs through the kit's one boundary
// (boundary.hpp), and whatever leaves an operation gets the traceback entry
// "src.velmorpy.<qualname>".
//
// The parameters of an operation whose body reads them by kind are declared as a
// constexpr array; kit::Args over that same array gives typed access whose kind the
// compiler checks against the declaration (a "float" read as a number, a "str" as an
// exact text...).
//
// The other pieces a binding file uses, each in its own header (all included here):
// - boundary.hpp: with_entry (a computation run in the place of a call keeps that
//   call's traceback entry), with_finally (a closing step after any error, chained as a
//   finally block chains), RecursionGuard (one level of a descent over interpreter
//   objects);
// - generator.hpp: GeneratorState and make_generator, for lazy operations;
// - through.hpp: Through (calling an operation through self or cls, running the
//   module's own computation directly when the lookup finds it) and own_operation;
// - interpreter_calls.hpp: every other call into the interpreter that can run a
//   script's code (items, comparisons, hashing, texts of objects, numbers, conversions,
//   iteration), each deciding whether it counts as code run;
// - interpreter_number.hpp: Number, a number as the interpreter holds it, and the
//   arithmetic on it, for values read from records and formulas that meet numbers of
//   any type a script hands in (each operation the interpreter's, counted, in the
//   expression's order; native between ints and floats);
// - attribute_read.hpp: read_attribute (getattr, counting a code run when it may have
//   run one) and class_entry;
// - kept_answer.hpp: Kept, an answer taken again while reading anew would give it;
// - equality_key.hpp: equality_key, a key two objects share when `==` makes them equal
//   by the interpreter's own comparison, for the objects whose comparison runs nothing
//   of a script's;
// - literal.hpp: Literal, the only text the interned table takes (see "Names" below);
// - prepared.hpp: Prepared, a binding file's own state (the names it reads, the objects
//   it keeps), made when the module executes; no function-local static may call into
//   the interpreter (module_state.hpp says why);
// - shared_integer.hpp: one int object per value, which integer defaults use too, so
//   a table keyed by the same numbers finds a default by identity;
// - argument_check.hpp: the exact-type check and its message, for local functions that
//   check their own arguments;
// - signal_check.hpp: check_signals, which lets the handlers of signals that arrived
//   (Ctrl-C) run during a long computation or after an interrupted system call.
//   A long computation checks by the work it does (work_pacer.hpp); a list it fills
//   meanwhile is a ListFill (list_fill.hpp);
// - pending_error.hpp: the pending error and the exception being handled, set and let
//   go of (clear_error, restore_error, raise_object, set_handled_exception);
// - text_utf8.hpp: a text's UTF-8 and texts made from UTF-8 without the codec
//   registry's error handlers (ascii_text, plain_utf8, utf8 and the forms that pass
//   lone surrogates).
// Where decoding would run one of the interpreter's own codecs: own_codec.hpp.
// Plain C++ code needs none of this: it throws velmor::Failure (failure.hpp), records
// local-function entries with as_local_function, and guards its own recursive descents
// with enter_level (stack_guard.hpp). JSON text pieces: json_text.hpp; JSON text of
// interpreter values, in any layout json.dumps has: json_writer.hpp.
//
// Words used throughout (the only private terms; everything else is said plainly):
// - native path: a step that touches exact built-in objects only (exact str, int,
//   float, bool, list, tuple, dict with exact-text keys) and so runs no code of a
//   script; anything else met in a step sends that step to
// - the general path: the step as the interpreter runs it (its public API: getattr, a
//   call, a comparison...), which counts as a code run;
// - code run: a moment at which a script's code may have run. code_runs.hpp counts
//   them; every call into the interpreter that can run one is a counted call
//   (interpreter_calls.hpp, attribute_read.hpp and the helpers below), which advances
//   the count itself;
// - kept answer: something read once and taken again while the count of code runs,
//   or the interpreter's change signals (a class's version tag, a watched dictionary),
//   show that reading anew would give the same; kept_answer.hpp is the one place that
//   says when an answer may be reused;
// - own operation: the module's operation object running a given body, found where a
//   lookup looks (through.hpp), so that the call through the class can be replaced by
//   running the body directly.
//
// Names (one idiom): a name the code writes is `kit::interned("name")`, the one interned
// text object of that literal, made at its first request and kept for the process. An
// operation that reads names on every call keeps those same objects in its file's
// Prepared state, taken once when the module executes:
//     struct Names { PyObject* count = kit::interned("count"); };
//     kit::Prepared<const Names> names;   // names->count
// A name that is no literal, a member of a constant table, is made by its content with
// kit::interned_text, and a table's names are prepared together by kit::TableTexts. The
// keys of a record the module returns are prepared together as kit::RecordKeys, which
// kit::new_record fills.
// kit::text makes any other text; kit::interned_text also serves texts a script gives.
#pragma once

#include <cstddef>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "argument_check.hpp"
#include "attribute_read.hpp"
#include "boundary.hpp"
#include "equality_key.hpp"
#include "failure.hpp"
#include "generator.hpp"
#include "interpreter_calls.hpp"
#include "interpreter_number.hpp"
#include "kept_answer.hpp"
#include "list_fill.hpp"
#include "literal.hpp"
#include "pending_error.hpp"
#include "prepared.hpp"
#include "ref.hpp"
#include "shared_integer.hpp"
#include "signal_check.hpp"
#include "text_utf8.hpp"
#include "through.hpp"
#include "work_pacer.hpp"

namespace velmor::kit {

// ---------------------------------------------------------------------------
// Declaration

enum class Kind { Instance, ClassMethod, StaticMethod };

// A parameter's default value, built once at start-up and shared by every call. An
// integer default is the shared int object of its value (shared_integer.hpp).
struct Default {
    enum class Tag { Required, None, Integer, Real, Text, Truth, Integers };
    Tag tag = Tag::Required;
    long long integer = 0;
    double real = 0.0;
    const char* text = nullptr;
    std::span<const long long> integers{};
};

inline constexpr Default required{};
inline constexpr Default none_default{Default::Tag::None};
constexpr Default integer_default(long long v) { return {Default::Tag::Integer, v}; }
constexpr Default real_default(double v) { return {Default::Tag::Real, 0, v}; }
constexpr Default text_default(const char* v) { return {Default::Tag::Text, 0, 0.0, v}; }
constexpr Default truth_default(bool v) { return {Default::Tag::Truth, v ? 1 : 0}; }
// A tuple of integers, e.g. the default colour (0, 0, 0, 100).
constexpr Default integers_default(std::span<const long long> v) {
    return {Default::Tag::Integers, 0, 0.0, nullptr, v};
}

// One parameter: its name, its declared type text (nullptr: none) and its default.
// Instance operations list "self" first and class methods "cls" first.
struct Param {
    const char* name;
    const char* type = nullptr;
    Default def = required;
};

// How a parameter is checked on every call, derived from its type text and default.
enum class Check { Unchecked, Exact, ExactOrNone, RealNumber };
enum class TypeName { None, Str, Bytes, Int, Tuple, List, Dict, Float };

struct ParamCheck {
    Check check = Check::Unchecked;
    TypeName type = TypeName::None;
};

constexpr TypeName type_named(std::string_view text) {
    if (text == "str") return TypeName::Str;
    if (text == "bytes") return TypeName::Bytes;
    if (text == "int") return TypeName::Int;
    if (text == "tuple") return TypeName::Tuple;
    if (text == "list") return TypeName::List;
    if (text == "dict") return TypeName::Dict;
    if (text == "float") return TypeName::Float;
    return TypeName::None;
}

// "Union[X, None]" -> "X"; anything else -> empty.
constexpr std::string_view optional_of(std::string_view text) {
    constexpr std::string_view head = "Union[", tail = ", None]";
    if (text.size() > head.size() + tail.size() && text.starts_with(head) && text.ends_with(tail)) {
        auto inner = text.substr(head.size(), text.size() - head.size() - tail.size());
        if (inner.find(',') == std::string_view::npos) return inner;
    }
    return {};
}

// "str", "bytes", "int", "tuple", "list": exactly that type (or None with a None
// default); "float": a real number (exactly float or None with a None default);
// "Union[X, None]" for those types: exactly X or None; anything else: unchecked.
constexpr ParamCheck check_of(const Param& param) {
    if (param.type == nullptr) return {};
    const std::string_view text = param.type;
    const bool none_default = param.def.tag == Default::Tag::None;
    const TypeName type = type_named(text);
    if (type == TypeName::Float) return {none_default ? Check::ExactOrNone : Check::RealNumber, type};
    if (type != TypeName::None && type != TypeName::Dict)
        return {none_default ? Check::ExactOrNone : Check::Exact, type};
    const TypeName inner = type_named(optional_of(text));
    if (inner != TypeName::None && inner != TypeName::Dict) return {Check::ExactOrNone, inner};
    return {};
}

// The rows' parameter list from a constexpr array (the one kit::Args reads).
template <std::size_t N>
std::vector<Param> param_list(const Param (&params)[N]) {
    return std::vector<Param>(params, params + N);
}

struct Operation {
    const char* name;
    Kind kind;
    std::vector<Param> params;
    const char* result;  // declared result type text, or nullptr
    const char* doc;
    Body body;
};

class ClassBuild;
// A class attribute, built once when the class body runs. The builder sees the
// namespace built so far (a record class defined earlier in the same body, say).
struct Attribute {
    const char* name;
    Ref (*build)(ClassBuild&);
};

struct Entry {
    Entry(Operation op) : is_operation(true), operation(std::move(op)) {}
    Entry(Attribute attr) : is_operation(false), attribute(attr) {}
    bool is_operation;
    Operation operation{};
    Attribute attribute{};
};

struct ClassSpec {
    const char* name;
    const char* qualname;
    const char* base;  // module-level name of the base class, or nullptr
    const char* doc;
    std::vector<Entry> entries;
};

// Builds a class from its spec the way the class statement would: namespace with
// __module__, __qualname__ and __doc__ first, entries in order, private names mangled,
// then type(name, bases, namespace). Constructors are bound to their defining class.
// `base` overrides spec.base (used for classes nested in another class body).
Ref make_class(const ClassSpec& spec, PyObject* base_override = nullptr);

// While a class body runs: the namespace so far and the module.
class ClassBuild {
public:
    ClassBuild(PyObject* ns, const ClassSpec& spec) : ns_(ns), spec_(spec) {}
    const ClassSpec& spec() const { return spec_; }
    // Looks up an entry defined earlier in the same body (by its stored name).
    PyObject* earlier(const char* stored_name) const;

private:
    PyObject* ns_;
    const ClassSpec& spec_;
};

// ---------------------------------------------------------------------------
// A call of an operation: the bound arguments after checking.

class Call {
public:
    // Borrowed: the argument given, or the shared default.
    PyObject* arg(std::size_t i) const { return args_[i]; }
    bool is_none(std::size_t i) const { return args_[i] == Py_None; }
    // The converted value of a "float" parameter of the real-number kind.
    double real(std::size_t i) const { return reals_[i]; }
    // The operation object itself (for the defining class of a constructor).
    PyObject* function() const { return function_; }
    // Whether `levels` more guarded calls could be entered from this one, each inside the
    // one before (kit::recursion_room).
    bool recursion_room(int levels) const { return kit::recursion_room(thread_, levels); }

    PyObject* const* args_ = nullptr;
    const double* reals_ = nullptr;
    PyObject* function_ = nullptr;
    PyThreadState* thread_ = nullptr;
};

// Typed access to the arguments of a call, checked at compile time against the
// parameter array the operation's row was made from.
template <const auto& Params>
class Args {
    static constexpr std::size_t count = std::size(Params);

    template <std::size_t I>
    static constexpr ParamCheck checked() {
        static_assert(I < count, "no such parameter");
        return check_of(Params[I]);
    }

public:
    explicit Args(const Call& call) : call_(call) {}

    // A "float" parameter without a None default, converted as the interpreter does.
    template <std::size_t I>
    double real() const {
        static_assert(checked<I>().check == Check::RealNumber, "not a real-number parameter");
        return call_.real(I);
    }
    // A "float" parameter with a None default: exactly a float, or None.
    template <std::size_t I>
    std::optional<double> optional_real() const {
        static_assert(checked<I>().check == Check::ExactOrNone && checked<I>().type == TypeName::Float,
                      "not an optional float parameter");
        if (call_.is_none(I)) return std::nullopt;
        return PyFloat_AS_DOUBLE(call_.arg(I));
    }
    // A parameter of an exact type (never None).
    template <std::size_t I>
    PyObject* exact() const {
        static_assert(checked<I>().check == Check::Exact, "not an exact-type parameter");
        return call_.arg(I);
    }
    // A parameter of an exact type that may be None.
    template <std::size_t I>
    PyObject* exact_or_none() const {
        static_assert(checked<I>().check == Check::ExactOrNone, "not an exact-or-None parameter");
        return call_.arg(I);
    }
    // Any parameter, as passed.
    template <std::size_t I>
    PyObject* object() const {
        static_assert(I < count, "no such parameter");
        return call_.arg(I);
    }
    template <std::size_t I>
    bool is_none() const {
        static_assert(I < count, "no such parameter");
        return call_.is_none(I);
    }

private:
    const Call& call_;
};

// super(<defining class>, self).__init__() for the constructor being called.
void call_base_init(Call& call);

// ---------------------------------------------------------------------------
// Helpers for binding files

// Raises `type` with `message` and unwinds (kit::raise_object says when it counts).
[[noreturn]] void raise(PyObject* type, std::string_view message);
// Raises the plain Exception the GIS classes use.
[[noreturn]] void raise_exception(std::string_view message);

// Value builders (all throw PythonError on failure); the one-call ones in line, as
// operations make them on every call.
Ref text(std::string_view utf8);
inline Ref integer(long long v) { return Ref::check(PyLong_FromLongLong(v)); }
inline Ref unsigned_integer(unsigned long long v) { return Ref::check(PyLong_FromUnsignedLongLong(v)); }
inline Ref real(double v) { return Ref::check(PyFloat_FromDouble(v)); }
// The value of an exact int, empty beyond 64 bits; read in line where the interpreter
// keeps it in one machine word, as every integer argument of an operation's usual calls.
inline std::optional<long long> integer_value(PyObject* exact_int) {
    const auto* number = reinterpret_cast<const PyLongObject*>(exact_int);
    if (PyUnstable_Long_IsCompact(number)) return PyUnstable_Long_CompactValue(number);
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(exact_int, &overflow);
    if (value == -1 && PyErr_Occurred()) throw_python_error();
    return overflow == 0 ? std::optional<long long>(value) : std::nullopt;
}
inline Ref truth(bool v) { return Ref::borrow(v ? Py_True : Py_False); }
inline Ref none() { return Ref::borrow(Py_None); }
Ref tuple(std::initializer_list<Ref> items);
inline Ref new_list() { return Ref::check(PyList_New(0)); }
inline void append(PyObject* list, const Ref& item) { check_status(PyList_Append(list, item.get())); }
inline Ref new_dict() { return Ref::check(PyDict_New()); }

// Names and keys (see "Names" at the top). interned: the literal's one interned text,
// kept for the process (borrowed). interned_text: an interned text made by content, for
// a name that is no literal.
PyObject* interned(Literal text);
Ref interned_text(std::string_view utf8);

// The interned texts of the names in a constant table, in its order, as a binding file
// prepares them: `kit::Prepared<const kit::TableTexts<table, &Entry::key>> keys;`.
template <const auto& Table, auto Name>
class TableTexts {
public:
    TableTexts() {
        for (std::size_t i = 0; i < std::size(Table); ++i) texts_[i] = interned_text(Table[i].*Name).release();
    }
    PyObject* operator[](std::size_t i) const noexcept { return texts_[i]; }

private:
    PyObject* texts_[std::size(Table)];  // kept for the life of the process
};

// dict[key] = value in an exact dictionary. Storing counts as code run unless an exact
// text goes into a dictionary keyed by exact texts only (otherwise a hash or a
// comparison may be a script's) as a new key: a value replaced is let go of, and its
// __del__ or a weak reference's callback may be a script's (a dictionary whose size
// did not grow replaced one). Reading and writing attributes and calling always count.
inline void set_item(PyObject* dict, PyObject* key, const Ref& value) {
    const bool plain = plain_lookup(dict, key);
    const Py_ssize_t size = PyDict_GET_SIZE(dict);
    const int status = PyDict_SetItem(dict, key, value.get());
    if (!plain || PyDict_GET_SIZE(dict) == size) code_may_have_run();
    check_status(status);
}
inline void set_item(PyObject* dict, Literal key, const Ref& value) { set_item(dict, interned(key), value); }

// The keys of a record the module returns, {key: value, ...}, in their order: the
// interned texts of literals, no two alike (checked as they are made, once). A new
// dictionary filled with them hashes and compares exact texts alone and never replaces
// a value, so new_record needs no check per store: what set_item asks of every store
// these keys answer by how they are made. Prepared with the names of a binding file:
//     kit::RecordKeys<2> corner = {{"longitude", "latitude"}};
template <std::size_t N>
class RecordKeys {
public:
    RecordKeys(const Literal (&names)[N]) {  // NOLINT: implicit, so that braces make one
        for (std::size_t i = 0; i < N; ++i) {
            for (std::size_t j = 0; j < i; ++j)
                if (std::string_view(names[i].c_str()) == names[j].c_str())
                    raise(PyExc_SystemError, std::string("a record key given twice: ") + names[i].c_str());
            keys_[i] = interned(names[i]);
        }
    }
    PyObject* operator[](std::size_t i) const noexcept { return keys_[i]; }

private:
    PyObject* keys_[N];  // kept for the life of the process, as every interned literal
};

// {keys[0]: values[0], keys[1]: values[1], ...}, a new dictionary. The stores run no
// code of a script and count nothing (RecordKeys says why); the values go in as they
// are, a script's objects too, which a store only holds.
template <std::size_t N, class... Values>
Ref new_record(const RecordKeys<N>& keys, const Values&... values) {
    static_assert(sizeof...(Values) == N && (std::is_same_v<Values, Ref> && ...), "one Ref per key");
    Ref record = new_dict();
    std::size_t i = 0;
    (check_status(PyDict_SetItem(record.get(), keys[i++], values.get())), ...);
    return record;
}

Ref get_attr(PyObject* obj, Literal name);
Ref get_attr(PyObject* obj, PyObject* name);
void set_attr(PyObject* obj, Literal name, const Ref& value);
void set_attr(PyObject* obj, PyObject* name, const Ref& value);

// Method calls and calls (throwing).
Ref call_method(PyObject* obj, Literal name, std::initializer_list<PyObject*> args);
Ref call(PyObject* callable, std::initializer_list<PyObject*> args);

// The module while it lives, a standard module it imported at start-up ("struct"...),
// and the builtins captured at start-up ("print", "open"...).
PyObject* module();
PyObject* std_module(Literal name);
PyObject* builtin(Literal name);

}  // namespace velmor::kit

