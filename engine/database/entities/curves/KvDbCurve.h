// The base of every curve entity: parameters, points, distances and derivatives along the curve.
#ifndef KV_DB_CURVE_H
#define KV_DB_CURVE_H

#include <memory>

#include "KvDbEntity.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvResult.h"
#include "KvRxClass.h"

class KvDbEntityImpl;
class KvGeCurve3d;
struct KvGeTolerance;

// The curve operations answer with result codes and do not throw, apart from the access checks
// (each needs the curve open for read, reverseDirection open for write). A parameter or point
// off the curve gives eInvalidInput; an operation the class lacks gives eNotImplementedYet.
class KvDbCurve : public KvDbEntity {
 public:
  // Registered as "AcDbCurve" under "AcDbEntity", appeared in version 19; abstract: its
  // pseudo-constructor creates nothing.
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  // The curve itself for "AcDbCurve"; else the extension the "AcDbCurve" class holds for the
  // asked class; else the entity's answer.
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbCurve> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbCurve>::fromObject(object);
  }

  // Whether start and end point coincide within 1e-10 (a failing query leaves the origin).
  virtual KvResult curveIsClosed(bool& closed) const;
  virtual KvResult curveIsPeriodic(bool& periodic) const;
  virtual KvResult paramOfStart(double& param) const = 0;
  virtual KvResult paramOfEnd(double& param) const = 0;
  virtual KvResult pointOfStart(KvGePoint3d& point) const = 0;
  virtual KvResult pointOfEnd(KvGePoint3d& point) const = 0;
  virtual KvResult pointFromParam(double param, KvGePoint3d& point) const = 0;
  virtual KvResult paramFromPoint(const KvGePoint3d& point, double& param) const = 0;
  virtual KvResult distFromParam(double param, double& dist) const = 0;
  virtual KvResult paramFromDist(double dist, double& param) const = 0;
  virtual KvResult distFromPoint(const KvGePoint3d& point, double& dist) const;
  virtual KvResult pointFromDist(double dist, KvGePoint3d& point) const;
  virtual KvResult firstDerivAtPoint(const KvGePoint3d& point, KvGeVector3d& deriv) const;
  virtual KvResult firstDerivAtParam(double param, KvGeVector3d& deriv) const = 0;
  virtual KvResult secondDerivAtPoint(const KvGePoint3d& point, KvGeVector3d& deriv) const;
  virtual KvResult secondDerivAtParam(double param, KvGeVector3d& deriv) const;
  virtual KvResult areaOf(double& area) const;
  virtual KvResult reverseDirection();
  // A new geometry curve of the same points whose parameters are the curve's own, owned by the
  // caller; eNotImplementedYet for a class without one.
  virtual KvResult toGeCurve(std::unique_ptr<KvGeCurve3d>& curve) const;
  // Takes the points of a geometry curve of the matching kind (open for write); eWrongObjectType
  // and no change for another kind, eNotImplementedYet for a class without the conversion. The
  // normal and the tolerance serve classes that need a plane or a fit.
  virtual KvResult fromGeCurve(const KvGeCurve3d& curve, const KvGeVector3d* normal,
                               const KvGeTolerance& tol);

 protected:
  // Takes ownership of the implementation.
  explicit KvDbCurve(KvDbEntityImpl* impl);
};

using KvDbCurvePtr = KvSmartPtr<KvDbCurve>;

// The protocol extension an application may attach to "AcDbCurve" or a curve class for the
// heavier curve operations; none is attached by this program.
class KvDbCurvePE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbCurvePE)
};

// The curve's extension for KvDbCurvePE, or null (also for a null curve).
KvSmartPtr<KvDbCurvePE> kvdbCurveExtension(const KvDbCurve* curve);

#endif  // KV_DB_CURVE_H
