#ifndef KV_GE_OFFSET_CURVE2D_IMPL_H
#define KV_GE_OFFSET_CURVE2D_IMPL_H

#include <memory>

#include "KvGeCurve2dImpl.h"
#include "KvGeHeapPool.h"
#include "KvGeMatrix2d.h"
#include "KvGeParamInterval.h"

class KvGeCurve2d;
class KvGeEntity2d;

// A curve at a signed distance beside a base curve, to the left of its direction for a positive
// distance: the point of parameter t is C(t) + d perp(C'(t)) / |C'(t)|, perp the quarter turn to
// the left. The base curve is owned (a copy) or referred to; an operation that changes it first
// takes a copy of a referred one, so the caller's curve never changes.
class KvGeOffsetCurve2dImpl : public KvGeCurve2dImpl,
                              public KvGePooledObject<KvGeOffsetCurve2dImpl> {
 public:
  using KvGePooledObject<KvGeOffsetCurve2dImpl>::operator new;
  using KvGePooledObject<KvGeOffsetCurve2dImpl>::operator delete;
  using KvGeCurve2dImpl::evaluate;
  using KvGeCurve2dImpl::setInterval;

  // makeCopy: own a copy of the curve; otherwise the curve must outlive this object. The interval
  // is the curve's.
  KvGeOffsetCurve2dImpl(const KvGeCurve2d& baseCurve, double offsetDistance, bool makeCopy);
  KvGeOffsetCurve2dImpl(const KvGeOffsetCurve2dImpl& other);
  KvGeOffsetCurve2dImpl& operator=(const KvGeOffsetCurve2dImpl& other);
  ~KvGeOffsetCurve2dImpl() override;

  bool isOfKind(int32_t kind) const override {
    return kind == kOffsetCurve2d || KvGeCurve2dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kOffsetCurve2d; }
  KvGeEntity2dImpl* copy() const override { return new KvGeOffsetCurve2dImpl(*this); }
  // Equal base curves, distances within tol.equalPoint, intervals within 1e-10, the same reversed
  // flag and matrices within tol.equalVector.
  bool isEqualTo(const KvGeEntity2dImpl& other, const KvGeTolerance& tol) const override;
  // Uniform scales with rotations or mirrors only: the base curve moves, the distance scales and
  // changes sign under a mirror, so the points follow the matrix. The identity changes nothing;
  // any other matrix reports eNotApplicable and changes nothing.
  KvGeEntity2dImpl& transformBy(const KvGeMatrix2d& m) override;
  void getInterval(KvGeParamInterval& interval) const override { interval = interval_; }
  // The base curve runs backwards and the distance changes sign: the same points, backwards.
  void reverseParam() override;
  // Stored as given, bounded or not; true.
  bool setInterval(const KvGeParamInterval& interval) override;
  // The base curve's extents grown by |d| on every side.
  KvGeExtents2d calcExtents(const KvGeParamInterval* range) const override;
  bool isPeriodic(double& period) const override;
  // Up to three derivatives, exact; eNullObjectPointer without a base curve, eNotImplementedYet
  // for more, eInvalidCurve where the base curve does not move.
  void evaluate(double param, int32_t count, KvGeVector2d* results) const override;
  // At the base curve's sample parameters.
  void samplePointsBetween(double from, double to, double approxEps, KvArray<KvGePoint2d>& points,
                           KvArray<double>* params) const override;
  // The 3D offset curve of the base curve's embedding about the z axis; the curve base's form
  // when the base curve has no embedding.
  KvGeCurve3dImpl* makeEmbedded3dCurve() const override;
  // target takes a copy of the base curve's embedding, the z axis as normal, the distance, the
  // interval, the reversed flag and the matrix lifted into space (the plane's rows and columns
  // around an untouched z). KvError eNotThatKindOfClass when target is not a 3D offset curve;
  // eInvalidInput through the error handler, target untouched, when the base curve has no
  // embedding.
  void convertTo3d(KvGeCurve3dImpl& target) const;

  const KvGeCurve2d* baseCurve() const { return curve_; }
  double offsetDistance() const { return distance_; }
  bool isParamReversed() const { return reversed_; }
  // Recorded by reverseParam and handed to the form in space; evaluation does not read it.
  bool paramReversed() const { return reversed_; }
  void setParamReversed(bool reversed) { reversed_ = reversed; }
  const KvGeMatrix2d& transformation() const { return matrix_; }
  KvGeMatrix2d getTransformation() const { return matrix_; }
  // makeCopy: the base becomes an owned copy of the curve (taken before the old one goes, so the
  // held curve may be passed back); otherwise a reference to it. The interval stays as it was:
  // a caller exchanging the base sets it.
  KvGeOffsetCurve2dImpl& setBaseCurve(const KvGeCurve2d& curve, bool makeCopy);
  void setOffsetDistance(double distance) { distance_ = distance; }
  void setTransformation(const KvGeMatrix2d& m) { matrix_ = m; }

 private:
  KvGeCurve2d& ownBaseForWrite();
  // A public curve over a copy of the curve's implementation.
  static std::unique_ptr<KvGeCurve2d> copyOf(const KvGeCurve2d& curve);

  KvGeMatrix2d matrix_;
  std::unique_ptr<KvGeCurve2d> owned_;
  const KvGeCurve2d* curve_ = nullptr;
  double distance_ = 0.0;
  KvGeParamInterval interval_;
  bool reversed_ = false;
};

#endif  // KV_GE_OFFSET_CURVE2D_IMPL_H
