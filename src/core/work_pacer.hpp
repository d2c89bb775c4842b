// A check run now and then during a long computation that runs no script's code of its
// own (reading a giant feature's vertices, writing their text, making their lists), so
// that the handler of a signal that arrived (Ctrl-C) runs within moments: after every so
// much work, counted by the computation in units of its own. Plain C++: the check is
// given (kit::check_signals, which may throw).
//
// The pacer also tells whether the computation ended in its check, so that a caller can
// tell an interrupt from a failure of the work itself by where it came from: a handler
// may raise any exception.
#pragma once

#include <cstdint>

namespace velmor {

class WorkPacer {
public:
    WorkPacer(void (*check)(), std::int64_t work_between_checks) : check_(check), between_(work_between_checks) {}

    // Counts `work` done; runs the check once the work since the last one reaches the bound.
    void did(std::int64_t work) {
        done_ += work;
        if (done_ >= between_) [[unlikely]]
            check();
    }

    // Whether `work` more would reach the check.
    bool reaches_check(std::int64_t work) const { return done_ + work >= between_; }

    // Whether the check threw, ending the computation.
    bool ended_in_check() const { return in_check_; }

private:
    void check() {
        done_ = 0;
        in_check_ = true;
        check_();  // when it throws, in_check_ stays set
        in_check_ = false;
    }

    void (*check_)();
    std::int64_t between_;
    std::int64_t done_ = 0;
    bool in_check_ = false;
};

}  // namespace velmor
