// A small extension module built on the binding kit alone, for the kit's own tests.
//
// Each operation drives one piece of the kit through a path that no operation of
// velmorpy reaches on purpose: C++ exceptions of every kind reaching the boundary,
// generators failing at each step, closing steps that fail, dictionary keys made at
// run time from one reused buffer, recursion through the class, and what Through and
// kit::read_attribute find on instances a script changes between two lookups.
#include <csignal>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "core/kit.hpp"
#include "probe_module.hpp"
#include "core/stack_guard.hpp"

namespace velmor::probe {
namespace {

using kit::Call;

// raiseCpp(kind): throws what `kind` names from plain C++.
constexpr kit::Param raise_params[] = {{"kind", "str"}};

Ref raise_cpp(Call& call) {
    const kit::Args<raise_params> args(call);
    const std::string kind(kit::utf8(args.exact<0>()));
    if (kind == "out_of_range") return kit::text(std::string("abc").substr(10));
    if (kind == "runtime_error") throw std::runtime_error("plain runtime error");
    if (kind == "int") throw 42;
    if (kind == "bad_alloc") throw std::bad_alloc();
    if (kind == "struct") fail(FailureKind::StructError, "unpack requires a buffer of 16 bytes");
    if (kind == "os") fail_os(22);
    if (kind == "enoent") fail_os(2);
    if (kind == "local") {
        as_local_function("Probe.raiseCpp.outer", [] {
            as_local_function("Probe.raiseCpp.inner", [] { fail(FailureKind::ValueError, "math domain error"); });
        });
    }
    fail("unknown kind");
}

// count(n, log, failAt=-1, releaseFails=False): yields 0 .. n-1; appends "release" to
// `log` each time the state releases; fails with ValueError at item `failAt`.
constexpr kit::Param count_params[] = {
    {"n", "int"}, {"log", "list"}, {"failAt", "int", kit::integer_default(-1)},
    {"releaseFails", "bool", kit::truth_default(false)}};

class Counter : public kit::GeneratorState {
public:
    Counter(long long n, Ref log, long long fail_at, bool release_fails)
        : n_(n), log_(std::move(log)), fail_at_(fail_at), release_fails_(release_fails) {}

