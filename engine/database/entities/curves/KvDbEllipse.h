// The ELLIPSE entity: a full ellipse or an elliptical arc in 3D, given by center, major axis,
// minor axis (normal x major axis), the radius ratio and the start and end parameters of the
// point center + major * cos t + minor * sin t. It carries no thickness.
#ifndef KV_DB_ELLIPSE_H
#define KV_DB_ELLIPSE_H

#include "KvDbBuiltinEntityMembers.h"
#include "KvDbCurve.h"
#include "KvGeExtents3d.h"

class KvAuditInfo;
class KvGeMatrix3d;

class KvDbEllipse : public KvDbCurve {
  KV_DB_DECLARE_BUILTIN_ENTITY(KvDbEllipse)

  KvDbEllipse();

  KvGePoint3d fetchCenter() const;
  // The unit axes times their radii.
  KvGeVector3d fetchMajorAxis() const;
  KvGeVector3d fetchMinorAxis() const;
  KvGeVector3d fetchNormal() const;
  double fetchRadiusRatio() const;
  // Geometric angles from the major axis; the start in [0, 2 pi), the end not below it.
  double fetchStartAngle() const;
  double fetchEndAngle() const;
  // Raises eInvalidInput unless the ratio lies in [1e-7, 1.0000000001], normal and major axis
  // are longer than 1e-6 and perpendicular within 1e-6. Angles within 1e-12 of each other make
  // a full ellipse.
  void putEllipse(const KvGePoint3d& center, const KvGeVector3d& normal,
                  const KvGeVector3d& majorAxis, double radiusRatio, double startAngle,
                  double endAngle);

  KvResult curveIsClosed(bool& closed) const override;
  KvResult paramOfStart(double& param) const override;
  KvResult paramOfEnd(double& param) const override;
  KvResult pointOfStart(KvGePoint3d& point) const override;
  KvResult pointOfEnd(KvGePoint3d& point) const override;
  KvResult pointFromParam(double param, KvGePoint3d& point) const override;
  KvResult paramFromPoint(const KvGePoint3d& point, double& param) const override;
  // The arc length from the start to the parameter clamped into the arc.
  KvResult distFromParam(double param, double& dist) const override;
  // eInvalidInput for a length outside the arc.
  KvResult paramFromDist(double dist, double& param) const override;
  KvResult firstDerivAtParam(double param, KvGeVector3d& deriv) const override;
  KvResult secondDerivAtParam(double param, KvGeVector3d& deriv) const override;
  // Closed: pi a b; otherwise the area between the arc and its chord.
  KvResult areaOf(double& area) const override;
  // The same points run the other way: the minor axis and the normal turn over.
  KvResult reverseDirection() override;
  // The elliptical arc of the same axes, radii and parameters.
  KvResult toGeCurve(std::unique_ptr<KvGeCurve3d>& curve) const override;
  // An elliptical arc's geometry; a minor radius longer than the major one swaps the axes (the
  // parameters grow by pi/2, the points stay). eWrongObjectType for another kind, eInvalidInput
  // for a ratio below 1e-7 or a vanishing major radius; nothing changes on failure.
  KvResult fromGeCurve(const KvGeCurve3d& curve, const KvGeVector3d* normal,
                       const KvGeTolerance& tol) override;

  // Raises eInvalidInput when the matrix collapses both axes; the result is made regular again
  // (perpendicular axes, the longer one major).
  KvResult transformBy(const KvGeMatrix3d& matrix);
  // The public transform (transformEntity) of the entity base lands here.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override { return transformBy(matrix); }

  // The exact box of the arc: its end points and the points where a coordinate turns.
  KvResult geometricExtents(KvGeExtents3d& extents) const override;
  // The extents pass (regeneration kind 7) gets the exact box; other passes a polyline through
  // points of the arc (no elliptical-arc geometry class exists to hand to the geometry).
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  // An ordinary load reports an impossible ratio as a host warning and erases the ellipse; a
  // major axis of length 0 raises eInvalidInput.
  void readDwgFields(KvDbDwgFiler& filer) override;
  // DXF of versions before Release 13 has no ellipse: nothing is written for them (the ellipse
  // is exploded before such a save).
  void writeDxf(KvDbDxfFiler& filer) const override;
  // Release 12 has no ellipse: its Release 12 explode takes its place in such a save, a 2D
  // polyline sampled by the host's deviation with at least the curve-segment setting's points to
  // a quarter turn (closed for a whole ellipse).
  void replacementForSave(KvDb::DwgVersion version, int32_t maintenanceRelease,
                          KvSmartPtr<KvDbObject>& replacement, KvDbObjectId& replacementId,
                          bool& keepData) const override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

#endif  // KV_DB_ELLIPSE_H
