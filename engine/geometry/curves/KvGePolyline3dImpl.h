#ifndef KV_GE_POLYLINE3D_IMPL_H
#define KV_GE_POLYLINE3D_IMPL_H

#include <cstdint>

#include "KvArray.h"
#include "KvGeCurve3dImpl.h"
#include "KvGeHeapPool.h"
#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"
#include "KvGeSplineEntImpl.h"

// A polyline through its vertices, parametrised by the cumulative chord length: the knot of
// vertex i is the length of the polyline up to it, so the first vertex sits at 0 and the
// interval is [0, total length]. The knots follow the vertices: every change of a vertex
// (replaceVertex, transformBy) measures them again.
class KvGePolyline3dImpl : public KvGeSplineEnt3dImpl, public KvGePooledObject<KvGePolyline3dImpl> {
 public:
  using KvGePooledObject<KvGePolyline3dImpl>::operator new;
  using KvGePooledObject<KvGePolyline3dImpl>::operator delete;

  KvGePolyline3dImpl() { rebuildKnots(); }
  // Shares the array's buffer.
  explicit KvGePolyline3dImpl(const KvArray<KvGePoint3d>& vertices);
  KvGePolyline3dImpl(const KvGePolyline3dImpl&) = default;
  KvGePolyline3dImpl& operator=(const KvGePolyline3dImpl&) = default;

  bool isOfKind(int32_t kind) const override {
    return kind == kPolyline3d || KvGeCurve3dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kPolyline3d; }
  KvGeEntity3dImpl* copy() const override { return new KvGePolyline3dImpl(*this); }
  // Same vertex and knot counts, vertices within tol, knots within tol.equalVector.
  bool isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const override;
  KvGeEntity3dImpl& transformBy(const KvGeMatrix3d& m) override;
  // Each through its matrix and transformBy.
  KvGeEntity3dImpl& moveBy(const KvGeVector3d& v) override;
  KvGeEntity3dImpl& rotateAbout(double angle, const KvGeVector3d& axis,
                                const KvGePoint3d& point) override;
  KvGeEntity3dImpl& reflectIn(const KvGePlane& plane) override;
  KvGeEntity3dImpl& scaleAbout(double factor, const KvGePoint3d& point) override;

  using KvGeSplineEnt3dImpl::getInterval;
  // The knots run the other way; the interval stays.
  void reverseParam() override;
  // Copied without a check.
  bool setInterval(const KvGeParamInterval& interval) override;
  using KvGeCurve3dImpl::setInterval;

