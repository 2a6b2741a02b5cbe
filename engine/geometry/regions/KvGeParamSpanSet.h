#ifndef KV_GE_PARAM_SPAN_SET_H
#define KV_GE_PARAM_SPAN_SET_H

// The parameters at which a segment crosses a region's boundary, and the spans between them:
// the inner-point search takes the middle of each span as a candidate. Parts of the segment that
// run along an edge (overlaps) are no span.

#include <cstdint>

#include "KvArray.h"
#include "KvGeParamInterval.h"

class KvGeParamSpanSet {
 public:
  // Parameters closer than this are one.
  static constexpr double kMergeDistance = 1e-10;

  KvGeParamSpanSet() = default;
  // Starts over on the range, seeded with its ends; parameters and overlaps beyond the range by
  // more than tolerance are dropped, nearer ones clamped onto it.
  void init(const KvGeRange& range, double tolerance);
  void addParam(double t);
  // An overlap [lower, upper] (in either order): its ends are crossings, the part between them
  // is no span.
  void addRange(double lower, double upper);
  // The spans between consecutive parameters (sorted, merged within kMergeDistance) that lie
  // outside every overlap, in increasing order. The set may be finished more than once.
  void finish(KvArray<KvGeRange>& spans);

 private:
  bool clamp(double& t) const;

  KvGeRange range_{0.0, 1.0};
  double tolerance_ = 0.0;
  KvArray<double> params_;
  KvArray<KvGeRange> ranges_;
};

#endif  // KV_GE_PARAM_SPAN_SET_H
