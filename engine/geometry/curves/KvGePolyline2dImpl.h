#ifndef KV_GE_POLYLINE2D_IMPL_H
#define KV_GE_POLYLINE2D_IMPL_H

#include <cstdint>

#include "KvArray.h"
#include "KvGeHeapPool.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGeSplineEntImpl.h"

// The 2D polyline: vertices joined by straight segments, one stored parameter (knot) per vertex,
// set to the cumulative chord lengths by updateParameters and left alone by vertex edits.
class KvGePolyline2dImpl : public KvGeSplineEnt2dImpl, public KvGePooledObject<KvGePolyline2dImpl> {
 public:
  using KvGePooledObject<KvGePolyline2dImpl>::operator new;
  using KvGePooledObject<KvGePolyline2dImpl>::operator delete;

  KvGePolyline2dImpl() { interval_ = KvGeParamInterval(0.0, 0.0); }
  KvGePolyline2dImpl(const KvGePolyline2dImpl&) = default;
  explicit KvGePolyline2dImpl(const KvArray<KvGePoint2d>& points);
  // The curve's samples within approxEps over its interval, parameterised by their chord
  // lengths; eInvalidInput through the error handler (and no vertices) when the interval is not
  // bounded on both sides.
  KvGePolyline2dImpl(const KvGeCurve2d& curve, double approxEps);
  KvGePolyline2dImpl& operator=(const KvGePolyline2dImpl&) = default;

  bool isOfKind(int32_t kind) const override {
    return kind == kPolyline2d || KvGeSplineEnt2dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kPolyline2d; }
  KvGeEntity2dImpl* copy() const override { return new KvGePolyline2dImpl(*this); }
  // Same kind and vertex count, vertices equal within tol.equalPoint; parameters not compared.
  bool isEqualTo(const KvGeEntity2dImpl& other, const KvGeTolerance& tol) const override;
  // The vertices move; the parameters stay.
  KvGeEntity2dImpl& transformBy(const KvGeMatrix2d& m) override;

  using KvGeSplineEnt2dImpl::getInterval;
  void getInterval(KvGeParamInterval& interval) const override;
  bool setInterval(const KvGeParamInterval& interval) override;
  // Knots mirrored (first and last kept), vertex order reversed; the interval stays.
  void reverseParam() override;
  void evaluate(double param, int32_t count, KvGeVector2d* results) const override;
  // The nearest point of the segments within the range (the interval when null), the first of
  // equally near segments winning; clamped into the range.
  double paramOf(const KvGeCurve2d& owner, const KvGePoint2d& point, const KvGeParamInterval* range,
                 const KvGeTolerance& tol) const override;
  bool isClosedLoop(const KvGeTolerance& tol) const override;
  bool isPeriodic(double&) const override { return false; }
  bool isStraight(KvGeLine2dImpl* line, const KvGeTolerance& tol) const override;
  // The absolute polygon area over the whole chain (to == from) or of the part between the two
  // parameters.
  bool areaBetween(const KvGeCurve2d& owner, double from, double to, double& value,
                   const KvGeTolerance& tol) const override;
  bool startPointIfBounded(KvGePoint2d& point) const override;
  bool endPointIfBounded(KvGePoint2d& point) const override;
  // Cleared, then the chain sampler's points (the whole chain when from == to).
  void samplePointsBetween(double from, double to, double approxEps, KvArray<KvGePoint2d>& points,
                           KvArray<double>* params) const override;
  KvGeCurve3dImpl* makeEmbedded3dCurve() const override;
  // target becomes the 3D polyline of the vertices in z = 0, its parameters measured afresh;
  // KvError eNotThatKindOfClass when target is not a 3D polyline.
  void convertTo3d(KvGeCurve3dImpl& target) const;
  // From the vertices (and the points at the range's ends): the box, and the block along the
  // principal axes of those points, each grown by 1e-8. An unbounded range throws KvError
  // eInfinite.
  KvGeBoundBlock2d& axisAlignedBlock(KvGeBoundBlock2d& result,
                                     const KvGeParamInterval* range) const override;
  KvGeBoundBlock2d& orientedBoundBlock(KvGeBoundBlock2d& result,
                                       const KvGeParamInterval* range) const override;

  int32_t numKnots() const override { return knotValues().length(); }
  double knotAt(int32_t i) const override { return knotValues().checkedAt(i); }
  void setKnotAt(int32_t i, double value) override;
  int32_t numControlPoints() const override { return points_.length(); }
  KvGePoint2d controlPointAt(int32_t i) const override { return points_.checkedAt(i); }
  void setControlPointAt(int32_t i, const KvGePoint2d& point) override;
  double startParam() const override;
  double endParam() const override;
  // The first and the last vertex; KvError eInvalidIndex without vertices.
  KvGePoint2d pointAtStart() const override { return points_.first(); }
  KvGePoint2d pointAtEnd() const override { return points_.last(); }

  int32_t numFitPoints() const { return points_.length(); }
  KvGePoint2d fitPointAt(int32_t i) const { return points_.checkedAt(i); }
  // eInvalidInput through the error handler for an index outside the vertices.
  void setFitPointAt(int32_t i, const KvGePoint2d& point);
  // The segment index of the parameter with the point.
  KvGePoint2d evalPointAndSegment(double param, int32_t& segment) const;
  // Knots from the cumulative chord lengths, the interval [0, last knot].
  void updateParameters();
  KvArray<KvGePoint2d>& vertices() { return points_; }
  const KvArray<KvGePoint2d>& vertices() const { return points_; }

