// Numbering of the 6-degree and 3-degree zones of the transverse Mercator family.
//
// Zones run eastward around the globe from the meridian 0, so a western longitude
// falls into one of the high numbers, whose central meridians are reported as
// negative longitudes. A boundary longitude belongs to the zone east of it.
#pragma once

#include <string>
#include <string_view>

namespace velmor::projection {

// Callers pass `three_degree` = (zoneCode == 3): any other width means 6-degree zones.

// The number of the zone holding `longitude` (decimal degrees, -180..+180): 1..60 for
// 6-degree zones, 1..120 for 3-degree zones. Throws the longitude range error.
long long zone_number(double longitude, bool three_degree);

// The central meridian of a zone. 3-degree zones answer an integer, 6-degree zones a
// float; `is_integer` tells which member holds it.
struct CentralMeridian {
    bool is_integer;
    long long integer;
    double real;
};

// Throws the zone range error (1..120 or 1..60) for a zone number out of range.
CentralMeridian central_meridian_of_zone(long long zone, bool three_degree);

// The range error of a zone number too large for a machine integer, named by its text.
[[noreturn]] void fail_zone_out_of_range(std::string_view zone_text, bool three_degree);

// "Invalid [longitude: {}] parameter. Should be between -180 and +180."
[[noreturn]] void fail_longitude_out_of_range(double longitude);

}  // namespace velmor::projection