    Ref next() override {
        if (i_ == fail_at_) fail(FailureKind::ValueError, "failed at " + std::to_string(i_));
        if (i_ >= n_) return {};
        return kit::integer(i_++);
    }
    void release() override {
        kit::append(log_.get(), kit::text("release"));
        if (release_fails_) fail(FailureKind::RuntimeError, "release failed");
    }
    int traverse(visitproc visit, void* arg) override { return kit::visit(log_, visit, arg); }

private:
    long long n_;
    long long i_ = 0;
    Ref log_;
    long long fail_at_;
    bool release_fails_;
};

Ref count(Call& call) {
    const kit::Args<count_params> args(call);
    const long long n = PyLong_AsLongLong(args.exact<0>());
    const long long fail_at = PyLong_AsLongLong(args.exact<2>());
    if (PyErr_Occurred()) throw PythonError{};
    const bool release_fails = check_status(PyObject_IsTrue(args.object<3>())) == 1;
    return kit::make_generator(std::make_unique<Counter>(n, Ref::borrow(args.exact<1>()), fail_at, release_fails),
                               "count", "Probe.count");
}

// guarded(log, bodyFails, closingFails): body and closing step of with_finally.
constexpr kit::Param guarded_params[] = {{"log", "list"}, {"bodyFails", "bool"}, {"closingFails", "bool"}};

Ref guarded(Call& call) {
    const kit::Args<guarded_params> args(call);
    PyObject* log = args.exact<0>();
    const bool body_fails = PyObject_IsTrue(args.object<1>()) == 1;
    const bool closing_fails = PyObject_IsTrue(args.object<2>()) == 1;
    return kit::with_finally(
        [&] {
            kit::append(log, kit::text("body"));
            if (body_fails) kit::raise(PyExc_KeyError, "body");
            return kit::text("done");
        },
        [&] {
            kit::append(log, kit::text("closing"));
            if (closing_fails) fail(FailureKind::OSError, "closing");
        });
}

// keys(names): a dictionary whose keys are made at run time, one after the other, in
// the same reused buffer.
constexpr kit::Param keys_params[] = {{"names", "list"}};

Ref keys(Call& call) {
    const kit::Args<keys_params> args(call);
    PyObject* names = args.exact<0>();
    Ref result = kit::new_dict();
    std::string buffer;
    buffer.reserve(64);
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(names); ++i) {
        buffer.assign(kit::utf8(PyList_GET_ITEM(names, i)));
        kit::set_item(result.get(), kit::text(buffer).get(), kit::integer(i));
    }
    return result;
}

// recurse(cls, depth, direct=False): calls cls.recurse(depth - 1) through the class;
// `direct` runs the own operation's computation in place of the call.
constexpr kit::Param recurse_params[] = {{"cls"}, {"depth", "int"}, {"direct", "bool", kit::truth_default(false)}};

Ref recurse(Call& call);

Ref recurse_in(PyObject* cls, long long depth, PyObject* direct) {
    if (depth <= 0) return kit::integer(0);
    const kit::Through next(cls, kit::interned("recurse"), recurse);
    if (next.own() && direct == Py_True)
        return next.run([&] { return recurse_in(cls, depth - 1, direct); });
    Ref smaller = kit::integer(depth - 1);
    return next.call({smaller.get(), direct});
}

Ref recurse(Call& call) {
    const kit::Args<recurse_params> args(call);
    const long long depth = PyLong_AsLongLong(args.exact<1>());
    if (PyErr_Occurred()) throw PythonError{};
    return recurse_in(args.object<0>(), depth, args.object<2>());
}

// descend(depth): a plain C++ descent one level per unit of depth.
constexpr kit::Param descend_params[] = {{"depth", "int"}};

long long descend_levels(long long depth) {
    enter_level();
    volatile char frame[256] = {};
    if (depth <= 0) return frame[0];
    return 1 + descend_levels(depth - 1) + frame[1];
}

Ref descend(Call& call) {
    const kit::Args<descend_params> args(call);
    const long long depth = PyLong_AsLongLong(args.exact<0>());
    if (PyErr_Occurred()) throw PythonError{};
    return kit::integer(descend_levels(depth));
}

// ping(self), pingClass(cls), pingStatic(): the probe's own operations of each binding,
// for lookup().
Ref ping(Call&) { return kit::text("own ping"); }
Ref ping_class(Call&) { return kit::text("own pingClass"); }
Ref ping_static(Call&) { return kit::text("own pingStatic"); }

// lookup(receiver, name): what kit::Through finds for receiver.<name>, recognising the
// probe's operation of that name: (True, what it is bound to or None) when it finds that
// operation, otherwise (False, what calling the object found without arguments gives).
constexpr kit::Param lookup_params[] = {{"receiver"}, {"name", "str"}};

Ref lookup(Call& call) {
    const kit::Args<lookup_params> args(call);
    PyObject* name = args.exact<1>();
    const std::string_view text = kit::utf8(name);
    const kit::Body body = text == "ping" ? ping : text == "pingClass" ? ping_class : ping_static;
    const kit::Through found(args.object<0>(), name, body);
    if (found.own()) {
        PyObject* bound = found.bound_to() != nullptr ? found.bound_to() : Py_None;
        return kit::tuple({kit::truth(true), Ref::borrow(bound)});
    }
    return kit::tuple({kit::truth(false), found.call({})});
}

// read(obj, name): obj.<name> as kit::read_attribute reads it.
constexpr kit::Param read_params[] = {{"obj"}, {"name", "str"}};

Ref read(Call& call) {
    const kit::Args<read_params> args(call);
    return kit::read_attribute(args.object<0>(), kit::interned_text(kit::utf8(args.exact<1>())).get());
}

// readCounted(obj, name): (obj.<name>, whether the read counted as code run).
Ref read_counted(Call& call) {
    const kit::Args<read_params> args(call);
    const std::uint64_t before = kit::code_runs();
    Ref value = kit::read_attribute(args.object<0>(), kit::interned_text(kit::utf8(args.exact<1>())).get());
    return kit::tuple({value, kit::truth(kit::code_runs() != before)});
}

// keptAbandoned(signalled): (whether an answer kept once holds, whether it still holds
// once its making began anew and was abandoned part way, as an error abandons it).
constexpr kit::Param kept_params[] = {{"signalled", "bool"}};

Ref kept_abandoned(Call& call) {
    const kit::Args<kept_params> args(call);
    const auto scope = PyObject_IsTrue(args.object<0>()) == 1 ? kit::Kept::Scope::WhileSignalsHold
                                                              : kit::Kept::Scope::WhileNoCodeRuns;
    kit::Kept kept;
    kept.start(scope);
    const bool kept_once = kept.finish() && kept.holds();
    kept.start(scope);
    return kit::tuple({kit::truth(kept_once), kit::truth(kept.holds())});
}

// codeRuns(): the count of code runs, as the call sees it (a call counts as it enters).
Ref code_runs_now(Call&) { return kit::unsigned_integer(kit::code_runs()); }

// runsAround(step, make): the count of code runs just before and just after the kit lets
// go of `make()` in the way `step` names (a Ref let go of, a value replaced in a
// dictionary, the pending error cleared or replaced, the handled exception replaced), or
// runs the handler of the signal SIGUSR1 raised meanwhile ("signals").
constexpr kit::Param runs_around_params[] = {{"step", "str"}, {"make"}};

Ref runs_around(Call& call) {
    const kit::Args<runs_around_params> args(call);
    const std::string step(kit::utf8(args.exact<0>()));
    Ref made = kit::call(args.object<1>(), {});
    Ref held = kit::new_dict();
    Ref handled_before = Ref::steal(PyErr_GetHandledException());
    if (step == "replaced") kit::set_item(held.get(), "value", made);
    if (step == "cleared" || step == "raised over") kit::restore_error(made);
    if (step == "handled") kit::set_handled_exception(made.get());
    if (step != "drop") made.reset();
    const std::uint64_t before = kit::code_runs();
    if (step == "drop") made.reset();
    if (step == "replaced") kit::set_item(held.get(), "value", kit::none());
    if (step == "cleared") kit::clear_error();
    if (step == "raised over") kit::set_error(PyExc_ValueError, kit::text("replacing").get());
    if (step == "handled") kit::set_handled_exception(handled_before.get());
    if (step == "signals") {
        std::raise(SIGUSR1);
        kit::check_signals();
    }
    const std::uint64_t after = kit::code_runs();
    kit::clear_error();
    return kit::tuple({kit::unsigned_integer(before), kit::unsigned_integer(after)});
}

const kit::ClassSpec* probe_class() {
    using kit::Kind;
    static const kit::ClassSpec spec{
        "Probe", "Probe", nullptr, "The binding kit's probe.",
        {
            kit::Operation{"raiseCpp", Kind::StaticMethod, kit::param_list(raise_params), nullptr, "", raise_cpp},
            kit::Operation{"count", Kind::StaticMethod, kit::param_list(count_params), "Iterator", "", count},
            kit::Operation{"guarded", Kind::StaticMethod, kit::param_list(guarded_params), nullptr, "", guarded},
            kit::Operation{"keys", Kind::StaticMethod, kit::param_list(keys_params), "dict", "", keys},
            kit::Operation{"recurse", Kind::ClassMethod, kit::param_list(recurse_params), "int", "", recurse},
            kit::Operation{"descend", Kind::StaticMethod, kit::param_list(descend_params), "int", "", descend},
            kit::Operation{"ping", Kind::Instance, {{"self"}}, nullptr, "", ping},
            kit::Operation{"pingClass", Kind::ClassMethod, {{"cls"}}, nullptr, "", ping_class},
            kit::Operation{"pingStatic", Kind::StaticMethod, {}, nullptr, "", ping_static},
            kit::Operation{"lookup", Kind::StaticMethod, kit::param_list(lookup_params), nullptr, "", lookup},
            kit::Operation{"read", Kind::StaticMethod, kit::param_list(read_params), nullptr, "", read},
            kit::Operation{"readCounted", Kind::StaticMethod, kit::param_list(read_params), nullptr, "", read_counted},
            kit::Operation{"keptAbandoned", Kind::StaticMethod, kit::param_list(kept_params), "tuple", "", kept_abandoned},
            kit::Operation{"codeRuns", Kind::StaticMethod, {}, "int", "", code_runs_now},
            kit::Operation{"runsAround", Kind::StaticMethod, kit::param_list(runs_around_params), "tuple", "",
                           runs_around},
        }};
    return &spec;
}

int execute(PyObject* m) {
    const bool done = kit::boundary([&] {
        prepare_kit(m);
        check_status(PyModule_AddObjectRef(m, "Probe", kit::make_class(*probe_class()).get()));
    });
    return done ? 0 : -1;
}

PyModuleDef_Slot slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(execute)},
    {0, nullptr},
};

PyModuleDef definition = {
    PyModuleDef_HEAD_INIT, "velmor_kit_probe", "The binding kit's probe.", 0, nullptr, slots,
    nullptr, nullptr, nullptr,
};

}  // namespace
}  // namespace velmor::probe

extern "C" PyMODINIT_FUNC PyInit_velmor_kit_probe() { return PyModuleDef_Init(&velmor::probe::definition); }
