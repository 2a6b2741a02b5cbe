// The outline of a wide arc from its sampled points, and the per-segment selection marker of a
// lightweight polyline.
#ifndef KV_GI_ARC_WIDTH_EVAL_H
#define KV_GI_ARC_WIDTH_EVAL_H

#include <cstdint>

#include "KvArray.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvGiConveyorContext;

// The offset of a curve's sample towards the outer edge of its wide outline; its negative
// reaches the inner edge.
class WidthEvaluator {
 public:
  virtual ~WidthEvaluator() = default;
  virtual KvGeVector3d offsetAt(int32_t sample) const = 0;
};

// Half the width of a wide arc, along the radius of each sample, interpolated linearly by
// sample index from the start width to the end width. The points must outlive the evaluator.
class ArcWidthEval : public WidthEvaluator {
 public:
  // A single sample takes the start width: there is no step to spread the change over.
  ArcWidthEval(double startWidth, double endWidth, double radius,
               const KvArray<KvGePoint3d>& points, const KvGePoint3d& center);
  // KvError_InvalidIndex when the sample is not below the number of points.
  KvGeVector3d offsetAt(int32_t sample) const override;

 private:
  double startFactor_;
  double factorStep_;
  const KvArray<KvGePoint3d>& points_;
  KvGePoint3d center_;
};

// Replaces the n sampled points of an arc by the 2n points of its wide outline: the outer edge
// forward, then the inner edge backward.
void kvgiOffsetArcPoints(KvArray<KvGePoint3d>& points, double startWidth, double endWidth,
                         double radius, const KvGePoint3d& center);

// Sets the selection marker through the context's traits and, when asked, flushes them. Without
// a context no marker can be set.
void kvgiSetSegmentMarker(KvGiConveyorContext* context, intptr_t marker, bool flush);

#endif  // KV_GI_ARC_WIDTH_EVAL_H
