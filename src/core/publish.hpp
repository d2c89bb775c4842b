// Publishing a message through an object's own Messenger.publish without the call's
// generic road, for the module's own publishers (the GeoJSON export's "progress").
//
// A publisher writes `self.publish(key, value)`. When the lookup finds the module's own
// publish, what the call does is publish's computation: read `subscribers`, test the key,
// read it again and call each slot of the key's list with the value. The value is made
// before the call, but when the reads that come before it in the computation run no
// code of a script, and making the value runs none either, nobody can tell whether it
// was made before or after them: so it is made only once a slot is to be called, and
// not at all when the key has no subscribers.
#pragma once

#include "kit.hpp"

namespace velmor::messenger {

// The body of Messenger.publish, to recognise it through kit::Through.
Ref publish_body(kit::Call& call);

// What publish(self, key, value) does, `value` coming from make_value(), called once:
// after the key was found among the subscribers when testing it runs no code of a
// script (an exact dictionary whose keys are exact texts, `key` an exact text),
// otherwise first. The caller runs it as the call of the own operation (Through::run),
// where reading self.subscribers runs no code of a script.
template <class MakeValue>
void publish(PyObject* self, PyObject* key, MakeValue&& make_value);

namespace detail {
Ref subscribers_of(PyObject* self);
// Whether `key in subscribers` runs no code of a script.
bool plain_membership(PyObject* subscribers, PyObject* key);
bool contains(PyObject* subscribers, PyObject* key);
// Calls the slots of subscribers_of(self)[key], read afresh, with `value`.
void deliver(PyObject* self, PyObject* key, PyObject* value);
}  // namespace detail

template <class MakeValue>
void publish(PyObject* self, PyObject* key, MakeValue&& make_value) {
    Ref value;
    {
        const Ref subscribers = detail::subscribers_of(self);
        if (!detail::plain_membership(subscribers.get(), key)) value = make_value();
        if (!detail::contains(subscribers.get(), key)) return;
    }
    if (!value) value = make_value();
    detail::deliver(self, key, value.get());
}

}  // namespace velmor::messenger
