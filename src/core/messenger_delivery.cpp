// How publish calls the slots of a key: the walk over the live list of slots.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "kit.hpp"
#include "publish.hpp"

namespace velmor {
namespace {

// The printed line for a slot's ordinary exception. While the line is made and printed,
// the slot's exception is the one being handled, so an error of either (a __str__ that
// raises or answers no text, a closed standard output) chains to it.
void report_slot_error(PyObject* error) {
    Ref previous = Ref::steal(PyErr_GetHandledException());
    kit::set_handled_exception(error);
    try {
        Ref line = kit::format_text("Error in message slot: %U", kit::str(error).get());
        kit::call(kit::builtin("print"), {line.get()});
    } catch (const PythonError&) {
        kit::set_handled_exception(previous.get());
        throw;
    }
    kit::set_handled_exception(previous.get());
}

// The first few elements inline, the rest on the heap: a publication usually has one or
// two slots, and the export publishes once per feature.
template <class T, std::size_t Inline>
class FewFirst {
public:
    std::size_t size() const { return count_; }
    T& operator[](std::size_t i) { return i < Inline ? near_[i] : far_[i - Inline]; }
    void push_back(T value) {
        if (count_ < Inline)
            near_[count_] = std::move(value);
        else
            far_.push_back(std::move(value));
        ++count_;
    }

private:
    std::array<T, Inline> near_{};
    std::vector<T> far_;
    std::size_t count_ = 0;
};

// The slots called so far that have an equality key, found by it: a few in a row looked
// through, more in an open-addressed table. Nothing is ever taken out: a slot once called
// stays called for the whole publication.
class KeyIndex {
public:
    static constexpr std::size_t none = SIZE_MAX;

    // The slot whose key is `key`, or none.
    std::size_t find(const kit::EqualityKey& key) const {
        if (table_.empty()) {
            for (std::size_t i = 0; i < few_count_; ++i)
                if (few_[i].key.same(key)) return few_[i].slot;
            return none;
        }
        const std::size_t mask = table_.size() - 1;
        for (std::size_t at = key.hash() & mask;; at = (at + 1) & mask) {
            const Entry& entry = table_[at];
            if (entry.slot == none) return none;
            if (entry.key.same(key)) return entry.slot;
        }
    }

    // Adds `slot` under `key`, which no slot held has.
    void add(const kit::EqualityKey& key, std::size_t slot) {
        if (table_.empty()) {
            if (few_count_ < few) {
                few_[few_count_++] = {key, slot};
                return;
            }
            rehash(64);
            for (const Entry& entry : few_) put(entry);
        } else if ((count_ + 1) * 2 > table_.size()) {
            rehash(table_.size() * 2);
        }
        put({key, slot});
    }

private:
    struct Entry {
        kit::EqualityKey key;
        std::size_t slot = none;
    };
    static constexpr std::size_t few = 8;

    void put(const Entry& added) {
        const std::size_t mask = table_.size() - 1;
        std::size_t at = added.key.hash() & mask;
        while (table_[at].slot != none) at = (at + 1) & mask;
        table_[at] = added;
        ++count_;
    }
    void rehash(std::size_t size) {
        std::vector<Entry> old(size);
        old.swap(table_);
        count_ = 0;
        for (const Entry& entry : old)
            if (entry.slot != none) put(entry);
    }

    std::array<Entry, few> few_{};
    std::size_t few_count_ = 0;
    std::vector<Entry> table_;  // a power of two long, at most half full
    std::size_t count_ = 0;
};

// Walks the live list of slots: each step reads the list's length, then its entries from
// the first, and calls the first entry that this publication has not called yet. An
// entry has been called when it is the same slot as one called, in the sense of `in`
// over the slots called, in the order of their first calls: the first of them that is
// the entry or equals it (`==` through the interpreter, the called slot on the left).
// So two bound methods of one function on one object are one slot, however often a
// script reads the attribute anew. A slot called n times counts as called at its first
// n places in the list. So each slot still in the list when its turn comes is called
// once, in list order: a slot removing itself or an earlier one does not make the next
// one miss the message, slots added meanwhile (anywhere) are called too, one moved or
// added again after its call is not called again, and a slot listed twice is called
// twice.
//
// Finding an entry among the slots called takes one look into a table for the entries
// whose comparison is the interpreter's own (kit::equality_key): functions, bound
// methods of functions, instances of classes without a comparison. `==` with a slot that
// has no key may run a script's code, and the search makes exactly the comparisons the
// search through the list of called slots makes, in its order: an entry with a key is
// compared, through kit::equals, with each slot without a key called before the one
// its key finds; an entry without a key with every slot called, in order, until one is
// equal. An exact list is read directly, and its length checked before each entry (a
// comparison may have run a script's code that shortened it: reading past its end is
// the interpreter's IndexError); any other sequence through the protocol, its length
// once per step and its items in order.
class Delivery {
public:
    explicit Delivery(PyObject* slots) : slots_(slots), list_(PyList_CheckExact(slots)) {}

