#ifndef KV_GE_SURFACES_INTERSECTION_H
#define KV_GE_SURFACES_INTERSECTION_H

// The result record of the surface/surface intersector, a plain value that the replay operators
// copy. It refers to its curves by raw pointer: they belong to the intersector until released.

#include <cstdint>
#include <limits>

#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"

class KvGeCurve2d;
class KvGeCurve3d;

// overlap set: the two surfaces coincide; otherwise a curve when curve is set, else a point at
// uv0 / uv1. The default record (as the results array grows) has infinite uv coordinates.
struct KvGeSurfacesIntersection {
  KvGePoint2d uv0{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  KvGePoint2d uv1{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  KvGeCurve3d* curve = nullptr;
  KvGeRange curveRange{1e100, -1e100};
  KvGeCurve2d* uvCurve0 = nullptr;
  KvGeCurve2d* uvCurve1 = nullptr;
  KvGeRange uvRange0{1e100, -1e100};
  KvGeRange uvRange1{1e100, -1e100};
  uint8_t flag0 = 0;
  uint8_t flag1 = 0;
  uint8_t overlap = 0;

  bool isOverlap() const { return overlap != 0; }
  bool isCurve() const { return overlap == 0 && curve != nullptr; }
  bool isPoint() const { return overlap == 0 && curve == nullptr; }

  static KvGeSurfacesIntersection makePoint(const KvGePoint2d& uv0, const KvGePoint2d& uv1);
  static KvGeSurfacesIntersection makeCurve(KvGeCurve3d* curve, const KvGeRange& curveRange,
                                            KvGeCurve2d* uvCurve0, const KvGeRange& uvRange0,
                                            bool flag0, KvGeCurve2d* uvCurve1,
                                            const KvGeRange& uvRange1, bool flag1);
  static KvGeSurfacesIntersection makeOverlap();
  void swapSides();
};

#endif  // KV_GE_SURFACES_INTERSECTION_H
