// What the kit's own files share; binding files use kit.hpp only.
#pragma once

#include <string>

#include "kit.hpp"

namespace velmor::kit::detail {

// Readies the operation object type; once per process.
void ready_function_type();

// A new operation object for `op`, named "<class qualname>.<op name>".
Ref new_function(const Operation& op, const std::string& class_qualname);
// Records the class an operation was defined in (for the base-constructor call).
void set_defining_class(PyObject* function, PyObject* cls);

// The traceback entry "src.velmorpy.<qualname>" on the pending exception.
void add_traceback_entry(const char* qualname);

// Start-up state shared with the helpers.
void hold_module(PyObject* module);
void release_module();
void capture_builtins(PyObject* builtins_module);
void keep_std_module(const char* name, PyObject* module);

}  // namespace velmor::kit::detail
