// Lazy operations: a C++ state object driven by a generator object of the module.
//
// An operation that the scripts see as a generator function returns
// kit::make_generator(state, name, qualname): the call itself does nothing else, and
// every further step runs in the state's next(). What the scripts see is what they see
// of a generator: iteration, close(), __name__ and __qualname__, "generator already
// executing" on re-entry, and an exhausted or closed generator that stays finished.
//
// The state releases what it holds (an open file, say) in release(), which runs once:
// when next() reports the end, after next() failed (as a finally block: an error of
// release replaces the first and carries it as its context), at close(), or when the
// generator is finalised while paused, where an error is reported as unraisable, as
// the interpreter reports a generator's. A failure of next() or release() gets the
// traceback entry of the operation, as the generator's frame would leave it.
#pragma once

#include <memory>

#include "literal.hpp"
#include "ref.hpp"

namespace velmor::kit {

class GeneratorState {
public:
    virtual ~GeneratorState() = default;
    // The next item, or an empty Ref when the iteration has ended.
    virtual Ref next() = 0;
    // Gives back what the iteration holds; safe to call when nothing is held.
    virtual void release() {}
    // Visits the interpreter objects the state holds (for the cycle collector).
    virtual int traverse(visitproc, void*) { return 0; }
};

// Visits one held reference, for GeneratorState::traverse.
inline int visit(const Ref& ref, visitproc visit_one, void* arg) {
    return ref ? visit_one(ref.get(), arg) : 0;
}

// The generator object driving `state`; `qualname` is the operation's ("MapGrid.grid").
Ref make_generator(std::unique_ptr<GeneratorState> state, Literal name, Literal qualname);

}  // namespace velmor::kit
