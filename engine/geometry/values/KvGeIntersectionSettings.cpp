#include "KvGeIntersectionSettings.h"

#include "KvGeCurve3d.h"
#include "KvGeUvBox.h"

KvGeIntersectionSettings& KvGeIntersectionSettings::initWithAlgorithms(bool on) {
  *this = KvGeIntersectionSettings();
  genericAlgorithm = on;
  analyticCases = on;
  return *this;
}

bool KvGeVertexList::endsAtVertices(const KvGeCurve3d* curve, const KvGeRange& range,
                                    double distance) const {
  if (!curve || !source_ || indices_.isEmpty()) return false;
  const KvGePoint3d ends[2] = {curve->evalPoint(range.lowerBound),
                               curve->evalPoint(range.upperBound)};
  bool matched[2] = {false, false};
  for (const int32_t vertex : indices_) {
    if (source_->isVertexRemoved(vertex)) continue;
    const KvGePoint3d point = source_->vertexPoint(vertex);
    for (int32_t end = 0; end < 2; ++end) {
      if (!matched[end] && point.distanceTo(ends[end]) <= distance) matched[end] = true;
    }
    if (matched[0] && matched[1]) return true;
  }
  return false;
}

bool KvGeVertexList::getVertexAndSides(int32_t k, KvGePoint3d& point, double value0,
                                       double value1) const {
  // A list without a source has nothing to ask; answering false beats dereferencing null.
  if (!source_ || k < 0 || k >= indices_.length()) return false;
  const int32_t vertex = indices_[k];
  if (source_->isVertexRemoved(vertex)) return false;
  point = source_->vertexPoint(vertex);
  const double values[2] = {value0, value1};
  for (int32_t side = 0; side < 2; ++side) {
    void* item = nullptr;
    void* data = nullptr;
    source_->vertexSideItem(vertex, side, item, data);
    source_->setItemValue(item, 0, values[side]);
  }
  return true;
}
