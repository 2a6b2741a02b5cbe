// Release 12 has no spline: a save for it puts an insert of an anonymous block in the spline's
// place, the block holding the curve as lines.
#include <algorithm>
#include <vector>

#include "KvDbBlockReference.h"
#include "KvDbDatabase.h"
#include "KvDbEntityImpl.h"
#include "KvDbLine.h"
#include "KvDbSaveReplacement.h"
#include "KvDbSpline.h"
#include "KvDbSplineImpl.h"

namespace {

constexpr int32_t kSegmentsPerSpan = 16;
constexpr size_t kMaxSegments = 4096;
constexpr int16_t kColorByBlock = 0;
constexpr int32_t kLineWeightByBlock = -2;

// Points along the curve: a fixed number per non-empty knot span, at most kMaxSegments + 1.
std::vector<KvGePoint3d> sampleCurve(const KvGeNurbCurve3d& curve) {
  std::vector<KvGePoint3d> points;
  const double start = curve.startParam();
  const double end = curve.endParam();
  if (!(end > start)) return points;
  std::vector<double> breaks{start};
  const KvGeKnotSequence& knots = curve.knots();
  for (int32_t i = 0; i < knots.length(); ++i)
    if (knots[i] > breaks.back() && knots[i] < end) breaks.push_back(knots[i]);
  breaks.push_back(end);
  const size_t spans = breaks.size() - 1;
  const int32_t perSpan = int32_t(std::clamp<size_t>(kMaxSegments / spans, 1, kSegmentsPerSpan));
  for (size_t s = 0; s < spans && points.size() <= kMaxSegments; ++s)
    for (int32_t k = 0; k < perSpan; ++k)
      points.push_back(
          curve.evalPoint(breaks[s] + (breaks[s + 1] - breaks[s]) * double(k) / perSpan));
  points.push_back(curve.evalPoint(end));
  return points;
}

}  // namespace

void KvDbSpline::replacementForSave(KvDb::DwgVersion version, int32_t maintenanceRelease,
                                    KvSmartPtr<KvDbObject>& replacement,
                                    KvDbObjectId& replacementId, bool& keepData) const {
  KvDbCurve::replacementForSave(version, maintenanceRelease, replacement, replacementId, keepData);
  if (version > KvDb::kDwgAC1009) return;
  const KvDbSplineImpl* impl = KvDbSplineImpl::of(this);
  KvDbDatabase* database = impl->database_;
  if (!database) return;
  const std::vector<KvGePoint3d> points = sampleCurve(*impl);
  if (points.size() < 2) return;
  std::vector<KvDbEntityPtr> lines;
  for (size_t i = 1; i < points.size(); ++i) {
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putStartPoint(points[i - 1]);
    line->putEndPoint(points[i]);
    line->putColorIndex(kColorByBlock);
    line->putLineWeight(kLineWeightByBlock);
    lines.push_back(KvDbEntityPtr(line.get()));
  }
  replacement = KvSmartPtr<KvDbObject>(kvdbInsertOfNewBlock(*this, lines).get());
  keepData = false;
}
