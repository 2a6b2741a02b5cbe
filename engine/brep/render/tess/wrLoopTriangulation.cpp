#include "wrLoopTriangulation.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "ExClipContext.h"
#include "ExClipPolyClip.h"
#include "KvGeTess2.h"
#include "wrParamTests.h"
#include "wrPointMap.h"

namespace {

// Passed to the contour triangulator: negative, so an absolute 1e-10 in parameter units.
constexpr double kLoopSetTolerance = -1e-10;

void reverseLoop(wrLoopVertices& loop) {
  wrLoopVertex* first = loop.beginWritable();
  if (first) std::reverse(first, loop.endWritable());
}

bool triangulateContours(const KvArray<KvGePoint2d>& points, const KvArray<int32_t>& contours,
                         KvArray<int32_t>& triangles) {
  return KvGeTess2::triangulateFaces(points.data(), points.length(), contours.data(),
                                     contours.length(), triangles, kLoopSetTolerance);
}

// The contours over the vertices they use alone, numbered in the vertices' order: a face's cells
// each triangulate a few of its many vertices. The triangulator reads a point only through the
// contours and compares indices only for equality, so the triangles, numbered back, are those of
// the whole vertex list.
bool triangulateUsed(const wrLoopVertices& vertices, const KvArray<int32_t>& contours,
                     KvArray<int32_t>& triangles) {
  std::vector<int32_t> used;
  for (int32_t at = 0; at < contours.length();) {
    const int32_t n = std::abs(contours[at]);
    for (int32_t k = 1; k <= n && at + k < contours.length(); ++k)
      used.push_back(contours[at + k]);
    at += n + 1;
  }
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  const auto local = [&](int32_t index) {
    return int32_t(std::lower_bound(used.begin(), used.end(), index) - used.begin());
  };
  KvArray<KvGePoint2d> points;
  points.reserve(int32_t(used.size()));
  for (const int32_t index : used)
    points.pushBack(KvGePoint2d(vertices[index].u, vertices[index].v));
  KvArray<int32_t> renumbered(contours);
  int32_t* list = renumbered.beginWritable();
  for (int32_t at = 0; at < renumbered.length();) {
    const int32_t n = std::abs(list[at]);
    for (int32_t k = 1; k <= n && at + k < renumbered.length(); ++k)
      list[at + k] = local(list[at + k]);
    at += n + 1;
  }
  const bool triangulated = triangulateContours(points, renumbered, triangles);
  int32_t* record = triangles.beginWritable();
  for (int32_t at = 0; at < triangles.length();) {
    const int32_t n = std::max(record[at], 0);
    for (int32_t k = 1; k <= n && at + k < triangles.length(); ++k)
      record[at + k] = used[size_t(record[at + k])];
    at += n + 1;
  }
  return triangulated;
}

}  // namespace

bool wrTriangulateLoops(KvArray<int32_t>& faces, wrLoopVertices& vertices, wrLoopVertexLoops& loops,
                        bool reverse) {
  const int32_t loopCount = loops.length();
  if (loopCount == 0) return false;

  // Negative: an outer boundary; positive: a hole.
  std::vector<double> scaled(static_cast<size_t>(loopCount));
  for (int32_t i = 0; i < loopCount; ++i)
    scaled[size_t(i)] = wrLoopVertexArea(loops[i]) * (reverse ? 1.0 : -1.0);
  if (loopCount > 1 && !(scaled[0] < 0.0)) {
    for (int32_t i = 1; i < loopCount; ++i) {
      if (scaled[size_t(i)] < 0.0) {
        wrLoopVertices* all = loops.beginWritable();
        std::swap(all[0], all[i]);
        std::swap(scaled[0], scaled[size_t(i)]);
        break;
      }
    }
  }

  KvArray<int32_t> contours;
  for (int32_t i = 0; i < loopCount; ++i) {
    wrLoopVertices& loop = loops.writableAt(i);
    const int32_t n = loop.length();
    // An empty loop registers nothing, and its count 0 would end the triangulator's reading.
    if (n == 0) continue;
    if (reverse) reverseLoop(loop);
    contours.pushBack(scaled[size_t(i)] > 0.0 ? -n : n);
    for (int32_t k = 0; k < n; ++k) {
      const wrLoopVertex& vertex = loop[k];
      if (vertex.vertexIndex >= 0) {
        vertices.writableAt(vertex.vertexIndex) = vertex;
        contours.pushBack(vertex.vertexIndex);
      } else {
        contours.pushBack(vertices.length());
        vertices.pushBack(vertex);
      }
    }
  }

  KvArray<int32_t> triangles;
  const bool triangulated = triangulateUsed(vertices, contours, triangles);
  if (triangulated || loopCount <= 1) {
    faces.appendArray(triangles);
    return triangulated;
  }

  // The triangulator could not resolve the loops as given (a hole crossing the outer boundary or
  // another hole): triangulate the region they bound by even-odd instead.
  wrPointMap pointMap;
  KvArray<KvGePoint2d> clippedPoints;
  KvArray<int32_t> clippedContours;
  wrSubtractHolesByClipping(loops, clippedPoints, clippedContours, pointMap);
  const int32_t base = vertices.length();
  for (const KvGePoint2d& p : clippedPoints) {
    wrLoopVertex vertex;
    vertex.u = p.x;
    vertex.v = p.y;
    if (const KvGePoint3d* model = pointMap.find(p)) {
      vertex.hasPoint3d = true;
      vertex.point3d = *model;
    }
    vertex.vertexIndex = -1;
    vertices.pushBack(vertex);
  }
  triangles.clear();
  triangulateContours(clippedPoints, clippedContours, triangles);
  for (int32_t i = 0; i + 3 < triangles.length(); i += 4) {
    faces.pushBack(triangles[i]);
    for (int32_t k = 1; k <= 3; ++k)
      faces.pushBack(triangles[i + k] + base);
  }
  return false;
}

