#include "wrGraphTriangulation.h"

#include <cstdint>
#include <vector>

#include "KvError.h"
#include "KvGeTess2.h"
#include "wrFaceTessellator.h"
#include "wrPolygonTriangulation.h"

namespace {

constexpr uint32_t kOuter = stLoop2d::kClockwise;
constexpr uint32_t kHole = stLoop2d::kCounterClockwise;

// The edge of the graph between a and b, or a new one of the given kind in both fans.
stEdge* edgeBetween(stNode* a, stNode* b, wrEdgePool& pool, int32_t kind) {
  stEdge* e = nullptr;
  if (a->findFanEdgeTo(b, e)) return e;
  e = pool.allocate();
  e->connect(a, b, kind);
  return e;
}

// The nodes of a loop that go into the contour: a loop closed by repeating its first node
// leaves the repeat out, which would only stand on top of the first.
int32_t contourLength(const stLoop2d& loop) {
  const int32_t n = loop.nodes.length();
  if (n > 1 && loop.nodes[n - 1] == loop.nodes[0]) return n - 1;
  return n;
}

}  // namespace

void wrFaceTessellator::triangulatePlanar(KvArray<stLoop2d>& triangles, wrEdgePool& pool) {
  if (loops.isEmpty() || loops[0].flags != kOuter) return;
  int64_t total = 0;
  for (const stLoop2d& loop : loops)
    total += contourLength(loop);
  if (total > INT32_MAX / 3) throw KvError(eOutOfMemory);
  const int32_t n = int32_t(total);
  KvArray<KvGePoint2d> points;
  KvArray<stNode*> pointNodes;
  points.reserve(n);
  pointNodes.reserve(n);

  // Groups: an outer loop with its holes, as runs of loop indices.
  struct Group {
    int32_t firstLoop = 0;
    KvArray<int32_t> loopIndices;
    KvArray<int32_t> firstVertex;
  };
  KvArray<int32_t> contourList;
  contourList.reserve(int32_t(loops.length() + n));
  std::vector<Group> groups;
  uint32_t expected = kOuter;
  for (int32_t li = 0; li < loops.length(); ++li) {
    const stLoop2d& loop = loops[li];
    const int32_t count = contourLength(loop);
    if (count == 0) continue;
    if (expected == kHole && loop.flags == kOuter) expected = kOuter;
    // Loops of any other flags are left out; the grouping goes on with the next one.
    if (loop.flags != expected) continue;
    if (expected == kOuter) groups.emplace_back();
    Group& g = groups.back();
    contourList.pushBack(expected == kHole ? -count : count);
    g.loopIndices.pushBack(li);
    g.firstVertex.pushBack(points.length());
    for (int32_t i = 0; i < count; ++i) {
      contourList.pushBack(points.length());
      points.pushBack(loop.nodes[i]->uv);
      pointNodes.pushBack(loop.nodes[i]);
    }
    expected = kHole;
  }

  const int32_t before = triangles.length();
  {
    KvGeTess2::OptimizedHolder holder(3 * n, int32_t(loops.length()) + 2 * n);
    std::vector<const KvGeTess2::Contour*> chains;
    int64_t pieceTriangles = 0;
    for (const Group& g : groups) {
      KvGeTess2::Contour* head = nullptr;
      KvGeTess2::Contour* tail = nullptr;
      for (int32_t k = 0; k < g.loopIndices.length(); ++k) {
        KvGeTess2::Contour* c = KvGeTess2::Contour::create(points.data(), true, holder);
        const int32_t from = g.firstVertex[k];
        const int32_t count = contourLength(loops[g.loopIndices[k]]);
        for (int32_t i = 0; i < count; ++i)
          c->appendVertex(from + i, 0);
        if (tail)
          tail->next = c;
        else
          head = c;
        tail = c;
      }
      const KvGeTess2::Contour* pieces = head ? head->tessellate(0, 0.0) : nullptr;
      chains.push_back(pieces);
      for (const KvGeTess2::Contour* p = pieces; p != nullptr; p = p->next) {
        const int32_t k = p->vertexCount();
        if (k >= 3) pieceTriangles += k - 2;
      }
    }
    if (pieceTriangles > INT32_MAX - triangles.length()) throw KvError(eOutOfMemory);
    triangles.reserve(triangles.length() + int32_t(pieceTriangles));
    for (const KvGeTess2::Contour* pieces : chains) {
      for (const KvGeTess2::Contour* p = pieces; p != nullptr; p = p->next) {
        const KvGeTess2::Vertex* a = p->head;
        if (a == nullptr || p->vertexCount() < 3) continue;
        const int32_t k = p->vertexCount();
        const KvGeTess2::Vertex* b = a->next;
        for (int32_t i = 0; i < k - 2 && b != nullptr && b->next != nullptr && b->next != a;
             ++i, b = b->next) {
          const KvGeTess2::Vertex* c = b->next;
          if (uint32_t(a->index) >= uint32_t(n) || uint32_t(b->index) >= uint32_t(n) ||
              uint32_t(c->index) >= uint32_t(n))
            continue;
          if (!isNonDegenerateTriangle(points[a->index], points[b->index], points[c->index]))
            continue;
          stNode* na = pointNodes[a->index];
          stNode* nb = pointNodes[b->index];
          stNode* nc = pointNodes[c->index];
          const int32_t t = triangles.length();
          stLoop2d triangle;
          triangle.nodes.pushBack(na);
          triangle.nodes.pushBack(nb);
          triangle.nodes.pushBack(nc);
          triangles.pushBack(std::move(triangle));
          edgeBetween(na, nb, pool, stEdge::kSmooth)->addTriangle(t);
          edgeBetween(nb, nc, pool, stEdge::kSmooth)->addTriangle(t);
          edgeBetween(nc, na, pool, stEdge::kSmooth)->addTriangle(t);
        }
      }
    }
  }
  (void)before;
}

