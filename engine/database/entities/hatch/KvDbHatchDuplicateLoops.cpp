// Solid fills of files before 2004 may hold the same loop twice, once each way round, and
// nothing marks the second: filled by the even-odd rule the two would cancel and leave a hole.
// After such a file is read, a loop that runs through the same segments as an earlier one is
// flagged as a duplicate, which the fill then leaves out.
#include <algorithm>
#include <cmath>
#include <vector>

#include "KvDbHatchEdgeGeometry.h"
#include "KvDbHatchImpl.h"
#include "KvError.h"

namespace {

constexpr double kSamePoint = 1e-10;

struct Segment {
  KvGePoint2d start;
  KvGePoint2d end;
};

// Every loop as the straight segments between its sampled points; a loop that cannot be had
// (a spline without a usable definition) has none.
std::vector<std::vector<Segment>> loopsAsLineSegments(const std::vector<KvDbHatchLoop>& loops) {
  std::vector<std::vector<Segment>> out(loops.size());
  for (size_t i = 0; i < loops.size(); ++i) {
    const KvDbHatchLoop& loop = loops[i];
    std::vector<Segment>& segments = out[i];
    try {
      if (loop.isPolyline()) {
        std::vector<KvGePoint2d> points = kvdbHatchChainPoints(loop, 0.0);
        if (points.size() < 2) continue;
        if (loop.closed) points.push_back(points.front());
        for (size_t k = 1; k < points.size(); ++k)
          segments.push_back({points[k - 1], points[k]});
        continue;
      }
      for (const KvDbHatchEdge& edge : loop.edges) {
        if (edge.kind == KvDbHatchEdge::kLine) {
          segments.push_back({edge.start, edge.end});
          continue;
        }
        std::vector<KvGePoint2d> points = kvdbHatchEdgePoints(edge, 0.0);
        if (points.size() < 2) continue;
        points.back() = kvdbHatchEdgeEnds(edge).second;
        for (size_t k = 1; k < points.size(); ++k)
          segments.push_back({points[k - 1], points[k]});
      }
    } catch (const KvError&) {
      segments.clear();
    }
  }
  return out;
}

bool samePoint(const KvGePoint2d& a, const KvGePoint2d& b) {
  return std::fabs(a.x - b.x) <= kSamePoint && std::fabs(a.y - b.y) <= kSamePoint;
}

// The same ends, in either direction.
bool segmentsCoincide(const Segment& a, const Segment& b) {
  return (samePoint(a.start, b.start) && samePoint(a.end, b.end)) ||
         (samePoint(a.start, b.end) && samePoint(a.end, b.start));
}

struct EndPoint {
  KvGePoint2d at;
  size_t loop;
  size_t segment;
};

// Loop `a` walked from its first segment against loop `b` walked from segment `from`, forward
// or backward round it.
bool sameLoop(const std::vector<Segment>& a, const std::vector<Segment>& b, size_t from,
              bool forward) {
  const size_t n = b.size();
  for (size_t i = 0; i < a.size(); ++i) {
    const size_t k = forward ? (from + i) % n : (from + n - i % n) % n;
    if (!segmentsCoincide(a[i], b[k])) return false;
  }
  return true;
}

}  // namespace

void KvDbHatchImpl::markDuplicateLoops() {
  const std::vector<std::vector<Segment>> segments = loopsAsLineSegments(loops_);
  std::vector<EndPoint> ends;
  for (size_t l = 0; l < segments.size(); ++l)
    for (size_t s = 0; s < segments[l].size(); ++s) {
      ends.push_back({segments[l][s].start, l, s});
      ends.push_back({segments[l][s].end, l, s});
    }
  // Plainly by x, then y: a comparison within a tolerance is no strict order to sort by. The
  // points at one place lie in the slab of x within the tolerance around it.
  std::sort(ends.begin(), ends.end(), [](const EndPoint& a, const EndPoint& b) {
    return a.at.x < b.at.x || (a.at.x == b.at.x && a.at.y < b.at.y);
  });
  for (size_t l = 0; l < segments.size(); ++l) {
    if ((loops_[l].typeFlags & Loop::kDuplicate) || segments[l].empty()) continue;
    const KvGePoint2d p = segments[l].front().start;
    auto it = std::lower_bound(ends.begin(), ends.end(), p.x - kSamePoint,
                               [](const EndPoint& e, double x) { return e.at.x < x; });
    for (; it != ends.end() && it->at.x <= p.x + kSamePoint; ++it) {
      const size_t m = it->loop;
      if (m == l || (loops_[m].typeFlags & Loop::kDuplicate) || !samePoint(it->at, p) ||
          segments[m].size() != segments[l].size())
        continue;
      if (sameLoop(segments[l], segments[m], it->segment, true) ||
          sameLoop(segments[l], segments[m], it->segment, false))
        loops_[m].typeFlags |= Loop::kDuplicate;
    }
  }
}
