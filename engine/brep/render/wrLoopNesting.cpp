// The orientation of a face's loops by their signed areas, and the two orders that put every
// hole right after the outer loop containing it: by boxes for planes, by polygons otherwise.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "KvGeEntityKind.h"
#include "KvGeExternalSurface.h"
#include "KvGeSurface.h"
#include "KvGeTolerance.h"
#include "wrFaceTessellator.h"
#include "wrParamTests.h"
#include "wrSurface.h"

double stLoop2d::signedArea() const {
  const int32_t n = nodes.length();
  if (n == 0) return 0.0;
  double sum = 0.0;
  for (int32_t i = 0; i + 1 < n; ++i) {
    const KvGePoint2d& a = nodes[i]->uv;
    const KvGePoint2d& b = nodes[i + 1]->uv;
    sum += a.x * b.y - a.y * b.x;
  }
  const KvGePoint2d& last = nodes[n - 1]->uv;
  const KvGePoint2d& first = nodes[0]->uv;
  if (!last.isEqualTo(first, kvgeDefaultTolerance)) sum += last.x * first.y - last.y * first.x;
  return sum;
}

double stLoop2d::classify(double areaTolerance, uint32_t& outFlags) const {
  double a;
  if (nodes.length() == 3) {
    const KvGePoint2d& p0 = nodes[0]->uv;
    const KvGePoint2d& p1 = nodes[1]->uv;
    const KvGePoint2d& p2 = nodes[2]->uv;
    a = 0.5 * ((p1.x - p0.x) * (p2.y - p0.y) - (p2.x - p0.x) * (p1.y - p0.y));
  } else {
    a = signedArea();
  }
  outFlags = a > 0.0 ? kCounterClockwise : kClockwise;
  if (-areaTolerance <= a && a <= areaTolerance) outFlags |= kDegenerate;
  return std::fabs(a);
}

namespace {

constexpr double kNestMargin = 1e-10;
constexpr double kBoundaryTolerance = 1e-10;

double boxArea(const KvGeExtents2d& box) {
  return (box.maxPoint.x - box.minPoint.x) * (box.maxPoint.y - box.minPoint.y);
}

bool boxInside(const KvGeExtents2d& inner, const KvGeExtents2d& outer) {
  return inner.minPoint.x > outer.minPoint.x + kNestMargin &&
         inner.minPoint.y > outer.minPoint.y + kNestMargin &&
         inner.maxPoint.x < outer.maxPoint.x - kNestMargin &&
         inner.maxPoint.y < outer.maxPoint.y - kNestMargin;
}

bool sameNodes(const stLoop2d& a, const stLoop2d& b) { return a.nodes == b.nodes; }

// Whether p lies inside the loop's polygon; a point within t of its boundary counts as inside.
bool loopContains(const stLoop2d& loop, const KvGePoint2d& p, double t) {
  KvArray<KvGePoint2d> polygon;
  polygon.reserve(loop.nodes.length());
  for (int32_t c = 0; c < loop.nodes.length(); ++c) polygon.pushBack(loop.nodes[c]->uv);
  return wrPointInPolygon(polygon, p, t, nullptr);
}

}  // namespace

bool wrFaceTessellator::nestLoopsByBox() {
  const int32_t count = loops.length();
  if (count == 0) return false;
  std::vector<KvGeExtents2d> boxes;
  boxes.reserve(size_t(count));
  int32_t main = 0;
  for (int32_t i = 0; i < count; ++i) {
    boxes.push_back(loopExtents(loops[i]));
    if (boxArea(boxes[size_t(i)]) > boxArea(boxes[size_t(main)])) main = i;
  }
  bool flipped = false;
  if ((loops[main].flags & stLoop2d::kClockwise) == 0) {
    flipLoopOrientation();
    flipped = true;
  }
  // Largest box first: later loops are swapped forward when their box is larger.
  std::vector<stLoop2d> sorted(loops.begin(), loops.end());
  for (int32_t p = 0; p < count; ++p) {
    for (int32_t q = count - 1; q > p; --q) {
      if (boxArea(boxes[size_t(q)]) > boxArea(boxes[size_t(p)]) + kNestMargin) {
        std::swap(sorted[size_t(p)], sorted[size_t(q)]);
        std::swap(boxes[size_t(p)], boxes[size_t(q)]);
      }
    }
  }
  std::vector<size_t> order;
  for (size_t g = 0; g < sorted.size(); ++g) {
    if (sorted[g].flags != stLoop2d::kClockwise) continue;
    order.push_back(g);
    for (size_t h = g + 1; h < sorted.size(); ++h)
      if (sorted[h].flags == stLoop2d::kCounterClockwise && boxInside(boxes[h], boxes[g]))
        order.push_back(h);
  }
  // A hole inside several outer boxes keeps its last place, after the smallest of them. Every
  // repeat goes, also when dropped loops let the order reach the loop count with one left: a
  // loop listed twice would be triangulated twice.
  size_t cursor = 0;
  while (cursor < order.size()) {
    bool repeated = false;
    for (size_t later = cursor + 1; later < order.size() && !repeated; ++later)
      repeated = sameNodes(sorted[order[cursor]], sorted[order[later]]);
    if (repeated)
      order.erase(order.begin() + std::ptrdiff_t(cursor));
    else
      ++cursor;
  }
  KvArray<stLoop2d> nested;
  nested.setGrowLength(-100);
  for (size_t k : order)
    nested.pushBack(sorted[k]);
  loops = nested;
  return flipped;
}

