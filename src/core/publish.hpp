// Publishing a message through an object's own Messenger.publish without the call
// through the class, for the module's own publishers (the GeoJSON export's "progress").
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
// self.subscribers, as publish reads it.
Ref subscribers_of(PyObject* self);
// Calls the slots of self.subscribers[key], read afresh, with `value`.
void deliver(PyObject* self, PyObject* key, PyObject* value);
// Calls the slots of `slots` with `value`.
void deliver_to(PyObject* slots, PyObject* value);
}  // namespace detail

template <class MakeValue>
void publish(PyObject* self, PyObject* key, MakeValue&& make_value) {
    const kit::KeptWhileNoCodeRuns read;
    const Ref subscribers = detail::subscribers_of(self);
    // Reading `subscribers` ran no code, nor does looking an exact text up in an exact
    // dictionary keyed by exact texts: the second read gives the same dictionary and the
    // entry the test found.
    if (read.holds() && kit::plain_lookup(subscribers.get(), key)) {
        const Ref slots = kit::dict_get(subscribers.get(), key);
        if (!slots) return;
        const Ref value = make_value();
        detail::deliver_to(slots.get(), value.get());
        return;
    }
    if (!kit::sequence_contains(subscribers.get(), key)) return;
    const Ref value = make_value();
    detail::deliver(self, key, value.get());
}

}  // namespace velmor::messenger
