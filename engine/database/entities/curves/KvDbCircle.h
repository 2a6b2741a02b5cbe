// The CIRCLE entity: a full circle given by a world center, a radius and a normal, with a
// thickness. Its parameter is the angle in the OCS plane from the OCS x axis, 0 to 2 pi.
#ifndef KV_DB_CIRCLE_H
#define KV_DB_CIRCLE_H

#include "KvDbBuiltinEntityMembers.h"
#include "KvDbCurve.h"

class KvGePlane;
class KvDbCircle : public KvDbCurve {
  KV_DB_DECLARE_BUILTIN_ENTITY_IN_BLOCK(KvDbCircle)

  KvDbCircle();

  KvGePoint3d fetchCenter() const;
  void putCenter(const KvGePoint3d& center);
  double fetchRadius() const;
  // Stored as given.
  void putRadius(double radius);
  KvGeVector3d fetchNormal() const;
  // eInvalidInput (raised) for a vector not longer than 1e-10; stored made unit.
  void putNormal(const KvGeVector3d& normal);
  double fetchThickness() const;
  void putThickness(double thickness);

  KvResult curveIsClosed(bool& closed) const override;
  KvResult curveIsPeriodic(bool& periodic) const override;
  KvResult paramOfStart(double& param) const override;
  KvResult paramOfEnd(double& param) const override;
  KvResult pointOfStart(KvGePoint3d& point) const override;
  KvResult pointOfEnd(KvGePoint3d& point) const override;
  KvResult pointFromParam(double param, KvGePoint3d& point) const override;
  // eInvalidInput for a point off the circle's plane or at its center; the distance from the
  // center plays no part.
  KvResult paramFromPoint(const KvGePoint3d& point, double& param) const override;
  KvResult distFromParam(double param, double& dist) const override;
  // eInvalidInput for a radius within 1e-10 of 0.
  KvResult paramFromDist(double dist, double& param) const override;
  KvResult firstDerivAtParam(double param, KvGeVector3d& deriv) const override;
  KvResult secondDerivAtParam(double param, KvGeVector3d& deriv) const override;
  KvResult areaOf(double& area) const override;
  // The full circular arc from the OCS x axis, 0 to 2 pi.
  KvResult toGeCurve(std::unique_ptr<KvGeCurve3d>& curve) const override;
  // A closed circular arc's center, radius and normal; the normal and tolerance arguments play
  // no part. eWrongObjectType, nothing changed, for an open arc or another kind.
  KvResult fromGeCurve(const KvGeCurve3d& curve, const KvGeVector3d* normal,
                       const KvGeTolerance& tol) override;

  // eCannotScaleNonUniformly, changing nothing, for a matrix that would make an ellipse.
  KvResult transformBy(const KvGeMatrix3d& matrix);
  // The public transform (transformEntity) of the entity base lands here.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override { return transformBy(matrix); }
  // The plane through the center with the normal; planarity 1 (planar).
  KvResult planeOf(KvGePlane& plane, int32_t& planarity) const;
  KvResult fetchPlane(KvGePlane& plane, int32_t& planarity) const override {
    return planeOf(plane, planarity);
  }
  // A transformed duplicate; for a matrix the circle cannot follow, an ellipse with the
  // circle's properties (a line at the center when the ellipse refuses the definition). The
  // circle is unchanged.
  KvResult copyTransformedBy(const KvGeMatrix3d& matrix, KvSmartPtr<KvDbEntity>& copy) const;
  KvResult copyTransformed(const KvGeMatrix3d& matrix,
                           KvSmartPtr<KvDbEntity>& copy) const override {
    return copyTransformedBy(matrix, copy);
  }

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;

 protected:
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;
};

#endif  // KV_DB_CIRCLE_H
