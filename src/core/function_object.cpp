// The operation object: what scripts find in a class for each declared operation.
//
// It behaves as the interpreter's own functions do where scripts can tell: it carries
// __name__, __qualname__, __module__, __doc__, __defaults__, __annotations__ and a
// __signature__ for inspect, binds to instances as a method descriptor, and is wrapped
// by the real classmethod/staticmethod. Calls go through vectorcall: arguments are
// bound into a fixed array (no allocation), checked by the kinds derived once from the
// declared type texts, and handed to the C++ body.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "argument_check.hpp"
#include "kit_internal.hpp"

namespace velmor::kit {
namespace {

// The most parameters any operation declares, receiver included.
constexpr std::size_t max_params = 16;

struct ParamPlan {
    Ref name;            // interned, for keyword matching
    Check check = Check::Unchecked;
    PyTypeObject* type = nullptr;  // for the exact kinds
    Ref default_value;   // empty when required
};

// A parameter checked for an exact type on every call.
struct ExactParam {
    std::size_t index;
    PyTypeObject* type;
    bool none_allowed;
};

struct Plan {
    std::vector<ParamPlan> params;
    std::size_t required = 0;
    bool has_optional = false;
    // What every call reads, gathered once so that a call visits only the parameters
    // with something to do: the defaults by position (borrowed from params), then the
    // parameters converted as real numbers and those of an exact type, each in
    // declaration order.
    PyObject* defaults[max_params] = {};
    std::size_t real_params[max_params] = {};
    std::size_t real_count = 0;
    ExactParam exact_params[max_params] = {};
    std::size_t exact_count = 0;
    Check result_check = Check::Unchecked;
    PyTypeObject* result_type = nullptr;
    std::string qualname;        // "Messenger.subscribe"
    std::string traceback_name;  // "src.velmorpy.Messenger.subscribe"
};

struct FunctionObject {
    PyObject_HEAD
    vectorcallfunc vectorcall;
    const Operation* op;
    Plan* plan;
    PyObject* name;
    PyObject* qualname;
    PyObject* module;
    PyObject* doc;
    PyObject* defaults;     // tuple, or None
    PyObject* annotations;  // dict
    PyObject* signature;    // built on first request
    PyObject* defining_class;
    PyObject* dict;
    PyObject* weakrefs;
};

// The built-in type a checked parameter or result names.
PyTypeObject* builtin_type(TypeName type) {
    switch (type) {
        case TypeName::Str: return &PyUnicode_Type;
        case TypeName::Bytes: return &PyBytes_Type;
        case TypeName::Int: return &PyLong_Type;
        case TypeName::Tuple: return &PyTuple_Type;
        case TypeName::List: return &PyList_Type;
        case TypeName::Dict: return &PyDict_Type;
        case TypeName::Float: return &PyFloat_Type;
        case TypeName::None: return nullptr;
    }
    return nullptr;
}

void plan_parameter(ParamPlan& p, const Param& param) {
    const ParamCheck derived = check_of(param);
    p.check = derived.check;
    p.type = builtin_type(derived.type);
}

void plan_result(Plan& plan, const char* result) {
    if (result == nullptr) return;
    const std::string_view text = result;
    if (text == "str" || text == "int" || text == "tuple" || text == "list" || text == "dict") {
        plan.result_check = Check::ExactOrNone;
        plan.result_type = builtin_type(type_named(text));
        return;
    }
    const auto inner = optional_of(text);
    if (inner == "tuple" || inner == "list" || inner == "dict" || inner == "str" || inner == "float") {
        plan.result_check = Check::ExactOrNone;
        plan.result_type = builtin_type(type_named(inner));
    }
}

Ref build_default(const Default& d) {
    switch (d.tag) {
        case Default::Tag::Required: return {};
        case Default::Tag::None: return none();
        case Default::Tag::Integer: return Ref::borrow(shared_integer(d.integer));
        case Default::Tag::Real: return real(d.real);
        case Default::Tag::Text: return Ref::check(PyUnicode_InternFromString(d.text));
        case Default::Tag::Truth: return truth(d.integer != 0);
        case Default::Tag::Integers: {
            Ref items = Ref::check(PyTuple_New(static_cast<Py_ssize_t>(d.integers.size())));
            for (std::size_t i = 0; i < d.integers.size(); ++i)
                PyTuple_SET_ITEM(items.get(), static_cast<Py_ssize_t>(i), integer(d.integers[i]).release());
            return items;
        }
    }
    return {};
}

// ---------------------------------------------------------------------------
// Call errors, with the interpreter's texts

void positional_count_error(const FunctionObject* f, const char* bound, std::size_t expected,
                            Py_ssize_t given) {
    PyErr_Format(PyExc_TypeError, "%.200s() takes %.8s %zd positional argument%.1s (%zd given)",
                 f->op->name, bound, static_cast<Py_ssize_t>(expected), expected == 1 ? "" : "s",
                 given);
}

Ref type_name(PyTypeObject* type) { return Ref::steal(PyType_GetName(type)); }

bool result_error(const Plan& plan, PyObject* result) {
    Ref got = type_name(Py_TYPE(result));
    if (!got) return true;
    const char* got_text = PyUnicode_AsUTF8(got.get());
    if (got_text == nullptr) return true;
    PyErr_Format(PyExc_TypeError, "Expected %s, got %.200s", plan.result_type->tp_name, got_text);
    return true;
}

// Binds the arguments of a call that passes keywords, or fewer or more positional
// arguments than the operation declares, into `bound`; false with the interpreter's
// error set when they do not fit. Kept apart, so that the call of every argument by
// position stays short.
[[gnu::noinline]] bool bind_arguments(const FunctionObject* f, PyObject* const* args, Py_ssize_t nargs,
                                      PyObject* kwnames, PyObject** bound) {
    const Plan& plan = *f->plan;
    const std::size_t count = plan.params.size();
    if (static_cast<std::size_t>(nargs) > count) {
        positional_count_error(f, plan.has_optional ? "at most" : "exactly", count, nargs);
        return false;
    }
    std::fill(bound, bound + count, nullptr);
    std::copy(args, args + nargs, bound);

    if (kwnames != nullptr) {
        const Py_ssize_t nkw = PyTuple_GET_SIZE(kwnames);
        for (Py_ssize_t k = 0; k < nkw; ++k) {
            PyObject* key = PyTuple_GET_ITEM(kwnames, k);
            std::size_t j = 0;
            while (j < count && plan.params[j].name.get() != key) ++j;
            if (j == count) {
                j = 0;
                while (j < count && PyUnicode_Compare(plan.params[j].name.get(), key) != 0) ++j;
            }
            if (j == count) {
                PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", f->op->name, key);
                return false;
            }
            if (bound[j] != nullptr) {
                PyErr_Format(PyExc_TypeError, "%s() got multiple values for keyword argument '%U'",
                             f->op->name, key);
                return false;
            }
            bound[j] = args[nargs + k];
        }
    }

    for (std::size_t j = 0; j < count; ++j) {
        if (bound[j] != nullptr) continue;
        if (j < plan.required) {
            // Every parameter before the first missing one is required and filled.
            positional_count_error(f, plan.has_optional ? "at least" : "exactly", plan.required,
                                   static_cast<Py_ssize_t>(j));
            return false;
        }
        bound[j] = plan.defaults[j];
    }
    return true;
}

// Binds and checks the arguments, runs the body through the boundary (every C++
// failure becomes the pending interpreter exception) and checks its result.
PyObject* call_operation(FunctionObject* f, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                         PyThreadState* thread) {
    const Plan& plan = *f->plan;
    // Every argument passed by position, as most calls pass them: the arguments are
    // the bound values themselves.
    PyObject* filled[max_params];
    PyObject* const* bound = args;
    if (kwnames != nullptr || static_cast<std::size_t>(nargs) != plan.params.size()) {
        if (!bind_arguments(f, args, nargs, kwnames, filled)) return nullptr;
        bound = filled;
    }

    double reals[max_params];
    for (std::size_t i = 0; i < plan.real_count; ++i) {
        const std::size_t j = plan.real_params[i];
        PyObject* arg = bound[j];
        if (PyFloat_CheckExact(arg)) {
            reals[j] = PyFloat_AS_DOUBLE(arg);
        } else {
            reals[j] = PyFloat_AsDouble(arg);
            if (reals[j] == -1.0 && PyErr_Occurred()) return nullptr;
        }
    }
    for (std::size_t i = 0; i < plan.exact_count; ++i) {
        const ExactParam& p = plan.exact_params[i];
        PyObject* arg = bound[p.index];
        if (Py_TYPE(arg) == p.type || (p.none_allowed && arg == Py_None)) continue;
        set_argument_type_error(PyUnicode_AsUTF8(plan.params[p.index].name.get()), p.type, arg);
        return nullptr;
    }

    Call call;
    call.args_ = bound;
    call.reals_ = reals;
    call.function_ = reinterpret_cast<PyObject*>(f);
    call.thread_ = thread;
    PyObject* result = nullptr;
    const bool completed = boundary([&] {
        result = f->op->body(call).release();
        if (result == nullptr) throw PythonError{};
    });
    if (!completed) return nullptr;
    if (plan.result_check == Check::ExactOrNone && result != Py_None && Py_TYPE(result) != plan.result_type) {
        Ref discarded = Ref::steal(result);
        result_error(plan, result);
        return nullptr;
    }
    return result;
}

// A call of an operation counts against the interpreter's recursion limit, as a call
// of a function does: an operation that calls itself through `cls` ends in
// RecursionError, never in a C stack overflow. Whatever fails inside is made the
// pending exception while the call still counts, as the interpreter makes it.
//
// A call comes from a script's code, which may have changed anything since the module
// last ran: it counts as code run.
PyObject* function_vectorcall(PyObject* self, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
    auto* f = reinterpret_cast<FunctionObject*>(self);
    code_may_have_run();
    PyObject* result = nullptr;
    boundary([&] {
        RecursionGuard guard;
        result = call_operation(f, args, PyVectorcall_NARGS(nargsf), kwnames, guard.thread());
    });
    if (result == nullptr) detail::add_traceback_entry(f->plan->traceback_name.c_str());
    return result;
}

// ---------------------------------------------------------------------------
// The type

int function_traverse(PyObject* self, visitproc visit, void* arg) {
    auto* f = reinterpret_cast<FunctionObject*>(self);
    Py_VISIT(f->defaults);
    Py_VISIT(f->annotations);
    Py_VISIT(f->signature);
    Py_VISIT(f->defining_class);
    Py_VISIT(f->dict);
    return 0;
}

int function_clear(PyObject* self) {
    auto* f = reinterpret_cast<FunctionObject*>(self);
    Py_CLEAR(f->defaults);
    Py_CLEAR(f->annotations);
    Py_CLEAR(f->signature);
    Py_CLEAR(f->defining_class);
    Py_CLEAR(f->dict);
    return 0;
}

void function_dealloc(PyObject* self) {
    auto* f = reinterpret_cast<FunctionObject*>(self);
    PyObject_GC_UnTrack(self);
    if (f->weakrefs != nullptr) PyObject_ClearWeakRefs(self);
    function_clear(self);
    Py_CLEAR(f->name);
    Py_CLEAR(f->qualname);
    Py_CLEAR(f->module);
    Py_CLEAR(f->doc);
    delete f->plan;
    PyObject_GC_Del(self);
}

PyObject* function_repr(PyObject* self) {
    auto* f = reinterpret_cast<FunctionObject*>(self);
    return PyUnicode_FromFormat("<function %U at %p>", f->qualname, self);
}

// As the interpreter's functions: looked up on an instance, a bound method.
PyObject* function_descr_get(PyObject* self, PyObject* obj, PyObject*) {
    if (obj == nullptr || obj == Py_None) return Py_NewRef(self);
    return PyMethod_New(self, obj);
}

// inspect.signature: parameters in order, receiver included, text annotations.
PyObject* get_signature(PyObject* self, void*) {
    auto* f = reinterpret_cast<FunctionObject*>(self);
    if (f->signature != nullptr) return Py_NewRef(f->signature);
    PyObject* built = nullptr;
    boundary([&] {
        Ref inspect = Ref::check(PyImport_ImportModule("inspect"));
        Ref parameter_class = get_attr(inspect.get(), "Parameter");
        Ref signature_class = get_attr(inspect.get(), "Signature");
        Ref positional = get_attr(parameter_class.get(), "POSITIONAL_OR_KEYWORD");
        Ref empty = get_attr(parameter_class.get(), "empty");
        Ref parameters = new_list();
        for (std::size_t j = 0; j < f->plan->params.size(); ++j) {
            const Param& decl = f->op->params[j];
            const ParamPlan& p = f->plan->params[j];
            Ref kwargs = new_dict();
            if (p.default_value) set_item(kwargs.get(), "default", p.default_value);
            if (decl.type != nullptr) set_item(kwargs.get(), "annotation", text(decl.type));
            Ref args = tuple({p.name, positional});
            append(parameters.get(), Ref::check(PyObject_Call(parameter_class.get(), args.get(), kwargs.get())));
        }
        Ref kwargs = new_dict();
        if (f->op->result != nullptr) set_item(kwargs.get(), "return_annotation", text(f->op->result));
        Ref args = tuple({parameters});
        Ref signature = Ref::check(PyObject_Call(signature_class.get(), args.get(), kwargs.get()));
        f->signature = Ref(signature).release();
        built = signature.release();
    });
    return built;
}

PyObject* get_defaults(PyObject* self, void*) {
    return Py_NewRef(reinterpret_cast<FunctionObject*>(self)->defaults);
}
PyObject* get_annotations(PyObject* self, void*) {
    return Py_NewRef(reinterpret_cast<FunctionObject*>(self)->annotations);
}
PyObject* get_name(PyObject* self, void*) { return Py_NewRef(reinterpret_cast<FunctionObject*>(self)->name); }
PyObject* get_qualname(PyObject* self, void*) {
    return Py_NewRef(reinterpret_cast<FunctionObject*>(self)->qualname);
}
PyObject* get_module(PyObject* self, void*) { return Py_NewRef(reinterpret_cast<FunctionObject*>(self)->module); }
PyObject* get_doc(PyObject* self, void*) { return Py_NewRef(reinterpret_cast<FunctionObject*>(self)->doc); }
PyObject* get_kwdefaults(PyObject*, void*) { Py_RETURN_NONE; }

PyGetSetDef function_getset[] = {
    {"__name__", get_name, nullptr, nullptr, nullptr},
    {"__qualname__", get_qualname, nullptr, nullptr, nullptr},
    {"__module__", get_module, nullptr, nullptr, nullptr},
    {"__doc__", get_doc, nullptr, nullptr, nullptr},
    {"__defaults__", get_defaults, nullptr, nullptr, nullptr},
    {"__kwdefaults__", get_kwdefaults, nullptr, nullptr, nullptr},
    {"__annotations__", get_annotations, nullptr, nullptr, nullptr},
    {"__signature__", get_signature, nullptr, nullptr, nullptr},
    {"__dict__", PyObject_GenericGetDict, PyObject_GenericSetDict, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyTypeObject function_type = [] {
    PyTypeObject t{};
    t.ob_base = PyVarObject{PyObject_HEAD_INIT(nullptr) 0};
    t.tp_name = "src.velmorpy.function";
    t.tp_basicsize = sizeof(FunctionObject);
    t.tp_dealloc = function_dealloc;
    t.tp_vectorcall_offset = offsetof(FunctionObject, vectorcall);
    t.tp_repr = function_repr;
    t.tp_call = PyVectorcall_Call;
    t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_HAVE_VECTORCALL |
                 Py_TPFLAGS_METHOD_DESCRIPTOR;
    t.tp_traverse = function_traverse;
    t.tp_clear = function_clear;
    t.tp_weaklistoffset = offsetof(FunctionObject, weakrefs);
    t.tp_getset = function_getset;
    t.tp_descr_get = function_descr_get;
    t.tp_dictoffset = offsetof(FunctionObject, dict);
    return t;
}();

}  // namespace

namespace detail {

void ready_function_type() {
    if (function_type.tp_flags & Py_TPFLAGS_READY) return;
    check_status(PyType_Ready(&function_type));
}

Ref new_function(const Operation& op, const std::string& class_qualname) {
    auto plan = std::make_unique<Plan>();
    plan->qualname = class_qualname + "." + op.name;
    plan->traceback_name = "src.velmorpy." + plan->qualname;
    if (op.params.size() > max_params) {
        PyErr_Format(PyExc_SystemError, "%s declares too many parameters", op.name);
        throw_python_error();
    }
    Ref defaults_list = new_list();
    for (const Param& param : op.params) {
        ParamPlan p;
        p.name = Ref::check(PyUnicode_InternFromString(param.name));
        plan_parameter(p, param);
        p.default_value = build_default(param.def);
        const std::size_t index = plan->params.size();
        if (p.default_value) {
            plan->has_optional = true;
            plan->defaults[index] = p.default_value.get();
            append(defaults_list.get(), p.default_value);
        } else {
            ++plan->required;
        }
        if (p.check == Check::RealNumber) plan->real_params[plan->real_count++] = index;
        if (p.check == Check::Exact || p.check == Check::ExactOrNone)
            plan->exact_params[plan->exact_count++] = {index, p.type, p.check == Check::ExactOrNone};
        plan->params.push_back(std::move(p));
    }
    plan_result(*plan, op.result);

    Ref annotations = new_dict();
    for (const Param& param : op.params)
        if (param.type != nullptr) set_item(annotations.get(), interned_text(param.name).get(), text(param.type));
    if (op.result != nullptr) set_item(annotations.get(), "return", text(op.result));

    Ref qualname = text(plan->qualname);
    Ref defaults = plan->has_optional ? Ref::check(PyList_AsTuple(defaults_list.get())) : none();
    Ref name = Ref::check(PyUnicode_InternFromString(op.name));
    Ref module_name = Ref::check(PyUnicode_InternFromString("src.velmorpy"));
    Ref doc = op.doc != nullptr ? text(op.doc) : none();

    auto* f = PyObject_GC_New(FunctionObject, &function_type);
    if (f == nullptr) throw_python_error();
    f->vectorcall = function_vectorcall;
    f->op = &op;
    f->plan = plan.release();
    f->name = name.release();
    f->qualname = qualname.release();
    f->module = module_name.release();
    f->doc = doc.release();
    f->defaults = defaults.release();
    f->annotations = annotations.release();
    f->signature = nullptr;
    f->defining_class = nullptr;
    f->dict = nullptr;
    f->weakrefs = nullptr;
    PyObject_GC_Track(reinterpret_cast<PyObject*>(f));
    return Ref::steal(reinterpret_cast<PyObject*>(f));
}

const char* qualname_of(PyObject* function) {
    return reinterpret_cast<FunctionObject*>(function)->plan->qualname.c_str();
}

Body body_of(PyObject* obj) {
    if (Py_TYPE(obj) != &function_type) return nullptr;
    return reinterpret_cast<FunctionObject*>(obj)->op->body;
}

Ref call_function(PyObject* function, PyObject* receiver, std::span<PyObject* const> args, PyObject* kwnames) {
    const std::size_t keywords = kwnames != nullptr ? static_cast<std::size_t>(PyTuple_GET_SIZE(kwnames)) : 0;
    const std::size_t positional = args.size() - keywords + (receiver != nullptr ? 1 : 0);
    PyObject* stack[1 + max_params + 1];
    if (args.size() + 1 > std::size(stack) - 1) raise(PyExc_SystemError, "too many arguments for a direct call");
    std::size_t n = 0;
    stack[n++] = nullptr;  // room for the callee's own use (PY_VECTORCALL_ARGUMENTS_OFFSET)
    if (receiver != nullptr) stack[n++] = receiver;
    for (PyObject* a : args) stack[n++] = a;
    return Ref::check(function_vectorcall(function, stack + 1, positional | PY_VECTORCALL_ARGUMENTS_OFFSET, kwnames));
}

void set_defining_class(PyObject* function, PyObject* cls) {
    auto* f = reinterpret_cast<FunctionObject*>(function);
    Py_XSETREF(f->defining_class, Py_NewRef(cls));
}

}  // namespace detail

void call_base_init(Call& call) {
    auto* f = reinterpret_cast<FunctionObject*>(call.function());
    if (f->defining_class == nullptr) raise(PyExc_SystemError, "constructor has no defining class");
    Ref parent = kit::call(builtin("super"), {f->defining_class, call.arg(0)});
    call_method(parent.get(), "__init__", {});
}


}  // namespace velmor::kit
