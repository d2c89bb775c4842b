#include "signal_check.hpp"

#include "ref.hpp"

namespace velmor::kit {

void check_signals() {
    if (PyErr_CheckSignals() != 0) throw PythonError{};
}

}  // namespace velmor::kit
