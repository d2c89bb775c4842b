// The generator object of the module's lazy operations.
#include "generator.hpp"

#include <string>

#include "kit.hpp"
#include "kit_internal.hpp"

namespace velmor::kit {
namespace {

struct GeneratorObject {
    PyObject_HEAD
    GeneratorState* state;  // nullptr once finished
    PyObject* name;
    PyObject* qualname;
    const char* qualname_text;  // for the traceback entry; a literal
    bool running;
    PyObject* weakrefs;
};

GeneratorObject* as_generator(PyObject* self) { return reinterpret_cast<GeneratorObject*>(self); }

// Takes the state out of the object, so nothing reaches it while it is destroyed.
void drop_state(GeneratorObject* g) {
    GeneratorState* state = g->state;
    g->state = nullptr;
    delete state;
}

// The iteration has ended or failed: release what it holds and finish. With an error
// pending, release runs as a finally block runs after that error.
void finish(GeneratorObject* g, bool failed) {
    if (failed) {
        boundary([&] {
            auto release = [g] { g->state->release(); };
            detail::close_after_error(detail::Step(release));
        });
    } else {
        boundary([&] { g->state->release(); });
    }
    drop_state(g);
}

PyObject* generator_next(PyObject* self) {
    GeneratorObject* g = as_generator(self);
    if (g->running) {
        boundary([] { raise(PyExc_ValueError, "generator already executing"); });
        return nullptr;
    }
    if (g->state == nullptr) return nullptr;  // finished: StopIteration
    // The caller's code ran since the last step.
    kit::code_may_have_run();
    g->running = true;
    Ref item;
    const bool stepped = boundary([&] { item = g->state->next(); });
    if (stepped && item) {
        g->running = false;
        return item.release();
    }
    finish(g, !stepped);
    g->running = false;
    if (PyErr_Occurred()) {
        add_traceback(g->qualname_text);
        return nullptr;
    }
    return nullptr;
}

PyObject* generator_close(PyObject* self, PyObject*) {
    GeneratorObject* g = as_generator(self);
    if (g->running) {
        boundary([] { raise(PyExc_ValueError, "generator already executing"); });
        return nullptr;
    }
    if (g->state == nullptr) Py_RETURN_NONE;
    g->running = true;
    const bool released = boundary([&] { g->state->release(); });
    drop_state(g);
    g->running = false;
    if (!released) {
        add_traceback(g->qualname_text);
        return nullptr;
    }
    Py_RETURN_NONE;
}

// Finalisation of a generator dropped while paused: it is closed, and an error of the
// closing is reported as unraisable, as the interpreter does for its generators.
void generator_finalize(PyObject* self) {
    GeneratorObject* g = as_generator(self);
    if (g->state == nullptr || g->running) return;
    Ref pending = Ref::steal(PyErr_GetRaisedException());
    Ref closed = Ref::steal(generator_close(self, nullptr));
    if (!closed) write_unraisable(self);
    restore_error(std::move(pending));
}

int generator_traverse(PyObject* self, visitproc visit, void* arg) {
    GeneratorObject* g = as_generator(self);
    Py_VISIT(g->name);
    Py_VISIT(g->qualname);
    if (g->state != nullptr && !g->running) return g->state->traverse(visit, arg);
    return 0;
}

int generator_clear(PyObject* self) {
    GeneratorObject* g = as_generator(self);
    if (!g->running) drop_state(g);
    return 0;
}

void generator_dealloc(PyObject* self) {
    GeneratorObject* g = as_generator(self);
    // Tracked while the finaliser runs, as the interpreter's generators are: one that
    // resurrects the object (an unraisable hook keeping it, say) leaves a live container,
    // which the collector must go on seeing.
    if (!PyObject_GC_IsTracked(self)) PyObject_GC_Track(self);
    if (PyObject_CallFinalizerFromDealloc(self) < 0) return;  // resurrected
    PyObject_GC_UnTrack(self);
    if (g->weakrefs != nullptr) PyObject_ClearWeakRefs(self);
    drop_state(g);
    Py_CLEAR(g->name);
    Py_CLEAR(g->qualname);
    PyObject_GC_Del(self);
}

PyObject* generator_repr(PyObject* self) {
    PyObject* text = nullptr;
    boundary([&] { text = format_text("<generator object %U at %p>", as_generator(self)->qualname, self).release(); });
    return text;
}

PyObject* get_name(PyObject* self, void*) { return Py_NewRef(as_generator(self)->name); }
PyObject* get_qualname(PyObject* self, void*) { return Py_NewRef(as_generator(self)->qualname); }
PyObject* get_running(PyObject* self, void*) { return PyBool_FromLong(as_generator(self)->running); }

PyGetSetDef generator_getset[] = {
    {"__name__", get_name, nullptr, nullptr, nullptr},
    {"__qualname__", get_qualname, nullptr, nullptr, nullptr},
    {"gi_running", get_running, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef generator_methods[] = {
    {"close", generator_close, METH_NOARGS, "close() -> raise GeneratorExit inside generator."},
    {nullptr, nullptr, 0, nullptr},
};

PyTypeObject generator_type = [] {
    PyTypeObject t{};
    t.ob_base = PyVarObject{PyObject_HEAD_INIT(nullptr) 0};
    t.tp_name = "src.velmorpy.generator";
    t.tp_basicsize = sizeof(GeneratorObject);
    t.tp_dealloc = generator_dealloc;
    t.tp_repr = generator_repr;
    t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC;
    t.tp_traverse = generator_traverse;
    t.tp_clear = generator_clear;
    t.tp_weaklistoffset = offsetof(GeneratorObject, weakrefs);
    t.tp_iter = PyObject_SelfIter;
    t.tp_iternext = generator_next;
    t.tp_methods = generator_methods;
    t.tp_getset = generator_getset;
    t.tp_finalize = generator_finalize;
    return t;
}();

}  // namespace

namespace detail {

void ready_generator_type() {
    if (generator_type.tp_flags & Py_TPFLAGS_READY) return;
    check_status(PyType_Ready(&generator_type));
}

}  // namespace detail

Ref make_generator(std::unique_ptr<GeneratorState> state, Literal name, Literal qualname) {
    Ref name_object = Ref::borrow(interned(name));
    Ref qualname_object = Ref::borrow(interned(qualname));
    auto* g = PyObject_GC_New(GeneratorObject, &generator_type);
    if (g == nullptr) throw_python_error();
    g->state = state.release();
    g->name = name_object.release();
    g->qualname = qualname_object.release();
    g->qualname_text = qualname.c_str();
    g->running = false;
    g->weakrefs = nullptr;
    PyObject_GC_Track(reinterpret_cast<PyObject*>(g));
    return Ref::steal(reinterpret_cast<PyObject*>(g));
}

}  // namespace velmor::kit
