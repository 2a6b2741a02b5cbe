// Chain properties, plane crossings, segment distances and the splitting of contours by a plane.
// Split results are checked against the input by area and by sampling points: a point kept by
// the plane and inside the contour must lie in exactly one piece, any other point in none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "ExClipChainGeometry.h"
#include "KvGeVector3d.h"

namespace exclipchaingeometrytest {

using ExClip::ChainBody;
using ExClip::ClipChain;
using ExClip::ClipChainList;
using ExClip::ClipContext;
using ExClip::ShapePlane;

struct P2 {
  double x, y;
};

ClipChain* chainOf(ClipContext& ctx, ClipChainList& list, const std::vector<P2>& pts,
                   double z = 0.0) {
  ClipChain* c = ctx.newChain();
  for (const P2& p : pts)
    c->appendVertex(ctx.newVertex(p.x, p.y, z));
  list.append(c);
  return c;
}

std::vector<P2> pointsOf(const ChainBody& c) {
  std::vector<P2> out;
  for (const ExClip::ClipVertex* v = c.first; v; v = v->next)
    out.push_back({v->x, v->y});
  return out;
}

double signedArea(const std::vector<P2>& p) {
  double s = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const P2& a = p[i];
    const P2& b = p[(i + 1) % p.size()];
    s += a.x * b.y - b.x * a.y;
  }
  return s / 2;
}

// Winding number of the ring about q.
int winding(const std::vector<P2>& p, P2 q) {
  int w = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const P2& a = p[i];
    const P2& b = p[(i + 1) % p.size()];
    const double side = (b.x - a.x) * (q.y - a.y) - (q.x - a.x) * (b.y - a.y);
    if (a.y <= q.y && b.y > q.y && side > 0) ++w;
    if (a.y > q.y && b.y <= q.y && side < 0) --w;
  }
  return w;
}

double distanceToRing(const std::vector<P2>& p, P2 q) {
  double best = HUGE_VAL;
  for (size_t i = 0; i < p.size(); ++i) {
    const P2& a = p[i];
    const P2& b = p[(i + 1) % p.size()];
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((q.x - a.x) * dx + (q.y - a.y) * dy) / l2 : 0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    best = std::min(best, std::hypot(a.x + t * dx - q.x, a.y + t * dy - q.y));
  }
  return best;
}

// A half-plane a·x + b·y + c >= 0 as the engine's plane record.
ShapePlane halfPlane(double a, double b, double c, double z = 0.0) {
  ShapePlane pl;
  pl.normal = KvGeVector3d(a, b, 0);
  pl.offset = c;
  // A point on the plane, at the contour's height.
  const double l2 = a * a + b * b;
  pl.origin = KvGePoint3d(-c * a / l2, -c * b / l2, z);
  return pl;
}

// Checks the pieces of a split against the contour: disjoint, each one oriented like the
// contour, covering exactly the kept part, by sampling a grid of points away from all edges.
void expectPiecesCoverKeptPart(const std::vector<P2>& contour, double a, double b, double c,
                               const ClipChainList& pieces) {
  std::vector<std::vector<P2>> rings;
  for (const ClipChain* k = pieces.first; k; k = k->next)
    rings.push_back(pointsOf(*k));
  const double orientation = signedArea(contour) > 0 ? 1 : -1;
  for (const auto& r : rings)
    EXPECT_GT(signedArea(r) * orientation, 0) << "a piece runs against its contour";
  double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
  for (const P2& p : contour) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  const double lineLength = std::hypot(a, b);
  int checked = 0;
  for (int i = 0; i <= 60; ++i)
    for (int j = 0; j <= 60; ++j) {
      const P2 q{minX + (maxX - minX) * (i + 0.37) / 61, minY + (maxY - minY) * (j + 0.61) / 61};
      const double s = (a * q.x + b * q.y + c) / lineLength;
      if (std::fabs(s) < 1e-6 || distanceToRing(contour, q) < 1e-6) continue;
      const bool want = s > 0 && winding(contour, q) != 0;
      int in = 0;
      for (const auto& r : rings)
        if (winding(r, q) != 0) ++in;
      ASSERT_EQ(in, want ? 1 : 0) << "at (" << q.x << ", " << q.y << ")";
      ++checked;
    }
  EXPECT_GT(checked, 1000);
}

