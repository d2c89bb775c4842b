// A list of a known length filled place by place, where a script's code may run between
// the places (a signal check during a long fill, such as the vertex lists of a giant
// feature).
//
// A list the interpreter makes with empty places is only safe while no code runs until
// they are filled: a handler could meet it through the cycle collector (gc.get_objects,
// gc.get_referrers) and read an empty place. So where code may run, the list is kept out
// of the collector's sight until it is whole, and so are the new objects it is filled
// with: a collection that a check runs then has nothing of the fill to look at again
// and again (it would otherwise go through everything made so far, time after time,
// and take longer than the making). Nothing is lost to a collection meanwhile: what the
// list holds counts as held from outside the collector's objects. Dropped unfilled (an
// error, an interrupt), it lets go of what it holds as any list does.
//
// Where no code can run during the fill, hiding and showing every item again would only
// cost time (a tenth of making a vertex list): the list is then filled as any other.
#pragma once

#include <cstddef>
#include <utility>

#include "ref.hpp"

namespace velmor::kit {

class ListFill {
public:
    // `code_may_run`: whether a script's code may run before the list is done.
    ListFill(std::size_t size, bool code_may_run)
        : list_(Ref::check(PyList_New(static_cast<Py_ssize_t>(size)))), hidden_(code_may_run) {
        if (hidden_) PyObject_GC_UnTrack(list_.get());
    }

    // Fills place `k`, each place once, with a new object that nothing else holds.
    void set(std::size_t k, Ref item) {
        if (hidden_ && PyObject_IS_GC(item.get())) PyObject_GC_UnTrack(item.get());
        PyList_SET_ITEM(list_.get(), static_cast<Py_ssize_t>(k), item.release());
    }

    // The list, every place filled, in the collector's sight (again) with what it holds.
    Ref done() {
        if (!hidden_) return std::move(list_);
        PyObject* const list = list_.get();
        for (Py_ssize_t k = 0; k < PyList_GET_SIZE(list); ++k) {
            PyObject* const item = PyList_GET_ITEM(list, k);
            if (PyObject_IS_GC(item) && !PyObject_GC_IsTracked(item)) PyObject_GC_Track(item);
        }
        PyObject_GC_Track(list);
        return std::move(list_);
    }

private:
    Ref list_;
    bool hidden_;
};

}  // namespace velmor::kit
