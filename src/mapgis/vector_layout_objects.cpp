#include "vector_layout_objects.hpp"

#include <array>
#include <utility>

namespace velmor::mapgis::vector {
namespace {

template <std::size_t... I>
std::array<OwnLayout, sizeof...(I)> parse_layouts(std::index_sequence<I...>) {
    return {OwnLayout(layouts[I].text)...};
}

}  // namespace

PyObject* stored_name(Layout which) {
    // Made once and never destroyed: that would outlive the interpreter at exit.
    static auto& names = *new std::array<Ref, layouts.size()>;
    Ref& name = names[static_cast<std::size_t>(which)];
    if (!name) name = kit::interned_text(entry(which).stored);
    return name.get();
}

const OwnLayout& own_layout(Layout which) {
    static const auto table = parse_layouts(std::make_index_sequence<layouts.size()>{});
    return table[static_cast<std::size_t>(which)];
}

}  // namespace velmor::mapgis::vector