TEST(ClipChainGeometry, NormalAndAreaByVertexCount) {
  struct Case {
    std::vector<KvGePoint3d> pts;
    KvGeVector3d normal;
    double area;
  };
  const double r = 1 / std::sqrt(2.0);
  const Case cases[] = {
      {{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {0, 0, 1}, 2.0},
      {{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, {0, 0, 1}, 0.0},  // collinear
      {{{0, 0, 0}, {0, 0, 3}, {0, 2, 3}, {0, 2, 0}}, {-1, 0, 0}, 6.0},
      // An L in the plane x = z, clockwise seen from +y: its area is 3 × √2.
      {{{0, 0, 0}, {0, 2, 0}, {1, 2, 1}, {1, 1, 1}, {2, 1, 2}, {2, 0, 2}}, {r, 0, -r}, 3.0 * std::sqrt(2.0)},
      {{{0, 0, 0}, {1, 0, 0}}, {0, 0, 1}, 0.0},
  };
  for (const Case& k : cases) {
    ClipContext ctx;
    ClipChainList list;
    ClipChain* c = ctx.newChain();
    for (const KvGePoint3d& p : k.pts)
      c->appendVertex(ctx.newVertex(p.x, p.y, p.z));
    list.append(c);
    ExClip::computeArea(*c);
    EXPECT_NEAR(c->normal[0], k.normal.x, 1e-12);
    EXPECT_NEAR(c->normal[1], k.normal.y, 1e-12);
    EXPECT_NEAR(c->normal[2], k.normal.z, 1e-12);
    EXPECT_NEAR(c->area, k.area, 1e-12) << k.pts.size() << " vertices";
    EXPECT_TRUE(c->flags & ChainBody::kNormalKnown);
    EXPECT_TRUE(c->flags & ChainBody::kAreaKnown);
  }
}

TEST(ClipChainGeometry, AreaMeasuredInTheKnownPlane) {
  ClipContext ctx;
  ClipChainList list;
  // A concave contour of area 8 in z = 4 whose normal is already known.
  ClipChain* c = chainOf(ctx, list, {{0, 0}, {4, 0}, {4, 3}, {3, 3}, {3, 1}, {1, 1}, {1, 3}, {0, 3}}, 4);
  c->flags |= ChainBody::kNormalKnown;
  ExClip::computeArea(*c);
  EXPECT_NEAR(c->area, 8.0, 1e-12);
  // Known values are not recomputed.
  c->area = 99;
  ExClip::computeArea(*c);
  EXPECT_EQ(c->area, 99);
}

TEST(ClipChainGeometry, ConvexityOrientationAndReversal) {
  struct Case {
    std::vector<P2> pts;
    bool convex;
  };
  const Case cases[] = {
      {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true},
      {{{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}}, true},  // a collinear run does not break it
      {{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, false},
      {{{0, 0}, {1, 0}, {0, 1}}, true},
      {{{0, 0}, {1, 0}}, false},
  };
  for (const Case& k : cases) {
    ClipContext ctx;
    ClipChainList list;
    ClipChain* c = chainOf(ctx, list, k.pts);
    ExClip::computeConvexity(*c);
    EXPECT_EQ((c->flags & ChainBody::kConvex) != 0, k.convex) << k.pts.size();
    EXPECT_TRUE(c->flags & ChainBody::kConvexityKnown);
  }
  ClipContext ctx;
  ClipChainList list;
  ClipChain* c = chainOf(ctx, list, {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}});
  ExClip::computeOrientation(*c);
  EXPECT_TRUE(c->flags & ChainBody::kOrientationKnown);
  EXPECT_FALSE(c->flags & ChainBody::kAgainstAxis);
  const std::vector<P2> before = pointsOf(*c);
  ExClip::reverseChain(*c);
  EXPECT_TRUE(c->flags & ChainBody::kAgainstAxis);
  EXPECT_TRUE(c->flags & ChainBody::kReversed);
  EXPECT_EQ(c->normal[2], -1.0);
  const std::vector<P2> after = pointsOf(*c);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i)
    EXPECT_EQ(after[i].x, before[before.size() - 1 - i].x);
  EXPECT_EQ(c->last->next, nullptr);
  EXPECT_EQ(c->first->prev, nullptr);
  const KvGeVector3d down(0, 0, -1);
  ExClip::computeOrientation(*c, &down);
  EXPECT_FALSE(c->flags & ChainBody::kAgainstAxis);
}

TEST(ClipChainGeometry, InteriorPointLiesInsideConcaveContours) {
  const std::vector<std::vector<P2>> shapes = {
      {{0, 0}, {4, 0}, {4, 3}, {3, 3}, {3, 1}, {1, 1}, {1, 3}, {0, 3}},
      {{0, 0}, {3, 0}, {3, 0.2}, {0.2, 0.2}, {0.2, 3}, {0, 3}},
      {{0, 0}, {5, 0}, {5, 5}, {4, 5}, {4, 1}, {1, 1}, {1, 5}, {0, 5}},
  };
  for (const auto& s : shapes) {
    ClipContext ctx;
    ClipChainList list;
    ClipChain* c = chainOf(ctx, list, s);
    ExClip::computeInteriorPoint(*c);
    ASSERT_TRUE(c->flags & ChainBody::kInteriorKnown);
    const P2 q{c->interior[0], c->interior[1]};
    EXPECT_NE(winding(s, q), 0);
    EXPECT_GT(distanceToRing(s, q), 1e-9);
    EXPECT_TRUE(ExClip::containsPointInPlane(*c, KvGePoint3d(q.x, q.y, 0)));
    EXPECT_FALSE(ExClip::containsPointInPlane(*c, KvGePoint3d(2, 2, 0)) && s.size() == 8);
  }
}

TEST(ClipChainGeometry, SegmentAndLineCrossings) {
  const ShapePlane pl = halfPlane(1, 0, -1);  // x >= 1
  double t = 0;
  KvGePoint3d at;
  bool side = false;
  EXPECT_TRUE(ExClip::intersectSegment(pl, {0, 0, 0}, {2, 2, 0}, 1e-9, &t, &at, &side));
  EXPECT_DOUBLE_EQ(t, 0.5);
  EXPECT_DOUBLE_EQ(at.y, 1.0);
  EXPECT_FALSE(side);
  // The end lies within e of the plane: accepted just past 1.
  EXPECT_TRUE(ExClip::intersectSegment(pl, {0, 0, 0}, {1 - 1e-12, 0, 0}, 1e-9, &t));
  EXPECT_GT(t, 1.0);
  EXPECT_FALSE(ExClip::intersectSegment(pl, {0, 0, 0}, {0.5, 0, 0}, 1e-9));
  EXPECT_FALSE(ExClip::intersectLine(pl, {3, 0, 0}, {0, 1, 0}, 1e-9, &t, nullptr, &side));
  EXPECT_TRUE(side);
  EXPECT_TRUE(ExClip::intersectLine(pl, {0, 0, 0}, {0.5, 0, 0}, 1e-9, &t));
  EXPECT_DOUBLE_EQ(t, 2.0);
}

TEST(ClipChainGeometry, SegmentDistanceSquared) {
  struct Case {
    KvGePoint3d p0, p1, q0, q1;
    double d2;
  };
  const Case cases[] = {
      {{0, 0, 0}, {2, 2, 0}, {0, 2, 0}, {2, 0, 0}, 0.0},      // crossing
      {{0, 0, 0}, {4, 0, 0}, {1, 1, 0}, {3, 1, 0}, 1.0},      // parallel, overlapping
      {{0, 0, 0}, {1, 0, 0}, {0.5, -1, 2}, {0.5, 1, 2}, 4.0},  // skew, closest inside both
      {{0, 0, 0}, {1, 0, 0}, {3, 1, 0}, {4, 1, 0}, 5.0},      // parallel, apart: end to end
      {{0, 0, 0}, {1, 0, 0}, {2, -1, 0}, {2, 1, 0}, 1.0},     // end to the inside of the other
      {{0, 0, 0}, {0, 0, 0}, {3, 4, 0}, {3, 4, 0}, 25.0},     // two points
  };
  for (const Case& k : cases) {
    EXPECT_NEAR(ExClip::segmentDistanceSquared(k.p0, k.p1, k.q0, k.q1, 1e-12), k.d2, 1e-12);
    EXPECT_NEAR(ExClip::segmentDistanceSquared(k.q1, k.q0, k.p1, k.p0, 1e-12), k.d2, 1e-12);
  }
}

TEST(ClipChainGeometry, PositionsAgainstAnInterval) {
  ExClip::ClipParam s, e, x;
  s.segment = 1;
  s.parameter = 0.5;
  e.segment = 3;
  e.parameter = 0.25;
  ExClip::ClipInterval i;
  i.start = &s;
  i.end = &e;
  struct Case {
    int32_t segment;
    double parameter;
    int want;
  };
  for (const Case& k : {Case{0, 0.9, -1}, Case{1, 0.5, 0}, Case{2, 0.0, 0}, Case{3, 0.25, 0},
                        Case{3, 0.3, 1}, Case{1, 0.4, -1}}) {
    x.segment = k.segment;
    x.parameter = k.parameter;
    EXPECT_EQ(ExClip::compareToInterval(i, x), k.want) << k.segment << " " << k.parameter;
  }
  i.start = nullptr;
  x.segment = -5;
  EXPECT_EQ(ExClip::compareToInterval(i, x), 0);
  i.start = i.end = nullptr;
}

TEST(ClipChainGeometry, SplitConvexKeepsTheSideOfTheNormal) {
  struct Case {
    double a, b, c;  // keeps a x + b y + c >= 0
    int result;
    double area;
  };
  // The square [0, 2] × [0, 2].
  const Case cases[] = {
      {1, 0, -1, 0, 2.0},    // x >= 1
      {-1, -1, 2, 0, 2.0},   // below the diagonal through (2, 0) and (0, 2): both on the plane
      {1, 1, -3, 0, 0.5},    // one corner cut off
      {1, 0, 0, 1, 4.0},     // x >= 0: an edge on the plane counts as kept
      {1, 0, -5, -1, 0.0},   // all removed
      {-1, 0, 0, 0, 0.0},    // x <= 0 leaves only the edge on the plane
  };
  for (const Case& k : cases) {
    ClipContext ctx;
    ClipChainList list;
    ClipChain* sq = chainOf(ctx, list, {{0, 0}, {2, 0}, {2, 2}, {0, 2}});
    sq->tag = 5;
    ClipChain out;
    const int r = ExClip::splitConvex(ctx, halfPlane(k.a, k.b, k.c), *sq, out);
    if (k.a == -1 && k.b == 0) {
      // Only the edge x = 0 is left: a piece without area.
      EXPECT_EQ(r, 0);
      EXPECT_NEAR(signedArea(pointsOf(out)), 0.0, 1e-12);
      out.resetBody();
      continue;
    }
    EXPECT_EQ(r, k.result) << k.a << " " << k.b << " " << k.c;
    if (r == 0) {
      EXPECT_NEAR(signedArea(pointsOf(out)), k.area, 1e-12);
      EXPECT_EQ(out.tag, 5u);
      for (const ExClip::ClipVertex* v = out.first; v; v = v->next)
        EXPECT_GE(k.a * v->x + k.b * v->y + k.c, -1e-12);
    } else {
      EXPECT_EQ(out.first, nullptr);
    }
    out.resetBody();
  }
}

TEST(ClipChainGeometry, SplitClosedSeparatesThePiecesOfConcaveContours) {
  struct Case {
    std::vector<P2> contour;
    double a, b, c, z;
    int pieces;
  };
  const Case cases[] = {
      // A U cut across both arms: two pieces.
      {{{0, 0}, {4, 0}, {4, 4}, {3, 4}, {3, 1}, {1, 1}, {1, 4}, {0, 4}}, 0, 1, -2, 0, 2},
      // The same, keeping the bottom: one piece.
      {{{0, 0}, {4, 0}, {4, 4}, {3, 4}, {3, 1}, {1, 1}, {1, 4}, {0, 4}}, 0, -1, 2, 0, 1},
      // Starting on an arm, high above the plane's origin: the line of intersection stands
      // across the direction from the origin to the first crossing.
      {{{0, 4}, {0, 0}, {4, 0}, {4, 4}, {3, 4}, {3, 1}, {1, 1}, {1, 4}}, 0, 1, -2, 5, 2},
      // Clockwise, with a vertex exactly on the plane.
      // (the kept arms stay joined along the edge that lies in the plane).
      {{{0, 4}, {1, 4}, {1, 2}, {3, 2}, {3, 4}, {4, 4}, {4, 0}, {0, 0}}, 0, 1, -2, 0, 1},
      // A comb with three teeth cut through the teeth.
      {{{0, 0}, {5, 0}, {5, 3}, {4, 3}, {4, 1}, {3, 1}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}},
       0, 1, -2, 0, 3},
  };
  for (const Case& k : cases) {
    ClipContext ctx;
    ClipChainList list;
    ClipChain* c = chainOf(ctx, list, k.contour, k.z);
    // The plane's origin stays at height 0: for the contour at height 5 it lies straight below
    // the first crossing.
    const ShapePlane pl = halfPlane(k.a, k.b, k.c);
    ClipChainList pieces;
    EXPECT_EQ(ExClip::splitClosed(ctx, pl, *c, pieces), 0);
    EXPECT_EQ(pieces.size(), k.pieces);
    expectPiecesCoverKeptPart(k.contour, k.a, k.b, k.c, pieces);
    // The contour is left as it came.
    const std::vector<P2> after = pointsOf(*c);
    ASSERT_EQ(after.size(), k.contour.size());
    for (size_t i = 0; i < after.size(); ++i)
      EXPECT_EQ(after[i].x, k.contour[i].x);
    for (const ExClip::ClipVertex* v = c->first; v; v = v->next)
      EXPECT_EQ(v->crossing, nullptr);
    pieces.clear();
  }
}

