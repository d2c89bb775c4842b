// The members of a feature dictionary: their keys and the order each file kind lists
// them in. The one place they are written: getFeature's dictionary, the export's text
// written from the parts and the export's text written from a dictionary all take them
// from here.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace velmor::mapgis {

enum class FileKind { Line, Point, Polygon };

enum class FeatureKey { Type, SubType, Id, Geometry, Style, Properties, TimeStamp };

// The key texts, in the order of FeatureKey.
struct FeatureKeyText {
    const char* text;
};
inline constexpr FeatureKeyText feature_key_texts[] = {{"type"},  {"subType"},    {"id"},       {"geometry"},
                                                       {"style"}, {"properties"}, {"timeStamp"}};

constexpr std::size_t key_index(FeatureKey key) { return static_cast<std::size_t>(key); }
constexpr std::string_view key_text(FeatureKey key) { return feature_key_texts[key_index(key)].text; }

namespace detail {
inline constexpr FeatureKey line_keys[] = {FeatureKey::Type,  FeatureKey::Id,         FeatureKey::Geometry,
                                           FeatureKey::Style, FeatureKey::Properties, FeatureKey::TimeStamp};
inline constexpr FeatureKey point_keys[] = {FeatureKey::Type,     FeatureKey::SubType,   FeatureKey::Id,
                                            FeatureKey::Geometry, FeatureKey::TimeStamp, FeatureKey::Style,
                                            FeatureKey::Properties};
}  // namespace detail

// The keys of a feature dictionary of `kind`, in order (a polygon's as a line's).
constexpr std::span<const FeatureKey> feature_keys(FileKind kind) {
    if (kind == FileKind::Point) return detail::point_keys;
    return detail::line_keys;
}

}  // namespace velmor::mapgis
