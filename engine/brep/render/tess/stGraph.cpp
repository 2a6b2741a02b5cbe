#include "stGraph.h"

#include <cmath>
#include <numbers>

#include "KvError.h"
#include "KvGeTolerance.h"
#include "KvGeVector2d.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kAngleTolerance = 1e-10;
constexpr double kNormalLength = 1e-8;
constexpr KvGeTolerance kParallelTolerance{1e-8, 1e-8};

int32_t fanIndexOf(const KvArray<stEdge*>& fan, const stEdge* e) {
  for (int32_t i = 0; i < fan.length(); ++i)
    if (fan[i] == e) return i;
  return -1;
}

// Puts with in e's place in the node's fan; false when e is not there.
bool replaceInFan(stNode* node, const stEdge* e, stEdge* with) {
  const int32_t i = fanIndexOf(node->fan, e);
  if (i < 0) return false;
  node->fan.writableAt(i) = with;
  return true;
}

}  // namespace

double uvDirectionAngle(const KvGePoint2d& a, const KvGePoint2d& b) {
  const double du = a.x - b.x;
  const double dv = a.y - b.y;
  const double length = std::hypot(du, dv);
  if (!(length > 0.0)) return 0.0;
  double q = du / length;
  double c;
  if (q > 1.0)
    c = 0.0;
  else if (q < -1.0)
    c = std::numbers::pi;
  else
    c = std::acos(q);
  return dv < -1e-10 ? kTwoPi - c : c;
}

void stEdge::set(stNode* a, stNode* b, int32_t edgeKind) {
  start = a;
  end = b;
  kind = edgeKind;
  angle = uvDirectionAngle(a->uv, b->uv);
}

void stEdge::connect(stNode* a, stNode* b, int32_t edgeKind) {
  set(a, b, edgeKind);
  a->addToFan(this);
  b->addToFan(this);
}

double stEdge::angleFrom(const stNode* n) const {
  if (n == start) return angle;
  if (n == end)
    return angle >= std::numbers::pi ? angle - std::numbers::pi : angle + std::numbers::pi;
  return kAngleNotComputed;
}

void stEdge::setSide(const stNode* a, const stNode* b, bool value) {
  if (a == start && b == end)
    startSide = value;
  else if (a == end && b == start)
    endSide = value;
}

bool stEdge::sideFrom(const stNode* n) const {
  if (n == start) return startSide;
  if (n == end) return endSide;
  return false;
}

void stEdge::addTriangle(int32_t t) {
  if (firstTriangle == -1)
    firstTriangle = t;
  else
    secondTriangle = t;
}

void stEdge::replaceEnd(stNode* p, stNode* q) {
  if (p == start)
    start = q;
  else if (p == end)
    end = q;
  angle = uvDirectionAngle(start->uv, end->uv);
  // A node replaced by itself would append its own segments to the list being walked, without
  // end, and then lose them all.
  if (p == q) return;
  for (int32_t i = 0; i < p->segments.length(); ++i) {
    stEdge* s = p->segments[i];
    stNode* o = s->other(p);
    if (o == q) continue;
    s->set(q, o, s->kind);
    q->addSegment(s);
  }
  p->clearSegments();
}

void stEdge::splitAt(stNode* x, wrRecordPool<stEdge>& edgePool) {
  stEdge* f = nullptr;
  stEdge* g = nullptr;
  x->findFanEdgeTo(start, f);
  x->findFanEdgeTo(end, g);
  if (f != nullptr) {
    if (g != nullptr) {
      start->removeFromFan(this);
      end->removeFromFan(this);
      f->kind = kind;
      g->kind = kind;
    } else {
      f->kind = kind;
      stEdge* cut = createEdge(edgePool, end, x, kind);
      if (!replaceInFan(end, this, cut)) end->addToFan(cut);
      x->addToFan(cut);
      start->removeFromFan(this);
    }
    rerouted = true;
    return;
  }
  if (g != nullptr) {
    g->kind = kind;
    end->removeFromFan(this);
  } else {
    stEdge* cut = createEdge(edgePool, end, x, kind);
    if (!replaceInFan(end, this, cut)) end->addToFan(cut);
    x->addToFan(cut);
  }
  end = x;
  angle = uvDirectionAngle(start->uv, end->uv);
  x->addToFan(this);
}

void stEdge::classify(const KvArray<KvGeVector3d>& triangleNormals, bool forceSmooth) {
  if (forceSmooth) {
    kind = kSmooth;
    return;
  }
  if (firstTriangle == -1 || secondTriangle == -1) {
    kind = kBoundary;
    return;
  }
  const KvGeVector3d& a = triangleNormals.checkedAt(firstTriangle);
  const KvGeVector3d& b = triangleNormals.checkedAt(secondTriangle);
  KvGe::ErrorCondition status = KvGe::kOk;
  kind = a.length() > kNormalLength && b.length() > kNormalLength &&
                 a.parallelWithin(b, kParallelTolerance, status)
             ? kSmooth
             : kCrease;
}

