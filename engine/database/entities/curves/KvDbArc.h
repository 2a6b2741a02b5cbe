// The ARC entity: a circular arc, counter-clockwise about the normal from the start to the end
// angle (radians in the OCS of the normal, from its x axis). Center, radius, normal and
// thickness behave as the circle's.
#ifndef KV_DB_ARC_H
#define KV_DB_ARC_H

#include "KvDbBuiltinEntityMembers.h"
#include "KvDbCurve.h"

class KvGePlane;
class KvDbArc : public KvDbCurve {
  KV_DB_DECLARE_BUILTIN_ENTITY_IN_BLOCK(KvDbArc)

  KvDbArc();

  KvGePoint3d fetchCenter() const;
  void putCenter(const KvGePoint3d& center);
  double fetchRadius() const;
  void putRadius(double radius);
  KvGeVector3d fetchNormal() const;
  // eInvalidInput (raised) for a vector not longer than 1e-10; stored made unit.
  void putNormal(const KvGeVector3d& normal);
  double fetchThickness() const;
  void putThickness(double thickness);
  double fetchStartAngle() const;
  double fetchEndAngle() const;
  // Into [0, 2 pi); a negative whole turn becomes 2 pi. Values read from files are kept as read.
  void putStartAngle(double angle);
  void putEndAngle(double angle);

  KvResult curveIsClosed(bool& closed) const override;
  KvResult paramOfStart(double& param) const override;
  // The end angle moved into [start, start + 2 pi).
  KvResult paramOfEnd(double& param) const override;
  KvResult pointOfStart(KvGePoint3d& point) const override;
  KvResult pointOfEnd(KvGePoint3d& point) const override;
  KvResult pointFromParam(double param, KvGePoint3d& point) const override;
  KvResult paramFromPoint(const KvGePoint3d& point, double& param) const override;
  KvResult distFromParam(double param, double& dist) const override;
  // eInvalidInput for a radius within 1e-10 of 0.
  KvResult paramFromDist(double dist, double& param) const override;
  KvResult firstDerivAtParam(double param, KvGeVector3d& deriv) const override;
  KvResult secondDerivAtParam(double param, KvGeVector3d& deriv) const override;
  // The area between the arc and its chord.
  KvResult areaOf(double& area) const override;
  // Turns the normal over and the angles with it; the arc covers the same points.
  KvResult reverseDirection() override;
  // The circular arc from the OCS x axis over paramOfStart to paramOfEnd.
  KvResult toGeCurve(std::unique_ptr<KvGeCurve3d>& curve) const override;
  // An open circular arc, its angles measured from the OCS x axis of its normal. A normal
  // opposite to the curve's turns the arc over (same points, angles pi - end and pi - start);
  // one that is neither the curve's nor its opposite gives eInvalidInput. eWrongObjectType for a
  // closed arc or another kind. Nothing changes on failure.
  KvResult fromGeCurve(const KvGeCurve3d& curve, const KvGeVector3d* normal,
                       const KvGeTolerance& tol) override;

  KvResult transformBy(const KvGeMatrix3d& matrix);
  // The public transform (transformEntity) of the entity base lands here.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override { return transformBy(matrix); }
  // The plane through the center with the normal; planarity 1 (planar).
  KvResult planeOf(KvGePlane& plane, int32_t& planarity) const;
  KvResult fetchPlane(KvGePlane& plane, int32_t& planarity) const override {
    return planeOf(plane, planarity);
  }
  // Whatever part is asked for, a copy of the whole arc.
  KvSmartPtr<KvDbEntity> subentObjectDefault(const KvDbFullSubentPath& path) const override;
  // A transformed duplicate; for a matrix the arc cannot follow, an elliptical arc over the same
  // angles with the arc's properties (a line from its start to its end point when the ellipse
  // refuses the definition). The arc is unchanged.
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

#endif  // KV_DB_ARC_H
