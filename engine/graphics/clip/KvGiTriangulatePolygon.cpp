#include "KvGiTriangulatePolygon.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "ExClipPolyClip.h"
#include "KvError.h"

namespace {

// --- triangulation of one region with holes by ear cutting ---------------------------------------

double turn(const KvGePoint2d& a, const KvGePoint2d& b, const KvGePoint2d& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool properCross(const KvGePoint2d& a, const KvGePoint2d& b, const KvGePoint2d& c,
                 const KvGePoint2d& d) {
  const double d1 = turn(c, d, a), d2 = turn(c, d, b), d3 = turn(a, b, c), d4 = turn(a, b, d);
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

using Ring = std::vector<int32_t>;  // indices into the shared point list

// Joins each hole to the outer ring by a pair of coincident bridge edges to a vertex it can see,
// so the region becomes one ring that ear cutting handles. Holes are taken from the one reaching
// farthest right, so earlier bridges never block later ones from every candidate.
Ring bridgeHoles(const std::vector<KvGePoint2d>& pts, Ring outer, std::vector<Ring> holes) {
  const auto rightmost = [&](const Ring& r) {
    size_t best = 0;
    for (size_t i = 1; i < r.size(); ++i)
      if (pts[size_t(r[i])].x > pts[size_t(r[best])].x) best = i;
    return best;
  };
  std::sort(holes.begin(), holes.end(), [&](const Ring& a, const Ring& b) {
    return pts[size_t(a[rightmost(a)])].x > pts[size_t(b[rightmost(b)])].x;
  });
  for (size_t h = 0; h < holes.size(); ++h) {
    const Ring& hole = holes[h];
    const size_t m = rightmost(hole);
    const KvGePoint2d& mp = pts[size_t(hole[m])];
    // Candidates by distance; the first whose bridge crosses no edge of the ring or of a hole
    // still to come is taken.
    std::vector<size_t> order(outer.size());
    for (size_t i = 0; i < order.size(); ++i)
      order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return (pts[size_t(outer[a])] - mp).lengthSqrd() < (pts[size_t(outer[b])] - mp).lengthSqrd();
    });
    size_t chosen = order.empty() ? 0 : order[0];
    for (size_t c : order) {
      const KvGePoint2d& cp = pts[size_t(outer[c])];
      bool blocked = false;
      const auto testRing = [&](const Ring& r) {
        for (size_t i = 0; i < r.size() && !blocked; ++i)
          blocked = properCross(mp, cp, pts[size_t(r[i])], pts[size_t(r[(i + 1) % r.size()])]);
      };
      testRing(outer);
      for (size_t k = h; k < holes.size() && !blocked; ++k)
        testRing(holes[k]);
      if (!blocked) {
        chosen = c;
        break;
      }
    }
    Ring merged;
    merged.reserve(outer.size() + hole.size() + 2);
    merged.insert(merged.end(), outer.begin(), outer.begin() + std::ptrdiff_t(chosen) + 1);
    for (size_t k = 0; k <= hole.size(); ++k)
      merged.push_back(hole[(m + k) % hole.size()]);
    merged.insert(merged.end(), outer.begin() + std::ptrdiff_t(chosen), outer.end());
    outer = std::move(merged);
  }
  return outer;
}

bool insideTriangle(const KvGePoint2d& p, const KvGePoint2d& a, const KvGePoint2d& b,
                    const KvGePoint2d& c) {
  return turn(a, b, p) >= 0 && turn(b, c, p) >= 0 && turn(c, a, p) >= 0;
}

// Ear cutting of a counter-clockwise ring. Every pass cuts one ear, so the work is bounded by
// the ring's size squared; when rounding leaves no ear the most convex corner is cut.
void cutEars(const std::vector<KvGePoint2d>& pts, Ring ring, std::vector<int32_t>& triangles) {
  while (ring.size() > 3) {
    const size_t n = ring.size();
    size_t ear = n;
    size_t fallback = 0;
    double fallbackTurn = -HUGE_VAL;
    for (size_t i = 0; i < n && ear == n; ++i) {
      const int32_t ia = ring[(i + n - 1) % n], ib = ring[i], ic = ring[(i + 1) % n];
      const KvGePoint2d &a = pts[size_t(ia)], &b = pts[size_t(ib)], &c = pts[size_t(ic)];
      const double t = turn(a, b, c);
      if (t > fallbackTurn) {
        fallbackTurn = t;
        fallback = i;
      }
      if (t <= 0) continue;
      bool clear = true;
      for (size_t k = 0; k < n && clear; ++k) {
        const int32_t ik = ring[k];
        if (ik == ia || ik == ib || ik == ic) continue;
        const KvGePoint2d& p = pts[size_t(ik)];
        if (p == a || p == b || p == c) continue;  // a bridge's twin vertex
        clear = !insideTriangle(p, a, b, c);
      }
      if (clear) ear = i;
    }
    if (ear == n) ear = fallback;
    const int32_t ia = ring[(ear + n - 1) % n], ib = ring[ear], ic = ring[(ear + 1) % n];
    if (turn(pts[size_t(ia)], pts[size_t(ib)], pts[size_t(ic)]) > 0) {
      triangles.push_back(ia);
      triangles.push_back(ib);
      triangles.push_back(ic);
    }
    ring.erase(ring.begin() + std::ptrdiff_t(ear));
  }
  if (ring.size() == 3 &&
      turn(pts[size_t(ring[0])], pts[size_t(ring[1])], pts[size_t(ring[2])]) > 0)
    triangles.insert(triangles.end(), ring.begin(), ring.end());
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
    cutEars(pts, bridgeHoles(pts, std::move(outer), std::move(holes)), triangles);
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
