#include "KvGeLoopNesting.h"

#include <deque>
#include <utility>

#include "KvGePointInPolygon.h"

namespace {

bool onSegment(const KvGePoint2d& p, const KvGePoint2d& a, const KvGePoint2d& b, double tol) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double lengthSquared = dx * dx + dy * dy;
  double t = lengthSquared > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared : 0.0;
  t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
  const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
  return ex * ex + ey * ey <= tol * tol;
}

}  // namespace

int32_t kvgeClassifyPointInLoop(const KvGePoint2d& point, const KvArray<int32_t>& loop,
                                const KvArray<KvGePoint2d>& points, const KvGeTolerance& tol) {
  const int32_t n = loop.length();
  for (int32_t i = 0, j = n - 1; i < n; j = i++)
    if (onSegment(point, points[loop[i]], points[loop[j]], tol.equalPoint)) return 2;
  const auto vertexAt = [&](int32_t i) -> const KvGePoint2d& { return points[loop[i]]; };
  return kvgePointInPolygonParity2d(point, n, vertexAt) ? 1 : 0;
}

namespace {

// 1 when the first vertex of `of` off the loop lies inside it, 0 when outside or when none is off.
int32_t firstVertexInside(const ShellNode& of, const ShellNode& loop,
                          const KvArray<KvGePoint2d>& points, const KvGeTolerance& tol) {
  for (int32_t i = 0; i < of.indices.length(); ++i) {
    const int32_t where = kvgeClassifyPointInLoop(points[of.indices[i]], loop.indices, points, tol);
    if (where != 2) return where;
  }
  return 0;
}

void writeLoop(const ShellNode& node, KvArray<int32_t>& faceList, bool hole) {
  const int32_t n = node.indices.length();
  faceList.append(hole ? -n : n);
  for (int32_t i = 0; i < n; ++i)
    faceList.append(node.indices[i]);
}

}  // namespace

int32_t kvgeCompareLoops(const ShellNode& a, const ShellNode& b, const KvArray<KvGePoint2d>& points,
                         const KvGeTolerance& tol) {
  if (firstVertexInside(a, b, points, tol) == 1) return 2;
  if (firstVertexInside(b, a, points, tol) == 1) return 1;
  return 0;
}

void kvgeInsertLoop(KvGeNestingList& list, std::unique_ptr<ShellNode> node,
                    const KvArray<KvGePoint2d>& points, const KvGeTolerance& tol) {
  for (size_t i = list.size(); i-- > 0;) {
    const int32_t relation = kvgeCompareLoops(*list[i], *node, points, tol);
    if (relation == 1) {
      kvgeInsertLoop(list[i]->children, std::move(node), points, tol);
      return;
    }
    if (relation == 2) {
      node->children.push_back(std::move(list[i]));
      list.erase(list.begin() + std::ptrdiff_t(i));
    }
  }
  list.push_back(std::move(node));
}

void kvgeWriteNestedFaceList(const KvGeNestingList& list, KvArray<int32_t>& faceList,
                             int32_t mode) {
  std::deque<const ShellNode*> outer;
  for (const auto& node : list)
    outer.push_back(node.get());
  std::vector<const ShellNode*> holes;
  size_t cursor = 0;
  while (cursor < outer.size() || !holes.empty()) {
    for (const ShellNode* hole : holes) {
      writeLoop(*hole, faceList, true);
      if (mode != kNestOuterAndHoles)
        for (const auto& island : hole->children)
          outer.push_back(island.get());
    }
    holes.clear();
    if (cursor == outer.size()) continue;
    const ShellNode* node = outer[cursor++];
    writeLoop(*node, faceList, false);
    if (mode != kNestOuterOnly)
      for (const auto& child : node->children)
        holes.push_back(child.get());
  }
}

int32_t kvgeNestLoops(const std::vector<KvArray<KvGePoint2d>>& polygons, int32_t mode,
                      KvArray<KvGePoint2d>& points, KvArray<int32_t>& faceList,
                      const KvGeTolerance& tol) {
  points.clear();
  faceList.clear();
  KvGeNestingList forest;
  for (const KvArray<KvGePoint2d>& polygon : polygons) {
    std::unique_ptr<ShellNode> node = ShellNode::create();
    for (int32_t i = 0; i < polygon.length(); ++i) {
      node->indices.append(points.length());
      points.append(polygon[i]);
    }
    kvgeInsertLoop(forest, std::move(node), points, tol);
  }
  kvgeWriteNestedFaceList(forest, faceList, mode);
  return 0;
}