    // The next slot to call (held), or empty when every entry of the list has been called.
    Ref next() {
        ++step_;
        const Py_ssize_t size = length();
        for (Py_ssize_t place = 0; place < size; ++place) {
            Ref entry = item(place);
            const std::size_t found = called_slot(entry.get());
            if (found == KeyIndex::none) {
                add(entry);
                return entry;
            }
            Called& called = called_[found];
            if (called.step != step_) {
                called.step = step_;
                called.seen = 0;
            }
            if (++called.seen > called.times) {
                ++called.times;
                return entry;
            }
        }
        return Ref();
    }

private:
    struct Called {
        Ref object;               // the object of the slot's first call
        std::size_t times = 0;    // the calls of the slot
        std::size_t seen = 0;     // its places met in this step...
        std::uint64_t step = 0;   // ...the step counted there
        bool compared = false;    // no equality key: compared through the interpreter
        bool keyed = false;       // in index_
    };

    Py_ssize_t length() {
        if (list_) return PyList_GET_SIZE(slots_);
        return kit::sequence_length(slots_);
    }

    Ref item(Py_ssize_t i) {
        if (list_ && i < PyList_GET_SIZE(slots_)) return Ref::borrow(PyList_GET_ITEM(slots_, i));
        return kit::sequence_item(slots_, i);
    }

    // The slot called that `entry` is (its place in called_), or none.
    std::size_t called_slot(PyObject* entry) {
        std::size_t from = 0;
        for (;;) {
            refresh();
            const kit::EqualityKey key = kit::equality_key(entry);
            if (key.compared()) {
                if (from == called_.size()) return KeyIndex::none;
                if (kit::equals(called_[from].object.get(), entry)) return from;
                ++from;
                continue;
            }
            std::size_t keyed = index_.find(key);
            if (keyed != KeyIndex::none && (keyed < from || called_[keyed].compared)) keyed = KeyIndex::none;
            const auto unkeyed = std::lower_bound(compared_.begin(), compared_.end(), from);
            if (unkeyed == compared_.end() || *unkeyed > keyed) return keyed;
            const std::size_t other = *unkeyed;
            if (kit::equals(called_[other].object.get(), entry)) return other;
            from = other + 1;
        }
    }

    void add(const Ref& entry) {
        const std::size_t slot = called_.size();
        const kit::EqualityKey key = kit::equality_key(entry.get());
        called_.push_back({entry, 1, 0, step_, key.compared(), !key.compared()});
        if (key.compared())
            compared_.push_back(slot);
        else
            index_.add(key, slot);
        if (!key.lasting) changeable_.push_back(slot);
    }

    // After code ran, a slot of a script's class may compare otherwise: its class got or
    // lost a comparison of its own, or the object another class. Its key stays (the
    // object itself), whether it has one is asked again.
    void refresh() {
        if (classified_.holds()) return;
        classified_ = kit::KeptWhileNoCodeRuns();
        bool changed = false;
        for (const std::size_t slot : changeable_) {
            Called& called = called_[slot];
            const kit::EqualityKey key = kit::equality_key(called.object.get());
            if (key.compared() == called.compared) continue;
            changed = true;
            called.compared = key.compared();
            if (!called.compared && !called.keyed) {
                index_.add(key, slot);
                called.keyed = true;
            }
        }
        if (!changed) return;
        compared_.clear();
        for (std::size_t slot = 0; slot < called_.size(); ++slot)
            if (called_[slot].compared) compared_.push_back(slot);
    }

    PyObject* slots_;
    bool list_;
    std::uint64_t step_ = 0;
    FewFirst<Called, 4> called_;            // the slots called, in the order of first calls
    KeyIndex index_;                        // those with a key, by it
    std::vector<std::size_t> compared_;     // those without, in order
    std::vector<std::size_t> changeable_;   // those whose comparison a script may change
    kit::KeptWhileNoCodeRuns classified_;   // whether each has a key, as asked last
};

}  // namespace

void messenger::detail::deliver_to(PyObject* slots, PyObject* value) {
    Delivery delivery(slots);
    while (Ref slot = delivery.next()) {
        try {
            kit::call(slot.get(), {value});
        } catch (const PythonError&) {
            if (!PyErr_ExceptionMatches(PyExc_Exception)) throw;
            Ref error = Ref::steal(PyErr_GetRaisedException());
            report_slot_error(error.get());
        }
    }
}

}  // namespace velmor
