// The SPLINE entity: one 3D NURBS curve, defined by control data (degree, knots, control
// points, optional weights) or by fit data (fit points, fit tolerance, end tangents, knot
// parameterisation), remembering which of the two the user works with.
#ifndef KV_DB_SPLINE_H
#define KV_DB_SPLINE_H

#include <memory>

#include "KvArray.h"
#include "KvDbBuiltinEntityMembers.h"
#include "KvDbCurve.h"
#include "KvGeKnotSequence.h"

class KvGeMatrix3d;
class KvGeNurbCurve3d;
class KvGePlane;
class KvDbSplineImpl;

class KvDbSpline : public KvDbCurve {
  KV_DB_DECLARE_BUILTIN_ENTITY(KvDbSpline)

  enum SplineType : int32_t { kFitPoints = 0, kControlPoints = 1 };

  // A fit curve through (0,0,0) and (1,0,0) with both tangents along the x axis.
  KvDbSpline();

  SplineType splineType() const;
  // Type fit points builds fit data from the control points when there is none.
  KvResult setSplineType(SplineType type);
  // 0 chord, 1 square-root chord, 2 uniform, 15 custom, 16 not defined.
  int32_t knotParameterization() const;

  int32_t degree() const;
  int32_t numControlPoints() const;
  // KvError eInvalidIndex outside [0, numControlPoints).
  KvGePoint3d controlPointAt(int32_t index) const;
  int32_t numFitPoints() const;
  KvGePoint3d fitPointAt(int32_t index) const;

  // closed: first and last control point closer than the control-point tolerance; periodic:
  // the end points coincide.
  KvResult nurbsData(int32_t& degree, bool& rational, bool& closed, bool& periodic,
                     KvArray<KvGePoint3d>& controlPoints, KvGeKnotSequence& knots,
                     KvArray<double>& weights, double& controlPointTolerance) const;
  KvResult nurbsData(int32_t& degree, bool& rational, bool& closed, bool& periodic,
                     KvArray<KvGePoint3d>& controlPoints, KvArray<double>& knots,
                     KvArray<double>& weights, double& controlPointTolerance,
                     double& knotTolerance) const;
  // Makes the spline a control-point spline; weights are ignored unless rational. A geometry
  // error (counts, decreasing knots) raises KvError and leaves the spline as it was.
  KvResult setNurbsData(int32_t degree, bool rational, bool closed, bool periodic,
                        const KvArray<KvGePoint3d>& controlPoints, const KvGeKnotSequence& knots,
                        const KvArray<double>& weights, double controlPointTolerance);
  KvResult setNurbsData(int32_t degree, bool rational, bool closed, bool periodic,
                        const KvArray<KvGePoint3d>& controlPoints, const KvArray<double>& knots,
                        const KvArray<double>& weights, double controlPointTolerance,
                        double knotTolerance);
  // A point farther than 1e31 from the origin, or consecutive points farther than 1e16 apart,
  // raise eGeneralModelingFailure before anything changes.
  KvResult setFitData(const KvArray<KvGePoint3d>& fitPoints, int32_t degree, double fitTolerance,
                      const KvGeVector3d& startTangent, const KvGeVector3d& endTangent);
  // eNotApplicable (outputs untouched) for a spline without fit data.
  KvResult fitData(KvArray<KvGePoint3d>& fitPoints, int32_t& degree, double& fitTolerance,
                   bool& tangentsExist, KvGeVector3d& startTangent, KvGeVector3d& endTangent) const;
  // A copy of the spline's geometry, owned by the caller.
  KvResult toGeCurve(std::unique_ptr<KvGeNurbCurve3d>& curve) const;

  bool isPlanar() const override;
  // Linear: planarity 2, eDegenerateGeometry; not planar: 0, eNonCoplanarGeometry; planar: the
  // plane through the first fit (or control) point, planarity 1.
  KvResult planeOf(KvGePlane& plane, int32_t& planarity) const;
  KvResult fetchPlane(KvGePlane& plane, int32_t& planarity) const override {
    return planeOf(plane, planarity);
  }
  KvResult transformBy(const KvGeMatrix3d& matrix);
  // The public transform (transformEntity) of the entity base lands here.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override { return transformBy(matrix); }

