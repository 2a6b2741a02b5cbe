#include "KvGiTessellationDeviation.h"

#include <cmath>

#include "KvError.h"
#include "KvGiModelToViewProcImpl.h"

KvGiDeviationImpl::KvGiDeviationImpl() {
  for (int32_t i = 0; i < kKinds; ++i)
    values_.append(0.0);
}

double KvGiDeviationImpl::fixedValue(int32_t kind) const {
  if (kind < 0 || kind >= values_.length()) throw KvError_InvalidIndex();
  return values_[kind];
}

double KvGiModelDeviationImpl::deviation(int32_t kind, const KvGePoint3d& point) const {
  const KvGeMatrix3d* toWorld = processor_.modelTop();
  if (!toWorld) return base_ ? base_->deviation(kind, point) : fixedValue(kind);
  // A length d in world units is d / s in a model space that the model-to-world transform
  // scales by s (not d * s, which would let chords stray s * s too far once drawn in the
  // world). A degenerate transform has no usable scale: the world value is answered.
  const double s = toWorld->largestAxisScale();
  const double world = base_ ? base_->deviation(kind, *toWorld * point) : fixedValue(kind);
  if (!(s > 0.0) || !std::isfinite(s)) return world;
  return world / s;
}

double KvGiEyeDeviationImpl::deviation(int32_t kind, const KvGePoint3d& point) const {
  if (!base_) return fixedValue(kind);
  if (!processor_) return base_->deviation(kind, point);
  return base_->deviation(kind, processor_->eyeToWorldTransform() * point);
}
