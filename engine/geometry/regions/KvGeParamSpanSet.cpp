#include "KvGeParamSpanSet.h"

#include <algorithm>
#include <cmath>
#include <utility>

void KvGeParamSpanSet::init(const KvGeRange& range, double tolerance) {
  range_ = range;
  tolerance_ = tolerance >= 0.0 ? tolerance : 0.0;
  params_.clear();
  ranges_.clear();
  params_.pushBack(range.lowerBound);
  params_.pushBack(range.upperBound);
}

bool KvGeParamSpanSet::clamp(double& t) const {
  if (!(t >= range_.lowerBound - tolerance_ && t <= range_.upperBound + tolerance_)) return false;
  t = std::clamp(t, range_.lowerBound, range_.upperBound);
  return true;
}

void KvGeParamSpanSet::addParam(double t) {
  if (clamp(t)) params_.pushBack(t);
}

void KvGeParamSpanSet::addRange(double lower, double upper) {
  if (lower > upper) std::swap(lower, upper);
  // An overlap reaching past the range still covers the part inside it.
  if (!(upper >= range_.lowerBound - tolerance_ && lower <= range_.upperBound + tolerance_)) return;
  lower = std::max(lower, range_.lowerBound);
  upper = std::min(upper, range_.upperBound);
  params_.pushBack(lower);
  params_.pushBack(upper);
  ranges_.pushBack({lower, upper});
}

void KvGeParamSpanSet::finish(KvArray<KvGeRange>& spans) {
  spans.clear();
  if (params_.isEmpty()) return;
  double* p = params_.writableData();
  const int32_t n = params_.length();
  std::sort(p, p + n);
  int32_t kept = 1;
  for (int32_t i = 1; i < n; ++i)
    if (p[i] - p[kept - 1] > kMergeDistance) p[kept++] = p[i];
  params_.resize(kept);
  if (!ranges_.isEmpty()) {
    KvGeRange* r = ranges_.writableData();
    std::sort(r, r + ranges_.length(),
              [](const KvGeRange& a, const KvGeRange& b) { return a.lowerBound < b.lowerBound; });
  }
  // Spans and overlaps both run upwards: one sweep decides every span.
  int32_t next = 0;
  double coveredTo = -1e300;
  for (int32_t i = 0; i + 1 < kept; ++i) {
    const double middle = 0.5 * (params_[i] + params_[i + 1]);
    while (next < ranges_.length() && ranges_[next].lowerBound <= middle)
      coveredTo = std::max(coveredTo, ranges_[next++].upperBound);
    if (middle <= coveredTo) continue;
    spans.pushBack({params_[i], params_[i + 1]});
  }
}
