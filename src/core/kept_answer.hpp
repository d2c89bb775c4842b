// Answers kept and taken again while reading anew would give them: the one place that
// says why an answer may be reused.
//
// A reader that asks the same things again and again (the layouts and the section
// directory of a file, the descriptions of its fields, whether a code page names the
// interpreter's own codec, what a class's namespaces hold for a name) may keep what it
// found. Whether that still holds rests on one mechanism:
// - the count of code runs (code_runs.hpp): while it is unchanged no script's code ran,
//   so nothing a script could change has changed, and neither has anything the module
//   itself changes (the module's own writes go through the counted calls);
// - across code runs, the interpreter's own change signals: a class's version tag,
//   renewed whenever the class or a base is modified and never given out twice, and the
//   reports of a dictionary watcher for the dictionaries the answer was read from.
// An answer read from what no signal covers (a list's items, an object's attributes)
// holds only while no code runs.
//
// Three forms apply it:
// - Kept: an answer resting on any of these (the general form);
// - KeptWhileNoCodeRuns: an answer taken again later in the same computation, while no
//   code ran since it was read (below);
// - KeptForClass: an answer about one class's namespaces, resting on its version tag
//   alone, for caches that must not keep a script's class alive (the table of class
//   entries, MapGrid's class shape; below);
// and KeptWhileSame adds to a Kept the identity of objects read again at every use (the
// colour texts of an export; at the end). One answer of the kit itself rests on the
// watcher alone: whether the dictionary looked into last is keyed by plain values only
// (plain_keyed_dict, interpreter_calls.hpp), kept while no watched dictionary changed.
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

// ---------------------------------------------------------------------------
// The two narrow forms: one rule each, the same rules Kept applies.

// An answer taken again later in the same computation in place of a second read: it
// holds while no code ran since it began to be read (the messenger's subscribers, read
// by publish for the test of the key and again for the delivery). Made before the read.
class KeptWhileNoCodeRuns {
public:
    KeptWhileNoCodeRuns() noexcept : runs_(code_runs()) {}
    bool holds() const noexcept { return runs_ == code_runs(); }

private:
    std::uint64_t runs_;
};

// An answer about what the namespaces of one class and its bases hold (the entry of a
// name along its method resolution order): it holds while the class has the version tag
// it had while the answer was read, whatever code ran since, since the interpreter
// renews the tag at every change of the class or a base. The class is not held, unlike
// Kept's classes: the tag is only ever read from a class the asker presents, alive, and
// a class once gone never presents that tag again (tags are never given out twice; a
// new class at the same address gets its own). Holding it would keep alive every class a
// table of such answers remembers (a table of a thousand, for classes a script makes and
// drops, with their namespaces). Nor is the class's address kept: the tag alone tells
// the class, so a table looks its slot up by the class and checks holds(class).
class KeptForClass {
public:
    // Begins making an answer about `type`, before its namespaces are read; gives it a
    // tag when it has none.
    void start(PyTypeObject* type) noexcept {
        tag_ = PyUnstable_Type_AssignVersionTag(type) != 0 ? type->tp_version_tag : 0;
    }
    // Ends the making: true when the answer is kept, which it is when the class has a tag
    // and nothing changed it while it was read (a key's comparison may have).
    bool finish(PyTypeObject* type) noexcept {
        if (tag_ != 0 && type->tp_version_tag != tag_) tag_ = 0;
        return tag_ != 0;
    }
    // Whether the answer kept holds for `type`: made for this class, unchanged since.
    bool holds(PyTypeObject* type) const noexcept { return tag_ != 0 && type->tp_version_tag == tag_; }

private:
    unsigned int tag_ = 0;  // 0: nothing kept (the interpreter never gives out 0)
};

// ---------------------------------------------------------------------------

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
