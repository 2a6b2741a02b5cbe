#include "KvGeIntersectionRecord.h"

#include <utility>

KvGeIntersectionRecord KvGeIntersectionRecord::curvePairPoint(double t1, double t2,
                                                              const KvGeRange& r1,
                                                              const KvGeRange& r2) {
  KvGeIntersectionRecord r;
  r.param1 = KvGePoint2d(t1, 0.0);
  r.param2 = KvGePoint2d(t2, 0.0);
  r.range = kvgeUnboundedRange;
  r.range1 = r1;
  r.range2 = r2;
  return r;
}

KvGeIntersectionRecord KvGeIntersectionRecord::curveSurfacePoint(double t, const KvGePoint2d& uv,
                                                                 const KvGeRange& r1) {
  KvGeIntersectionRecord r;
  r.param1 = KvGePoint2d(t, 0.0);
  r.param2 = uv;
  r.range = kvgeUnboundedRange;
  r.range1 = r1;
  r.range2 = kvgeUnboundedRange;
  return r;
}

KvGeIntersectionRecord KvGeIntersectionRecord::surfacePairPoint(const KvGePoint2d& uv1,
                                                                const KvGePoint2d& uv2) {
  KvGeIntersectionRecord r;
  r.param1 = uv1;
  r.param2 = uv2;
  r.range = kvgeUnboundedRange;
  r.range1 = kvgeUnboundedRange;
  r.range2 = kvgeUnboundedRange;
  return r;
}

KvGeIntersectionRecord KvGeIntersectionRecord::curvePairOverlap(const KvGeRange& r1,
                                                                const KvGeRange& r2, bool rev) {
  KvGeIntersectionRecord r;
  r.dim = 1;
  r.range = kvgeUnboundedRange;
  r.range1 = r1;
  r.range2 = r2;
  r.reversed = rev;
  return r;
}

KvGeIntersectionRecord KvGeIntersectionRecord::curveSurfaceOverlap(const KvGeRange& r1,
                                                                   KvGeCurve2d* c2,
                                                                   const KvGeRange& r2, bool rev) {
  KvGeIntersectionRecord r;
  r.dim = 1;
  r.range = kvgeUnboundedRange;
  r.range1 = r1;
  r.curve2 = c2;
  r.range2 = r2;
  r.reversed = rev;
  return r;
}

KvGeIntersectionRecord KvGeIntersectionRecord::surfacePairOverlap(
    KvGeCurve3d* c, const KvGeRange& range, KvGeCurve2d* c1, const KvGeRange& r1, KvGeCurve2d* c2,
    const KvGeRange& r2, bool rev1, bool rev2) {
  KvGeIntersectionRecord r;
  r.dim = 1;
  r.curve = c;
  r.range = range;
  r.curve1 = c1;
  r.range1 = r1;
  r.curve2 = c2;
  r.range2 = r2;
  r.reversed1 = rev1;
  r.reversed2 = rev2;
  return r;
}

KvGeIntersectionRecord KvGeIntersectionRecord::coincidence() {
  KvGeIntersectionRecord r;
  r.dim = 2;
  r.range = kvgeUnboundedRange;
  r.range1 = kvgeUnboundedRange;
  r.range2 = kvgeUnboundedRange;
  return r;
}

KvGeIntersectionRecord KvGeIntersectionRecord::fromSurfacePairResult(
    const KvGeSurfacesIntersection& result, bool swap) {
  KvGeIntersectionRecord r;
  if (result.isOverlap())
    r = coincidence();
  else if (result.curve)
    r = surfacePairOverlap(result.curve, result.curveRange, result.uvCurve0, result.uvRange0,
                           result.uvCurve1, result.uvRange1, result.flag0 != 0, result.flag1 != 0);
  else
    r = surfacePairPoint(result.uv0, result.uv1);
  if (swap) r.swapSides();
  return r;
}

void KvGeIntersectionRecord::swapSides() {
  std::swap(param1, param2);
  std::swap(range1, range2);
  std::swap(reversed1, reversed2);
  std::swap(curve1, curve2);
}

KvArray<KvGeIntersectionRecord> kvgeIntersectionsFromCurvePairResults(
    const KvArray<KvGeCurvesIntersection>& results, bool swap) {
  KvArray<KvGeIntersectionRecord> out;
  out.reserve(results.length());
  for (const KvGeCurvesIntersection& result : results) {
    KvGeIntersectionRecord r =
        result.isOverlap ? KvGeIntersectionRecord::curvePairOverlap(result.range0, result.range1,
                                                                    result.isReversed)
                         : KvGeIntersectionRecord::curvePairPoint(result.param0, result.param1,
                                                                  result.range0, result.range1);
    if (swap) r.swapSides();
    out.append(r);
  }
  return out;
}

KvArray<KvGeIntersectionRecord> kvgeIntersectionsFromCurveSurfaceResults(
    const KvArray<KvGeCurveSurfaceIntersection>& results, bool swap) {
  KvArray<KvGeIntersectionRecord> out;
  out.reserve(results.length());
  for (const KvGeCurveSurfaceIntersection& result : results) {
    KvGeIntersectionRecord r =
        result.uvCurve
            ? KvGeIntersectionRecord::curveSurfaceOverlap(result.range, result.uvCurve,
                                                          result.uvRange, result.reversed)
            : KvGeIntersectionRecord::curveSurfacePoint(result.param, result.uv, result.range);
    if (swap) r.swapSides();
    out.append(r);
  }
  return out;
}

KvArray<KvGeIntersectionRecord> kvgeIntersectionsFromSurfacePairResults(
    const KvArray<KvGeSurfacesIntersection>& results, bool swap) {
  KvArray<KvGeIntersectionRecord> out;
  out.reserve(results.length());
  for (const KvGeSurfacesIntersection& result : results)
    out.append(KvGeIntersectionRecord::fromSurfacePairResult(result, swap));
  return out;
}
