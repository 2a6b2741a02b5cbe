#ifndef KV_GE_INTERSECTION_RECORD_H
#define KV_GE_INTERSECTION_RECORD_H

// One intersection between side 1 and side 2 of any intersector, whatever the two geometries are
// (2d curve, 3d curve or surface): the form in which intersections are recorded, run again and
// compared. A plain value copied by assignment; it never owns its curves.

#include <cstdint>

#include "KvArray.h"
#include "KvGeCurveSurfaceIntersection.h"
#include "KvGeCurvesIntersection.h"
#include "KvGeIntersectionSettings.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGeSurfacesIntersection.h"

class KvGeCurve2d;
class KvGeCurve3d;

// The option record the intersectors share, under the name the recorded settings go by.
using KvGeIntersectorSettings = KvGeIntersectionSettings;

// A range bound below -1e99 or above 1e99 is an unbounded end, held as -1e100 / 1e100.
inline constexpr KvGeRange kvgeUnboundedRange{-1e100, 1e100};

struct KvGeIntersectionRecord {
  // 0 a point, 1 an overlap (a common piece of curve), 2 the geometries coincide.
  int32_t dim = 0;
  // A side's curve parameter in x (y stays 0), or a surface side's (u, v).
  KvGePoint2d param1{0.0, 0.0};
  KvGePoint2d param2{0.0, 0.0};
  // Of the 3d intersection curve.
  KvGeRange range{1e100, -1e100};
  // A side's parameter range; for a point the range reported with it.
  KvGeRange range1{1e100, -1e100};
  KvGeRange range2{1e100, -1e100};
  // The two sides of an overlap run in opposite directions.
  bool reversed = false;
  // A side's parameter curve of a surface-pair overlap runs against curve.
  bool reversed1 = false;
  bool reversed2 = false;
  // The 3d intersection curve of a surface-pair overlap.
  KvGeCurve3d* curve = nullptr;
  // A side's parameter-space curve of an overlap on a surface.
  KvGeCurve2d* curve1 = nullptr;
  KvGeCurve2d* curve2 = nullptr;

  static KvGeIntersectionRecord curvePairPoint(double t1, double t2, const KvGeRange& r1,
                                               const KvGeRange& r2);
  static KvGeIntersectionRecord curveSurfacePoint(double t, const KvGePoint2d& uv,
                                                  const KvGeRange& r);
  static KvGeIntersectionRecord surfacePairPoint(const KvGePoint2d& uv1, const KvGePoint2d& uv2);
  static KvGeIntersectionRecord curvePairOverlap(const KvGeRange& r1, const KvGeRange& r2,
                                                 bool rev);
  // r1 on the curve; c2 is the overlap's curve in the surface's parameter space over r2.
  static KvGeIntersectionRecord curveSurfaceOverlap(const KvGeRange& r1, KvGeCurve2d* c2,
                                                    const KvGeRange& r2, bool rev);
  static KvGeIntersectionRecord surfacePairOverlap(KvGeCurve3d* c, const KvGeRange& r,
                                                   KvGeCurve2d* c1, const KvGeRange& r1,
                                                   KvGeCurve2d* c2, const KvGeRange& r2, bool rev1,
                                                   bool rev2);
  static KvGeIntersectionRecord coincidence();
  static KvGeIntersectionRecord fromSurfacePairResult(const KvGeSurfacesIntersection& result,
                                                      bool swap);

  // Exchanges what belongs to a side; dim, range, reversed and curve stay.
  void swapSides();
};

// One record per native result, in order, each with its sides swapped when swap is set.
KvArray<KvGeIntersectionRecord> kvgeIntersectionsFromCurvePairResults(
    const KvArray<KvGeCurvesIntersection>& results, bool swap);
KvArray<KvGeIntersectionRecord> kvgeIntersectionsFromCurveSurfaceResults(
    const KvArray<KvGeCurveSurfaceIntersection>& results, bool swap);
KvArray<KvGeIntersectionRecord> kvgeIntersectionsFromSurfacePairResults(
    const KvArray<KvGeSurfacesIntersection>& results, bool swap);

#endif  // KV_GE_INTERSECTION_RECORD_H
