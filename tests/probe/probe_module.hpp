// What the probe modules need of the kit before they make their classes, as velmorpy's
// own start-up does it: the module held, the builtins captured, the struct module kept,
// the kit's own types readied, then the module state built (with the kit::Prepared state
// of the binding files a probe is linked with).
#pragma once

#include "core/kit.hpp"
#include "core/kit_internal.hpp"

namespace velmor::probe {

inline void prepare_kit(PyObject* module) {
    kit::detail::hold_module(module);
    Ref builtins = Ref::check(PyImport_ImportModule("builtins"));
    kit::detail::capture_builtins(builtins.get());
    Ref struct_module = Ref::check(PyImport_ImportModule("struct"));
    kit::detail::keep_std_module("struct", struct_module.get());
    kit::detail::ready_function_type();
    kit::detail::ready_generator_type();
    kit::detail::build_module_state();
}

}  // namespace velmor::probe
