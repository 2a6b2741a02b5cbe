// The LINE entity: a segment between two world points, with thickness and normal. Its parameter
// is the distance from the start point, from 0 to the length.
#ifndef KV_DB_LINE_H
#define KV_DB_LINE_H

#include "KvDbBuiltinEntityMembers.h"
#include "KvDbCurve.h"
#include "KvGeExtents3d.h"

class KvGePlane;
class KvDbLine : public KvDbCurve {
  KV_DB_DECLARE_BUILTIN_ENTITY_IN_BLOCK(KvDbLine)

  KvDbLine();

  KvGePoint3d fetchStartPoint() const;
  KvGePoint3d fetchEndPoint() const;
  void putStartPoint(const KvGePoint3d& point);
  void putEndPoint(const KvGePoint3d& point);
  double fetchThickness() const;
  void putThickness(double thickness);
  KvGeVector3d fetchNormal() const;
  // eInvalidInput (raised) for a vector not longer than 1e-10; stored made unit.
  void putNormal(const KvGeVector3d& normal);

  KvResult curveIsClosed(bool& closed) const override;
  KvResult paramOfStart(double& param) const override;
  KvResult paramOfEnd(double& param) const override;
  KvResult pointOfStart(KvGePoint3d& point) const override;
  KvResult pointOfEnd(KvGePoint3d& point) const override;
  // eDegenerateGeometry for a zero-length line; eInvalidInput outside 0 to the length, with the
  // point still computed.
  KvResult pointFromParam(double param, KvGePoint3d& point) const override;
  // eDegenerateGeometry for a zero-length line; eInvalidInput for a point off the segment.
  KvResult paramFromPoint(const KvGePoint3d& point, double& param) const override;
  KvResult distFromParam(double param, double& dist) const override;
  KvResult paramFromDist(double dist, double& param) const override;
  KvResult firstDerivAtParam(double param, KvGeVector3d& deriv) const override;
  KvResult secondDerivAtParam(double param, KvGeVector3d& deriv) const override;
  KvResult areaOf(double& area) const override;
  // Swaps start and end point.
  KvResult reverseDirection() override;
  // A segment from the start point along the unit direction over [0, length]; eInvalidInput for
  // a line not longer than 1e-10.
  KvResult toGeCurve(std::unique_ptr<KvGeCurve3d>& curve) const override;
  // A line segment's end points; the normal given or, without one, a perpendicular of the
  // segment. eWrongObjectType for another kind, eInvalidInput for a normal that is too short to
  // give a direction (a zero-length segment without a normal); nothing changes on failure.
  KvResult fromGeCurve(const KvGeCurve3d& curve, const KvGeVector3d* normal,
                       const KvGeTolerance& tol) override;

  // Both points, then normal and thickness; the extended data follow.
  KvResult transformBy(const KvGeMatrix3d& matrix);
  // The public transform (transformEntity) of the entity base lands here.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override { return transformBy(matrix); }
  // The plane through the start point with the normal; planarity 2 (linear).
  KvResult planeOf(KvGePlane& plane, int32_t& planarity) const;
  KvResult fetchPlane(KvGePlane& plane, int32_t& planarity) const override {
    return planeOf(plane, planarity);
  }
  // The box of the two points, grown by the points moved along the thickness.
  KvResult geometricExtents(KvGeExtents3d& extents) const override;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;

 protected:
  // One polyline of the two points with the line's normal; always complete.
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;
};

using KvDbLinePtr = KvSmartPtr<KvDbLine>;

#endif  // KV_DB_LINE_H
