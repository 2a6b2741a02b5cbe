// Curve entities as geometry-kernel curves, plane tests of planar curve entities and the loop
// store that groups converted curves into closed planar loops for region and face building.
#ifndef MODELER_GEOMETRY_UTILS_VZ_H
#define MODELER_GEOMETRY_UTILS_VZ_H

#include <list>

#include "KvArray.h"
#include "KvDbCurve.h"
#include "KvGeTolerance.h"
#include "KvResult.h"

class KvDb2dPolyline;
class KvDb3dPolyline;
class KvDbEntity;
class KvDbPolyline;
class KvGeCurve3d;
class KvGePlane;
class KvGePoint3d;

namespace ModelerGeometryUtilsVZ {

// Appends the curve's geometry curves (owned by the caller); what curves held before stays.
// The start and end outputs, where given, receive the entity's end points. eInvalidInput for a
// null curve or one of another kind, eDegenerateGeometry for a polyline without vertices; on
// either nothing is appended and no point written.
KvResult convertCurveToGe(KvArray<KvGeCurve3d*>& curves, const KvDbCurvePtr& curve,
                          KvGePoint3d* start, KvGePoint3d* end);
// One line segment or circular arc per segment; each segment runs from its own vertex to the
// next. A vertex that is not a KvDb2dVertex raises KvError_NotThatKindOfClass.
void convert2dPolylineToGe(KvArray<KvGeCurve3d*>& curves, const KvDb2dPolyline* polyline);
// One line segment per segment, the closing one included.
void convert3dPolylineToGe(KvArray<KvGeCurve3d*>& curves, const KvDb3dPolyline* polyline);
// One curve per line or arc segment in vertex order, each from its vertex to the next;
// segments of no length and an open polyline's last vertex give none.
void convertLwPolylineToGe(const KvDbPolyline* polyline, KvArray<KvGeCurve3d*>& curves);

// Whether the curve entity lies in the plane: planar kinds by their own plane (either normal
// sense), the others by their points. Entities of other kinds, and null, never.
bool isCurveInPlane(const KvDbEntity* entity, const KvGePlane& plane, const KvGeTolerance& tol);
// The plane of a lightweight or 2D polyline, circle, ellipse or arc; false, leaving the plane
// unchanged, for any other entity.
bool getPlanarCurvePlane(const KvDbEntity* entity, KvGePlane& plane);

// Owns the curves of its array. Moving hands them over and leaves the source empty, so a store
// filled locally goes into a list without copying or deleting a curve.
struct CurveStore {
  KvArray<KvGeCurve3d*> curves;

  CurveStore() = default;
  CurveStore(CurveStore&& other) noexcept;
  CurveStore& operator=(CurveStore&& other) noexcept;
  CurveStore(const CurveStore&) = delete;
  CurveStore& operator=(const CurveStore&) = delete;
  ~CurveStore();
  // Deletes every curve and empties the array.
  void clear();
};

// Entries in the order appended: the curves of one entity (addCurve) or of one closed loop in
// chain order (addLoops). Only the destructor removes entries.
class LoopStore : public std::list<CurveStore> {
 public:
  virtual ~LoopStore();
  // A non-null entity that is not a curve raises KvError_NotThatKindOfClass; any conversion
  // failure is eInvalidInput and appends nothing. No check that the curves join.
  KvResult addCurve(const KvDbEntity* entity);
  // Chains the entities head to tail (points equal within tol.equalPoint; curves are never
  // reversed) into closed loops, each in the plane of its first planar entity or, lacking one,
  // the plane fitted through its curves. A discontinuity ends processing with eOk; a curve off
  // the loop's plane or a loop with no common plane is eInvalidInput. An unfinished chain is
  // dropped; loops stored before stay.
  KvResult addLoops(const KvArray<KvDbEntity*>& entities, const KvGeTolerance& tol);
};

}  // namespace ModelerGeometryUtilsVZ

#endif  // MODELER_GEOMETRY_UTILS_VZ_H
