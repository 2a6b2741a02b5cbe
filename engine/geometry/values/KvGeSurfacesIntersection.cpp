#include "KvGeSurfacesIntersection.h"

#include <utility>

KvGeSurfacesIntersection KvGeSurfacesIntersection::makePoint(const KvGePoint2d& uv0,
                                                             const KvGePoint2d& uv1) {
  KvGeSurfacesIntersection r;
  r.uv0 = uv0;
  r.uv1 = uv1;
  return r;
}

KvGeSurfacesIntersection KvGeSurfacesIntersection::makeCurve(
    KvGeCurve3d* curve, const KvGeRange& curveRange, KvGeCurve2d* uvCurve0,
    const KvGeRange& uvRange0, bool flag0, KvGeCurve2d* uvCurve1, const KvGeRange& uvRange1,
    bool flag1) {
  KvGeSurfacesIntersection r;
  r.curve = curve;
  r.curveRange = curveRange;
  r.uvCurve0 = uvCurve0;
  r.uvRange0 = uvRange0;
  r.flag0 = flag0 ? 1 : 0;
  r.uvCurve1 = uvCurve1;
  r.uvRange1 = uvRange1;
  r.flag1 = flag1 ? 1 : 0;
  return r;
}

KvGeSurfacesIntersection KvGeSurfacesIntersection::makeOverlap() {
  KvGeSurfacesIntersection r;
  r.overlap = 1;
  return r;
}

void KvGeSurfacesIntersection::swapSides() {
  std::swap(uv0, uv1);
  std::swap(uvCurve0, uvCurve1);
  std::swap(uvRange0, uvRange1);
  std::swap(flag0, flag1);
}