// Star-shaped contours with random radii, split by random lines through them.
TEST(ClipChainGeometry, SplitClosedOfRandomStarsCoversTheKeptPart) {
  std::mt19937 rng(6901);
  std::uniform_real_distribution<double> radius(0.3, 3.0), unit(-1.0, 1.0);
  for (int round = 0; round < 40; ++round) {
    const int n = 5 + round % 17;
    std::vector<P2> star;
    for (int i = 0; i < n; ++i) {
      const double angle = 2 * M_PI * (i + 0.5 * unit(rng) * 0.5) / n;
      const double r = radius(rng);
      star.push_back({r * std::cos(angle), r * std::sin(angle)});
    }
    if (round % 2) std::reverse(star.begin(), star.end());
    const double theta = M_PI * unit(rng);
    const double a = std::cos(theta), b = std::sin(theta), c = unit(rng);
    ClipContext ctx;
    ClipChainList list;
    ClipChain* chain = chainOf(ctx, list, star);
    ClipChainList pieces;
    const int r = ExClip::splitClosed(ctx, halfPlane(a, b, c), *chain, pieces);
    if (r == 0) {
      expectPiecesCoverKeptPart(star, a, b, c, pieces);
    } else {
      for (const P2& p : star)
        EXPECT_EQ(a * p.x + b * p.y + c >= 0, r == 1);
      EXPECT_TRUE(pieces.isEmpty());
    }
    pieces.clear();
  }
}

