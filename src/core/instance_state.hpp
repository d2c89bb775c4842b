// Knowing that plain attribute reads of an object would give again what they gave,
// without making them again.
//
// Reading `object.name` where the object's class looks attributes up generically (no
// __getattribute__ or __getattr__ of a script, metaclass `type`) and the class entry of
// that name is no descriptor runs no code of a script: it finds the value in the
// object's own dictionary, or else takes the class entry. Its answer then depends on
// the class's namespaces, whose version tag the interpreter renews at every change of
// the class or a base, and on the object's dictionary. While the object has the same
// class at the same tag and the same dictionary, and that dictionary holds the same
// objects under the names read, the reads give the same objects again.
//
// Whether the dictionary still holds them is known in one of two ways. The interpreter
// reports the changes of a watched dictionary (dict_watch.hpp), except where it stores
// an attribute straight into the values an object keeps inline (classes with
// Py_TPFLAGS_INLINE_VALUES, whose dictionary, once made, shares those values): for the
// objects of other classes no reported change is enough (their dictionary must hold
// exact texts as keys only, so that its lookups compare texts and run no __eq__ of a
// script; a key of another kind is itself a change). For the others each name is looked
// up again in the dictionary, as the read itself would.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "ref.hpp"

namespace velmor::kit {

class InstanceState {
public:
    // Notes the object's state now, for reads of `names`. False, and nothing noted,
    // when its reads are not plain in the way above or its dictionary can be neither
    // watched nor read. Noting it makes the object's dictionary if it had none yet (as
    // reading __dict__ does).
    bool note(PyObject* object, std::initializer_list<PyObject*> names);
    // Whether the state noted of `object` still holds.
    bool holds(PyObject* object) const;
    bool noted() const { return version_ != 0; }
    void forget();
    // Visits the objects held (for the cycle collector of the holder).
    int traverse(visitproc visit, void* arg) const;

private:
    PyObject* object_ = nullptr;  // the object noted (its owner keeps it alive)
    PyTypeObject* type_ = nullptr;
    unsigned int version_ = 0;    // 0: nothing noted
    Ref dict_;                    // held, so that its address cannot be another's
    PyObject* const* dict_slot_ = nullptr;  // where the object keeps its dictionary
    bool watched_ = false;        // changes of the dictionary are reported
    std::uint64_t changes_ = 0;   // dict_changes() when noted
    // Unwatched: the names and what the dictionary held for them (held; empty: none).
    struct Entry {
        Ref name, value;
    };
    std::vector<Entry> entries_;
};

}  // namespace velmor::kit
