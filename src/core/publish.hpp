// Publishing a message through an object's own Messenger.publish without the call's
// generic road, for the module's own publishers (the GeoJSON export's "progress").
//
// A publisher writes `self.publish(key, value)`. When the lookup finds the module's own
// publish (kit::Through), what the call does is publish's computation: read
// `subscribers`, test the key, read `subscribers` again, take the key's list from it and
// call each slot of the list with the value. The value is made before the call; but when
// making it runs no code of a script and its parts were read before, nobody can tell
// whether it was made before or after the key's test: so it is made only once the key is
// found, and not at all when the key has no subscribers. And when reading `subscribers`
// and testing the key ran no code of a script, the second read gives the same dictionary
// and the entry just found: the one lookup serves both.
#pragma once

#include "kit.hpp"

namespace velmor::messenger {

// The body of Messenger.publish, to recognise it through kit::Through.
Ref publish_body(kit::Call& call);

// What publish(self, key, value) does, `value` coming from make_value(), called once
// when the key is found among the subscribers. Making the value must run no code of a
// script and read nothing that one could change. The caller runs it as the call of the
// own operation (Through::run).
template <class MakeValue>
void publish(PyObject* self, PyObject* key, MakeValue&& make_value);

namespace detail {
// self.subscribers, as publish reads it; `ran_no_code` tells whether the read ran no
// code of a script (kit::read_attribute).
Ref subscribers_of(PyObject* self, bool* ran_no_code = nullptr);
// Whether `key in subscribers` and `subscribers[key]` run no code of a script: an exact
// dictionary whose keys are exact texts, and an exact text key.
bool plain_lookup(PyObject* subscribers, PyObject* key);
// subscribers[key] of such a dictionary, or empty when the key is not there.
Ref entry(PyObject* subscribers, PyObject* key);
// key in subscribers
bool contains(PyObject* subscribers, PyObject* key);
// Calls the slots of self.subscribers[key], read afresh, with `value`.
void deliver(PyObject* self, PyObject* key, PyObject* value);
// Calls the slots of `slots` with `value`.
void deliver_to(PyObject* slots, PyObject* value);
}  // namespace detail

template <class MakeValue>
void publish(PyObject* self, PyObject* key, MakeValue&& make_value) {
    bool plain = false;
    const Ref subscribers = detail::subscribers_of(self, &plain);
    if (plain && detail::plain_lookup(subscribers.get(), key)) {
        const Ref slots = detail::entry(subscribers.get(), key);
        if (!slots) return;
        const Ref value = make_value();
        detail::deliver_to(slots.get(), value.get());
        return;
    }
    if (!detail::contains(subscribers.get(), key)) return;
    const Ref value = make_value();
    detail::deliver(self, key, value.get());
}

}  // namespace velmor::messenger
