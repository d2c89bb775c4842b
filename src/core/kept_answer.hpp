// Answers kept and taken again while reading anew would give them.
//
// A reader that asks the same things again and again (the layouts and the section
// directory of a file, the descriptions of its fields, whether a code page names the
// interpreter's own codec) may keep what it found. Whether that still holds rests on
// one mechanism:
// - the count of code runs (code_runs.hpp): while it is unchanged no script's code ran,
//   so nothing a script could change has changed, and neither has anything the module
//   itself changes (the module's own writes go through roads that count);
// - across code runs, the interpreter's own change signals: a class's version tag,
//   renewed whenever the class or a base is modified, and the reports of a dictionary
//   watcher for the dictionaries the answer was read from.
// An answer read from what no signal covers (a list's items, an object's attributes)
// holds only while no code runs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "code_runs.hpp"
#include "ref.hpp"

namespace velmor::kit {

class Kept {
public:
    enum class Scope {
        WhileNoCodeRuns,    // the answer rests on things no signal covers
        WhileSignalsHold,   // only on the classes and dictionaries named below
    };

    // Begins making an answer, before anything it rests on is read. Until finish() keeps
    // it, nothing is kept: an answer abandoned part way (an error) never holds.
    void start(Scope scope);
    // The answer rests on what the namespaces of `type` and its bases hold.
    void rest_on_class(PyTypeObject* type);
    // ... and on what the dictionary `dict` holds: watched from now on, so call this
    // before reading it. Only an exact dictionary whose keys are all exact texts (a
    // lookup of a text then compares texts only) can be watched; any other makes the
    // answer hold only while no code runs.
    void rest_on_dict(PyObject* dict);
    // ... and on something no signal covers: it holds only while no code runs.
    void rest_on_unsignalled() { across_ = false; }
    // Ends the making: true when the answer is kept, which it is when no script's code
    // ran while it was made.
    bool finish();

    // Whether the answer kept still holds.
    bool holds() {
        if (runs_ == code_runs()) return runs_ != 0;
        return across_ && still_signalled();
    }
    // Visits the classes held (for the cycle collector of the holder).
    int traverse(visitproc visit, void* arg) const;

private:
    bool still_signalled();

    std::uint64_t runs_ = 0;  // code_runs() when the answer was last known to hold; 0: none
    std::uint64_t started_ = 0;  // code_runs() when the making began
    std::uint64_t dict_changes_ = 0;
    bool across_ = false;
    static constexpr int most_classes = 2;
    int classes_ = 0;
    Ref types_[most_classes];  // held: a tag is read from a living class only
    unsigned int tags_[most_classes] = {};
};

// Whether `object` is an exact dictionary whose keys are all exact texts, so that
// looking a text up in it runs no code of a script.
bool text_keyed_dict(PyObject* object);

// Asks the interpreter to report the changes of the exact dictionary `dict`; false when
// it cannot.
bool watch_dict(PyObject* dict);

// ---------------------------------------------------------------------------
// Resting on the identity of objects read again

// A kept answer that rests, besides what its Kept covers, on N objects that reads no
// signal covers give (an instance's attributes): the holder makes the reads again
// whenever it asks, and the answer holds while they give the very same objects, held
// meanwhile so that none can be replaced by another at the same address. It suits an
// answer that depends on what those objects hold and that cannot change: an int, a
// bytes object, an exact text, or a class whose version tag the Kept follows
// (rest_on_class), so that the answer outlives the code runs that leave them in place.
template <std::size_t N>
class KeptWhileSame {
public:
    using Objects = std::array<PyObject*, N>;

    // Begins making the answer from `objects` (Kept::start).
    void start(Kept::Scope scope, const Objects& objects) {
        for (std::size_t i = 0; i < N; ++i) objects_[i] = Ref::borrow(objects[i]);
        kept_.start(scope);
    }
    void rest_on_class(PyTypeObject* type) { kept_.rest_on_class(type); }
    bool finish() { return kept_.finish(); }

    // Whether the answer kept holds, `read_again` being what the same reads give now.
    bool holds_for(const Objects& read_again) {
        for (std::size_t i = 0; i < N; ++i)
            if (objects_[i].get() != read_again[i]) return false;
        return kept_.holds();
    }
    int traverse(visitproc visit, void* arg) const {
        for (const Ref& object : objects_)
            if (object) Py_VISIT(object.get());
        return kept_.traverse(visit, arg);
    }

private:
    Kept kept_;
    std::array<Ref, N> objects_;
};

}  // namespace velmor::kit
