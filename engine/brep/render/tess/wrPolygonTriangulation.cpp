#include "wrPolygonTriangulation.h"

#include <cmath>
#include <type_traits>
#include <utility>

#include "KvArray.h"
#include "KvGeTess2.h"
#include "wrFaceTessellator.h"

bool isNonDegenerateTriangle(const KvGePoint2d& a, const KvGePoint2d& b, const KvGePoint2d& c,
                             const KvGeTolerance& tolerance) {
  const double area = 0.5 * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
  const double least = tolerance.equalVector * tolerance.equalVector;
  return std::fabs(area) > least;
}

static_assert(std::is_same_v<KvArray<stLoop2d>, KvArray<stLoop2d, KvObjectsAllocator>>);

void stLoop2d::triangulate(KvArray<stLoop2d>& triangles, wrEdgePool& edgePool) const {
  const int32_t n = nodes.length();
  if (n < 3) return;
  KvArray<KvGePoint2d> points;
  points.reserve(n);
  for (const stNode* node : nodes)
    points.pushBack(node->uv);
  const int32_t first = triangles.length();
  {
    const int32_t twice = n > INT32_MAX / 2 - 1 ? INT32_MAX - 1 : 2 * n;
    KvGeTess2::OptimizedHolder holder(twice, twice + 1);
    KvGeTess2::Contour* contour = KvGeTess2::Contour::create(points.data(), true, holder);
    for (int32_t i = 0; i < n; ++i)
      contour->appendVertex(i, 0);
    const KvGeTess2::Contour* piece = contour->tessellate(0, 0.0);
    // Pieces and their vertices come from the holder, which the polygon sized: bounding the
    // walks by that size keeps a broken chain from looping.
    const int64_t most = 4 * int64_t(n) + 8;
    int64_t seen = 0;
    for (; piece != nullptr && seen < most; piece = piece->next, ++seen) {
      const KvGeTess2::Vertex* h = piece->head;
      if (h == nullptr) continue;
      const KvGeTess2::Vertex* b = h->next;
      for (int64_t k = 0; b != nullptr && b != h && b->next != h && k < most; ++k, b = b->next) {
        const KvGeTess2::Vertex* c = b->next;
        if (c == nullptr) break;
        if (uint32_t(h->index) >= uint32_t(n) || uint32_t(b->index) >= uint32_t(n) ||
            uint32_t(c->index) >= uint32_t(n))
          continue;
        if (!isNonDegenerateTriangle(points[h->index], points[b->index], points[c->index]))
          continue;
        stLoop2d triangle;
        triangle.nodes.pushBack(nodes[h->index]);
        triangle.nodes.pushBack(nodes[b->index]);
        triangle.nodes.pushBack(nodes[c->index]);
        triangles.pushBack(std::move(triangle));
      }
    }
  }
  const int32_t added = triangles.length() - first;
  edgePool.raiseNextCapacity(added > INT32_MAX / 3 ? INT32_MAX : 3 * added);
  for (int32_t t = first; t < triangles.length(); ++t) {
    const KvArray<stNode*>& tri = triangles[t].nodes;
    stNode* sides[3][2] = {{tri[2], tri[0]}, {tri[0], tri[1]}, {tri[1], tri[2]}};
    for (auto& side : sides) {
      stEdge* e = nullptr;
      if (!side[0]->findFanEdgeTo(side[1], e)) {
        e = edgePool.allocate();
        e->connect(side[0], side[1], stEdge::kUnclassified);
        e->setSide(side[0], side[1], true);
        e->setSide(side[1], side[0], true);
      }
      e->addTriangle(t);
    }
  }
}
