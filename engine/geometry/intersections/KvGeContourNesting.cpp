#include "KvGeContourNesting.h"

#include <vector>

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeInnerPointGenerator.h"
#include "KvGePoint2d.h"
#include "KvGeRegion.h"
#include "KvGeRegionIndicator.h"
#include "KvGeTolerance.h"

bool kvGeRegionInnerPointInside(const KvGeRegionInterface* region) {
  KvGeInnerPointGenerator generator;
  generator.setRegion(region).setTolerances(kvgeDefaultTolerance, kvgeDefaultTolerance);
  KvGePoint2d point;
  if (!generator.generateInnerPoint(point))
    throw KvError(eGeneralModelingFailure, "Inner point generation failed");
  KvGeRegionIndicator indicator;
  indicator.setTolerance2d(1e-10);
  indicator.setRegion(region);
  return indicator.classifyPoint(point) == KvGeRegionIndicator::kInside;
}

void KvGeContourNesting::run() {
  groups_.clear();
  innerPointInside_.clear();
  outer_.clear();
  const int32_t count = contours_.length();
  for (int32_t e = 0; e < count; ++e) {
    innerPointInside_.pushBack(true);
    outer_.pushBack(true);
  }
  std::vector<KvGeRegion> regions(static_cast<size_t>(count));
  for (int32_t e = 0; e < count; ++e) {
    const KvArray<const KvGeCurve2d*>& curves = contours_[e];
    // Both callers check their contours first; a chain without curves has no start to nest by.
    if (curves.isEmpty()) throw KvError(eInvalidInput, "Contour %d has no curves", int(e));
    KvGeRegion& region = regions[static_cast<size_t>(e)];
    region.curves2d.pushBack(curves);
    if (!intervals_.isEmpty()) {
      const KvArray<KvGeParamInterval>& given = intervals_[e];
      if (given.length() != curves.length())
        throw KvError(eInvalidInput, "Nb contours is different from nb intervals");
      KvArray<KvGeRange> ranges;
      for (const KvGeParamInterval& i : given)
        ranges.pushBack(KvGeRange{i.boundedBelow ? i.lowerBound : -1e100,
                                  i.boundedAbove ? i.upperBound : 1e100});
      region.ranges2d.pushBack(ranges);
    }
    region.loopReversed.pushBack(false);
    const bool inside = kvGeRegionInnerPointInside(&region);
    innerPointInside_.writableAt(e) = inside;
    // From here on every region winds positively around its interior.
    region.loopReversed.writableAt(0) = !inside;
  }

  KvGeRegionIndicator indicator;
  indicator.setTolerance2d(tolerance_);
  std::vector<KvGePoint2d> starts(static_cast<size_t>(count));
  for (int32_t e = 0; e < count; ++e)
    if (!contours_[e][0] || !contours_[e][0]->startPointIfBounded(starts[static_cast<size_t>(e)]))
      throw KvError(eInfinite, "No start point");

  std::vector<std::vector<int32_t>> containers(static_cast<size_t>(count));
  for (int32_t e = 0; e < count; ++e) {
    indicator.setRegion(&regions[static_cast<size_t>(e)]);
    for (int32_t i = 0; i < count; ++i)
      if (i != e && indicator.classifyPoint(starts[static_cast<size_t>(i)]) ==
                        KvGeRegionIndicator::kInside)
        containers[static_cast<size_t>(i)].push_back(e);
  }

  // A contour of odd depth is a hole of the first of its containers one level up.
  std::vector<std::vector<int32_t>> holes(static_cast<size_t>(count));
  int32_t holeCount = 0;
  for (int32_t f = 0; f < count; ++f) {
    const size_t depth = containers[static_cast<size_t>(f)].size();
    if (depth % 2 == 0) continue;
    ++holeCount;
    for (const int32_t parent : containers[static_cast<size_t>(f)])
      if (containers[static_cast<size_t>(parent)].size() + 1 == depth) {
        holes[static_cast<size_t>(parent)].push_back(f);
        break;
      }
  }
  groups_.reserve(count - holeCount);
  for (int32_t g = 0; g < count; ++g) {
    if (containers[static_cast<size_t>(g)].size() % 2 != 0) continue;
    KvArray<int32_t> group;
    group.pushBack(g);
    outer_.writableAt(g) = true;
    for (const int32_t h : holes[static_cast<size_t>(g)]) {
      group.pushBack(h);
      outer_.writableAt(h) = false;
    }
    groups_.pushBack(group);
  }
}

bool KvGeContourNesting::innerPointInside(int32_t contour) const {
  if (contour < 0 || contour >= innerPointInside_.length())
    throw KvError(eInvalidInput, "Invalid contour index");
  return innerPointInside_[contour];
}

bool KvGeContourNesting::isOuter(int32_t contour) const {
  if (contour < 0 || contour >= outer_.length())
    throw KvError(eInvalidInput, "Invalid contour index");
  return outer_[contour];
}
