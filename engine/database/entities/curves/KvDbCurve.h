// The base of every curve entity: parameters, points, distances and derivatives along the curve.
#ifndef KV_DB_CURVE_H
#define KV_DB_CURVE_H

#include <memory>

#include "KvArray.h"
#include "KvDbEntity.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvResult.h"
#include "KvRxClass.h"

class KvDbEntityImpl;
class KvDbSpline;
class KvGeCurve3d;
class KvGePlane;
class KvGeEntity3d;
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

  // The heavier operations go to the curve protocol extension (KvDbCurvePE) of the curve's
  // class and answer with its result; without one, eNotImplementedYet. New entities are owned
  // by the caller through the arrays and pointers.
  virtual KvResult closestPointToAlong(const KvGePoint3d& given, const KvGeVector3d& direction,
                                       KvGePoint3d& onCurve, bool extend) const;
  virtual KvResult closestPointTo(const KvGePoint3d& given, KvGePoint3d& onCurve,
                                  bool extend) const;
  virtual KvResult convertToSpline(KvSmartPtr<KvDbSpline>& spline) const;
  virtual KvResult extendToPoint(bool extendStart, const KvGePoint3d& toPoint);
  virtual KvResult extendToParam(double param);
  virtual KvResult orthoProjectedCurve(const KvGePlane& plane,
                                       KvSmartPtr<KvDbCurve>& projected) const;
  virtual KvResult projectedCurve(const KvGePlane& plane, const KvGeVector3d& direction,
                                  KvSmartPtr<KvDbCurve>& projected) const;
  virtual KvResult offsetCurves(double distance, KvArray<KvSmartPtr<KvDbEntity>>& curves) const;
  virtual KvResult offsetCurvesGivenPlaneNormal(const KvGeVector3d& normal, double distance,
                                                KvArray<KvSmartPtr<KvDbEntity>>& curves) const;
  virtual KvResult splitCurvesAtPoints(const KvArray<KvGePoint3d>& points,
                                       KvArray<KvSmartPtr<KvDbEntity>>& curves) const;
  // Splines and helices split themselves without an extension.
  virtual KvResult splitCurvesAtParams(const KvArray<double>& params,
                                       KvArray<KvSmartPtr<KvDbEntity>>& curves) const;
  // A new geometry curve of the same points whose parameters are the curve's own, owned by the
  // caller; eNotImplementedYet for a class without one.
  virtual KvResult toGeCurve(std::unique_ptr<KvGeCurve3d>& curve) const;
  // Takes the points of a geometry curve of the matching kind (open for write); eWrongObjectType
  // and no change for another kind, eNotImplementedYet for a class without the conversion. The
  // normal and the tolerance serve classes that need a plane or a fit.
  virtual KvResult fromGeCurve(const KvGeCurve3d& curve, const KvGeVector3d* normal,
                               const KvGeTolerance& tol);

  // A new curve entity of the kind that holds the geometry: a closed circular arc a circle, an
  // open one an arc, then ellipse, xline, line, ray, 3D polyline and spline; a composite curve
  // the first of a 3D and a lightweight polyline that takes it, else a 2D polyline. The entity's
  // fromGeCurve answers with the normal and the tolerance, and the entity is handed over even
  // when it refuses; any other kind (surfaces among them) gives eNotImplementedYet and no entity.
  static KvResult createFromGeCurve(const KvGeEntity3d& geometry, KvSmartPtr<KvDbCurve>& curve,
                                    const KvGeVector3d* normal, const KvGeTolerance& tol);

 protected:
  // Takes ownership of the implementation.
  explicit KvDbCurve(KvDbEntityImpl* impl);
};

using KvDbCurvePtr = KvSmartPtr<KvDbCurve>;

// The protocol extension an application may attach to "AcDbCurve" or a curve class for the
// heavier curve operations; none is attached by this program.
class KvDbCurvePE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbCurvePE)

 public:
  // Each receives the curve first, then the arguments of the curve operation of the same name.
  virtual KvResult orthoProjectedCurve(const KvDbCurve* curve, const KvGePlane& plane,
                                       KvSmartPtr<KvDbCurve>& projected) = 0;
  virtual KvResult projectedCurve(const KvDbCurve* curve, const KvGePlane& plane,
                                  const KvGeVector3d& direction,
                                  KvSmartPtr<KvDbCurve>& projected) = 0;
  virtual KvResult offsetCurves(const KvDbCurve* curve, double distance,
                                KvArray<KvSmartPtr<KvDbEntity>>& curves) = 0;
  virtual KvResult offsetCurvesGivenPlaneNormal(const KvDbCurve* curve, const KvGeVector3d& normal,
                                                double distance,
                                                KvArray<KvSmartPtr<KvDbEntity>>& curves) = 0;
  virtual KvResult splitCurvesAtPoints(const KvDbCurve* curve, const KvArray<KvGePoint3d>& points,
                                       KvArray<KvSmartPtr<KvDbEntity>>& curves) = 0;
  virtual KvResult splitCurvesAtParams(const KvDbCurve* curve, const KvArray<double>& params,
                                       KvArray<KvSmartPtr<KvDbEntity>>& curves) = 0;
  virtual KvResult extendToPoint(KvDbCurve* curve, bool extendStart,
                                 const KvGePoint3d& toPoint) = 0;
  virtual KvResult extendToParam(KvDbCurve* curve, double param) = 0;
  virtual KvResult convertToSpline(const KvDbCurve* curve, KvSmartPtr<KvDbSpline>& spline) = 0;
  virtual KvResult closestPointToAlong(const KvDbCurve* curve, const KvGePoint3d& given,
                                       const KvGeVector3d& direction, KvGePoint3d& onCurve,
                                       bool extend) = 0;
  virtual KvResult closestPointTo(const KvDbCurve* curve, const KvGePoint3d& given,
                                  KvGePoint3d& onCurve, bool extend) = 0;
};

// The curve's extension for KvDbCurvePE, or null (also for a null curve).
KvSmartPtr<KvDbCurvePE> kvdbCurveExtension(const KvDbCurve* curve);

#endif  // KV_DB_CURVE_H