// A polygon with holes, its outer counter-clockwise and its holes clockwise, split by a plane:
// every sample point must be covered once by the pieces where the polygon is kept and not at all
// elsewhere (outers count +1, holes -1), outers must run like the input's outer, and each hole
// must follow an outer that contains it.
void expectRunPiecesCoverKeptPart(const std::vector<std::vector<P2>>& run, double a, double b,
                                  double c, const ClipChainList& pieces) {
  std::vector<std::vector<P2>> rings;
  int owner = -1;
  for (const ClipChain* k = pieces.first; k; k = k->next) {
    rings.push_back(pointsOf(*k));
    if (k->flags & ChainBody::kContinuation) {
      EXPECT_LT(signedArea(rings.back()), 0) << "a hole runs like an outer";
      ASSERT_GE(owner, 0) << "a hole comes first";
      // The hole's centre lies in its outer (the holes here are convex).
      P2 centre{0, 0};
      for (const P2& p : rings.back()) {
        centre.x += p.x / rings.back().size();
        centre.y += p.y / rings.back().size();
      }
      EXPECT_NE(winding(rings[owner], centre), 0) << "a hole outside its outer";
    } else {
      EXPECT_GT(signedArea(rings.back()), 0) << "an outer runs like a hole";
      owner = static_cast<int>(rings.size()) - 1;
    }
  }
  double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
  for (const P2& p : run[0]) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  const double lineLength = std::hypot(a, b);
  for (int i = 0; i <= 80; ++i)
    for (int j = 0; j <= 80; ++j) {
      const P2 q{minX + (maxX - minX) * (i + 0.37) / 81, minY + (maxY - minY) * (j + 0.61) / 81};
      const double s = (a * q.x + b * q.y + c) / lineLength;
      bool nearEdge = std::fabs(s) < 1e-6;
      int inInput = 0;
      for (const auto& r : run) {
        nearEdge = nearEdge || distanceToRing(r, q) < 1e-6;
        inInput += winding(r, q);
      }
      if (nearEdge) continue;
      int covered = 0;
      for (const auto& r : rings)
        covered += winding(r, q);
      ASSERT_EQ(covered, s > 0 && inInput != 0 ? 1 : 0) << "at (" << q.x << ", " << q.y << ")";
    }
}

