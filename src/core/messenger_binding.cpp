// Messenger: a small synchronous publish/subscribe table that every GIS object carries.
//
// The table is the instance attribute `subscribers` (message key -> list of slots); it is
// read afresh on every access, so a script may inspect or replace it.
#include <array>
#include <vector>

#include "class_registry.hpp"
#include "kit.hpp"
#include "publish.hpp"

namespace velmor {
namespace {

using kit::Call;

// self.subscribers, read afresh on every access (a script may replace it).
Ref subscribers_of(PyObject* self, bool* ran_no_code = nullptr) {
    const std::uint64_t before = kit::code_runs();
    Ref subscribers = kit::read_attribute(self, kit::interned("subscribers"));
    if (ran_no_code != nullptr) *ran_no_code = kit::code_runs() == before;
    return subscribers;
}

bool contains(PyObject* container, PyObject* item) {
    const int found = PySequence_Contains(container, item);
    kit::code_may_have_run();
    return check_status(found) == 1;
}

Ref str_of(PyObject* obj) {
    PyObject* text = PyObject_Str(obj);
    if (!PyUnicode_CheckExact(obj)) kit::code_may_have_run();
    return Ref::check(text);
}

// "The [messageSlot - {}] ..." with the placeholder filled by str.format's rule.
[[noreturn]] void raise_with(const char* head, PyObject* filler, const char* tail) {
    Ref text = Ref::check(PyUnicode_FromFormat("%s%U%s", head, str_of(filler).get(), tail));
    PyErr_SetObject(PyExc_TypeError, text.get());
    throw_python_error();
}

Ref messenger_init(Call& call) {
    kit::set_attr(call.arg(0), "subscribers", kit::new_dict());
    return kit::none();
}

Ref subscribe(Call& call) {
    PyObject* self = call.arg(0);
    PyObject* key = call.arg(1);
    PyObject* slot = call.arg(2);
    if (check_status(PyObject_IsTrue(slot)) == 0) kit::raise(PyExc_TypeError, "The [messageSlot] parameter should not be empty.");
    if (!PyCallable_Check(slot)) raise_with("The [messageSlot - ", slot, "] parameter must be a callable function.");
    if (PyUnicode_GET_LENGTH(key) == 0) kit::raise(PyExc_TypeError, "The [messageKey] parameter should not be empty.");

    if (!contains(subscribers_of(self).get(), key))
        check_status(PyObject_SetItem(subscribers_of(self).get(), key, kit::new_list().get()));
    Ref slots = Ref::check(PyObject_GetItem(subscribers_of(self).get(), key));
    if (!contains(slots.get(), slot)) kit::call_method(slots.get(), "append", {slot});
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
    if (!contains(subscribers_of(self).get(), key)) raise_with("The [messageKey - ", key, "] parameter not found.");
    if (check_status(PyObject_IsTrue(slot)) == 0) {
        check_status(PyObject_DelItem(subscribers_of(self).get(), key));
        return kit::none();
    }
    Ref slots = Ref::check(PyObject_GetItem(subscribers_of(self).get(), key));
    if (contains(slots.get(), slot)) {
        kit::call_method(slots.get(), "remove", {slot});
        return kit::none();
    }
    // A callable is named by its __name__; one without (a partial, a callable
    // instance) and any other value by its text form.
    PyObject* name = nullptr;
    if (PyCallable_Check(slot) && check_status(PyObject_GetOptionalAttr(slot, kit::interned("__name__"), &name)) == 1) {
        Ref owned = Ref::steal(name);
        raise_with("The [messageSlot - ", name, "] parameter not found.");
    }
    raise_with("The [messageSlot - ", slot, "] parameter not found.");
}

// The printed line for a slot's ordinary exception. While it prints, the slot's
// exception is the one being handled, so an error of printing chains to it.
void report_slot_error(PyObject* error) {
    Ref line = Ref::check(PyUnicode_FromFormat("Error in message slot: %U", str_of(error).get()));
    Ref previous = Ref::steal(PyErr_GetHandledException());
    PyErr_SetHandledException(error);
    Ref printed = Ref::steal(PyObject_CallOneArg(kit::builtin("print"), line.get()));
    kit::code_may_have_run();
    PyErr_SetHandledException(previous.get());
    if (!printed) throw_python_error();
}

// Walks the live list of slots. Each slot still in the list when its turn comes is
// called once, in list order: a slot removing itself or an earlier one must not make
// the next one miss the message, and slots appended meanwhile are called too. A slot
// is identified by the object and its occurrence, so a duplicated entry is called as
// often as it appears. An exact list is read directly (its length and items are what
// the sequence protocol gives, and reading them runs no code of a script).
class Delivery {
public:
    explicit Delivery(PyObject* slots) : slots_(slots), list_(PyList_CheckExact(slots)) {}

