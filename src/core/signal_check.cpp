#include "signal_check.hpp"

#include "code_runs.hpp"
#include "ref.hpp"

namespace velmor::kit {

void check_signals() {
    const int status = PyErr_CheckSignals();
    // Handlers, and a collection the interpreter had scheduled, are a script's code.
    code_may_have_run();
    if (status != 0) throw PythonError{};
}

}  // namespace velmor::kit