void stNode::addToFan(stEdge* e) {
  const double a = e->angleFrom(this);
  if (fan.isEmpty()) {
    if (fan.physicalLength() < 6) fan.setCapacity(6);
    fan.pushBack(e);
    return;
  }
  const int32_t n = fan.length();
  if (fan[n - 1]->angleFrom(this) > a) {
    int32_t at = 0;
    while (at < n - 1 && fan[at]->angleFrom(this) <= a)
      ++at;
    fan.insertAtIndex(at, e);
  } else {
    fan.pushBack(e);
  }
}

stEdge* stNode::addToFanUnique(stEdge* e) {
  const double a = e->angleFrom(this);
  for (int32_t i = 0; i < fan.length(); ++i) {
    const double b = fan[i]->angleFrom(this);
    if (std::fabs(a - b) <= kAngleTolerance) return fan[i];
    if (a < b) {
      fan.insertAtIndex(i, e);
      return nullptr;
    }
  }
  fan.pushBack(e);
  return nullptr;
}

bool stNode::findFanEdgeTo(const stNode* x, stEdge*& e) const {
  for (stEdge* f : fan) {
    if (f->hasEnd(x)) {
      e = f;
      return true;
    }
  }
  e = nullptr;
  return false;
}

bool stNode::fanTouches(const stNode* x) const {
  for (const stEdge* f : fan)
    if (f->hasEnd(x)) return true;
  return false;
}

bool stNode::segmentsTouch(const stNode* x) const {
  for (const stEdge* s : segments)
    if (s->hasEnd(x)) return true;
  return false;
}

bool stNode::removeFanEdgeTo(const stNode* x) {
  for (int32_t i = 0; i < fan.length(); ++i) {
    if (fan[i]->hasEnd(x)) {
      fan.removeAt(i);
      return true;
    }
  }
  return false;
}

bool stNode::removeFromFan(const stEdge* e) {
  const int32_t i = fanIndexOf(fan, e);
  if (i < 0) return false;
  fan.removeAt(i);
  return true;
}

stEdge* stNode::fanPredecessor(const stEdge* e) const {
  const int32_t i = fanIndexOf(fan, e);
  if (i < 0) return nullptr;
  return fan[i == 0 ? fan.length() - 1 : i - 1];
}

void stNode::absorb(stNode* p) {
  // Absorbing itself would only lose the node's own segments.
  if (p == this) return;
  for (int32_t i = 0; i < p->segments.length(); ++i) {
    stEdge* s = p->segments[i];
    stNode* o = s->other(p);
    // Dropped even when this node has no segments yet: it would become a segment to itself.
    if (o == this || segmentsTouch(o)) continue;
    s->set(this, o, s->kind);
    addSegment(s);
  }
  p->clearSegments();
}

bool stNode::findOppositeFanEdge(const stNode* x, stEdge*& nearEdge, stEdge*& farEdge) const {
  if (!findFanEdgeTo(x, nearEdge)) return false;
  for (const stEdge* s : segments) {
    const stNode* o = s->other(this);
    if (o == x) continue;
    for (const stEdge* r : x->segments) {
      const stNode* d = r->other(x);
      if (d == this) continue;
      stEdge* e = nullptr;
      if (o->findFanEdgeTo(d, e)) {
        farEdge = e;
        return true;
      }
    }
  }
  return false;
}

bool stNode::findFanPairAcrossSegment(const stEdge* e, stNode*& o, stEdge*& ei, stNode*& n,
                                      stEdge*& t, stNode*& m) const {
  o = e->other(this);
  for (stEdge* a : fan) {
    stNode* an = a->other(this);
    for (stEdge* b : o->fan) {
      stNode* bm = b->other(o);
      if (b != a && bm->segmentsTouch(an)) {
        ei = a;
        n = an;
        t = b;
        m = bm;
        return true;
      }
    }
  }
  return false;
}

void releaseNode(stNode* node) {
  // Each removal shortens the fan, so this ends after as many steps as it had edges.
  while (!node->fan.isEmpty())
    node->removeFromFan(node->fan[0]);
  node->markReleased();
}

stEdge* createEdge(wrEdgePool& pool, stNode* a, stNode* b, int32_t kind) {
  if (a == nullptr || b == nullptr) throw KvError(eNullObjectPointer);
  stEdge* e = pool.allocate();
  e->set(a, b, kind);
  return e;
}

void appendNodes(wrNodePool& pool, KvArray<stNode*>& loopNodes, const KvArray<KvGePoint2d>& points,
                 const KvArray<wrEdgeSample>* samples) {
  pool.raiseNextCapacity(points.length());
  loopNodes.reserve(loopNodes.length() + points.length());
  const wrEdgeSample plain;
  for (int32_t i = 0; i < points.length(); ++i) {
    const bool has = samples != nullptr && i < samples->length();
    loopNodes.pushBack(pool.allocateNode(points[i], has ? (*samples)[i] : plain));
  }
}

bool nodesDistinct(const stNode* a, const stNode* b) {
  if (a->uv.isEqualTo(b->uv, kvgeDefaultTolerance)) return false;
  return !(a->uv - b->uv).isZeroLength(kvgeDefaultTolerance.equalVector);
}
