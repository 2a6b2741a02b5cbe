// The unbounded linear entities: the construction line XLINE, infinite both ways, and the RAY,
// infinite one way from its base point. Both hold a base point and a direction; the parameter t
// stands for base point + t * direction. The direction is kept as read from a file (no unit
// length enforced); putDirection, a transformation and fromGeCurve store a unit vector.
#ifndef KV_DB_XLINE_H
#define KV_DB_XLINE_H

#include "KvDbBuiltinEntityMembers.h"
#include "KvDbCurve.h"

class KvGePlane;

class KvDbXline : public KvDbCurve {
  KV_DB_DECLARE_BUILTIN_ENTITY(KvDbXline)

  KvDbXline();

  KvGePoint3d fetchBasePoint() const;
  void putBasePoint(const KvGePoint3d& point);
  KvGeVector3d fetchDirection() const;
  // Stores the unit copy; a zero vector goes to the geometry error callback.
  void putDirection(const KvGeVector3d& direction);

  // Not closed, no start and no end (eNotApplicable).
  KvResult curveIsClosed(bool& closed) const override;
  KvResult paramOfStart(double& param) const override;
  KvResult paramOfEnd(double& param) const override;
  KvResult pointOfStart(KvGePoint3d& point) const override;
  KvResult pointOfEnd(KvGePoint3d& point) const override;
  KvResult pointFromParam(double param, KvGePoint3d& point) const override;
  // eInvalidInput for a point off the line; the base point has parameter 0.
  KvResult paramFromPoint(const KvGePoint3d& point, double& param) const override;
  KvResult distFromParam(double param, double& dist) const override;
  KvResult paramFromDist(double dist, double& param) const override;
  KvResult firstDerivAtParam(double param, KvGeVector3d& deriv) const override;
  KvResult secondDerivAtParam(double param, KvGeVector3d& deriv) const override;
  KvResult areaOf(double& area) const override;
  // eNotImplementedYet: nothing changes.
  KvResult reverseDirection() override;
  KvResult toGeCurve(std::unique_ptr<KvGeCurve3d>& curve) const override;
  // From an unbounded geometry line; eWrongObjectType for any other curve.
  KvResult fromGeCurve(const KvGeCurve3d& curve, const KvGeVector3d* normal,
                       const KvGeTolerance& tol) override;

  // The base point follows the matrix, the direction is transformed as a vector and made unit.
  KvResult transformBy(const KvGeMatrix3d& matrix);
  // The public transform (transformEntity) of the entity base lands here.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override { return transformBy(matrix); }
  // A plane through the base point that holds the line; planarity 2 (linear).
  KvResult planeOf(KvGePlane& plane, int32_t& planarity) const;
  KvResult fetchPlane(KvGePlane& plane, int32_t& planarity) const override {
    return planeOf(plane, planarity);
  }
  // eInvalidExtents: an unbounded entity has none.
  KvResult geometricExtents(KvGeExtents3d& extents) const override;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  // Nothing at all for Release 12 and older, which have no such entity.
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  // Release 12 and older: its Release 12 explode, a zero-length LINE at the base point.
  void replacementForSave(KvDb::DwgVersion version, int32_t maintenanceRelease,
                          KvSmartPtr<KvDbObject>& replacement, KvDbObjectId& replacementId,
                          bool& keepData) const override;

 protected:
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;
};

class KvDbRay : public KvDbCurve {
  KV_DB_DECLARE_BUILTIN_ENTITY(KvDbRay)

  KvDbRay();

  KvGePoint3d fetchBasePoint() const;
  void putBasePoint(const KvGePoint3d& point);
  KvGeVector3d fetchDirection() const;
  // Stores the unit copy; a zero vector goes to the geometry error callback.
  void putDirection(const KvGeVector3d& direction);

  // Starts at the base point (parameter 0) and has no end (eNotApplicable).
  KvResult curveIsClosed(bool& closed) const override;
  KvResult paramOfStart(double& param) const override;
  KvResult paramOfEnd(double& param) const override;
  KvResult pointOfStart(KvGePoint3d& point) const override;
  KvResult pointOfEnd(KvGePoint3d& point) const override;
  // eInvalidInput behind the start (a parameter below -1e-10).
  KvResult pointFromParam(double param, KvGePoint3d& point) const override;
  // eInvalidInput for a point off the ray or behind its start.
  KvResult paramFromPoint(const KvGePoint3d& point, double& param) const override;
  KvResult distFromParam(double param, double& dist) const override;
  KvResult paramFromDist(double dist, double& param) const override;
  KvResult firstDerivAtParam(double param, KvGeVector3d& deriv) const override;
  KvResult secondDerivAtParam(double param, KvGeVector3d& deriv) const override;
  KvResult areaOf(double& area) const override;
  // eNotImplementedYet: nothing changes.
  KvResult reverseDirection() override;
  KvResult toGeCurve(std::unique_ptr<KvGeCurve3d>& curve) const override;
  // From a geometry ray; eWrongObjectType for any other curve.
  KvResult fromGeCurve(const KvGeCurve3d& curve, const KvGeVector3d* normal,
                       const KvGeTolerance& tol) override;

  KvResult transformBy(const KvGeMatrix3d& matrix);
  // The public transform (transformEntity) of the entity base lands here.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override { return transformBy(matrix); }
  KvResult planeOf(KvGePlane& plane, int32_t& planarity) const;
  KvResult fetchPlane(KvGePlane& plane, int32_t& planarity) const override {
    return planeOf(plane, planarity);
  }
  KvResult geometricExtents(KvGeExtents3d& extents) const override;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  // Groups of the ray's subclass other than 10 and 11 are passed over.
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  void replacementForSave(KvDb::DwgVersion version, int32_t maintenanceRelease,
                          KvSmartPtr<KvDbObject>& replacement, KvDbObjectId& replacementId,
                          bool& keepData) const override;

 protected:
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;
};

using KvDbXlinePtr = KvSmartPtr<KvDbXline>;
using KvDbRayPtr = KvSmartPtr<KvDbRay>;

#endif  // KV_DB_XLINE_H
