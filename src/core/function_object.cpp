// The operation object: what scripts find in a class for each declared operation.
//
// It behaves as the interpreter's own functions do where scripts can tell: it carries
// __name__, __qualname__, __module__, __doc__, __defaults__, __annotations__ and a
// __signature__ for inspect, binds to instances as a method descriptor, and is wrapped
// by the real classmethod/staticmethod. What its calls check is planned in
// function_plan.cpp; the calls themselves run in function_call.cpp.
#include "function_object.hpp"

#include <utility>

namespace velmor::kit {
namespace {

using detail::FunctionObject;
using detail::ParamPlan;
using detail::Plan;

// ---------------------------------------------------------------------------
// The type

int function_traverse(PyObject* self, visitproc visit, void* arg) {
    // Visits only the five fields that can hold arbitrary objects and so take part in cycles.
    // name, qualname, module and doc hold the texts or None that new_function gives them, and the
    // plan and op are C++ data.
    auto* f = reinterpret_cast<FunctionObject*>(self);
    Py_VISIT(f->defaults);
    Py_VISIT(f->annotations);
    Py_VISIT(f->signature);
    Py_VISIT(f->defining_class);
    Py_VISIT(f->dict);
    return 0;
}

// Drops the same five fields the traverse visits and leaves name, qualname, module and doc, so
// repr and the name getters still have their texts after the collector has broken a cycle.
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
    // The object is untracked first, so the collector never visits it while its fields are being
    // released. Weak references are cleared before any field goes.
    PyObject_GC_UnTrack(self);
    if (f->weakrefs != nullptr) PyObject_ClearWeakRefs(self);
    function_clear(self);
    Py_CLEAR(f->name);
    Py_CLEAR(f->qualname);
    Py_CLEAR(f->module);
    Py_CLEAR(f->doc);
    // The plan belongs to the object, because new_function released it from its unique_ptr. op is
    // not owned and is left alone.
    delete f->plan;
    PyObject_GC_Del(self);
}

PyObject* function_repr(PyObject* self) {
    auto* f = reinterpret_cast<FunctionObject*>(self);
    PyObject* text = nullptr;
    // If format_text fails inside the boundary, text stays null with the error pending, which is
    // how a failed repr is signalled.
    boundary([&] { text = format_text("<function %U at %p>", f->qualname, self).release(); });
    return text;
}

// As the interpreter's functions: looked up on an instance, a bound method.
PyObject* function_descr_get(PyObject* self, PyObject* obj, PyObject*) {
    // Fetched through the class (obj null or None), the object itself comes back. Fetched through
    // an instance, it comes back as a method whose receiver, the plan's first parameter, is that
    // instance.
    if (obj == nullptr || obj == Py_None) return Py_NewRef(self);
    return PyMethod_New(self, obj);
}

// inspect.signature: parameters in order, receiver included, text annotations.
PyObject* get_signature(PyObject* self, void*) {
    auto* f = reinterpret_cast<FunctionObject*>(self);
    // The signature is built on the first request and kept, so later requests return the same
    // Signature. A failed build caches nothing, and the next request tries again.
    if (f->signature != nullptr) return Py_NewRef(f->signature);
    PyObject* built = nullptr;
    boundary([&] {
        Ref inspect = import_module("inspect");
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
            // Every parameter is positional-or-keyword, as bind_arguments takes each one either
            // way. If inspect.Signature rejects the parameter list with ValueError, the boundary
            // leaves that error pending and built stays null.
            Ref args = tuple({p.name, positional});
            append(parameters.get(), call_with_keywords(parameter_class.get(), args.get(), kwargs.get()));
        }
        Ref kwargs = new_dict();
        if (f->op->result != nullptr) set_item(kwargs.get(), "return_annotation", text(f->op->result));
        Ref args = tuple({parameters});
        Ref signature = call_with_keywords(signature_class.get(), args.get(), kwargs.get());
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
// This is always None: the signature built above has no keyword-only parameters, so there are no
// keyword-only defaults.
PyObject* get_kwdefaults(PyObject*, void*) { Py_RETURN_NONE; }

// Only __dict__ has a setter, so assigning __name__ or the others raises AttributeError. __dict__
// works on the per-object dict found through tp_dictoffset, which is created on first use.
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

// tp_call forwards to the pointer at tp_vectorcall_offset, so both ways of calling reach
// function_vectorcall. Py_TPFLAGS_METHOD_DESCRIPTOR lets the interpreter call obj.op(...) by
// passing obj as the first argument, without building the bound method of function_descr_get.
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
    // Calling this more than once is harmless: once PyType_Ready has set the ready flag, later
    // calls return at once. It must run before new_function allocates any instance.
    if (function_type.tp_flags & Py_TPFLAGS_READY) return;
    check_status(PyType_Ready(&function_type));
}

Ref new_function(const Operation& op, const std::string& class_qualname) {
    // Every part is built before the allocation and held in a Ref or unique_ptr, so a failure on
    // the way releases them all.
    std::unique_ptr<Plan> plan = make_plan(op, class_qualname);
    Ref defaults_list = new_list();
    for (const ParamPlan& p : plan->params)
        if (p.default_value) append(defaults_list.get(), p.default_value);

    Ref annotations = new_dict();
    for (const Param& param : op.params)
        if (param.type != nullptr) set_item(annotations.get(), interned_text(param.name).get(), text(param.type));
    if (op.result != nullptr) set_item(annotations.get(), "return", text(op.result));

    Ref qualname = text(plan->qualname);
    // For parameters (self, x, y=2) the tuple is (2,). When every parameter is required, the value
    // is None.
    Ref defaults = plan->has_optional ? Ref::check(PyList_AsTuple(defaults_list.get())) : none();
    Ref name = interned_text(op.name);
    Ref module_name = Ref::borrow(interned("src.velmorpy"));
    Ref doc = op.doc != nullptr ? text(op.doc) : none();

    // The plan leaves its unique_ptr only after the allocation has succeeded. op is borrowed, so
    // the Operation must outlive the object.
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
    // The object is tracked only once every field is set, since the traverse reads them.
    PyObject_GC_Track(reinterpret_cast<PyObject*>(f));
    return Ref::steal(reinterpret_cast<PyObject*>(f));
}

const char* qualname_of(PyObject* function) {
    // The argument must be an operation object, because the cast is unchecked. The returned text
    // lives in the plan and stays valid while the object does.
    return reinterpret_cast<FunctionObject*>(function)->plan->qualname.c_str();
}

Body body_of(PyObject* obj) {
    if (Py_TYPE(obj) != &function_type) return nullptr;
    return reinterpret_cast<FunctionObject*>(obj)->op->body;
}

void set_defining_class(PyObject* function, PyObject* cls) {
    auto* f = reinterpret_cast<FunctionObject*>(function);
    // The field takes its reference to cls before the previous class, possibly null, is released
    // at the end of the scope. So code run by that release never finds a freed pointer in the
    // field.
    const Ref previous = Ref::steal(std::exchange(f->defining_class, Ref::borrow(cls).release()));
}

}  // namespace detail

void call_base_init(Call& call) {
    auto* f = reinterpret_cast<FunctionObject*>(call.function());
    if (f->defining_class == nullptr) raise(PyExc_SystemError, "constructor has no defining class");
    // super(defining class, receiver) resumes the lookup after the declaring class even for a
    // receiver of a subclass, so the same body does not reach its own __init__ again.
    Ref parent = kit::call(builtin("super"), {f->defining_class, call.arg(0)});
    call_method(parent.get(), "__init__", {});
}


}  // namespace velmor::kit
