/*
 * Collects every field of a layout text in one scan; the result is nullopt when scan does not
 * understand the text.
 */
#include "record_layout.hpp"

namespace velmor::mapgis {

std::optional<std::vector<LayoutField>> layout_fields(std::string_view text) {
    std::vector<LayoutField> fields;
    if (!layout_detail::scan(text, [&fields](const LayoutField& f) { fields.push_back(f); }))
        return std::nullopt;
    return fields;
}

}  // namespace velmor::mapgis
