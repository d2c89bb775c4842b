// Messenger: a small synchronous publish/subscribe table that every GIS object carries.
//
// The table is the instance attribute `subscribers` (message key -> list of slots); it is
// read afresh on every access, so a script may inspect or replace it.
#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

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
    Ref text = kit::format_text("%s%U%s", head, kit::str(filler).get(), tail);
    kit::raise_object(PyExc_TypeError, text.get());
}

Ref messenger_init(Call& call) {
    kit::set_attr(call.arg(0), "subscribers", kit::new_dict());
    return kit::none();
}

Ref subscribe(Call& call) {
    PyObject* self = call.arg(0);
    PyObject* key = call.arg(1);
    PyObject* slot = call.arg(2);
    if (!kit::is_true(slot)) kit::raise(PyExc_TypeError, "The [messageSlot] parameter should not be empty.");
    if (!PyCallable_Check(slot)) raise_with("The [messageSlot - ", slot, "] parameter must be a callable function.");
    if (PyUnicode_GET_LENGTH(key) == 0) kit::raise(PyExc_TypeError, "The [messageKey] parameter should not be empty.");

    if (!kit::sequence_contains(subscribers_of(self).get(), key))
        kit::store_item(subscribers_of(self).get(), key, kit::new_list().get());
    Ref slots = kit::get_item(subscribers_of(self).get(), key);
    if (!kit::sequence_contains(slots.get(), slot)) kit::call_method(slots.get(), "append", {slot});
    return kit::none();
}

Ref unsubscribe(Call& call) {
    PyObject* self = call.arg(0);
    PyObject* key = call.arg(1);
    PyObject* slot = call.arg(2);
    if (key == Py_None || PyUnicode_GET_LENGTH(key) == 0) {
        kit::call_method(subscribers_of(self).get(), "clear", {});
        return kit::none();
    }
    if (!kit::sequence_contains(subscribers_of(self).get(), key))
        raise_with("The [messageKey - ", key, "] parameter not found.");
    if (!kit::is_true(slot)) {
        kit::delete_item(subscribers_of(self).get(), key);
        return kit::none();
    }
    Ref slots = kit::get_item(subscribers_of(self).get(), key);
    if (kit::sequence_contains(slots.get(), slot)) {
        kit::call_method(slots.get(), "remove", {slot});
        return kit::none();
    }
    // A callable is named by its __name__; one without (a partial, a callable
    // instance) and any other value by its text form.
    if (PyCallable_Check(slot)) {
        if (const Ref name = kit::optional_attribute(slot, kit::interned("__name__")))
            raise_with("The [messageSlot - ", name.get(), "] parameter not found.");
    }
    raise_with("The [messageSlot - ", slot, "] parameter not found.");
}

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
    // Keeps the first n elements (n <= size()).
    void keep_first(std::size_t n) {
        if (n < Inline) {
            for (std::size_t i = n; i < std::min(count_, Inline); ++i) near_[i] = T{};
            far_.clear();
        } else {
            far_.resize(n - Inline);
        }
        count_ = n;
    }

private:
    std::array<T, Inline> near_{};
    std::vector<T> far_;
    std::size_t count_ = 0;
};

// Walks the live list of slots: each step calls the first entry of the list, as it
// stands now, that this publication has not called yet. An object called n times counts
// as called at its first n places in the list. So each slot still in the list when its
// turn comes is called once, in list order: a slot removing itself or an earlier one
// does not make the next one miss the message, slots added meanwhile (anywhere) are
// called too, one moved or added again after its call is not called again, and a slot
// listed twice is called twice. An exact list is read directly (its length and items are
// what the sequence protocol gives, and reading them runs no code of a script); any other
// sequence through the protocol, its length once per step and its items in order.
class Delivery {
public:
    explicit Delivery(PyObject* slots) : slots_(slots), list_(PyList_CheckExact(slots)) {}

    // The next slot to call, or nullptr when every entry of the list has been called.
    PyObject* next() {
        const auto size = static_cast<std::size_t>(length());
        // `before_` holds the entries that stood before and at the slot called last, as
        // read then. Each has counted as called since (the last one from its call on); all
        // are held in called_, so an address read now names the same object; and an
        // object's count of calls only grows. So while the list begins with those very
        // entries, each of them still counts as called, without looking it up. The first
        // entry that differs, and every one after it, is looked up.
        bool unchanged = true;
        for (std::size_t place = 0; place < size; ++place) {
            Ref entry = item(static_cast<Py_ssize_t>(place));
            if (unchanged && place < before_.size() && before_[place] == entry.get()) continue;
            unchanged = false;
            if (!called_at(entry.get(), place)) {
                before_.keep_first(place);
                before_.push_back(entry.get());
                return take(std::move(entry));
            }
            // Called, hence held: from here on before_ is the list as read in this step.
            if (place < before_.size())
                before_[place] = entry.get();
            else
                before_.push_back(entry.get());
        }
        return nullptr;
    }

private:
    struct Called {
        Ref object;
        std::size_t times = 0;
    };

    Py_ssize_t length() {
        if (list_) return PyList_GET_SIZE(slots_);
        return kit::sequence_length(slots_);
    }

    // Only for 0 <= i < length(), as length() answered since no code ran.
    Ref item(Py_ssize_t i) {
        if (list_) return Ref::borrow(PyList_GET_ITEM(slots_, i));
        return kit::sequence_item(slots_, i);
    }

    // The entry of `object` among the objects called, or nullptr.
    Called* find_called(PyObject* object) {
        for (std::size_t c = 0; c < called_.size(); ++c)
            if (called_[c].object.get() == object) return &called_[c];
        return nullptr;
    }

    // Whether `entry`, at `place` of the list whose earlier entries before_ holds, is one
    // of the places of its object that count as called.
    bool called_at(PyObject* entry, std::size_t place) {
        const Called* called = find_called(entry);
        if (called == nullptr) return false;
        const std::size_t times = called->times;
        std::size_t earlier = 0;
        for (std::size_t i = 0; i < place; ++i)
            if (before_[i] == entry) ++earlier;
        return earlier < times;
    }

    PyObject* take(Ref entry) {
        PyObject* object = entry.get();
        if (Called* called = find_called(object))
            ++called->times;
        else
            called_.push_back({std::move(entry), 1});
        return object;
    }

    PyObject* slots_;
    bool list_;
    FewFirst<Called, 4> called_;       // the objects called, each with its count of calls
    FewFirst<PyObject*, 8> before_;    // borrowed: every entry is held in called_
};

}  // namespace

namespace messenger::detail {

Ref subscribers_of(PyObject* self) { return velmor::subscribers_of(self); }

void deliver(PyObject* self, PyObject* key, PyObject* value) {
    deliver_to(kit::get_item(subscribers_of(self).get(), key).get(), value);
}

void deliver_to(PyObject* slots, PyObject* value) {
    Delivery delivery(slots);
    while (PyObject* slot = delivery.next()) {
        Ref keep = Ref::borrow(slot);
        try {
            kit::call(slot, {value});
        } catch (const PythonError&) {
            if (!PyErr_ExceptionMatches(PyExc_Exception)) throw;
            Ref error = Ref::steal(PyErr_GetRaisedException());
            report_slot_error(error.get());
        }
    }
}

}  // namespace messenger::detail

Ref messenger::publish_body(Call& call) {
    PyObject* value = call.arg(2);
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
