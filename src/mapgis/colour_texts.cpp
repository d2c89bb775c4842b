#include "colour_texts.hpp"

#include <array>
#include <optional>
#include <span>
#include <utility>

#include "colour_library.hpp"
#include "colour_library_operations.hpp"

namespace velmor::mapgis {

Ref colour_text(PyObject* library, PyObject* number, PyObject* fallback) {
    const kit::Through hex(library, colour_names->hex, colour_hex_body);
    // An int passes HEX's argument checks as it is.
    if (hex.own() && hex.bound_to() == library && PyLong_CheckExact(number))
        return hex.run([&] { return colour_hex_answer(library, number, fallback); });
    return hex.call({number, fallback});
}

ColourTexts::ColourTexts(PyObject* library) : library_(library) {}

int ColourTexts::traverse(visitproc visit, void* arg) const {
    if (block_) Py_VISIT(block_.get());
    return texts_kept_.traverse(visit, arg);
}

// Made only of reads that run no code of a script, which nobody can tell were made now
// rather than by HEX itself.
bool ColourTexts::plan_holds() {
    if (plan_.holds()) return true;
    plan_.start(kit::Kept::Scope::WhileNoCodeRuns);
    PyTypeObject* type = Py_TYPE(library_);
    if (!kit::generic_lookup(type)) return false;
    const ColourNames& n = *colour_names;
    // HEX, RGB and CMYK: the class's own operations, which the instance does not hide.
    const std::pair<PyObject*, kit::Body> operations[] = {
        {n.hex, colour_hex_body}, {n.rgb, colour_rgb_body}, {n.cmyk, colour_cmyk_body}};
    for (const auto& [name, body] : operations) {
        const Ref entry = kit::class_entry(reinterpret_cast<PyObject*>(type), name);
        if (!entry) return false;
        const kit::OwnOperation own_operation = kit::own_operation(entry.get(), body);
        if (!own_operation.function || own_operation.binding != kit::Binding::Instance) return false;
        Ref own;
        if (!kit::own_attribute_plainly(library_, name, own) || own) return false;
    }
    Ref count, block, layout;
    if (!kit::read_plainly(library_, n.count, count) || !kit::read_plainly(library_, n.body, layout) ||
        !kit::read_plainly(library_, n.block, block))
        return false;
    const std::optional<long long> count_value =
        PyLong_CheckExact(count.get()) ? kit::integer_value(count.get()) : std::nullopt;
    if (!count_value || !PyBytes_CheckExact(block.get()) || !colour::own_body().matches(layout.get()))
        return false;
    const kit::KeptWhileSame<4>::Objects read{reinterpret_cast<PyObject*>(type), count.get(), block.get(),
                                              layout.get()};
    if (!texts_kept_.holds_for(read)) {
        texts_.clear();
        texts_kept_.start(kit::Kept::Scope::WhileSignalsHold, read);
        texts_kept_.rest_on_class(type);
        // Kept when no code ran while it was made; otherwise made again at the next call.
        texts_kept_.finish();
        block_ = std::move(block);
    }
    count_value_ = *count_value;
    return plan_.finish();
}

Ref ColourTexts::text(PyObject* number, PyObject* fallback) {
    if (!PyLong_CheckExact(number) || !plan_holds()) return colour_text(library_, number, fallback);
    const std::optional<long long> n = kit::integer_value(number);
    // HEX's own computation, run in the place of its call.
    const kit::RecursionGuard guard;
    if (!n || *n < 1 || *n > count_value_) return Ref::borrow(fallback);
    const auto k = static_cast<std::size_t>(*n - 1);
    if (k < texts_.size() && texts_[k]) return texts_[k];
    const std::span<const unsigned char> records(
        reinterpret_cast<const unsigned char*>(PyBytes_AS_STRING(block_.get())),
        static_cast<std::size_t>(PyBytes_GET_SIZE(block_.get())));
    const std::optional<colour::Inks> inks = colour::colour_inks(records, *n);
    if (!inks) return colour_text(library_, number, fallback);
    Ref text = html_colour_text(colour::html_colour(*inks));
    if (k < most_texts) {
        if (k >= texts_.size()) texts_.resize(k + 1);
        texts_[k] = text;
    }
    return text;
}

}  // namespace velmor::mapgis
