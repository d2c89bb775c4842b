// Messenger: a small synchronous publish/subscribe table that every GIS object carries.
//
// The table is the instance attribute `subscribers` (message key -> list of slots); it is
// read afresh on every access, so a script may inspect or replace it.
#include "class_registry.hpp"
#include "kit.hpp"
#include "publish.hpp"

namespace velmor {
namespace {

using kit::Call;

// self.subscribers, read afresh on every access (a script may replace it).
Ref subscribers_of(PyObject* self) { return kit::read_attribute(self, kit::interned("subscribers")); }

// "The [messageSlot - {}] ..." with the placeholder filled by str.format's rule.
[[noreturn]] void raise_with(const char* head, PyObject* filler, const char* tail) {
    // kit::str gives the text that str() makes of `filler`, so a callable instance or a partial
    // appears as its repr-like text form unless its class defines __str__.
    Ref text = kit::format_text("%s%U%s", head, kit::str(filler).get(), tail);
    kit::raise_object(PyExc_TypeError, text.get());
}

// Gives each instance its own empty dict, so subscriptions never leak between objects; a subclass
// that skips this __init__ leaves no `subscribers` for the reads below to find.
Ref messenger_init(Call& call) {
    kit::set_attr(call.arg(0), "subscribers", kit::new_dict());
    return kit::none();
}

Ref subscribe(Call& call) {
    PyObject* self = call.arg(0);
    PyObject* key = call.arg(1);
    PyObject* slot = call.arg(2);
    // The checks run in this order: a falsy slot (None, 0, "") is refused before the callable
    // test, and the key is checked last, so subscribe("", None) reports the slot.
    if (!kit::is_true(slot)) kit::raise(PyExc_TypeError, "The [messageSlot] parameter should not be empty.");
    if (!PyCallable_Check(slot)) raise_with("The [messageSlot - ", slot, "] parameter must be a callable function.");
    if (PyUnicode_GET_LENGTH(key) == 0) kit::raise(PyExc_TypeError, "The [messageKey] parameter should not be empty.");

    // A key gets a new empty list only when absent, so an existing list, even one a script put
    // there, is kept and appended to.
    if (!kit::sequence_contains(subscribers_of(self).get(), key))
        kit::store_item(subscribers_of(self).get(), key, kit::new_list().get());
    Ref slots = kit::get_item(subscribers_of(self).get(), key);
    // The `in` test (identity, then ==) makes a second subscribe of the same slot to "progress" do
    // nothing, leaving one entry.
    if (!kit::sequence_contains(slots.get(), slot)) kit::call_method(slots.get(), "append", {slot});
    return kit::none();
}

Ref unsubscribe(Call& call) {
    PyObject* self = call.arg(0);
    PyObject* key = call.arg(1);
    PyObject* slot = call.arg(2);
    // A None or empty key empties the existing dict in place, so any other reference to that dict
    // sees it emptied too.
    if (key == Py_None || PyUnicode_GET_LENGTH(key) == 0) {
        kit::call_method(subscribers_of(self).get(), "clear", {});
        return kit::none();
    }
    // An unknown key raises TypeError, for example "The [messageKey - progress] parameter not
    // found."
    if (!kit::sequence_contains(subscribers_of(self).get(), key))
        raise_with("The [messageKey - ", key, "] parameter not found.");
    // A falsy slot, the default None included, drops every slot of the key by deleting the key
    // itself.
    if (!kit::is_true(slot)) {
        kit::delete_item(subscribers_of(self).get(), key);
        return kit::none();
    }
    Ref slots = kit::get_item(subscribers_of(self).get(), key);
    // list.remove takes out only the first equal entry, so a slot listed twice stays listed once.
    if (kit::sequence_contains(slots.get(), slot)) {
        kit::call_method(slots.get(), "remove", {slot});
        return kit::none();
    }
    // A callable is named by its __name__; one without (a partial, a callable
    // instance) and any other value by its text form.
    if (PyCallable_Check(slot)) {
        // An empty Ref here means no __name__, so control falls to the text form below; a function
        // named on_progress gives "[messageSlot - on_progress]".
        if (const Ref name = kit::optional_attribute(slot, kit::interned("__name__")))
            raise_with("The [messageSlot - ", name.get(), "] parameter not found.");
    }
    raise_with("The [messageSlot - ", slot, "] parameter not found.");
}
}  // namespace

namespace messenger::detail {

// Shares the same fresh read with the rest of messenger, so publishing sees a table a script has
// replaced.
Ref subscribers_of(PyObject* self) { return velmor::subscribers_of(self); }

void deliver(PyObject* self, PyObject* key, PyObject* value) {
    // Looks up the key's slot list anew on each publish and hands it to deliver_to, which calls
    // each slot once in list order and reports a slot's ordinary error instead of raising it.
    deliver_to(kit::get_item(subscribers_of(self).get(), key).get(), value);
}

}  // namespace messenger::detail

Ref messenger::publish_body(Call& call) {
    PyObject* value = call.arg(2);
    // The maker lends `value` without taking a new reference; it stays valid because `call` holds
    // its arguments until publish returns.
    publish(call.arg(0), call.arg(1), [&] { return Ref::borrow(value); });
    return kit::none();
}

namespace {

const char class_doc[] =
    "\n"
    "    消息事件订阅与发布类，用于跟踪处理进度等事件。\n"
    "    用法：\n"
    "        1、在循环外创建消息对象：messenger = Messenger()\n"
    "        2、定义一个参数的槽函数：def slot(value): print(value)\n"
    "        3、订阅消息：messenger.subscribe(\"progress\", slot)\n"
    "        4、在循环内发布消息：messenger.publish(\"progress\", {\"index\": i, \"count\": n})\n"
    "    ";

}  // namespace

// The spec is built once, on first use, and every caller gets its address; each Operation lists
// its parameters with annotation and default and the body that handles the call, and unsubscribe
// and publish default both their arguments to None.
const kit::ClassSpec* messenger_class() {
    using kit::Kind;
    static const kit::ClassSpec spec{
        "Messenger", "Messenger", nullptr, class_doc,
        {
            kit::Operation{"__init__", Kind::Instance, {{"self"}}, nullptr,
                           "\n        初始化订阅者字典：键为消息名称或类别，值为槽函数列表，"
                           "同一消息可以有多个监听者。\n        ",
                           messenger_init},
            kit::Operation{"subscribe", Kind::Instance,
                           {{"self"}, {"key", "str"}, {"slot", "Callable"}}, "None",
                           "\n        订阅消息：键从未订阅时先创建空列表，槽函数不在列表中时追加到末尾；"
                           "二者都已存在时什么也不做。\n"
                           "        :param key: 消息键\n        :param slot: 槽函数\n"
                           "        :return: None，失败时抛出异常\n        ",
                           subscribe},
            kit::Operation{"unsubscribe", Kind::Instance,
                           {{"self"}, {"key", "Union[str, None]", kit::none_default},
                            {"slot", "Union[Callable, None]", kit::none_default}},
                           "None",
                           "\n        取消订阅：键为空时清空整个字典，槽函数为空时删除该键的全部槽函数。\n"
                           "        :param key: 消息键，省略时取默认值：None\n"
                           "        :param slot: 槽函数，省略时取默认值：None\n"
                           "        :return: None，失败时抛出异常\n        ",
                           unsubscribe},
            kit::Operation{"publish", Kind::Instance,
                           {{"self"}, {"key", "str", kit::none_default}, {"value", "Any", kit::none_default}},
                           "None",
                           "\n        发布消息：以消息值调用绑定到该键的每个槽函数，消息值可为监听者期望的任意类型；"
                           "静默广播，键无订阅者或槽函数出错时均不抛出异常。\n"
                           "        :param key: 消息键，省略时取默认值：None\n"
                           "        :param value: 消息值，省略时取默认值：None\n"
                           "        :return: None\n        ",
                           messenger::publish_body},
        }};
    return &spec;
}

}  // namespace velmor
