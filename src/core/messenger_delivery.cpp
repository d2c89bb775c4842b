// How publish calls the slots of a key: the walk over the live list of slots.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "kit.hpp"
#include "publish.hpp"

namespace velmor {
namespace {

// The printed line for a slot's ordinary exception, run as the except clause that
// catches it: the line is made and printed while that exception is the one being
// handled, so an error of either (a __str__ that raises or answers no text, a closed
// standard output) chains to it.
void report_slot_error() {
    const Ref error = kit::handled_exception();
    Ref line = kit::format_text("Error in message slot: %U", kit::str(error.get()).get());
    kit::call(kit::builtin("print"), {line.get()});
}

// The first few elements inline, the rest on the heap: a publication usually has one or
// two slots, and the export publishes once per feature. The inline places are left as T's
// default makes them until pushed.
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
    std::array<T, Inline> near_;
    std::vector<T> far_;
    std::size_t count_ = 0;
};

// The slots called so far that have an equality key, found by it in an open-addressed
// table. Nothing is ever taken out: a slot once called stays called for the whole
// publication.
class KeyIndex {
public:
    static constexpr std::size_t none = SIZE_MAX;

    bool empty() const { return count_ == 0; }

    // The slot whose key is `key`, or none.
    std::size_t find(const kit::EqualityKey& key) const {
        const std::size_t mask = table_.size() - 1;
        for (std::size_t at = key.hash() & mask;; at = (at + 1) & mask) {
            const Entry& entry = table_[at];
            if (entry.slot == none) return none;
            if (entry.key.same(key)) return entry.slot;
        }
    }

    // Adds `slot` under `key`, which no slot held has.
    void add(const kit::EqualityKey& key, std::size_t slot) {
        if ((count_ + 1) * 2 > table_.size()) rehash(table_.empty() ? 64 : table_.size() * 2);
        put({key, slot});
    }

private:
    struct Entry {
        kit::EqualityKey key;
        std::size_t slot;
    };

    void put(const Entry& added) {
        const std::size_t mask = table_.size() - 1;
        std::size_t at = added.key.hash() & mask;
        while (table_[at].slot != none) at = (at + 1) & mask;
        table_[at] = added;
        ++count_;
    }
    void rehash(std::size_t size) {
        std::vector<Entry> old(size, Entry{{}, none});
        old.swap(table_);
        count_ = 0;
        for (const Entry& entry : old)
            if (entry.slot != none) put(entry);
    }

    std::vector<Entry> table_;  // a power of two long, at most half full
    std::size_t count_ = 0;
};

// Walks the live list of slots: each step reads the list's length, then its entries from
// the first, and calls the first entry that this publication has not called yet. An
// entry has been called when it is the same slot as one called, as `in` tells a slot in
// a list, identity first, then `==`: the slot called that is the entry; failing that, the
// first slot called, in the order of first calls, that equals it (`==` through the
// interpreter, the called slot on the left). So two bound methods of one function on one
// object are one slot, however often a script reads the attribute anew. A slot called n
// times counts as called at its first n places in the list. So each slot still in the
// list when its turn comes is called once, in list order: a slot removing itself or an
// earlier one does not make the next one miss the message, slots added meanwhile
// (anywhere) are called too, one moved or added again after its call is not called
// again, and a slot listed twice is called twice.
//
// Finding an entry among the slots called takes one look into a table: by its equality
// key (kit::equality_key) for an entry whose comparison is the interpreter's own
// (functions, bound methods of functions, instances of classes without a comparison),
// by itself for any other. `==` with an object that has no key may run a script's code,
// so the search makes exactly the comparisons that the search through the list of slots
// called makes, in its order: an entry that is no slot called is compared, through
// kit::equals, with each slot without a key called before the one its key finds, or
// without a key itself, with every slot called until one is equal. An exact list is
// read directly, and its length checked before each entry (a comparison may have run a
// script's code that shortened it: reading past its end is the interpreter's
// IndexError); any other sequence through the protocol, its length once per step and
// its items in order.
class Delivery {
public:
    explicit Delivery(PyObject* slots) : slots_(slots), list_(PyList_CheckExact(slots)) {}

