// A call of an operation object: its arguments bound into a fixed array (no
// allocation), checked by the kinds its plan holds, handed to the C++ body through the
// kit's boundary, and its result checked. Kept in one file, so that the call by position
// that most calls make stays in line from the vectorcall entry to the body.
#include <algorithm>

#include "argument_check.hpp"
#include "function_object.hpp"

namespace velmor::kit::detail {
namespace {

// Call errors, with the interpreter's texts

[[noreturn]] void raise_positional_count_error(const FunctionObject* f, const char* bound, std::size_t expected,
                                              Py_ssize_t given) {
    raise_format(PyExc_TypeError, "%.200s() takes %.8s %zd positional argument%.1s (%zd given)", f->op->name, bound,
                 static_cast<Py_ssize_t>(expected), expected == 1 ? "" : "s", given);
}

// The type's name as the interpreter's own messages give it (its tp_name): with the
// module for a type of an extension, "numpy.float64".
[[noreturn]] void raise_result_error(const Plan& plan, PyObject* result) {
    raise_format(PyExc_TypeError, "Expected %s, got %.200s", plan.result_type->tp_name, Py_TYPE(result)->tp_name);
}

// Binds the arguments of a call that passes keywords, or fewer or more positional
// arguments than the operation declares, into `bound`; raises the interpreter's error
// when they do not fit. Kept apart, so that the call of every argument by position
// stays short.
[[gnu::noinline]] void bind_arguments(const FunctionObject* f, PyObject* const* args, Py_ssize_t nargs,
                                      PyObject* kwnames, PyObject** bound) {
    const Plan& plan = *f->plan;
    const std::size_t count = plan.params.size();
    if (static_cast<std::size_t>(nargs) > count)
        raise_positional_count_error(f, plan.has_optional ? "at most" : "exactly", count, nargs);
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
            if (j == count)
                raise_format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", f->op->name, key);
            if (bound[j] != nullptr)
                raise_format(PyExc_TypeError, "%s() got multiple values for keyword argument '%U'", f->op->name,
                             key);
            bound[j] = args[nargs + k];
        }
    }

    for (std::size_t j = 0; j < count; ++j) {
        if (bound[j] != nullptr) continue;
        if (j < plan.required) {
            // Every parameter before the first missing one is required and filled.
            raise_positional_count_error(f, plan.has_optional ? "at least" : "exactly", plan.required,
                                         static_cast<Py_ssize_t>(j));
        }
        bound[j] = plan.defaults[j];
    }
}

// Binds and checks the arguments, runs the body through the boundary (every C++
// failure becomes the pending interpreter exception) and checks its result. Run inside
// the boundary of the call itself, which makes an error raised here pending too.
PyObject* call_operation(FunctionObject* f, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                         PyThreadState* thread) {
    const Plan& plan = *f->plan;
    // Every argument passed by position, as most calls pass them: the arguments are
    // the bound values themselves.
    PyObject* filled[max_params];
    PyObject* const* bound = args;
    if (kwnames != nullptr || static_cast<std::size_t>(nargs) != plan.params.size()) {
        bind_arguments(f, args, nargs, kwnames, filled);
        bound = filled;
    }

    double reals[max_params];
    for (std::size_t i = 0; i < plan.real_count; ++i) {
        const std::size_t j = plan.real_params[i];
        PyObject* arg = bound[j];
        reals[j] = PyFloat_CheckExact(arg) ? PyFloat_AS_DOUBLE(arg) : as_double(arg);
    }
    for (std::size_t i = 0; i < plan.exact_count; ++i) {
        const ExactParam& p = plan.exact_params[i];
        PyObject* arg = bound[p.index];
        if (Py_TYPE(arg) == p.type || (p.none_allowed && arg == Py_None)) continue;
        raise_argument_type_error(utf8(plan.params[p.index].name.get()).data(), p.type, arg);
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
        const Ref discarded = Ref::steal(result);
        raise_result_error(plan, result);
    }
    return result;
}

}  // namespace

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
    if (result == nullptr) add_traceback_entry(f->plan->traceback_name.c_str());
    return result;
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

}  // namespace velmor::kit::detail
