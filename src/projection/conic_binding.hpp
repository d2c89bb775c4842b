// What the bindings of the two conic projections share: their parameter list and the
// reading of the cone parameters and the reference system from a call.
#pragma once

#include <vector>

#include "conic_parameters.hpp"
#include "core/kit.hpp"
#include "projection_binding.hpp"

namespace velmor::projection::conic_binding {

enum Arg { Cls, Longitude, Latitude, CentralMeridian, OriginLatitude, Parallel1, Parallel2, X, Y, Crs };

// (cls, longitude, latitude, centralMeridian, originLatitude, parallel1, parallel2, x,
// y, crs) with their declared types and defaults.
std::vector<kit::Param> parameters();

ConeParameters cone_parameters(const kit::Call& call);

// The record cls.datum[crs] once crs is known to be one of its keys; a crs that is
// not raises "Invalid [crs] parameter.". The cone parameters are checked in between,
// as the operation checks them after the key and before it reads the record.
Ref checked_record(const kit::Call& call, const ConeParameters& cone);

inline double float_value(const kit::Call& call, Arg i) { return PyFloat_AS_DOUBLE(call.arg(i)); }

// The direction both conics take: forward when longitude and latitude are given, else
// inverse when x and y are, else "Invalid parameter.". Each direction answers the
// operation's result.
template <class Forward, class Inverse>
Ref project(const kit::Call& call, Forward forward, Inverse inverse) {
    if (!call.is_none(Longitude) && !call.is_none(Latitude))
        return forward(float_value(call, Longitude), float_value(call, Latitude));
    if (!call.is_none(X) && !call.is_none(Y)) return inverse(float_value(call, X), float_value(call, Y));
    kit::raise_exception("Invalid parameter.");
}

// The result of a native projection: its pair of floats.
inline Ref result_of(const PlanePoint& p) { return float_pair(p.x, p.y); }
inline Ref result_of(const GeographicPoint& g) { return float_pair(g.longitude, g.latitude); }

// The documentation lines of the parameters and result the two conics share.
#define CONIC_PARAMETER_DOC                                          \
    ":param longitude: 正算输入的经度（十进制度）\n"                \
    ":param latitude: 正算输入的纬度（十进制度）\n"                 \
    ":param centralMeridian: 中央经线（十进制度）\n"                \
    ":param originLatitude: 原点纬度（十进制度）\n"                 \
    ":param parallel1: 第一标准纬线（十进制度）\n"                  \
    ":param parallel2: 第二标准纬线（十进制度）\n"                  \
    ":param x: 反算输入的东向坐标（米）\n"                          \
    ":param y: 反算输入的北向坐标（米）\n"                          \
    ":param crs: 坐标系在 datum 表中的键\n"                         \
    ":return: 正算返回 (x, y)（米）；反算返回 (经度, 纬度)（十进制度）"

}  // namespace velmor::projection::conic_binding
