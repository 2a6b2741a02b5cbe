#include "wrGridLineSet.h"

#include <algorithm>
#include <cmath>

#include "KvError.h"
#include "KvGePoint2d.h"
#include "wrEdgeSample.h"
#include "wrFaceTessellator.h"

namespace {

constexpr double kSameLine = 1e-10;
// The tag bit of a loop node that must stay where it is (a pole or seam corner).
constexpr int32_t kFixedNode = 0x1;

double coordinateOf(const KvGePoint2d& p, int32_t coordinate) {
  return coordinate == 0 ? p.x : p.y;
}

double orientation(const KvGePoint2d& a, const KvGePoint2d& b, const KvGePoint2d& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool insideBox(const KvGePoint2d& a, const KvGePoint2d& b, const KvGePoint2d& c,
               const KvGePoint2d& p) {
  return p.x >= std::min({a.x, b.x, c.x}) && p.x <= std::max({a.x, b.x, c.x}) &&
         p.y >= std::min({a.y, b.y, c.y}) && p.y <= std::max({a.y, b.y, c.y});
}

// Drops l from the fans of both its ends; each end left without edges is released, the first
// absorbed by the second when both are.
void dropEdge(stEdge* l) {
  stNode* a = l->start;
  stNode* b = l->end;
  a->removeFromFan(l);
  b->removeFromFan(l);
  l->rerouted = true;
  const bool aEmpty = a->fan.isEmpty();
  const bool bEmpty = b->fan.isEmpty();
  if (aEmpty && bEmpty && a != b) b->absorb(a);
  if (aEmpty) releaseNode(a);
  if (bEmpty && b != a) releaseNode(b);
}

}  // namespace

wrGridLineSet::wrGridLineSet(wrEdgePool& edges, wrNodePool& nodes)
    : edgePool(&edges), nodePool(&nodes) {
  lines.setGrowLength(-100);
}

KvArray<stEdge*>* wrGridLineSet::addLine() {
  lines.pushBack(KvArray<stEdge*>());
  return &lines.lastWritable();
}

void wrGridLineSet::addSegments(const KvArray<KvGeLineSeg2d>& segments, int32_t coordinate) {
  if (segments.isEmpty()) return;
  // A value that is no number starts a line of its own, so that it does not swallow the lines
  // after it.
  KvGePoint2d p, q;
  int32_t values = 1;
  double current = coordinateOf(segments[0].pointAtStart(p), coordinate);
  for (const KvGeLineSeg2d& s : segments) {
    const double c = coordinateOf(s.pointAtStart(p), coordinate);
    if (!(std::fabs(c - current) <= kSameLine)) {
      ++values;
      current = c;
    }
  }
  edgePool->raiseNextCapacity(segments.length());
  nodePool->raiseNextCapacity(segments.length() > INT32_MAX / 2 ? INT32_MAX
                                                                : 2 * segments.length());
  lines.reserve(lines.length() + values);

  // Lines already in the set stay as they are; the counter runs over this call's lines.
  const int32_t base = lines.length();
  int32_t counter = 1;
  current = coordinateOf(segments[0].pointAtStart(p), coordinate);
  KvArray<stEdge*>* line = nullptr;
  const wrEdgeSample plainTag;
  for (const KvGeLineSeg2d& s : segments) {
    s.pointAtStart(p);
    s.pointAtEnd(q);
    const double c = coordinateOf(p, coordinate);
    if (!(std::fabs(c - current) <= kSameLine)) {
      ++counter;
      current = c;
    }
    if (lines.length() - base < counter) line = addLine();
    stNode* a = nodePool->allocateNode(p, plainTag);
    stNode* b = nodePool->allocateNode(q, plainTag);
    stEdge* e = edgePool->allocate();
    e->connect(a, b, stEdge::kUnclassified);
    line->pushBack(e);
  }
}

wrGridEndSet::wrGridEndSet(wrEdgePool& edges, wrNodePool& nodes)
    : edgePool(&edges), nodePool(&nodes) {}

void wrGridEndSet::addLineEnds(const wrFaceTessellator& tessellator, const wrGridLineSet& lines,
                               const KvArray<KvGeSegmentPair>& strokeData) {
  // A flat index the loops do not hold names no loop edge.
  auto loopEdgeAt = [&](int32_t k) -> stEdge* {
    if (k < 0) return nullptr;
    try {
      return wrFaceTessellator::edgeAtFlatIndex(tessellator.loops, k);
    } catch (const KvError&) {
      return nullptr;
    }
  };
  int32_t k = 0;
  for (const KvArray<stEdge*>& line : lines.lines) {
    for (stEdge* e : line) {
      if (k >= strokeData.length()) return;
      const KvGeSegmentPair& pair = strokeData[k++];
      ends.pushBack(e->start);
      loopEdges.pushBack(loopEdgeAt(pair.lower));
      ends.pushBack(e->end);
      loopEdges.pushBack(loopEdgeAt(pair.upper));
    }
  }
}

stNode* wrGridEndSet::collapseTarget(const KvArray<stLoop2d>& loops, stNode* s,
                                     const stEdge* loopEdge) {
  if (loopEdge == nullptr || loopEdge->start == nullptr || loopEdge->end == nullptr) return nullptr;
  stNode* x = loopEdge->start;
  stNode* y = loopEdge->end;
  const bool fixedX = (x->sample.flags & kFixedNode) != 0;
  const bool fixedY = (y->sample.flags & kFixedNode) != 0;
  if (fixedX && fixedY) return nullptr;
  stNode* candidates[2] = {x, y};
  if (fixedX) {
    candidates[0] = y;
    candidates[1] = x;
  } else if (!fixedY && (y->uv - s->uv).length() < (x->uv - s->uv).length()) {
    candidates[0] = y;
    candidates[1] = x;
  }
  if (s->fan.isEmpty()) return candidates[0];
  stNode* n = s->fanAt(0)->other(s);
  for (stNode* t : candidates) {
    KvGePoint2d a = s->uv;
    KvGePoint2d b = n->uv;
    const KvGePoint2d c = t->uv;
    if (orientation(a, b, c) < 0.0) std::swap(a, b);
    bool refused = false;
    for (const stLoop2d& loop : loops) {
      if (loop.nodes.length() <= 2) continue;
      for (int32_t i = 1; i < loop.nodes.length() && !refused; ++i) {
        const stNode* p = loop.nodes[i];
        if (p == s || p == n || p == t) continue;
        // Within the box too: a flat triangle (an end on its target) passes the orientation
        // tests for every point of its line, however far away.
        refused = insideBox(a, b, c, p->uv) && orientation(a, b, p->uv) >= 0.0 &&
                  orientation(b, c, p->uv) >= 0.0 && orientation(c, a, p->uv) >= 0.0;
      }
      if (refused) break;
    }
    if (!refused) return t;
  }
  return nullptr;
}

void wrGridEndSet::slideAlong(stEdge* l, stNode* t, int32_t limit) {
  stNode* o = l->other(t);
  stNode* at = t;
  stEdge* m = at->addToFanUnique(l);
  // Every slide moves l's end one edge on along a straight chain; a chain that turns back on
  // itself would slide forever, so the slide ends after as many steps as the fans met held.
  for (int32_t step = 0; m != nullptr; ++step) {
    stNode* d = m->other(at);
    if (step >= limit) {
      dropEdge(l);
      return;
    }
    if (d == o || !nodesDistinct(d, o)) {
      o->removeFromFan(l);
      at->removeFromFan(l);
      if (o->fan.isEmpty() && o != d) {
        d->absorb(o);
        releaseNode(o);
      }
      if (at->fan.isEmpty()) releaseNode(at);
      return;
    }
    l->replaceEnd(at, d);
    at->removeFromFan(l);
    at = d;
    if (d->fanTouches(o)) {
      o->removeFromFan(l);
      d->removeFromFan(l);
      return;
    }
    stEdge* next = d->addToFanUnique(l);
    if (next == m) {
      dropEdge(l);
      return;
    }
    m = next;
  }
}

int32_t wrGridEndSet::collapseEnds(const KvArray<stLoop2d>& loops, double) {
  int32_t merged = 0;
  const int32_t count = ends.length() < loopEdges.length() ? ends.length() : loopEdges.length();
  for (int32_t i = 0; i < count; ++i) {
    stNode* s = ends[i];
    if (s == nullptr || s->released) continue;
    stNode* t = collapseTarget(loops, s, loopEdges[i]);
    if (t == nullptr) {
      if (s->fan.isEmpty()) continue;
      stEdge* e = s->fanAt(0);
      stNode* o = e->other(s);
      s->removeFromFan(e);
      o->removeFromFan(e);
      e->rerouted = true;
      if (s->fan.isEmpty()) releaseNode(s);
      if (o->fan.isEmpty()) releaseNode(o);
      continue;
    }
    ++merged;
    const int32_t limit = s->fan.length() + t->fan.length() + 1;
    // Each pass takes one edge out of s's fan, so this ends after as many passes as it held.
    while (!s->fan.isEmpty()) {
      stEdge* l = s->fanAt(0);
      stNode* o = l->other(s);
      l->rerouted = true;
      if (o == t) {
        s->removeFromFan(l);
        t->removeFromFan(l);
        continue;
      }
      if (!nodesDistinct(o, t)) {
        s->removeFromFan(l);
        o->removeFromFan(l);
        if (o->fan.isEmpty()) {
          t->absorb(o);
          releaseNode(o);
        }
        continue;
      }
      l->replaceEnd(s, t);
      s->removeFromFan(l);
      if (t->fanTouches(o)) {
        o->removeFromFan(l);
        continue;
      }
      slideAlong(l, t, limit);
    }
    releaseNode(s);
  }
  return merged;
}