bool wrSubtractHolesByClipping(const wrLoopVertexLoops& loops, KvArray<KvGePoint2d>& points,
                               KvArray<int32_t>& contours, wrPointMap& pointMap) {
  points.clear();
  contours.clear();
  if (loops.length() < 2) return true;

  ExClip::ClipContext context;
  ExClip::ClipChainList subject, clip;
  ExClip::PolyTree tree;
  struct ReleaseChains {
    ExClip::ClipChainList& a;
    ExClip::ClipChainList& b;
    ExClip::PolyTree& tree;
    ~ReleaseChains() {
      tree.clear();
      a.clear();
      b.clear();
    }
  } release{subject, clip, tree};

  std::vector<double> coordinates;
  for (int32_t i = 0; i < loops.length(); ++i) {
    const wrLoopVertices& loop = loops[i];
    coordinates.clear();
    for (const wrLoopVertex& vertex : loop) {
      coordinates.push_back(vertex.u);
      coordinates.push_back(vertex.v);
      // The map's order holds for numbers only.
      if (vertex.hasPoint3d && std::isfinite(vertex.u) && std::isfinite(vertex.v))
        pointMap.at(KvGePoint2d(vertex.u, vertex.v)) = vertex.point3d;
    }
    if (loop.isEmpty()) continue;
    context.appendChain(i == 0 ? subject : clip, coordinates.data(), loop.length(), 2);
  }

  ExClip::PolyClip clipper(&context, ExClip::kKeepCollinear);
  clipper.loadChains(subject, ExClip::kRoleSubject, true);
  clipper.loadChains(clip, ExClip::kRoleClip, true);
  if (!clipper.clipToTree(ExClip::kOpXor, tree, ExClip::kFillEvenOdd, ExClip::kFillEvenOdd))
    return false;
  std::vector<ExClip::PolyNode*> result;
  ExClip::PolyClipBase::flattenTree(&tree, result);

  size_t firstOuter = result.size();
  for (size_t i = 0; i < result.size(); ++i) {
    if (!result[i]->holeByDepth()) {
      firstOuter = i;
      break;
    }
  }
  if (firstOuter == result.size()) return false;

  auto emit = [&](const ExClip::PolyNode& node, bool hole) {
    const ExClip::ClipChain& chain = node.contour();
    const int32_t n = chain.vertexCount();
    contours.pushBack(hole ? -n : n);
    for (const ExClip::ClipVertex* v = chain.first; v; v = v->next) {
      contours.pushBack(points.length());
      points.pushBack(KvGePoint2d(v->x, v->y));
    }
  };
  emit(*result[firstOuter], false);
  for (const ExClip::PolyNode* node : result)
    if (node->holeByDepth()) emit(*node, true);
  for (size_t i = firstOuter + 1; i < result.size(); ++i)
    if (!result[i]->holeByDepth()) emit(*result[i], false);
  return true;
}