TEST(ClipChainGeometry, SplitRunTakesHolesAlong) {
  const std::vector<P2> outer = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  auto holeOf = [](double x0, double y0, double x1, double y1) {
    return std::vector<P2>{{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
  };
  // A C-shaped hole opening to the left: its mouth, cut off by the plane, is a piece of its own
  // bounded by the hole and the plane alone.
  const std::vector<P2> cHole = {{2, 2}, {2, 4}, {6, 4}, {6, 6}, {2, 6}, {2, 8}, {8, 8}, {8, 2}};
  struct Case {
    std::vector<std::vector<P2>> run;
    double a, b, c;
    int result;
    int outers, holes;
  };
  const Case cases[] = {
      // Cut through the middle of the hole: two U-shaped pieces.
      {{outer, holeOf(3, 3, 7, 7)}, 1, 0, -5, 0, 1, 0},
      {{outer, holeOf(3, 3, 7, 7)}, 0, 1, -5, 0, 1, 0},
      // One hole wholly kept, one cut: the kept hole follows the piece that holds it.
      {{outer, holeOf(1, 1, 3, 3), holeOf(6, 4, 8, 6)}, 0, -1, 5, 0, 1, 1},
      // Two outer pieces, one hole kept whole in each.
      {{{{0, 0}, {10, 0}, {10, 10}, {6, 10}, {6, 2}, {4, 2}, {4, 10}, {0, 10}}, holeOf(1, 5, 3, 7),
        holeOf(7, 5, 9, 7)},
       0, 1, -4, 0, 2, 2},
      {{outer, cHole}, 1, 0, -5, 0, 2, 0},
      {{outer, holeOf(3, 3, 7, 7)}, 1, 0, 1, 1, 1, 1},   // all kept
      {{outer, holeOf(3, 3, 7, 7)}, 1, 0, -11, -1, 0, 0},  // all removed
  };
  for (const Case& k : cases) {
    ClipContext ctx;
    ClipChainList list;
    for (size_t i = 0; i < k.run.size(); ++i)
      chainOf(ctx, list, k.run[i])->flags = i ? ChainBody::kContinuation : 0;
    list.first->tag = 9;
    ClipChainList pieces;
    const int r = ExClip::splitRun(ctx, halfPlane(k.a, k.b, k.c), *list.first, *list.last,
                                   pieces, 1e-10);
    EXPECT_EQ(r, k.result) << k.a << " " << k.b << " " << k.c;
    int outers = 0, holes = 0;
    for (const ClipChain* p = pieces.first; p; p = p->next) {
      ++((p->flags & ChainBody::kContinuation) ? holes : outers);
      if (!(p->flags & ChainBody::kContinuation)) EXPECT_EQ(p->tag, 9u);
    }
    EXPECT_EQ(outers, k.outers) << k.a << " " << k.b << " " << k.c;
    EXPECT_EQ(holes, k.holes);
    expectRunPiecesCoverKeptPart(k.run, k.a, k.b, k.c, pieces);
    // The input run is left as it came.
    size_t i = 0;
    for (const ClipChain* c = list.first; c; c = c->next, ++i)
      EXPECT_EQ(static_cast<size_t>(c->vertexCount()), k.run[i].size());
    pieces.clear();
  }
}

TEST(ClipChainGeometry, AttachHolesMovesOrTurnsStrayHoles) {
  ClipContext ctx;
  ClipChainList list;
  ClipChain* left = chainOf(ctx, list, {{0, 0}, {4, 0}, {4, 4}, {0, 4}});
  ClipChain* right = chainOf(ctx, list, {{6, 0}, {10, 0}, {10, 4}, {6, 4}});
  // Follows the right outer but lies in the left one.
  ClipChain* stray = chainOf(ctx, list, {{1, 1}, {1, 2}, {2, 2}, {2, 1}});
  stray->flags = ChainBody::kContinuation;
  // Lies in no outer: it becomes one.
  ClipChain* alone = chainOf(ctx, list, {{20, 0}, {20, 1}, {21, 1}, {21, 0}});
  alone->flags = ChainBody::kContinuation;
  ClipChainList run;
  ClipChain* runOuter = chainOf(ctx, run, {{-1, -1}, {30, -1}, {30, 30}, {-1, 30}});
  runOuter->tag = 3;
  ExClip::attachHoles(run.first, run.last, list, 1e-10);
  std::vector<ClipChain*> order;
  for (ClipChain* c = list.first; c; c = c->next)
    order.push_back(c);
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(order[0], left);
  EXPECT_EQ(order[1], stray);
  EXPECT_EQ(order[2], right);
  EXPECT_EQ(order[3], alone);
  EXPECT_FALSE(alone->flags & ChainBody::kContinuation);
  EXPECT_FALSE(alone->flags & ChainBody::kReversed);
  EXPECT_GT(signedArea(pointsOf(*alone)), 0);
  EXPECT_EQ(alone->tag, 3u);
  EXPECT_TRUE(stray->flags & ChainBody::kContinuation);
  list.clear();
  run.clear();
}

// Even-odd membership in a ring (a bridged contour counts its zero-width bridge as nothing).
bool evenOdd(const std::vector<P2>& p, P2 q) {
  bool in = false;
  for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
    if ((p[i].y > q.y) != (p[j].y > q.y) &&
        q.x < p[i].x + (p[j].x - p[i].x) * (q.y - p[i].y) / (p[j].y - p[i].y))
      in = !in;
  return in;
}

// An outer with holes bridged into one contour covers the same points (the outer less the
// holes), including holes placed so that the nearest bridge of one would cross another; taken
// apart at the bridges it is the outer and its holes again, the holes marked.
TEST(ClipChainGeometry, HolesBridgedIntoTheirOuterAndSplitBackAgain) {
  auto square = [](double x0, double y0, double x1, double y1, bool clockwise) {
    std::vector<P2> l = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    if (clockwise) std::reverse(l.begin(), l.end());
    return l;
  };
  struct Case {
    const char* what;
    std::vector<std::vector<P2>> holes;
  };
  const Case cases[] = {
      {"one hole", {square(4, 4, 6, 6, true)}},
      {"three holes in a row", {square(1, 4, 3, 6, true), square(4, 4, 6, 6, true),
                                square(7, 4, 9, 6, true)}},
      {"a hole behind another", {square(4, 1, 6, 3, true), square(3.5, 4, 6.5, 9, true)}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ClipContext ctx;
    ClipChainList list;
    const std::vector<P2> outer = square(0, 0, 10, 10, false);
    chainOf(ctx, list, outer);
    for (const auto& h : k.holes) chainOf(ctx, list, h)->flags |= ChainBody::kContinuation;
    auto inside = [&](P2 q) {
      if (!evenOdd(outer, q)) return false;
      for (const auto& h : k.holes)
        if (evenOdd(h, q)) return false;
      return true;
    };
    ASSERT_TRUE(ExClip::bridgeHoles(ctx, list, 1e-10));
    ASSERT_EQ(list.size(), 1);
    const std::vector<P2> bridged = pointsOf(*list.first);
    EXPECT_EQ(bridged.size(), 4 + 6 * k.holes.size());
    double holeArea = 0;
    for (const auto& h : k.holes) holeArea += signedArea(h);
    EXPECT_NEAR(signedArea(bridged), 100.0 + holeArea, 1e-9);
    for (double x = 0.1; x < 10; x += 0.2)
      for (double y = 0.1; y < 10; y += 0.2)
        ASSERT_EQ(evenOdd(bridged, {x, y}), inside({x, y})) << x << ", " << y;

    ASSERT_TRUE(ExClip::splitAtBridges(ctx, list, 1e-10));
    ASSERT_EQ(list.size(), int32_t(1 + k.holes.size()));
    EXPECT_FALSE(list.first->flags & ChainBody::kContinuation);
    EXPECT_NEAR(std::fabs(signedArea(pointsOf(*list.first))), 100.0, 1e-9);
    double back = 0;
    for (const ClipChain* c = list.first->next; c; c = c->next) {
      EXPECT_TRUE(c->flags & ChainBody::kContinuation);
      EXPECT_EQ(c->vertexCount(), 4);
      back += std::fabs(signedArea(pointsOf(*c)));
    }
    EXPECT_NEAR(back, -holeArea, 1e-9);
    list.clear();
  }
  // A spike (out to a point and straight back) is taken off.
  ClipContext ctx;
  ClipChainList list;
  chainOf(ctx, list, {{0, 0}, {4, 0}, {4, 4}, {5, 5}, {4, 4}, {0, 4}});
  ASSERT_TRUE(ExClip::splitAtBridges(ctx, list, 1e-10));
  ASSERT_EQ(list.size(), 1);
  const std::vector<P2> left = pointsOf(*list.first);
  ASSERT_EQ(left.size(), 4u);
  EXPECT_NEAR(signedArea(left), 16.0, 1e-12);
  list.clear();
}


// Every edge that changes side gets one new vertex on the plane; the records run in key order
// along the line, are paired first with second, and name their vertex and contour. The oracle
// recomputes the crossing points from the input edges independently, and the contours come back
// as they were after removePlaneCrossings.
TEST(ClipChainGeometry, MarkPlaneCrossingsOrdersAndPairsAlongTheLine) {
  struct Case {
    const char* name;
    std::vector<std::vector<P2>> contours;
    double a, b, c;    // the plane a·x + b·y + c >= 0
    bool withDirection;
    int expected;      // 0 crossings, else the side of the last vertex
  };
  const Case cases[] = {
      {"square across its middle", {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}}, 1, 0, -2, false, 0},
      {"U across both arms",
       {{{0, 0}, {6, 0}, {6, 6}, {4, 6}, {4, 2}, {2, 2}, {2, 6}, {0, 6}}}, 0, 1, -4, false, 0},
      {"square with a hole", {{{0, 0}, {8, 0}, {8, 8}, {0, 8}}, {{2, 2}, {2, 6}, {6, 6}, {6, 2}}},
       0, 1, -4, true, 0},
      {"wholly kept", {{{0, 0}, {1, 0}, {1, 1}}}, 1, 0, 5, false, 1},
      {"wholly removed", {{{0, 0}, {1, 0}, {1, 1}}}, 1, 0, -5, false, -1},
  };
  for (const Case& cs : cases) {
    ClipContext ctx;
    ClipChainList list;
    for (const auto& ring : cs.contours) chainOf(ctx, list, ring);
    ShapePlane plane = halfPlane(cs.a, cs.b, cs.c);
    // An origin off the contours' plane, straight across the line from a crossing: a key
    // direction from it would stand across the line.
    plane.origin.z = 3.0;
    const KvGeVector3d along = KvGeVector3d(-cs.b, cs.a, 0) * (1.0 / std::hypot(cs.a, cs.b));
    ExClip::ClipCrossingList crossings;
    const int r = ExClip::markPlaneCrossings(ctx, plane, *list.first, *list.last, crossings,
                                             cs.withDirection ? &along : nullptr);
    EXPECT_EQ(r, cs.expected) << cs.name;
    // Oracle: the crossing points of the input edges, in order along the line.
    std::vector<double> want;
    for (const auto& ring : cs.contours)
      for (size_t i = 0; i < ring.size(); ++i) {
        const P2& p = ring[i];
        const P2& q = ring[(i + 1) % ring.size()];
        const double sp = cs.a * p.x + cs.b * p.y + cs.c, sq = cs.a * q.x + cs.b * q.y + cs.c;
        if ((sp >= 0) == (sq >= 0)) continue;
        const double t = sp / (sp - sq);
        want.push_back((p.x + t * (q.x - p.x)) * along.x + (p.y + t * (q.y - p.y)) * along.y);
      }
    std::sort(want.begin(), want.end());
    std::vector<double> got;
    std::vector<const ExClip::ClipCrossing*> recs;
    for (const ExClip::ClipCrossing* x = crossings.first; x; x = x->next) {
      recs.push_back(x);
      got.push_back(x->vertex->x * along.x + x->vertex->y * along.y);
      EXPECT_NEAR(cs.a * x->vertex->x + cs.b * x->vertex->y + cs.c, 0.0, 1e-12) << cs.name;
      EXPECT_EQ(x->flags & 0x44u, 0x44u) << cs.name;
      EXPECT_EQ(x->vertex->crossing, x) << cs.name;
      bool inContour = false;
      for (const ExClip::ClipVertex* v = static_cast<ClipChain*>(x->further[0])->first; v;
           v = v->next)
        inContour = inContour || v == x->vertex;
      EXPECT_TRUE(inContour) << cs.name;
    }
    ASSERT_EQ(got.size(), want.size()) << cs.name;
    // Same order along the line whichever way the keys run.
    const bool reversed = got.size() > 1 && got.front() > got.back();
    if (reversed) std::reverse(got.begin(), got.end());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << cs.name;
    for (size_t i = 1; i < recs.size(); ++i)
      EXPECT_LE(recs[i - 1]->orderKey, recs[i]->orderKey) << cs.name;
    for (size_t i = 0; i + 1 < recs.size(); i += 2) {
      EXPECT_EQ(recs[i]->partner, recs[i + 1]->vertex) << cs.name;
      EXPECT_EQ(recs[i + 1]->partner, recs[i]->vertex) << cs.name;
    }
    ExClip::removePlaneCrossings(crossings);
    EXPECT_TRUE(crossings.isEmpty());
    size_t k = 0;
    for (const ClipChain* c = list.first; c; c = c->next, ++k) {
      const std::vector<P2> back = pointsOf(*c);
      ASSERT_EQ(back.size(), cs.contours[k].size()) << cs.name;
      for (size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].x, cs.contours[k][i].x) << cs.name;
        EXPECT_EQ(back[i].y, cs.contours[k][i].y) << cs.name;
      }
    }
    list.clear();
    EXPECT_FALSE(ctx.vertexPool().hasRecordsInUse()) << cs.name;
    EXPECT_FALSE(ctx.crossingPool().hasRecordsInUse()) << cs.name;
  }
}

// Records with equal keys keep their order of insertion; the rest go in key order.
TEST(ClipChainGeometry, CrossingListInsertsByKeyFromBothEnds) {
  std::mt19937 rng(121);
  std::uniform_int_distribution<int> key(0, 9);
  for (int round = 0; round < 50; ++round) {
    ClipContext ctx;
    ExClip::ClipCrossingList list;
    std::vector<std::pair<double, int>> want;
    for (int i = 0; i < 30; ++i) {
      ExClip::ClipCrossing* r = ctx.crossingPool().acquire();
      r->orderKey = key(rng);
      r->index = i;
      ExClip::insertCrossingByKey(list, r);
      want.push_back({r->orderKey, i});
    }
    std::vector<std::pair<double, int>> got;
    for (const ExClip::ClipCrossing* r = list.first; r; r = r->next) got.push_back({r->orderKey, r->index});
    for (size_t i = 1; i < got.size(); ++i) ASSERT_LE(got[i - 1].first, got[i].first);
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
    list.clear();
    EXPECT_FALSE(ctx.crossingPool().hasRecordsInUse());
  }
}

}  // namespace exclipchaingeometrytest
