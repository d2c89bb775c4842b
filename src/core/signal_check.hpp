// Letting a long native computation be interrupted (Ctrl-C).
//
// The interpreter runs the handlers of the signals that arrived (SIGINT's raises
// KeyboardInterrupt) only when something checks for them: its own loop does between
// instructions, a native computation that runs for long must do it itself, and so must
// a system call that a signal interrupted (EINTR) before it is tried again.
#pragma once

namespace velmor::kit {

// Runs the handlers of the signals that arrived; throws PythonError when one raised.
//
// It runs a script's code: a signal handler, and whatever garbage collection the
// interpreter had scheduled (finalisers, weak-reference callbacks), which the
// interpreter runs at this same point. A caller that remembers what it read from
// objects a script can change must take all of it as possibly stale afterwards, whether
// the check threw or not: the check counts as code run (code_runs.hpp).
//
// Cheap when nothing is pending (a few loads), but not free: call it after a measured
// amount of work (a few milliseconds at most), not for every item of an inner loop.
void check_signals();

}  // namespace velmor::kit
