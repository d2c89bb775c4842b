// The one boundary between C++ and the interpreter, and the error idioms built on it.
//
// Inside the module there are two ways to fail: plain C++ throws velmor::Failure (or
// any other C++ exception, which is a fault of ours), and code that called the
// interpreter throws PythonError once the interpreter's exception is set. Nothing may
// leave a function the interpreter called except through `boundary`, which turns
// whatever was thrown into the pending interpreter exception exactly once:
// - PythonError: already pending;
// - Failure: the exception it names, with the traceback entries it collected;
// - std::bad_alloc: MemoryError;
// - anything else: SystemError naming the C++ type and its text, never a terminate.
#pragma once

#include <type_traits>
#include <utility>

#include "failure.hpp"
#include "interpreter_internals.hpp"
#include "literal.hpp"
#include "ref.hpp"
#include "stack_guard.hpp"

namespace velmor::kit {

namespace detail {

// Inside a catch handler: makes the exception being handled the pending interpreter
// exception (see above). Never throws.
void set_pending_from_current() noexcept;

// A non-owning reference to a callable, so the closing logic can live in one place.
class Step {
public:
    template <class F>
    Step(F& f) : object_(&f), run_([](void* o) { (*static_cast<F*>(o))(); }) {}  // NOLINT
    void operator()() const { run_(object_); }

private:
    void* object_;
    void (*run_)(void*);
};

// With the first error pending: runs `closing` as a finally block runs after an error
// (the first error is the exception being handled meanwhile, so anything raised in the
// closing step gets it as its __context__), then throws PythonError with the closing
// step's error pending if it failed, else the first error.
[[noreturn]] void close_after_error(Step closing);

// With the body's error pending: lets an error outside the Exception family leave as it
// came (throws PythonError); otherwise runs `handler` as an except clause runs it, and
// throws PythonError with the handler's error pending if it failed.
void handle_ordinary_error(Step handler);

}  // namespace detail

// Runs `work`; true when it completed. Otherwise its failure is the pending
// interpreter exception.
template <class Work>
bool boundary(Work&& work) noexcept {
    try {
        std::forward<Work>(work)();
        return true;
    } catch (...) {
        detail::set_pending_from_current();
        return false;
    }
}

// Adds the traceback entry "src.velmorpy.<qualname>" to the pending exception.
void add_traceback(const char* qualname);

// Runs `work` in the place of a call of the operation or local function `qualname`:
// whatever fails inside leaves with that traceback entry, as the call would have.
template <class Work>
decltype(auto) with_entry(const char* qualname, Work&& work) {
    try {
        return std::forward<Work>(work)();
    } catch (...) {
        detail::set_pending_from_current();
        add_traceback(qualname);
        throw PythonError{};
    }
}

// try: body() finally: closing(). The closing step runs however the body is left; an
// error in the closing step replaces the body's error and carries it as its context.
template <class Body, class Closing>
decltype(auto) with_finally(Body&& body, Closing&& closing) {
    auto step = [&closing] { closing(); };
    if constexpr (std::is_void_v<decltype(body())>) {
        try {
            body();
        } catch (...) {
            detail::set_pending_from_current();
            detail::close_after_error(detail::Step(step));
        }
        closing();
    } else {
        auto result = [&]() -> decltype(body()) {
            try {
                return body();
            } catch (...) {
                detail::set_pending_from_current();
                detail::close_after_error(detail::Step(step));
            }
        }();
        closing();
        return result;
    }
}

// try: body() except Exception: handler(). The handler runs as an except clause runs:
// the body's error is the exception being handled meanwhile, so an error the handler
// raises takes it as its __context__, and it is let go of only once the handler is done
// (a __del__ it sets off runs after the handler, not before). An error outside the
// Exception family (KeyboardInterrupt, SystemExit) leaves as it came, the handler not
// run. True when the body completed.
template <class Body, class Handler>
bool with_ordinary_errors_handled(Body&& body, Handler&& handler) {
    if (boundary(std::forward<Body>(body))) return true;
    auto step = [&handler] { handler(); };
    detail::handle_ordinary_error(detail::Step(step));
    return false;
}

// One level of a recursive descent over interpreter objects (or a call of one of the
// module's operations): counts against the interpreter's recursion limit, and refuses
// to go on near the end of the C stack, with the interpreter's RecursionError either
// way. `where` is appended to the message, as the interpreter's own guards do
// (" while encoding a JSON object").
//
// It keeps the interpreter's own C recursion counter, as Py_EnterRecursiveCall keeps
// it, but in line and through one thread-state lookup where the counter can be read
// (interpreter_internals.hpp): the call of every operation passes here. Near the limit
// (or the end of the stack), and on a release whose counter is not known, the
// interpreter's function and its own error handling take over.
class RecursionGuard {
public:
    explicit RecursionGuard(const char* where = "")
        : state_(PyThreadState_GetUnchecked()), remaining_(internals::c_recursion_remaining(state_)) {
        if (remaining_ != nullptr && *remaining_ > 1 && !stack_nearly_exhausted())
            --*remaining_;
        else
            enter_near_the_limit(where);
    }
    ~RecursionGuard() {
        if (remaining_ != nullptr)
            ++*remaining_;
        else
            Py_LeaveRecursiveCall();
    }
    RecursionGuard(const RecursionGuard&) = delete;
    RecursionGuard& operator=(const RecursionGuard&) = delete;

    // The running thread's state, which the guard counts in.
    PyThreadState* thread() const { return state_; }

private:
    void enter_near_the_limit(const char* where);

    PyThreadState* state_;
    // The thread's count of levels left, taken directly; nullptr: Py_EnterRecursiveCall
    // took the level.
    int* remaining_;
};

// Whether `levels` RecursionGuards, each entered inside the one before, would all be
// entered from here without an error. A computation that does in one pass what that
// many nested calls would do asks once for the whole chain, and enters the guarded
// calls one by one only when the answer is no, so that it fails as they fail. `thread`
// (the running thread's state) spares looking it up. In line: the call of an operation
// that does so asks it every time.
inline bool recursion_room(PyThreadState* thread, int levels) {
    // A guard enters while the counter is not below zero (the interpreter's rule, which
    // the guard keeps), so the last of `levels` guards needs levels - 1 to remain now.
    // Where the counter cannot be read the answer is no, and the guarded calls decide.
    const int* remaining = internals::c_recursion_remaining(thread);
    return remaining != nullptr && *remaining >= levels - 1 && !stack_nearly_exhausted();
}
inline bool recursion_room(int levels) { return recursion_room(PyThreadState_GetUnchecked(), levels); }

}  // namespace velmor::kit
