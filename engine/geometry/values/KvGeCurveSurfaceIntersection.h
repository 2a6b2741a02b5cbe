#ifndef KV_GE_CURVE_SURFACE_INTERSECTION_H
#define KV_GE_CURVE_SURFACE_INTERSECTION_H

#include <limits>

#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"

class KvGeCurve2d;

// One intersection of a curve with a surface, copied by value. A point result has its surface
// parameters, its curve parameter and, in range, {param, param} or its width; an overlap has uv
// and param at +inf, its curve range in range and its image in the surface's parameter space in
// uvCurve, which is never null for an overlap. The record does not own uvCurve: whoever made
// the result does, until the caller takes it over.
struct KvGeCurveSurfaceIntersection {
  KvGePoint2d uv{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  double param = std::numeric_limits<double>::infinity();
  KvGeRange range{1e100, -1e100};
  // The uv curve runs against the curve.
  bool reversed = false;
  KvGeCurve2d* uvCurve = nullptr;
  KvGeRange uvRange{1e100, -1e100};

  bool isOverlap() const { return uvCurve != nullptr; }
};

#endif  // KV_GE_CURVE_SURFACE_INTERSECTION_H