void wrGraphTriangulation::traceNodeFaces(stNode* node, KvArray<stLoop2d>& polygons) {
  if (node == nullptr || node->marked) return;
  // The fan is read by index: the walks change side flags, never fans.
  for (int32_t f = 0; f < node->fan.length(); ++f) {
    stEdge* e = node->fanAt(f);
    if (e->sideFrom(node)) continue;
    stLoop2d polygon;
    stNode* current = node;
    bool closed = false;
    // Every step sets a side flag that was clear or stops, so a walk takes at most two steps
    // per edge of the graph.
    for (;;) {
      stNode* next = e->other(current);
      if (next == nullptr || e->sideFrom(current)) {
        // Ran into a traced polygon: the sides this walk set go back, except the first one, so
        // that the walk is not tried again.
        for (int32_t i = 0; i + 1 < polygon.nodes.length(); ++i) {
          stEdge* between = nullptr;
          if (polygon.nodes[i]->findFanEdgeTo(polygon.nodes[i + 1], between))
            between->setSide(polygon.nodes[i], polygon.nodes[i + 1], false);
        }
        break;
      }
      e->setSide(current, next, true);
      polygon.nodes.pushBack(next);
      if (next == node) {
        closed = true;
        break;
      }
      stEdge* following = next->fanPredecessor(e);
      if (following == nullptr) break;
      current = next;
      e = following;
    }
    if (closed) polygons.pushBack(std::move(polygon));
  }
  node->mark();
}

void wrGraphTriangulation::triangulateGraphFaces(const KvArray<KvArray<stNode*>>& gridNodes,
                                                 wrFaceTessellator& tessellator,
                                                 KvArray<stLoop2d>& triangles,
                                                 wrEdgePool& edgePool) {
  KvArray<stLoop2d> polygons;
  for (const KvArray<stNode*>& row : gridNodes)
    for (stNode* node : row)
      if (node != nullptr && !node->released) traceNodeFaces(node, polygons);
  for (const stLoop2d& loop : tessellator.loops)
    for (stNode* node : loop.nodes)
      traceNodeFaces(node, polygons);
  for (const stLoop2d& polygon : polygons)
    polygon.triangulate(triangles, edgePool);
}

void wrGraphTriangulation::linkSplitEdges(KvArray<stLoop2d>& triangles) {
  for (const stLoop2d& triangle : triangles) {
    for (const stNode* node : triangle.nodes) {
      for (int32_t s = 0; s < node->segmentCount(); ++s) {
        const stEdge* segment = node->segmentAt(s);
        stNode *o = nullptr, *n = nullptr, *m = nullptr;
        stEdge *first = nullptr, *second = nullptr;
        if (!node->findFanPairAcrossSegment(segment, o, first, n, second, m)) continue;
        if (first->firstTriangle != -1 && first->secondTriangle != -1) continue;
        const int32_t a = first->firstTriangle != -1 ? first->firstTriangle : first->secondTriangle;
        const int32_t b =
            second->firstTriangle != -1 ? second->firstTriangle : second->secondTriangle;
        first->setTriangles(a, b);
        second->setTriangles(a, b);
      }
    }
  }
}
