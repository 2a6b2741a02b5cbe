#include "KvGiArcWidthEval.h"

#include "KvError.h"
#include "KvGiConveyorContext.h"
#include "KvGiSubEntityTraits.h"

ArcWidthEval::ArcWidthEval(double startWidth, double endWidth, double radius,
                           const KvArray<KvGePoint3d>& points, const KvGePoint3d& center)
    : startFactor_(startWidth * 0.5 / radius),
      factorStep_(points.length() > 1
                      ? (endWidth - startWidth) * 0.5 / radius / double(points.length() - 1)
                      : 0.0),
      points_(points),
      center_(center) {}

KvGeVector3d ArcWidthEval::offsetAt(int32_t sample) const {
  if (sample < 0 || sample >= points_.length()) throw KvError_InvalidIndex();
  return (points_[sample] - center_) * (startFactor_ + double(sample) * factorStep_);
}

void kvgiOffsetArcPoints(KvArray<KvGePoint3d>& points, double startWidth, double endWidth,
                         double radius, const KvGePoint3d& center) {
  const int32_t n = points.length();
  KvArray<KvGePoint3d> outline;
  outline.resize(2 * n);
  {
    const ArcWidthEval eval(startWidth, endWidth, radius, points, center);
    for (int32_t k = 0; k < n; ++k) {
      const KvGeVector3d q = eval.offsetAt(k);
      outline.writableAt(k) = points[k] + q;
      outline.writableAt(2 * n - 1 - k) = points[k] - q;
    }
  }
  points = outline;
}

void kvgiSetSegmentMarker(KvGiConveyorContext* context, intptr_t marker, bool flush) {
  if (!context) return;
  context->traits().assignSelectionMarker(marker);
  if (flush) context->flushTraits();
}
