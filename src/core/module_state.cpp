/*
 * Builds the kit's process-wide state and keeps interned objects by key. build_module_state fills
 * each missing piece and runs every unmade Prepared entry, marking the state built only at the
 * end, so a failed start-up redoes only what is still unmade. KeptObjects is a linear-probing
 * table over a power-of-two slot array.
 */
#include "module_state.hpp"

#include "kit.hpp"
#include "prepared.hpp"
#include "ref.hpp"

namespace velmor::kit {
namespace {

// Any event on a watched dictionary, a change or its deallocation, bumps dict_changes, which kept
// answers compare.
int on_dict_change(PyDict_WatchEvent, PyObject*, PyObject*, PyObject*) {
    ++module_state().dict_changes;
    return 0;
}

}  // namespace

// An object already kept under key wins: the one just made is let go of.
PyObject* KeptObjects::keep(std::uint64_t key, PyObject* made) {
    if (PyObject* known = find(key)) {
        const Ref duplicate = Ref::steal(made);
        return known;
    }
    // Keeps the table at most half full, so probing always finds an empty slot: with 64 slots, the
    // 33rd key gives 66 > 64 and grows to 128.
    if (2 * (count_ + 1) > capacity_) grow();
    std::size_t i = first_slot(key);
    while (slots_[i].object != nullptr) i = (i + 1) & (capacity_ - 1);
    slots_[i] = Slot{key, made};
    ++count_;
    return made;
}

void KeptObjects::grow() {
    // The first growth makes 64 slots; each later one doubles.
    const int bits = capacity_bits_ == 0 ? 6 : capacity_bits_ + 1;
    Slot* const old = slots_;
    const std::size_t old_capacity = capacity_;
    slots_ = new Slot[std::size_t{1} << bits];
    capacity_ = std::size_t{1} << bits;
    capacity_bits_ = bits;
    for (std::size_t k = 0; k < old_capacity; ++k) {
        if (old[k].object == nullptr) continue;
        std::size_t i = first_slot(old[k].key);
        while (slots_[i].object != nullptr) i = (i + 1) & (capacity_ - 1);
        slots_[i] = old[k];
    }
    delete[] old;
}

namespace detail {

void build_prepared() {
    for (PreparedEntry* entry = first_prepared; entry != nullptr; entry = entry->next_) {
        // made_ is set only after make_ returns, so an entry whose making threw is made again at
        // the next start-up.
        if (entry->made_) continue;
        entry->make_(*entry);
        entry->made_ = true;
    }
}

void build_module_state() {
    ModuleState& state = module_state();
    if (state.built) return;
    if (state.dict_watcher < 0) {
        // Watching is bounded by the interpreter; with no watcher left nothing is
        // watched, and answers read from dictionaries hold only while no code runs.
        state.dict_watcher = PyDict_AddWatcher(on_dict_change);
        // A failed watcher request leaves an error pending; it is cleared so start-up goes on with
        // dict_watcher still -1.
        if (state.dict_watcher < 0) clear_error();
    }
    if (state.codec_lookup == nullptr) {
        Ref codecs = import_module("_codecs");
        state.codec_lookup = get_attr(codecs.get(), "lookup").release();
    }
    if (state.function_name == nullptr) state.function_name = interned("__func__");
    if (state.text_encoding_name == nullptr) state.text_encoding_name = interned("_is_text_encoding");
    if (state.traceback_codes == nullptr) state.traceback_codes = Ref::check(PyDict_New()).release();
    build_prepared();
    state.built = true;
}

}  // namespace detail
}  // namespace velmor::kit
