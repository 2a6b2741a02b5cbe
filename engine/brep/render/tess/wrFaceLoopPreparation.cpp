// The per-face loop preparation of the face tessellator: the per-loop steps of the domain and
// the seam and pole repairs, in their fixed order, and the face-wide clean-ups around them.
#include <cmath>
#include <unordered_set>
#include <vector>

#include "KvGeExtents2d.h"
#include "KvGeParamInterval.h"
#include "KvGeTolerance.h"
#include "stGraph.h"
#include "wrFaceTessellator.h"
#include "wrParamDomain.h"
#include "wrParamTests.h"

namespace {

// Outer boxes spanning more periods than this are left out of the hole placement: no real face
// wraps so many times, and a hostile one must not make the search run long.
constexpr double kMostPeriodsSearched = 1000.0;

bool closedEither(const wrParamDomain& d) { return d.closedU || d.closedV; }

}  // namespace

void wrFaceTessellator::prepareLoops(bool sense, bool routeAlongSeam) {
  if (loops.isEmpty()) return;
  const double areaTol = areaTolerance();
  const KvGeExtents2d& box = uvExtents();
  const double mergeTol =
      std::fmin(box.maxPoint.x - box.minPoint.x, box.maxPoint.y - box.minPoint.y) / 100000.0;
  wrParamDomain d;
  d.init(surface);
  wrNodePool& pool = *nodePool;
  for (int32_t i = 0; i < loops.length();) {
    stLoop2d& loop = loops.writableAt(i);
    if (loop.nodes.length() < 3) {
      removeLoop(i);
      continue;
    }
    stNode* const first = loop.nodes[0];
    const bool closedByFirst = loop.nodes[loop.nodes.length() - 1] == first;
    if (closedByFirst) loop.nodes.removeLast();
    loop.normalizeToDomain(d, 1e-6);
    if (closedEither(d)) {
      if (d.singularAtULower) loop.collapsePoleRun(d.uLower, 0, 1, pool);
      if (d.singularAtUUpper) loop.collapsePoleRun(d.uUpper, 0, 1, pool);
      if (d.singularAtVLower) loop.collapsePoleRun(d.vLower, 1, 0, pool);
      if (d.singularAtVUpper) loop.collapsePoleRun(d.vUpper, 1, 0, pool);
      loop.fixPoleCorners(d, sense, 1e-6);
    }
    loop.unwrapSeams(d, sense, 1e-6, areaTol);
    if (closedEither(d)) {
      loop.normalizeToDomain(d, 1e-6);
      loop.resolveSeamSides(d, 1e-4, pool);
      if (routeAlongSeam) loop.routeAlongSeam(d, 1e-4, pool, sense);
    }
    loop.mergeCoincidentNodes(mergeTol, pool);
    if (d.closedU && d.closedV) loop.insertCornerDetours(d, pool);
    if (loop.nodes.isEmpty()) {
      removeLoop(i);
      continue;
    }
    if (closedByFirst) loop.nodes.pushBack(loop.nodes[0]);
    ++i;
  }
}

bool wrFaceTessellator::dropDegenerateLoops() {
  if (loops.isEmpty()) return true;
  const double t = areaTolerance();
  for (int32_t i = 0; i < loops.length();) {
    const stLoop2d& loop = loops[i];
    const double s = loop.nodes.length() > 2 ? loop.signedArea() : 0.0;
    if (s > t || s < -t)
      ++i;
    else
      removeLoop(i);
  }
  return loops.isEmpty();
}

void wrFaceTessellator::closeLoopsExplicitly() {
  for (int32_t i = 0; i < loops.length(); ++i) {
    stLoop2d& loop = loops.writableAt(i);
    const int32_t n = loop.nodes.length();
    if (n == 0) continue;
    stNode* const first = loop.nodes[0];
    if (first->uv.isEqualTo(loop.nodes[n - 1]->uv))
      loop.nodes.writableAt(n - 1) = first;
    else
      loop.nodes.pushBack(first);
  }
}

void wrFaceTessellator::alignLoopsToPeriod(bool outerIsCounterClockwise) {
  if (loops.isEmpty()) return;
  const double t = areaTolerance();
  wrParamDomain d;
  d.init(surface);
  std::vector<int32_t> outers;
  for (int32_t i = 0; i < loops.length(); ++i) {
    stLoop2d& loop = loops.writableAt(i);
    if (loop.flags & stLoop2d::kCrossesSeam) {
      loopsBlocked = true;
      continue;
    }
    uint32_t flags = 0;
    loop.area = loop.classify(t, flags);
    loop.flags = flags;
    if (flags & stLoop2d::kDegenerate) loopsBlocked = true;
    const bool outer = outerIsCounterClockwise ? (flags & stLoop2d::kCounterClockwise) != 0
                                               : (flags & stLoop2d::kClockwise) != 0;
    if (outer) outers.push_back(i);
  }
  if (outers.empty()) {
    if (closedEither(d)) loopsBlocked = true;
    return;
  }
  if (loopsBlocked || !closedEither(d) || int32_t(outers.size()) >= loops.length()) return;

  std::vector<KvArray<KvGePoint2d>> polygons(outers.size());
  std::vector<KvGeExtents2d> boxes(outers.size());
  for (size_t o = 0; o < outers.size(); ++o) {
    const stLoop2d& outer = loops[outers[o]];
    for (int32_t k = 0; k < outer.nodes.length(); ++k) polygons[o].pushBack(outer.nodes[k]->uv);
    boxes[o] = loopExtents(outer);
  }
  const uint32_t holeFlag = outerIsCounterClockwise ? stLoop2d::kClockwise
                                                    : stLoop2d::kCounterClockwise;
  for (int axis = 0; axis < 2; ++axis) {
    if (!(axis == 0 ? d.closedU : d.closedV)) continue;
    const double lower = axis == 0 ? d.uLower : d.vLower;
    const double period = axis == 0 ? d.uPeriod : d.vPeriod;
    if (!wrUsablePeriod(period)) continue;
    for (int32_t i = 0; i < loops.length(); ++i) {
      stLoop2d& hole = loops.writableAt(i);
      if (!(hole.flags & holeFlag) || hole.nodes.isEmpty()) continue;
      const KvGePoint2d p = hole.nodes[0]->uv;
      bool placed = false;
      for (size_t o = 0; o < outers.size() && !placed; ++o) {
        const double low = axis == 0 ? boxes[o].minPoint.x : boxes[o].minPoint.y;
        const double high = axis == 0 ? boxes[o].maxPoint.x : boxes[o].maxPoint.y;
        const double k0 = std::floor((low - lower) / period);
        const double k1 = std::floor((high - lower) / period);
        if (!std::isfinite(k0) || !std::isfinite(k1) || k1 - k0 > kMostPeriodsSearched) continue;
        for (double k = k0; k <= k1 && !placed; k += 1.0) {
          KvGePoint2d shifted = p;
          (axis == 0 ? shifted.x : shifted.y) += k * period;
          if (!wrPointInPolygon(polygons[o], shifted, 1e-10, nullptr)) continue;
          placed = true;
          if (k == 0.0) break;
          // A loop closed by its first node holds that node twice; it moves once.
          std::unordered_set<stNode*> done;
          for (int32_t n = 0; n < hole.nodes.length(); ++n)
            if (done.insert(hole.nodes[n]).second)
              (axis == 0 ? hole.nodes[n]->uv.x : hole.nodes[n]->uv.y) += k * period;
        }
      }
    }
  }
}
