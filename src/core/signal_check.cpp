#include "signal_check.hpp"

#include "code_runs.hpp"
#include "ref.hpp"

namespace velmor::kit {

void check_signals() {
    // Handlers, and a collection the interpreter had scheduled, are a script's code.
    code_may_have_run();
    if (PyErr_CheckSignals() != 0) throw PythonError{};
}

}  // namespace velmor::kit