    // The next slot to call (held), or empty when every entry of the list has been called.
    Ref next() {
        ++step_;
        const Py_ssize_t size = length();
        for (Py_ssize_t place = 0; place < size; ++place) {
            Ref entry = item(place);
            kit::EqualityKey key;
            const std::size_t found =
                called_.size() == 0 ? KeyIndex::none : called_slot(entry.get(), key);
            if (found == KeyIndex::none) {
                add(entry, key);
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
        kit::EqualityKey key;     // what finds it: its key, or (without one) itself
        std::size_t times;        // the calls of the slot
        std::size_t seen;         // its places met in this step...
        std::uint64_t step;       // ...the step counted there
        bool compared;            // no key now: compared through the interpreter
    };

    // A few slots called are looked through; more are indexed.
    static constexpr std::size_t few = 8;

    // What finds `object`, whose equality key is `key`: the key, or the object itself for
    // one without a key. An instance of a script's class that gains or loses a comparison
    // keeps it: its key is the object itself.
    static kit::EqualityKey finder(const kit::EqualityKey& key, PyObject* object) {
        if (!key.compared()) return key;
        return {kit::EqualityKey::Kind::Identity, key.lasting, object, nullptr};
    }

    // The slot called that `finder` finds, or none.
    std::size_t found_by(const kit::EqualityKey& finder) {
        if (!index_.empty()) return index_.find(finder);
        for (std::size_t slot = 0; slot < called_.size(); ++slot)
            if (called_[slot].key.same(finder)) return slot;
        return KeyIndex::none;
    }

    Py_ssize_t length() {
        if (list_) return PyList_GET_SIZE(slots_);
        return kit::sequence_length(slots_);
    }

    Ref item(Py_ssize_t i) {
        if (list_ && i < PyList_GET_SIZE(slots_)) return Ref::borrow(PyList_GET_ITEM(slots_, i));
        return kit::sequence_item(slots_, i);
    }

    // The slot called that `entry` is (its place in called_), or none; `key` is the
    // entry's equality key as asked last.
    std::size_t called_slot(PyObject* entry, kit::EqualityKey& key) {
        refresh();
        key = kit::equality_key(entry);
        const std::size_t found = found_by(finder(key, entry));
        // The slot called that is the entry; or, when every slot called has a key for
        // good, the one equal to an entry with a key, and none equals one without.
        if (found != KeyIndex::none && called_[found].object.get() == entry) return found;
        if (!unkeyed_) return key.compared() ? equal_slot(entry, key, 0) : found;
        return equal_slot(entry, key, 0);
    }

    // The first slot called from `from` on that equals `entry`, which is none of them, or
    // none; `key` as called_slot has it.
    std::size_t equal_slot(PyObject* entry, kit::EqualityKey& key, std::size_t from) {
        for (bool asked = true;; asked = false) {
            if (!asked) {
                refresh();
                key = kit::equality_key(entry);
            }
            if (key.compared()) {
                if (from == called_.size()) return KeyIndex::none;
                if (kit::equals(called_[from].object.get(), entry)) return from;
                ++from;
                continue;
            }
            std::size_t keyed = found_by(key);
            if (keyed != KeyIndex::none && (keyed < from || called_[keyed].compared)) keyed = KeyIndex::none;
            if (!unkeyed_) return keyed;
            const std::vector<std::size_t>& compared = unkeyed_->compared;
            const auto next = std::lower_bound(compared.begin(), compared.end(), from);
            if (next == compared.end() || *next > keyed) return keyed;
            const std::size_t other = *next;
            if (kit::equals(called_[other].object.get(), entry)) return other;
            from = other + 1;
        }
    }

    // A slot called for the first time; `key` asked since code last ran, unless nothing
    // was called yet.
    void add(const Ref& entry, kit::EqualityKey& key) {
        const std::size_t slot = called_.size();
        if (slot == 0) key = kit::equality_key(entry.get());
        called_.push_back({entry, finder(key, entry.get()), 1, 0, step_, key.compared()});
        if (!index_.empty()) {
            index_.add(called_[slot].key, slot);
        } else if (called_.size() > few) {
            for (std::size_t other = 0; other < called_.size(); ++other) index_.add(called_[other].key, other);
        }
        if (key.lasting && !key.compared()) return;
        if (!unkeyed_) unkeyed_ = std::make_unique<Unkeyed>();
        if (key.compared()) unkeyed_->compared.push_back(slot);
        if (!key.lasting) unkeyed_->changeable.push_back(slot);
    }

    // After code ran, a slot of a script's class may compare otherwise: its class got or
    // lost a comparison of its own, or the object another class. Whether it has a key is
    // asked again; what finds it stays the object itself.
    void refresh() {
        if (!unkeyed_ || unkeyed_->classified.holds()) return;
        unkeyed_->classified = kit::KeptWhileNoCodeRuns();
        bool changed = false;
        for (const std::size_t slot : unkeyed_->changeable) {
            Called& called = called_[slot];
            const bool compared = kit::equality_key(called.object.get()).compared();
            if (compared == called.compared) continue;
            changed = true;
            called.compared = compared;
        }
        if (!changed) return;
        unkeyed_->compared.clear();
        for (std::size_t slot = 0; slot < called_.size(); ++slot)
            if (called_[slot].compared) unkeyed_->compared.push_back(slot);
    }

    // The slots called that have no key or may lose or gain one (instances of a script's
    // classes): made at the first such slot.
    struct Unkeyed {
        std::vector<std::size_t> compared;     // the slots without a key, in order
        std::vector<std::size_t> changeable;   // those whose comparison a script may change
        kit::KeptWhileNoCodeRuns classified;   // whether those have a key, as asked last
    };

    PyObject* slots_;
    bool list_;
    std::uint64_t step_ = 0;
    FewFirst<Called, 2> called_;            // the slots called, in the order of first calls
    KeyIndex index_;                        // what finds each, once more than a few
    std::unique_ptr<Unkeyed> unkeyed_;
};

}  // namespace

void messenger::detail::deliver_to(PyObject* slots, PyObject* value) {
    Delivery delivery(slots);
    while (Ref slot = delivery.next())
        kit::with_ordinary_errors_handled([&] { kit::call(slot.get(), {value}); }, report_slot_error);
}

}  // namespace velmor
