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
// that), or through kit::raise. Whatever leaves an operation gets the traceback entry
// "src.velmorpy.<qualname>".
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "failure.hpp"
#include "ref.hpp"

namespace velmor::kit {

// ---------------------------------------------------------------------------
// Declaration

enum class Kind { Instance, ClassMethod, StaticMethod };

// A parameter's default value, built once at start-up and shared by every call.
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

class Call;
using Body = Ref (*)(Call&);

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
    PyObject* namespace_dict() const { return ns_; }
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

    PyObject* const* args_ = nullptr;
    const double* reals_ = nullptr;
    PyObject* function_ = nullptr;
};

// super(<defining class>, self).__init__() for the constructor being called.
void call_base_init(Call& call);

// Whether `obj` is an operation object whose body is `body`. An operation that calls
// another one through the object, so that script overrides take part, uses it to
// recognise the module's own operation behind the lookup and run its computation
// directly.
bool runs_body(PyObject* obj, Body body);

// ---------------------------------------------------------------------------
// Helpers for binding files

// Raises `type` with `message` and unwinds.
[[noreturn]] void raise(PyObject* type, std::string_view message);
// Raises the plain Exception the GIS classes use.
[[noreturn]] void raise_exception(std::string_view message);
// Raises the interpreter exception a failure of the plain computations names (for a
// body that catches a Failure to add something before it leaves).
[[noreturn]] void raise_failure(const Failure& failure);

// Value builders (all throw PythonError on failure).
Ref text(std::string_view utf8);
Ref integer(long long v);
Ref unsigned_integer(unsigned long long v);
Ref real(double v);
Ref truth(bool v);
Ref none();
Ref tuple(std::initializer_list<Ref> items);
Ref new_list();
void append(PyObject* list, const Ref& item);
Ref new_dict();
// Sets d[key] = value with an interned key.
void set_item(PyObject* dict, const char* key, const Ref& value);

// The UTF-8 of an exact text object (no copy; valid while the object lives).
std::string_view utf8(PyObject* text);

// An interned text, created once per process and kept.
PyObject* interned(const char* text);

// Attribute access and method calls on objects (throwing).
Ref get_attr(PyObject* obj, const char* name);
void set_attr(PyObject* obj, const char* name, const Ref& value);
Ref call_method(PyObject* obj, const char* name, std::initializer_list<PyObject*> args);
Ref call(PyObject* callable, std::initializer_list<PyObject*> args);

// The module while it lives, a standard module it imported at start-up ("struct"...),
// and the builtins captured at start-up ("print", "open"...).
PyObject* module();
PyObject* std_module(const char* name);
PyObject* builtin(const char* name);

// ---------------------------------------------------------------------------
// Start-up

// The classes in creation order; a subsystem that has not landed yet is absent.
struct ClassSlot {
    const char* name;
    const ClassSpec* (*spec)();  // nullptr while the class does not exist yet
};

// The __test__ entries: "Projection.geodesics (line 2606)" -> class and operation.
struct TestEntry {
    const char* key;
    const char* class_name;
    const char* operation;
};

}  // namespace velmor::kit

namespace velmor::kit {
// Adds the traceback entry "src.velmorpy.<qualname>" to the pending exception: for the
// local functions an operation creates while it runs (say "Projection.lambert.t"),
// whose failures carry their own entry beside that of their operation.
void add_traceback(const char* qualname);
}  // namespace velmor::kit