  // eDegenerateGeometry without knots.
  KvResult paramOfStart(double& param) const override;
  KvResult paramOfEnd(double& param) const override;
  // eDegenerateGeometry without control points.
  KvResult pointOfStart(KvGePoint3d& point) const override;
  KvResult pointOfEnd(KvGePoint3d& point) const override;
  // eInvalidInput beyond the knots by more than 1e-10.
  KvResult pointFromParam(double param, KvGePoint3d& point) const override;
  // The parameter of the point on the curve (delivered even when refused); eInvalidInput when it
  // lies outside the curve's range widened by 1e-10 or the curve's point there is another.
  KvResult paramFromPoint(const KvGePoint3d& point, double& param) const override;
  // The length from the start to the parameter clamped into the range, measured to 1e-6 of the
  // control polygon's length (at most 0.01).
  KvResult distFromParam(double param, double& dist) const override;
  // A geometry error becomes the result.
  KvResult paramFromDist(double dist, double& param) const override;
  // eInvalidInput outside the start and end parameter widened by 1e-10.
  KvResult firstDerivAtParam(double param, KvGeVector3d& deriv) const override;
  KvResult secondDerivAtParam(double param, KvGeVector3d& deriv) const override;
  KvResult reverseDirection() override;
  // The area between the curve and its chord, measured to 1e-4 of the control points' box
  // diagonal; eNotApplicable for a curve out of any plane.
  KvResult areaOf(double& area) const override;
  // A copy of the NURBS curve.
  KvResult toGeCurve(std::unique_ptr<KvGeCurve3d>& curve) const override;
  // A circular or elliptical arc, a line segment or a NURBS curve, trimmed to the curve's
  // interval (a periodic curve may wrap round); eNotImplementedYet for other kinds, eInvalidInput
  // for an unbounded interval or a range the curve cannot reach. The normal and the tolerance
  // play no part; a refused curve leaves the spline as it was.
  KvResult fromGeCurve(const KvGeCurve3d& curve, const KvGeVector3d* normal,
                       const KvGeTolerance& tol) override;
  // New splines, one more than the distinct parameters strictly inside the range, each with this
  // spline's properties; the spline itself is unchanged.
  KvResult splitAtParams(const KvArray<double>& params,
                         KvArray<KvSmartPtr<KvDbEntity>>& curves) const;
  // Split at its corners: interior knots of at least the degree's multiplicity where the control
  // polygon turns. eNotApplicable for a spline without corners.
  KvResult explodeDefault(KvArray<KvDbObjectPtr>& pieces) const override;
  // The curve interface's splitting at parameters is the spline's own.
  KvResult splitCurvesAtParams(const KvArray<double>& params,
                               KvArray<KvSmartPtr<KvDbEntity>>& curves) const override {
    return splitAtParams(params, curves);
  }

  // The spline as a polyline through points sampled along it, fit points kept: a 3D polyline
  // when a control point but the first leaves Z = 0, otherwise a lightweight polyline (a 2D
  // polyline unless lightweight is asked for) whose segments are arcs turning as the curve does
  // when arcs are allowed. precision runs 0 (coarse) to 99 (fine); a negative one is the finest
  // whose sampling stays within the vertex limit. outputPrecision, when given, receives -1 when
  // the sampling stays within the limit, else that finest precision. eNotImplementedYet with fewer
  // than 3 control points, eInvalidInput when their number less 2 passes the limit.
  KvResult toPolyline(KvSmartPtr<KvDbEntity>& polyline, bool arcsAllowed, bool lightweight,
                      int32_t precision, int32_t* outputPrecision, uint32_t vertexLimit) const;
  // toPolyline with arcs allowed by the host's PLINECONVERTMODE and a lightweight result by its
  // PLINETYPE; eNoDatabase outside a database.
  KvResult toPolylineWithDefaults(KvSmartPtr<KvDbEntity>& polyline, int32_t precision,
                                  int32_t* outputPrecision, uint32_t vertexLimit) const;

  // The curve, then each control point as a dot when they are shown; the extents pass gets the
  // box of the control points, which encloses the curve.
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;

  // A failed read (fit points 1e16 apart, a curve the geometry refuses) erases a resident
  // spline with a host warning; a spline outside a database raises the error.
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  // Release 12 DXF has no spline: it is replaced before such a save (replacementForSave).
  void writeDxf(KvDbDxfFiler& filer) const override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  // For Release 12 and older: its Release 12 explode, a 2D or 3D polyline through points sampled
  // by the host's deviation and curve-segment setting.
  void replacementForSave(KvDb::DwgVersion version, int32_t maintenanceRelease,
                          KvSmartPtr<KvDbObject>& replacement, KvDbObjectId& replacementId,
                          bool& keepData) const override;

 protected:
  // A spline over the implementation of a derived class, whose curve that class makes.
  explicit KvDbSpline(KvDbSplineImpl* impl);
};

using KvDbSplinePtr = KvSmartPtr<KvDbSpline>;

// The protocol extension a host may attach to the spline class; nothing attaches one. When one
// is attached it answers the spline's parameter of a point and its area.
class KvDbSplinePE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbSplinePE)

 public:
  virtual KvResult paramFromPoint(const KvDbSpline* spline, const KvGePoint3d& point,
                                  double& param) = 0;
  virtual KvResult areaOf(const KvDbSpline* spline, double& area) = 0;
};

#endif  // KV_DB_SPLINE_H