    // The next slot to call, or nullptr when every slot in the list has been called.
    PyObject* next() {
        const Py_ssize_t size = this->size();
        // Nothing moved since the last call: carry on after it.
        if (size == last_size_ && position_ > 0 && position_ <= size && item(position_ - 1).get() == last_called_.get()) {
            if (position_ < size) return take(position_);
            return nullptr;
        }
        // The list changed: the first entry not yet called, counting occurrences.
        std::vector<std::size_t> seen(called_.size(), 0);
        for (Py_ssize_t i = 0; i < size; ++i) {
            Ref candidate = item(i);
            bool already = false;
            for (std::size_t c = 0; c < called_.size(); ++c) {
                if (called_[c].object.get() != candidate.get()) continue;
                already = ++seen[c] <= called_[c].times;
                break;
            }
            if (!already) return take(i);
        }
        return nullptr;
    }

private:
    struct Called {
        Ref object;
        std::size_t times;
    };

    // The slots called so far; the first few without an allocation (one or two
    // subscribers is the usual case).
    class CalledList {
    public:
        std::size_t size() const { return count_; }
        Called& operator[](std::size_t i) { return i < near_.size() ? near_[i] : far_[i - near_.size()]; }
        void push_back(Called called) {
            if (count_ < near_.size())
                near_[count_] = std::move(called);
            else
                far_.push_back(std::move(called));
            ++count_;
        }

    private:
        std::array<Called, 4> near_{};
        std::vector<Called> far_;
        std::size_t count_ = 0;
    };

    Py_ssize_t size() {
        if (list_) return PyList_GET_SIZE(slots_);
        const Py_ssize_t size = PySequence_Size(slots_);
        kit::code_may_have_run();
        if (size < 0) throw_python_error();
        return size;
    }

    // Only for 0 <= i < size(), as size() answered since no code ran.
    Ref item(Py_ssize_t i) {
        if (list_) return Ref::borrow(PyList_GET_ITEM(slots_, i));
        PyObject* slot = PySequence_GetItem(slots_, i);
        kit::code_may_have_run();
        return Ref::check(slot);
    }

    PyObject* take(Py_ssize_t i) {
        last_called_ = item(i);
        position_ = i + 1;
        last_size_ = size();
        for (std::size_t c = 0; c < called_.size(); ++c) {
            if (called_[c].object.get() == last_called_.get()) {
                ++called_[c].times;
                return last_called_.get();
            }
        }
        called_.push_back({last_called_, 1});
        return last_called_.get();
    }

    PyObject* slots_;
    bool list_;
    CalledList called_;
    Ref last_called_;
    Py_ssize_t position_ = 0;
    Py_ssize_t last_size_ = -1;
};

}  // namespace

namespace messenger::detail {

Ref subscribers_of(PyObject* self, bool* ran_no_code) { return velmor::subscribers_of(self, ran_no_code); }

bool plain_lookup(PyObject* subscribers, PyObject* key) {
    if (!PyDict_CheckExact(subscribers) || !PyUnicode_CheckExact(key)) return false;
    Py_ssize_t position = 0;
    PyObject* stored = nullptr;
    while (PyDict_Next(subscribers, &position, &stored, nullptr))
        if (!PyUnicode_CheckExact(stored)) return false;
    return true;
}

Ref entry(PyObject* subscribers, PyObject* key) {
    PyObject* slots = nullptr;
    check_status(PyDict_GetItemRef(subscribers, key, &slots));
    return Ref::steal(slots);
}

bool contains(PyObject* subscribers, PyObject* key) { return velmor::contains(subscribers, key); }

void deliver(PyObject* self, PyObject* key, PyObject* value) {
    PyObject* slots = PyObject_GetItem(subscribers_of(self).get(), key);
    kit::code_may_have_run();
    deliver_to(Ref::check(slots).get(), value);
}

void deliver_to(PyObject* slots, PyObject* value) {
    Delivery delivery(slots);
    while (PyObject* slot = delivery.next()) {
        Ref keep = Ref::borrow(slot);
        Ref result = Ref::steal(PyObject_CallOneArg(slot, value));
        kit::code_may_have_run();
        if (result) continue;
        if (!PyErr_ExceptionMatches(PyExc_Exception)) throw_python_error();
        Ref error = Ref::steal(PyErr_GetRaisedException());
        report_slot_error(error.get());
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
