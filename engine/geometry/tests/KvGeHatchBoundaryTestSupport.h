// A hatch boundary for the sweep-line tests: straight segments, each with the index of its loop,
// and one type word per loop.
#ifndef KV_GE_HATCH_BOUNDARY_TEST_SUPPORT_H
#define KV_GE_HATCH_BOUNDARY_TEST_SUPPORT_H

#include <cstdint>
#include <vector>

#include "KvArray.h"
#include "KvGeLineSeg2d.h"
#include "KvGePoint2d.h"

struct KvGeTestBoundary {
  KvArray<KvGeLineSeg2d> segments;
  KvArray<int32_t> segmentLoop;
  KvArray<int32_t> loopTypes;

  // A closed loop through the points, its last side back to the first point.
  void addLoop(const std::vector<KvGePoint2d>& points, int32_t flags) {
    const int32_t loop = loopTypes.length();
    loopTypes.pushBack(flags);
    for (size_t k = 0; k < points.size(); ++k) {
      segments.pushBack(KvGeLineSeg2d(points[k], points[(k + 1) % points.size()]));
      segmentLoop.pushBack(loop);
    }
  }
  void addSquare(double x, double y, double side, int32_t flags) {
    addLoop({{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}}, flags);
  }
};

#endif  // KV_GE_HATCH_BOUNDARY_TEST_SUPPORT_H
