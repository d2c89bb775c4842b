// The operation object's parts, shared by the files that make it (function_object.cpp),
// plan its checks (function_plan.cpp) and run its calls (function_call.cpp).
//
// An operation object is made once per declared operation, at start-up. What every call
// checks is derived then from the declared parameters and result (a Plan), so that a
// call only binds its arguments and visits the parameters with something to check.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kit_internal.hpp"

namespace velmor::kit::detail {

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

// The plan of `op`'s calls, named "<class qualname>.<op name>".
std::unique_ptr<Plan> make_plan(const Operation& op, const std::string& class_qualname);

// The call of an operation object (its vectorcall).
PyObject* function_vectorcall(PyObject* self, PyObject* const* args, size_t nargsf, PyObject* kwnames);

}  // namespace velmor::kit::detail