int32_t wrFaceTessellator::nestLoopsByPolygon(bool makeOrphansOuter) {
  const int32_t count = loops.length();
  if (count == 0) return -1;
  int32_t main = 0;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t f = loops[i].flags;
    if ((f & stLoop2d::kDegenerate) != 0 || f == stLoop2d::kCrossesSeam) return -1;
    if (loops[i].area > loops[main].area) main = i;
  }
  int32_t result = 0;
  if ((loops[main].flags & stLoop2d::kClockwise) == 0) {
    flipLoopOrientation();
    result = 1;
  }
  if (count < 3) return result;
  std::vector<int32_t> outers;
  for (int32_t i = 0; i < count; ++i)
    if ((loops[i].flags & stLoop2d::kClockwise) != 0) outers.push_back(i);
  if (outers.size() < 2) return result;
  std::stable_sort(outers.begin(), outers.end(), [&](int32_t a, int32_t b) {
    return loops[a].area < loops[b].area || (loops[a].area == loops[b].area && a < b);
  });
  std::vector<int32_t> order;
  std::vector<size_t> outerAt(outers.size());
  std::vector<bool> placed(size_t(count), false);
  for (size_t k = 0; k < outers.size(); ++k) {
    const int32_t o = outers[k];
    outerAt[k] = order.size();
    order.push_back(o);
    placed[size_t(o)] = true;
    for (int32_t h = 0; h < count; ++h) {
      if (placed[size_t(h)] || (loops[h].flags & stLoop2d::kCounterClockwise) == 0) continue;
      if (loops[h].nodes.isEmpty()) continue;
      if (loopContains(loops[o], loops[h].nodes[0]->uv, kBoundaryTolerance)) {
        order.push_back(h);
        placed[size_t(h)] = true;
      }
    }
  }
  std::vector<int32_t> reversed;
  for (int32_t l = 0; l < count; ++l) {
    if (placed[size_t(l)]) continue;
    const stLoop2d& loop = loops[l];
    KvGePoint2d centre(0.0, 0.0);
    for (const stNode* n : loop.nodes)
      centre = KvGePoint2d(centre.x + n->uv.x, centre.y + n->uv.y);
    if (!loop.nodes.isEmpty())
      centre = KvGePoint2d(centre.x / loop.nodes.length(), centre.y / loop.nodes.length());
    bool found = false;
    for (size_t k = 0; k < outers.size() && !loop.nodes.isEmpty(); ++k) {
      if (!loopContains(loops[outers[k]], centre, kBoundaryTolerance)) continue;
      order.insert(order.begin() + std::ptrdiff_t(outerAt[k] + 1), l);
      for (size_t m = 0; m < outers.size(); ++m)
        if (outerAt[m] > outerAt[k]) ++outerAt[m];
      placed[size_t(l)] = true;
      found = true;
      break;
    }
    if (!found && makeOrphansOuter && (loop.flags & stLoop2d::kCounterClockwise) != 0) {
      order.push_back(l);
      reversed.push_back(l);
      placed[size_t(l)] = true;
    }
  }
  for (int32_t l = 0; l < count; ++l)
    if (!placed[size_t(l)]) return result;
  // Orphans turn outer only once the whole order stands: an abandoned order leaves every loop,
  // nodes and flags, as it was, not half reoriented against loops that were never reordered.
  for (int32_t l : reversed) {
    stLoop2d& loop = loops.writableAt(l);
    loop.flags = (loop.flags & ~stLoop2d::kCounterClockwise) | stLoop2d::kClockwise;
    KvArray<stNode*> back;
    back.reserve(loop.nodes.length());
    for (int32_t i = loop.nodes.length() - 1; i >= 0; --i)
      back.pushBack(loop.nodes[i]);
    loop.nodes = back;
  }
  KvArray<stLoop2d> nested;
  nested.setGrowLength(-100);
  for (int32_t k : order)
    nested.pushBack(loops[k]);
  loops = nested;
  return result;
}

void wrFaceTessellator::singleLoopSense(bool& sense) const {
  if (surface == nullptr || loops.length() != 1) return;
  const KvGeSurface* s = surface->geSurface();
  int32_t kind = s->kind();
  if (kind == kExternalBoundedSurface) {
    KvGeSurface* base = nullptr;
    static_cast<const KvGeExternalBoundedSurface*>(s)->getBaseSurface(base);
    kind = base != nullptr ? base->kind() : kind;
    delete base;
  }
  if (kind == kCylinder || kind == kCone || kind == kEllipCone || kind == kEllipCylinder)
    sense = (loops[0].flags & stLoop2d::kCounterClockwise) != 0;
}
