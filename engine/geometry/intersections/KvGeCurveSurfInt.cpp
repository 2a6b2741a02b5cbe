#include "KvGeCurveSurfInt.h"

#include <algorithm>

#include "KvGeCurve3d.h"
#include "KvGeCurveSurfIntImpl.h"
#include "KvGeNotImplemented.h"
#include "KvGeSurface.h"

bool KvGeCurveSurfIntImpl::compute(std::vector<Entry>&) const {
  kvgeRaiseNotImplemented(u"KvGeCurveSurfIntImpl::compute", kind());
  return false;
}

bool KvGeCurveSurfIntImpl::ensureComputed() const {
  if (!computed_) {
    std::vector<Entry> entries;
    if (compute(entries)) {
      entries_ = std::move(entries);
      computed_ = true;
    }
  }
  return computed_;
}

const KvGeCurveSurfIntImpl::Entry* KvGeCurveSurfIntImpl::entryAt(int32_t index, bool overlap,
                                                                 int32_t& status) const {
  if (!ensureComputed()) {
    status = KvGeCurveSurfInt::kNotComputed;
    return nullptr;
  }
  if (index < 0 || static_cast<size_t>(index) >= entries_.size()) {
    status = KvGeCurveSurfInt::kIndexOutOfRange;
    return nullptr;
  }
  const Entry& entry = entries_[static_cast<size_t>(index)];
  if (entry.overlap != overlap) {
    status = KvGeCurveSurfInt::kWrongEntryType;
    return nullptr;
  }
  status = KvGeCurveSurfInt::kOk;
  return &entry;
}

int32_t KvGeCurveSurfIntImpl::pointCount(int32_t& status) const {
  if (!ensureComputed()) {
    status = KvGeCurveSurfInt::kNotComputed;
    return 0;
  }
  status = KvGeCurveSurfInt::kOk;
  return static_cast<int32_t>(
      std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.overlap; }));
}

int32_t KvGeCurveSurfIntImpl::overlapCount(int32_t& status) const {
  if (!ensureComputed()) {
    status = KvGeCurveSurfInt::kNotComputed;
    return 0;
  }
  status = KvGeCurveSurfInt::kOk;
  return static_cast<int32_t>(
      std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.overlap; }));
}

KvGePoint3d KvGeCurveSurfIntImpl::pointAt(int32_t index, int32_t& status) const {
  const Entry* entry = entryAt(index, false, status);
  return entry ? entry->point : KvGePoint3d();
}

void KvGeCurveSurfIntImpl::paramsAt(int32_t index, double& curveParam, KvGePoint2d& surfaceParams,
                                    int32_t& status) const {
  if (const Entry* entry = entryAt(index, false, status)) {
    curveParam = entry->curveParam;
    surfaceParams = entry->surfaceParams;
  }
}

KvGeParamInterval KvGeCurveSurfIntImpl::overlapRangeAt(int32_t index, int32_t& status) const {
  const Entry* entry = entryAt(index, true, status);
  return entry ? entry->range : KvGeParamInterval();
}

KvGeCurve3d* KvGeCurveSurfIntImpl::overlapCurveAt(int32_t index, int32_t& status) const {
  const Entry* entry = entryAt(index, true, status);
  if (!entry) return nullptr;
  // The piece of the curve over the overlap: its own copy, cut to the range.
  std::unique_ptr<KvGeCurve3d> piece = curve_->copyCurve();
  if (!piece || !piece->setInterval(entry->range)) {
    status = KvGeCurveSurfInt::kNotComputed;
    return nullptr;
  }
  return piece.release();
}

KvGeCurveSurfInt::KvGeCurveSurfInt(const KvGeCurve3d& curve, const KvGeSurface& surface,
                                   const KvGeTolerance& tol)
    : KvGeEntity3d(new KvGeCurveSurfIntImpl(&curve, &surface, tol)) {}

KvGeCurveSurfInt::KvGeCurveSurfInt(const KvGeCurveSurfInt& other)
    : KvGeEntity3d(
          new KvGeCurveSurfIntImpl(implAs<KvGeCurveSurfIntImpl>(other, kCurveSurfaceInt))) {}

KvGeCurveSurfInt& KvGeCurveSurfInt::operator=(const KvGeCurveSurfInt& other) {
  KvGeEntity3d::operator=(other);
  return *this;
}

int32_t KvGeCurveSurfInt::pointCount(int32_t& status) const {
  return implAs<KvGeCurveSurfIntImpl>(*this, kCurveSurfaceInt).pointCount(status);
}

KvGePoint3d KvGeCurveSurfInt::pointAt(int32_t index, int32_t& status) const {
  return implAs<KvGeCurveSurfIntImpl>(*this, kCurveSurfaceInt).pointAt(index, status);
}

void KvGeCurveSurfInt::paramsAt(int32_t index, double& curveParam, KvGePoint2d& surfaceParams,
                                int32_t& status) const {
  implAs<KvGeCurveSurfIntImpl>(*this, kCurveSurfaceInt)
      .paramsAt(index, curveParam, surfaceParams, status);
}

int32_t KvGeCurveSurfInt::overlapCount(int32_t& status) const {
  return implAs<KvGeCurveSurfIntImpl>(*this, kCurveSurfaceInt).overlapCount(status);
}

KvGeParamInterval KvGeCurveSurfInt::overlapRangeAt(int32_t index, int32_t& status) const {
  return implAs<KvGeCurveSurfIntImpl>(*this, kCurveSurfaceInt).overlapRangeAt(index, status);
}

KvGeCurve3d* KvGeCurveSurfInt::overlapCurveAt(int32_t index, int32_t& status) const {
  return implAs<KvGeCurveSurfIntImpl>(*this, kCurveSurfaceInt).overlapCurveAt(index, status);
}
