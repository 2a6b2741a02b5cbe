#include "KvGeCurveWrappersImpl.h"

#include "KvError.h"
#include "KvGeEntity3d.h"

KvGeOffsetCurve3dImpl::KvGeOffsetCurve3dImpl(const KvGeEntity3d& baseCurve,
                                             const KvGeVector3d& planeNormal, double offsetDistance,
                                             bool makeCopy)
    : normal_(planeNormal), distance_(offsetDistance) {
  if (makeCopy) {
    owned_ = baseCurve.copy();
    curve_ = owned_.get();
  } else {
    curve_ = &baseCurve;
  }
}

KvGeOffsetCurve3dImpl::KvGeOffsetCurve3dImpl(const KvGeOffsetCurve3dImpl& other)
    : KvGeCurve3dImpl(other),
      owned_(other.owned_ ? other.owned_->copy() : nullptr),
      curve_(other.owned_ ? owned_.get() : other.curve_),
      normal_(other.normal_),
      distance_(other.distance_) {}

KvGeOffsetCurve3dImpl& KvGeOffsetCurve3dImpl::operator=(const KvGeOffsetCurve3dImpl& other) {
  if (this == &other) return *this;
  KvGeCurve3dImpl::operator=(other);
  owned_ = other.owned_ ? other.owned_->copy() : nullptr;
  curve_ = other.owned_ ? owned_.get() : other.curve_;
  normal_ = other.normal_;
  distance_ = other.distance_;
  return *this;
}

KvGeOffsetCurve3dImpl::~KvGeOffsetCurve3dImpl() = default;

KvGeCurveWrapperImpl::KvGeCurveWrapperImpl(const KvGeEntity3d& curve, double value)
    : curve_(curve.copy()), value_(value) {
  if (!curve_) throw KvError(eNullPtr);
}

KvGeCurveWrapperImpl::KvGeCurveWrapperImpl(const KvGeCurveWrapperImpl& other)
    : KvGeCurve3dImpl(other), curve_(other.curve_->copy()), value_(other.value_) {
  if (!curve_) throw KvError(eNullPtr);
}

KvGeCurveWrapperImpl& KvGeCurveWrapperImpl::operator=(const KvGeCurveWrapperImpl& other) {
  if (this == &other) return *this;
  std::unique_ptr<KvGeEntity3d> duplicate = other.curve_->copy();
  if (!duplicate) throw KvError(eNullPtr);
  KvGeCurve3dImpl::operator=(other);
  curve_ = std::move(duplicate);
  value_ = other.value_;
  return *this;
}

KvGeCurveWrapperImpl::~KvGeCurveWrapperImpl() = default;
