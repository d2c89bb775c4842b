// What every call of an operation checks, derived once from its declaration: the
// parameters' names, kinds and defaults, and the kind of its result.
#include "function_object.hpp"

namespace velmor::kit::detail {
namespace {

// The built-in type a checked parameter or result names.
PyTypeObject* builtin_type(TypeName type) {
    // The None case, like any value outside the listed cases, gives nullptr: there is no type to
    // compare against.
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
    // A parameter whose derived type is None keeps a null type.
    const ParamCheck derived = check_of(param);
    p.check = derived.check;
    p.type = builtin_type(derived.type);
}

void plan_result(Plan& plan, const char* result) {
    if (result == nullptr) return;
    const std::string_view text = result;
    // Plain and optional names both get ExactOrNone, so None always passes. With result "list", a
    // returned tuple raises "Expected list, got tuple". Plain "float" is not listed, so such
    // results stay Unchecked, as do all other names.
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
        // An empty Ref marks a required parameter, which is how make_plan reads it.
        case Default::Tag::Required: return {};
        case Default::Tag::None: return none();
        case Default::Tag::Integer: return Ref::borrow(shared_integer(d.integer));
        case Default::Tag::Real: return real(d.real);
        case Default::Tag::Text: return interned_text(d.text);
        case Default::Tag::Truth: return truth(d.integer != 0);
        case Default::Tag::Integers: {
            // PyTuple_SET_ITEM takes over each new integer's reference.
            Ref items = Ref::check(PyTuple_New(static_cast<Py_ssize_t>(d.integers.size())));
            for (std::size_t i = 0; i < d.integers.size(); ++i)
                PyTuple_SET_ITEM(items.get(), static_cast<Py_ssize_t>(i), integer(d.integers[i]).release());
            return items;
        }
    }
    return {};
}

}  // namespace

std::unique_ptr<Plan> make_plan(const Operation& op, const std::string& class_qualname) {
    auto plan = std::make_unique<Plan>();
    plan->qualname = class_qualname + "." + op.name;
    plan->traceback_name = "src.velmorpy." + plan->qualname;
    // The count is checked before the loop, so the fixed arrays of max_params entries cannot
    // overflow.
    if (op.params.size() > max_params) raise(PyExc_SystemError, std::string(op.name) + " declares too many parameters");
    for (const Param& param : op.params) {
        ParamPlan p;
        p.name = interned_text(param.name);
        plan_parameter(p, param);
        p.default_value = build_default(param.def);
        // The index is taken before the push, so it is the declaration position. For (self, x,
        // y=2) this gives required 2, has_optional true and defaults[2] pointing to 2.
        const std::size_t index = plan->params.size();
        if (p.default_value) {
            plan->has_optional = true;
            // The pointer is borrowed: the Ref moved into params still holds the same object, so
            // it stays valid while the plan lives.
            plan->defaults[index] = p.default_value.get();
        } else {
            ++plan->required;
        }
        if (p.check == Check::RealNumber) plan->real_params[plan->real_count++] = index;
        // Each parameter has a single check, so it lands in at most one of the real and exact
        // lists.
        if (p.check == Check::Exact || p.check == Check::ExactOrNone)
            plan->exact_params[plan->exact_count++] = {index, p.type, p.check == Check::ExactOrNone};
        plan->params.push_back(std::move(p));
    }
    plan_result(*plan, op.result);
    return plan;
}

}  // namespace velmor::kit::detail
