#pragma once

#include <memory>

#include "KvArray.h"
#include "KvGeCurve3dImpl.h"
#include "KvGeHeapPool.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvGeEntity3d;

// The 3D curves that the curve classes complete later: what they store, how they are built and
// copied, and their kinds. Their curve operations report eNotImplementedYet until then.

// A curve offset in a plane (given by its normal) by a distance. The base curve is owned (a
// copy) or referred to, as the constructor's flag says.
class KvGeOffsetCurve3dImpl : public KvGeCurve3dImpl,
                              public KvGePooledObject<KvGeOffsetCurve3dImpl> {
 public:
  using KvGePooledObject<KvGeOffsetCurve3dImpl>::operator new;
  using KvGePooledObject<KvGeOffsetCurve3dImpl>::operator delete;

  // makeCopy: own a copy of the curve; otherwise the curve must outlive this object.
  KvGeOffsetCurve3dImpl(const KvGeEntity3d& baseCurve, const KvGeVector3d& planeNormal,
                        double offsetDistance, bool makeCopy);
  KvGeOffsetCurve3dImpl(const KvGeOffsetCurve3dImpl& other);
  KvGeOffsetCurve3dImpl& operator=(const KvGeOffsetCurve3dImpl& other);
  ~KvGeOffsetCurve3dImpl() override;

  bool isOfKind(int32_t kind) const override {
    return kind == kOffsetCurve3d || KvGeCurve3dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kOffsetCurve3d; }
  KvGeEntity3dImpl* copy() const override { return new KvGeOffsetCurve3dImpl(*this); }

  const KvGeEntity3d* baseCurve() const { return curve_; }
  bool ownsBaseCurve() const { return owned_ != nullptr; }
  const KvGeVector3d& offsetNormal() const { return normal_; }
  double offsetDistance() const { return distance_; }

 private:
  std::unique_ptr<KvGeEntity3d> owned_;
  const KvGeEntity3d* curve_ = nullptr;
  KvGeVector3d normal_;
  double distance_ = 0.0;
};

// A wrapper over its own copy of a curve with one number: the caching curve keeps samples of
// the curve within an approximation tolerance, the length-scaled curve reparametrises it by
// arc length times a scale. Both report the plain curve kind: the kind of a wrapped line must
// not let a line's assignment take the wrapper for a line.
class KvGeCurveWrapperImpl : public KvGeCurve3dImpl {
 public:
  const KvGeEntity3d& wrappedCurve() const { return *curve_; }
  double value() const { return value_; }

 protected:
  KvGeCurveWrapperImpl(const KvGeEntity3d& curve, double value);
  KvGeCurveWrapperImpl(const KvGeCurveWrapperImpl& other);
  KvGeCurveWrapperImpl& operator=(const KvGeCurveWrapperImpl& other);
  ~KvGeCurveWrapperImpl() override;

 private:
  std::unique_ptr<KvGeEntity3d> curve_;
  double value_;
};

class KvGeCachingCurve3dImpl : public KvGeCurveWrapperImpl,
                               public KvGePooledObject<KvGeCachingCurve3dImpl> {
 public:
  using KvGePooledObject<KvGeCachingCurve3dImpl>::operator new;
  using KvGePooledObject<KvGeCachingCurve3dImpl>::operator delete;

  KvGeCachingCurve3dImpl(const KvGeEntity3d& curve, double approxTolerance)
      : KvGeCurveWrapperImpl(curve, approxTolerance) {}
  KvGeCachingCurve3dImpl(const KvGeCachingCurve3dImpl&) = default;
  KvGeEntity3dImpl* copy() const override { return new KvGeCachingCurve3dImpl(*this); }
};

class KvGeLengthScaledCurve3dImpl : public KvGeCurveWrapperImpl,
                                    public KvGePooledObject<KvGeLengthScaledCurve3dImpl> {
 public:
  using KvGePooledObject<KvGeLengthScaledCurve3dImpl>::operator new;
  using KvGePooledObject<KvGeLengthScaledCurve3dImpl>::operator delete;

  KvGeLengthScaledCurve3dImpl(const KvGeEntity3d& curve, double scale)
      : KvGeCurveWrapperImpl(curve, scale) {}
  KvGeLengthScaledCurve3dImpl(const KvGeLengthScaledCurve3dImpl&) = default;
  KvGeEntity3dImpl* copy() const override { return new KvGeLengthScaledCurve3dImpl(*this); }
};