 protected:
  // The point and first derivative at the parameter with the segment index; the chain overrides
  // it with its arc-length walk.
  virtual void evaluateWithSegment(double param, int32_t count, KvGeVector2d* results,
                                   int32_t& segment) const;
  // The chain's bulges (none for a plain polyline) and closing segment.
  virtual const KvArray<double>* chainBulges() const { return nullptr; }
  virtual bool chainClosed() const { return false; }
  // The vertices within the range (the own interval when null): all of them for the whole
  // interval, else the points at the two ends and the vertices between.
  KvArray<KvGePoint2d> pointsWithin(const KvGeParamInterval* range) const;

  // The spline base's knots as plain values, one per vertex.
  KvArray<double>& knotValues() { return knots_.values(); }
  const KvArray<double>& knotValues() const { return knots_.asArray(); }

  KvArray<KvGePoint2d> points_;
};

// The 2D segment chain: a polyline whose segments may be arcs given by bulges, optionally closed
// by a segment from the last vertex to the first (bulges[n - 1]). Its parameter is the arc length
// along the chain, computed from vertices and bulges when asked, so a chain filled through its
// accessors needs no further step.
class KvGeSegmentChain2dImpl : public KvGePolyline2dImpl,
                               public KvGePooledObject<KvGeSegmentChain2dImpl> {
 public:
  using KvGePooledObject<KvGeSegmentChain2dImpl>::operator new;
  using KvGePooledObject<KvGeSegmentChain2dImpl>::operator delete;

  KvGeSegmentChain2dImpl() = default;
  KvGeSegmentChain2dImpl(const KvGeSegmentChain2dImpl&) = default;
  KvGeSegmentChain2dImpl& operator=(const KvGeSegmentChain2dImpl&) = default;

  bool isOfKind(int32_t kind) const override {
    return kind == kSegmentChain2d || KvGePolyline2dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kSegmentChain2d; }
  KvGeEntity2dImpl* copy() const override { return new KvGeSegmentChain2dImpl(*this); }
  // Same kind, closed flag and bulge count, bulges within tol.equalPoint, then the polyline's.
  bool isEqualTo(const KvGeEntity2dImpl& other, const KvGeTolerance& tol) const override;
  // A mirror negates the bulges, so the arcs keep their side of the mirrored chords.
  KvGeEntity2dImpl& transformBy(const KvGeMatrix2d& m) override;
  // [0, total length].
  void getInterval(KvGeParamInterval& interval) const override;
  bool setInterval(const KvGeParamInterval&) override { return false; }
  // Vertices reversed, bulges reversed in order and negated: the same point set.
  void reverseParam() override;
  // The length along the chain to the first segment holding the point (eInvalidInput through
  // the error handler and the total length when none does and the point is not the last
  // vertex), held in the range when one is given.
  double paramOf(const KvGeCurve2d& owner, const KvGePoint2d& point, const KvGeParamInterval* range,
                 const KvGeTolerance& tol) const override;
  bool isClosedLoop(const KvGeTolerance&) const override { return closed_; }
  double length(double from, double to, const KvGeTolerance& tol) const override;
  bool areaBetween(const KvGeCurve2d& owner, double from, double to, double& value,
                   const KvGeTolerance& tol) const override;
  // The polyline's form would lose the bulges: the chain rides on the XY plane as a surface curve
  // instead (the curve base's form).
  KvGeCurve3dImpl* makeEmbedded3dCurve() const override {
    return KvGeCurve2dImpl::makeEmbedded3dCurve();
  }
  // The vertices alone would leave out what an arc bulges beyond them (and the closing segment):
  // the blocks come from the chain's samples (the curve base's), not from the polyline's
  // vertices.
  KvGeBoundBlock2d& axisAlignedBlock(KvGeBoundBlock2d& result,
                                     const KvGeParamInterval* range) const override {
    return KvGeCurve2dImpl::axisAlignedBlock(result, range);
  }
  KvGeBoundBlock2d& orientedBoundBlock(KvGeBoundBlock2d& result,
                                       const KvGeParamInterval* range) const override {
    return KvGeCurve2dImpl::orientedBoundBlock(result, range);
  }

  KvGeSegmentChain2dImpl& setClosed(bool closed) {
    closed_ = closed;
    return *this;
  }
  bool isClosed() const { return closed_; }
  KvArray<double>& bulges() { return bulges_; }
  const KvArray<double>& bulges() const { return bulges_; }
  // Some bulge lies farther than 1e-10 from 0.
  bool hasBulges() const;

 protected:
  // The point and the derivatives by length along the chain of the segment holding the
  // parameter (zero for a segment of no length and beyond an open chain's end).
  void evaluateWithSegment(double param, int32_t count, KvGeVector2d* results,
                           int32_t& segment) const override;
  const KvArray<double>* chainBulges() const override { return &bulges_; }
  bool chainClosed() const override { return closed_; }

 private:
  // The length along the chain to the first segment that holds the point within tol.
  double chainParamOf(const KvGePoint2d& point, const KvGeTolerance& tol) const;

  bool closed_ = false;
  KvArray<double> bulges_;
};

#endif  // KV_GE_POLYLINE2D_IMPL_H
