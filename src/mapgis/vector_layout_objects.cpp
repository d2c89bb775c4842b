/*
 * Gives each Layout its stored private-name object and its layout text parsed into an OwnLayout,
 * both indexed by the enum's value, which follows the order of `layouts`.
 */
#include "vector_layout_objects.hpp"

#include <array>
#include <utility>

namespace velmor::mapgis::vector {
namespace {

template <std::size_t... I>
std::array<OwnLayout, sizeof...(I)> parse_layouts(std::index_sequence<I...>) {
    return {OwnLayout(layouts[I].text)...};
}

kit::Prepared<const kit::TableTexts<layouts, &LayoutEntry::stored>> stored_names;

}  // namespace

PyObject* stored_name(Layout which) { return (*stored_names)[static_cast<std::size_t>(which)]; }

const OwnLayout& own_layout(Layout which) {
    // The texts are parsed once, on the first call, as a function-local static.
    static const auto table = parse_layouts(std::make_index_sequence<layouts.size()>{});
    return table[static_cast<std::size_t>(which)];
}

}  // namespace velmor::mapgis::vector