  using KvGeCurve3dImpl::closestPointTo;
  // The nearest point of the nearest segment within the range (the interval when null).
  KvGePoint3d closestPointTo(const KvGeCurve3d& owner, const KvGePoint3d& point, double& param,
                             const KvGeParamInterval* range,
                             const KvGeTolerance& tol) const override;
  double paramOf(const KvGeCurve3d& owner, const KvGePoint3d& point, const KvGeParamInterval* range,
                 const KvGeTolerance& tol) const override;
  double paramOf(const KvGeCurve3d& owner, const KvGePoint3d& point,
                 const KvGeTolerance& tol) const override;
  using KvGeCurve3dImpl::isOn;
  bool isOn(double param, const KvGeTolerance& tol) const override;
  // Through the vertices: the plane of the largest running normal, or for collinear vertices one
  // that holds their line.
  bool liesInPlane(KvGePlane& plane, const KvGeTolerance& tol) const override;
  bool isStraight(KvGeLine3dImpl* line, const KvGeTolerance& tol) const override;
  // The area of the vertices between the parameters (all of them when the parameters are equal
  // or span the interval), closed by the chord; false when they do not lie in a plane.
  bool area(const KvGeCurve3d& owner, double start, double end, double& value,
            const KvGeTolerance& tol) const override;
  bool isPeriodic(double& period) const override;
  using KvGeCurve3dImpl::length;
  // to - from; eInvalidInput when to + tol.equalPoint < from.
  double length(double from, double to, const KvGeTolerance& tol) const override;
  double paramAtLength(double datum, double length, bool forward,
                       const KvGeTolerance& tol) const override;
  // New polylines whose knots restart at 0; null for a piece of fewer than two points.
  void getSplitCurves(double param, KvGeCurve3d*& piece1, KvGeCurve3d*& piece2) const override;
  bool startPointIfBounded(KvGePoint3d& point) const override;
  bool endPointIfBounded(KvGePoint3d& point) const override;
  using KvGeCurve3dImpl::evaluate;
  // Parameters beyond the ends extrapolate along the first or last segment.
  void evaluate(double param, int32_t count, KvGeVector3d* results) const override;
  // The exact points: the ends of the range and the vertices between (approxEps is not used).
  void appendSamplePoints(double from, double to, double approxEps, KvArray<KvGePoint3d>& points,
                          KvArray<double>* params) const override;
  // The vertices within the range and the points at its ends; a range outside the interval
  // throws KvError eInvalidInput.
  KvGeExtents3d calcExtents(const KvGeParamInterval* range,
                            const KvGeMatrix3d* matrix) const override;
  // A range not bounded on both sides throws KvError eInfinite.
  KvGeBoundBlock3d& axisAlignedBlock(KvGeBoundBlock3d& result,
                                     const KvGeParamInterval* range) const override;
  // A parallelepiped along the principal axes of the piece's points (the eigenvectors of their
  // covariance about the centroid), 1e-8 beyond them on every side. A range not bounded on both
  // sides throws KvError eInfinite.
  KvGeBoundBlock3d& orientedBoundBlock(KvGeBoundBlock3d& result,
                                       const KvGeParamInterval* range) const override;

  // The polyline of the vertices' x and y (its parameters are its own chord lengths).
  KvGeCurve2dImpl* convertTo2d(const KvGeCurve3d& owner, int32_t flag,
                               const KvGeTolerance& tol) const override;

  int32_t vertexCount() const { return vertices_.length(); }
  // Each raises KvError eInvalidIndex for an index outside the vertices (or segments).
  KvGePoint3d vertexAtIndex(int32_t index) const { return vertices_.checkedAt(index); }
  void replaceVertex(int32_t index, const KvGePoint3d& point);
  int32_t numPoints() const { return vertexCount(); }
  KvGePoint3d pointAt(int32_t index) const { return vertexAtIndex(index); }
  // As replaceVertex, but an index outside the vertices is reported as eInvalidInput through
  // the error handler and nothing is written.
  void setPointAt(int32_t index, const KvGePoint3d& point);
  // The point at the fraction t of the segment from vertex index to vertex index + 1.
  KvGePoint3d evalPointOnSegment(int32_t index, double t) const;
  double knotAt(int32_t index) const override { return knotValues().checkedAt(index); }
  int32_t order() const override { return 1; }
  int32_t numControlPoints() const override { return vertices_.length(); }
  KvGePoint3d controlPointAt(int32_t index) const override { return vertices_.checkedAt(index); }
  // The vertex replaced and the knots measured again, as replaceVertex does.
  void setControlPointAt(int32_t index, const KvGePoint3d& point) override {
    replaceVertex(index, point);
  }
  // The point and count derivatives at param (results holds count + 1 vectors); segment receives
  // the index of the segment's first vertex. An empty polyline reports eDegenerateGeometry; a
  // parameter beyond an end whose segment has no length, eInvalidInput.
  void evaluateOnSegment(double param, int32_t count, KvGeVector3d* results,
                         int32_t& segment) const;

 private:
  void rebuildKnots();
  // The spline base's knots as plain values, one per vertex.
  KvArray<double>& knotValues() { return knots_.values(); }
  const KvArray<double>& knotValues() const { return knots_.asArray(); }
  KvArray<KvGePoint3d> vertices_;
};

#endif  // KV_GE_POLYLINE3D_IMPL_H
