#include "KvGiTriangulatePolygon.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "ExClipPolyClip.h"
#include "KvGeTess.h"
#include "KvError.h"

namespace {

double turn(const KvGePoint2d& a, const KvGePoint2d& b, const KvGePoint2d& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

using Ring = std::vector<int32_t>;  // indices into the shared point list

// One region with its holes by the polygon tessellator; its clockwise triangles are turned
// counter-clockwise, and those without area are left out.
void tessellateRegion(const std::vector<KvGePoint2d>& pts, const Ring& outer,
                      const std::vector<Ring>& holes, std::vector<int32_t>& triangles) {
  std::vector<int32_t> faceList;
  faceList.push_back(int32_t(outer.size()));
  faceList.insert(faceList.end(), outer.begin(), outer.end());
  for (const Ring& hole : holes) {
    faceList.push_back(-int32_t(hole.size()));
    faceList.insert(faceList.end(), hole.begin(), hole.end());
  }
  KvArray<int32_t> records;
  KvGeTess::triangulateFaces(pts.data(), int32_t(pts.size()), faceList.data(),
                             int32_t(faceList.size()), records, 0);
  for (int32_t r = 0; r + 3 < records.length(); r += 4) {
    const int32_t a = records[r + 1], b = records[r + 3], c = records[r + 2];
    if (turn(pts[size_t(a)], pts[size_t(b)], pts[size_t(c)]) <= 0) continue;
    triangles.insert(triangles.end(), {a, b, c});
  }
}

Ring ringOf(const ExClip::ClipChain& chain, std::vector<KvGePoint2d>& pts) {
  Ring ring;
  for (const ExClip::ClipVertex* v = chain.first; v; v = v->next) {
    ring.push_back(int32_t(pts.size()));
    pts.emplace_back(v->x, v->y);
  }
  return ring;
}

double signedArea(const std::vector<KvGePoint2d>& pts, const Ring& r) {
  double twice = 0;
  for (size_t i = 0; i < r.size(); ++i) {
    const KvGePoint2d& a = pts[size_t(r[i])];
    const KvGePoint2d& b = pts[size_t(r[(i + 1) % r.size()])];
    twice += a.x * b.y - b.x * a.y;
  }
  return twice / 2;
}

void triangulateNode(const ExClip::PolyNode& node, std::vector<KvGePoint2d>& pts,
                     std::vector<int32_t>& triangles) {
  for (const ExClip::PolyNode* outerNode : node.childNodes()) {
    if (outerNode->isOpen()) continue;
    Ring outer = ringOf(outerNode->contour(), pts);
    if (signedArea(pts, outer) < 0) std::reverse(outer.begin(), outer.end());
    std::vector<Ring> holes;
    for (const ExClip::PolyNode* holeNode : outerNode->childNodes()) {
      Ring hole = ringOf(holeNode->contour(), pts);
      if (hole.size() < 3) continue;
      if (signedArea(pts, hole) > 0) std::reverse(hole.begin(), hole.end());
      holes.push_back(std::move(hole));
      triangulateNode(*holeNode, pts, triangles);  // islands inside the hole
    }
    if (outer.size() < 3) continue;
    tessellateRegion(pts, outer, holes, triangles);
  }
}

void appendChainOf(ExClip::ClipContext& ctx, ExClip::ClipChainList& list, const KvGePoint2d* p,
                   int32_t count) {
  std::vector<double> xy;
  xy.reserve(size_t(count) * 2);
  for (int32_t i = 0; i < count; ++i) {
    xy.push_back(p[i].x);
    xy.push_back(p[i].y);
  }
  ctx.appendChain(list, xy.data(), count, 2);
}

}  // namespace

int32_t kvgiTriangulatePolygon2d(const KvGePoint2d* points, int32_t count, KvArray<int32_t>& faces,
                                 KvArray<KvGePoint3d>& vertices, const KvGeMatrix3d& matrix) {
  faces.clear();
  vertices.clear();
  if (count < 3) return 0;
  std::vector<KvGePoint2d> pts;
  std::vector<int32_t> triangles;
  {
    // The even-odd area of the outline as outer rings and holes: a crossing outline falls apart
    // into simple regions here.
    ExClip::ClipContext ctx;
    ExClip::PolyClip clip(&ctx, ExClip::kSimpleRings);
    ExClip::ClipChainList subject;
    appendChainOf(ctx, subject, points, count);
    ExClip::PolyTree tree;
    try {
      if (clip.loadChains(subject, ExClip::kRoleSubject, true) &&
          clip.clipToTree(ExClip::kOpUnion, tree, ExClip::kFillEvenOdd, ExClip::kFillEvenOdd))
        triangulateNode(tree, pts, triangles);
    } catch (const KvError&) {
      // Coordinates the sweep refuses (not finite, or beyond its range) fill nothing.
      triangles.clear();
    }
    tree.clear();
    clip.clear();
    subject.clear();
  }
  // Crossings of edges far apart in scale (a tolerance against 1e17) can come out of the sweep
  // not finite; a fill through such a vertex has no shape, so the outline fills nothing, as one
  // the sweep refuses.
  for (const int32_t index : triangles) {
    const KvGePoint2d& p = pts[size_t(index)];
    if (std::isfinite(p.x) && std::isfinite(p.y)) continue;
    triangles.clear();
    break;
  }
  // Only the vertices the triangles use, in first-use order.
  std::vector<int32_t> newIndex(pts.size(), -1);
  faces.reserve(int32_t(triangles.size() / 3 * 4));
  for (size_t t = 0; t < triangles.size(); ++t) {
    if (t % 3 == 0) faces.pushBack(3);
    int32_t& index = newIndex[size_t(triangles[t])];
    if (index < 0) {
      index = vertices.length();
      const KvGePoint2d& p = pts[size_t(triangles[t])];
      vertices.pushBack(matrix * KvGePoint3d(p.x, p.y, 0.0));
    }
    faces.pushBack(index);
  }
  return int32_t(triangles.size() / 3);
}
