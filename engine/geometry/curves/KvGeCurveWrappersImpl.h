#ifndef KV_GE_CURVE_WRAPPERS_IMPL_H
#define KV_GE_CURVE_WRAPPERS_IMPL_H

#include <memory>

#include "KvArray.h"
#include "KvGeCurve3d.h"
#include "KvGeCurve3dImpl.h"
#include "KvGeHeapPool.h"
#include "KvGeMatrix3d.h"
#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvGeCurve3d;
class KvGeEntity3d;

// The 3D curves that the curve classes complete later: what they store, how they are built and
// copied, and their kinds. Their curve operations report eNotImplementedYet until then.

// A curve offset in a plane (given by its normal) by a distance: the point of parameter t is
// C(t) + offset (N x C'(t)) / |C'(t)|, C the base curve. The base curve is owned (a copy) or
// referred to, as the constructor's flag says; an operation that changes it first takes a copy of
// a referred one, so the caller's curve never changes.
class KvGeOffsetCurve3dImpl : public KvGeCurve3dImpl,
                              public KvGePooledObject<KvGeOffsetCurve3dImpl> {
 public:
  using KvGePooledObject<KvGeOffsetCurve3dImpl>::operator new;
  using KvGePooledObject<KvGeOffsetCurve3dImpl>::operator delete;
  using KvGeCurve3dImpl::evaluate;
  using KvGeCurve3dImpl::getInterval;
  using KvGeCurve3dImpl::paramOf;
  using KvGeCurve3dImpl::setInterval;

  // makeCopy: own a copy of the curve; otherwise the curve must outlive this object. The normal
  // is made unit (a zero normal reports eInvalidInput); the interval is the curve's.
  // No base curve, a zero normal and distance, an unbounded interval: the curve answers
  // eNullObjectPointer until setBase gives it a base.
  KvGeOffsetCurve3dImpl() = default;
  KvGeOffsetCurve3dImpl(const KvGeCurve3d& baseCurve, const KvGeVector3d& planeNormal,
                        double offsetDistance, bool makeCopy);
  KvGeOffsetCurve3dImpl(const KvGeOffsetCurve3dImpl& other);
  KvGeOffsetCurve3dImpl& operator=(const KvGeOffsetCurve3dImpl& other);
  ~KvGeOffsetCurve3dImpl() override;

  bool isOfKind(int32_t kind) const override {
    return kind == kOffsetCurve3d || KvGeCurve3dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kOffsetCurve3d; }
  KvGeEntity3dImpl* copy() const override { return new KvGeOffsetCurve3dImpl(*this); }
  // Equal base curves (tol), normals within tol.equalVector, offsets and intervals within 1e-10,
  // the same reversed flag and matrices within tol.equalVector.
  bool isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const override;
  // Uniform orthogonal matrices only: the base curve moves, the offset scales with the matrix and
  // changes sign under a mirror, so the points follow the matrix. The identity changes nothing;
  // any other matrix reports eNotApplicable and changes nothing.
  KvGeEntity3dImpl& transformBy(const KvGeMatrix3d& m) override;
  void getInterval(KvGeParamInterval& interval) const override { interval = interval_; }
  // The base curve runs backwards and the offset changes sign: the same points, run backwards.
  void reverseParam() override;
  // Stored as given; true.
  bool setInterval(const KvGeParamInterval& interval) override;
  // The base curve's extents grown by |offset| on every side (enclosing, not tight).
  KvGeExtents3d calcExtents(const KvGeParamInterval* range,
                            const KvGeMatrix3d* matrix) const override;
  // The base curve's parameter of the point; 0 without a base curve.
  double paramOf(const KvGeCurve3d& owner, const KvGePoint3d& point,
                 const KvGeTolerance& tol) const override;
  bool isPeriodic(double& period) const override;
  // Two new offset curves over [lower, param] and [param, upper], each owning a copy of the base
  // curve; both null for a parameter outside a bounded interval.
  void getSplitCurves(double param, KvGeCurve3d*& piece1, KvGeCurve3d*& piece2) const override;
  // Up to three derivatives, exact; eNullObjectPointer without a base curve, eNotImplementedYet
  // for more, eInvalidCurve where the base curve does not move.
  void evaluate(double param, int32_t count, KvGeVector3d* results) const override;
  // At the base curve's sample parameters.
  void appendSamplePoints(double from, double to, double approxEps, KvArray<KvGePoint3d>& points,
                          KvArray<double>* params) const override;
  // With the normal along the Z axis the 2D offset curve of the base curve's image (the distance
  // negated for a normal along -Z, where the left side turns round); otherwise the NURBS form's
  // image.
  KvGeCurve2dImpl* convertTo2d(const KvGeCurve3d& owner, int32_t flag,
                               const KvGeTolerance& tol) const override;

  const KvGeCurve3d* baseCurve() const { return curve_; }
  bool ownsBaseCurve() const { return owned_ != nullptr; }
  const KvGeVector3d& offsetNormal() const { return normal_; }
  double offsetDistance() const { return distance_; }
  bool isParamReversed() const { return reversed_; }
  const KvGeMatrix3d& transformMatrix() const { return matrix_; }
  // makeCopy: own a copy; otherwise refer to the curve (the stored curve again changes nothing).
  void setBase(const KvGeCurve3d& curve, bool makeCopy);
  // Stored as given, not normalised.
  void setNormal(const KvGeVector3d& normal) { normal_ = normal; }
  void setOffset(double distance) { distance_ = distance; }
  void setParamReversed(bool reversed) { reversed_ = reversed; }
  void setTransformMatrix(const KvGeMatrix3d& m) { matrix_ = m; }

 private:
  // The base curve, replaced by an owned copy first when it is referred to.
  KvGeCurve3d& ownBaseForWrite();

  KvGeMatrix3d matrix_;
  std::unique_ptr<KvGeCurve3d> owned_;
  const KvGeCurve3d* curve_ = nullptr;
  KvGeVector3d normal_;
  double distance_ = 0.0;
  KvGeParamInterval interval_;
  bool reversed_ = false;
};

// A wrapper over its own copy of a curve with one number: the caching curve keeps samples of
// the curve within an approximation tolerance, the length-scaled curve reparametrises it by
// arc length times a scale. The copy, rather than a borrowed pointer, spares callers keeping the
// curve alive for the wrapper's lifetime. Both report the plain curve kind: the kind of a wrapped
// line must not let a line's assignment take the wrapper for a line, and the external kind would
// let code that finds it treat the wrapper as an external curve. What the curve base answers
// through evaluate (samples, extents, nearest points) is answered on the chords, not refused.
class KvGeCurveWrapperImpl : public KvGeCurve3dImpl {
 public:
  const KvGeCurve3d& wrappedCurve() const { return *curve_; }
  double value() const { return value_; }

 protected:
  KvGeCurveWrapperImpl(const KvGeCurve3d& curve, double value);
  KvGeCurveWrapperImpl(const KvGeCurveWrapperImpl& other);
  KvGeCurveWrapperImpl& operator=(const KvGeCurveWrapperImpl& other);
  ~KvGeCurveWrapperImpl() override;

 private:
  std::unique_ptr<KvGeCurve3d> curve_;
  double value_;
};

class KvGeCachingCurve3dImpl : public KvGeCurveWrapperImpl,
                               public KvGePooledObject<KvGeCachingCurve3dImpl> {
 public:
  using KvGePooledObject<KvGeCachingCurve3dImpl>::operator new;
  using KvGePooledObject<KvGeCachingCurve3dImpl>::operator delete;

  // Samples the curve over its interval within approxTolerance once; a curve that gives fewer
  // than two samples (not bounded on both sides) reports eInvalidInput and leaves the cache
  // empty, on which every query throws KvError eDegenerateGeometry.
  KvGeCachingCurve3dImpl(const KvGeCurve3d& curve, double approxTolerance);
  KvGeCachingCurve3dImpl(const KvGeCachingCurve3dImpl&) = default;
  KvGeEntity3dImpl* copy() const override { return new KvGeCachingCurve3dImpl(*this); }

  // Equal base curves, vertices within tol.equalPoint, parameters and chord lengths within 1e-10.
  bool isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const override;
  // The cache is fixed: KvError eNotImplementedYet.
  KvGeEntity3dImpl& transformBy(const KvGeMatrix3d& m) override;
  // [first, last sampled parameter].
  void getInterval(KvGeParamInterval& interval) const override;
  // Along the chords: the chord lengths summed, partial chords in proportion to the parameter.
  double length(double from, double to, const KvGeTolerance& tol) const override;
  // Along the chords; past either end, the end parameter.
  double paramAtLength(double datum, double length, bool forward,
                       const KvGeTolerance& tol) const override;
  bool startPointIfBounded(KvGePoint3d& point) const override;
  bool endPointIfBounded(KvGePoint3d& point) const override;
  // The point on the chord holding the parameter, the chord's direction over its parameter step,
  // zero second and third derivatives. More than 1e-10 outside the samples (three or more):
  // KvError eDegenerateGeometry.
  void evaluate(double param, int32_t count, KvGeVector3d* results) const override;
  // The chord holding the parameter: an inner vertex's parameter belongs to the chord ending
  // there.
  int32_t findSegment(double param) const;

 private:
  KvArray<KvGePoint3d> points_;
  KvArray<double> params_;
  KvArray<double> lengths_;
};

class KvGeLengthScaledCurve3dImpl : public KvGeCurveWrapperImpl,
                                    public KvGePooledObject<KvGeLengthScaledCurve3dImpl> {
 public:
  using KvGePooledObject<KvGeLengthScaledCurve3dImpl>::operator new;
  using KvGePooledObject<KvGeLengthScaledCurve3dImpl>::operator delete;

  KvGeLengthScaledCurve3dImpl(const KvGeCurve3d& curve, double scale)
      : KvGeCurveWrapperImpl(curve, scale) {}
  KvGeLengthScaledCurve3dImpl(const KvGeLengthScaledCurve3dImpl&) = default;
  KvGeEntity3dImpl* copy() const override { return new KvGeLengthScaledCurve3dImpl(*this); }

  // Equal base curves and factors within 1e-10.
  bool isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const override;
  // KvError eNotImplementedYet.
  KvGeEntity3dImpl& transformBy(const KvGeMatrix3d& m) override;
  // The base curve's.
  void getInterval(KvGeParamInterval& interval) const override;
  // The base curve's length times the factor.
  double length(double from, double to, const KvGeTolerance& tol) const override;
  // The base curve's parameter at length / factor.
  double paramAtLength(double datum, double length, bool forward,
                       const KvGeTolerance& tol) const override;
};

#endif  // KV_GE_CURVE_WRAPPERS_IMPL_H
