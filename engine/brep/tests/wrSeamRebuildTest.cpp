// The loops of a face on a closed surface rebuilt along the domain's boundary lines after their
// seam crossings were registered: the rebuilt loops must bound the region the original loops
// bounded on the surface, checked by winding numbers on a grid of the parameter domain; the
// domain corners of closed and singular surfaces; walks that break off.
#include "wrSeamCrossings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "KvGeCylinder.h"
#include "KvGeParamInterval.h"
#include "KvGeSphere.h"
#include "KvGeTorus.h"
#include "KvGeVector2d.h"
#include "wrFaceTessellator.h"
#include "wrTestAdapters.h"

namespace wrseamrebuildtest {

namespace {

constexpr double kRebuildPi = std::numbers::pi;
constexpr double kRebuildTwoPi = 2.0 * std::numbers::pi;

// An adapter whose singular sides the test names.
template <class Surface>
class RebuildAdapter : public wrtest::SharedAdapter<Surface> {
 public:
  using wrtest::SharedAdapter<Surface>::SharedAdapter;
  bool isDegenerateSide(uint32_t mask) override { return (mask & degenerate) != 0; }
  uint32_t degenerate = 0;
};

// Height u in [-5, 5], angle v in [0, 2 pi].
std::unique_ptr<RebuildAdapter<KvGeCylinder>> rebuildCylinder() {
  auto s = std::make_unique<RebuildAdapter<KvGeCylinder>>(
      new KvGeCylinder(1.0, KvGePoint3d(), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                       KvGeParamInterval(-5.0, 5.0), 0.0, kRebuildTwoPi));
  s->jumpV = kRebuildPi;
  return s;
}

// Tube angle u in [0, 2 pi], angle round the axis v in [-pi, pi].
std::unique_ptr<RebuildAdapter<KvGeTorus>> rebuildTorus() {
  auto s = std::make_unique<RebuildAdapter<KvGeTorus>>(
      new KvGeTorus(4.0, 1.0, KvGePoint3d(), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), 0.0,
                    kRebuildTwoPi, -kRebuildPi, kRebuildPi));
  s->jumpU = kRebuildPi;
  s->jumpV = kRebuildPi;
  return s;
}

struct RebuildFace {
  explicit RebuildFace(wrSurface* s) : surface(s), tessellator(s, &points, &edges, &nodes) {}
  // A closed loop whose points are given unwrapped: each is moved into the domain, as the loop
  // preparation leaves them, so that the seam crossings show as jumps.
  void addLoop(const std::vector<KvGePoint2d>& unwrapped) {
    KvGeParamInterval u, v;
    surface->geSurface()->getEnvelope(u, v);
    const bool cu = surface->geSurface()->isClosedInU(), cv = surface->geSurface()->isClosedInV();
    KvArray<KvGePoint2d> in;
    for (KvGePoint2d p : unwrapped) {
      if (cu) p.x = wrapped(p.x, u);
      if (cv) p.y = wrapped(p.y, v);
      in.pushBack(p);
    }
    in.pushBack(in[0]);
    tessellator.setLoop(in, stLoop2d::kCounterClockwise);
  }
  static double wrapped(double x, const KvGeParamInterval& r) {
    const double period = r.upperBound - r.lowerBound;
    return x - std::floor((x - r.lowerBound) / period) * period;
  }

  wrSurface* surface;
  KvArray<KvGePoint3d> points;
  wrEdgePool edges;
  wrNodePool nodes;
  wrFaceTessellator tessellator;
};

// The winding number of the closed polygon around p.
int rebuildWinding(const std::vector<KvGePoint2d>& poly, const KvGePoint2d& p) {
  int w = 0;
  const size_t n = poly.size();
  for (size_t i = 0; i < n; ++i) {
    const KvGePoint2d& a = poly[i];
    const KvGePoint2d& b = poly[(i + 1) % n];
    const double cross = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
    if (a.y <= p.y) {
      if (b.y > p.y && cross > 0) ++w;
    } else if (b.y <= p.y && cross < 0) {
      --w;
    }
  }
  return w;
}

// The driver's sequence from registration to the rebuilt loops; the sides are flipped, as for
// loops to be reversed, when the lines do not pair up as the loops run.
bool rebuildAll(RebuildFace& face, wrSeamCrossings& seams, bool merge, bool flip) {
  seams.registerLoops(face.tessellator);
  if (flip) {
    face.tessellator.flipLoopOrientation();
    seams.flipSides();
  }
  seams.sortLines();
  if (!seams.addDomainCorners(face.tessellator)) return false;
  seams.sortLines();
  face.tessellator.linkLoopEdges();
  return seams.rebuildLoops(face.tessellator, merge);
}

// Every loop of the tessellator is a closed polyline of nodes in the domain, none split, and
// their winding numbers tell the region's grid points from the others.
void expectRegion(const wrFaceTessellator& t, wrSurface* surface,
                  const std::function<bool(double, double)>& inside) {
  KvGeParamInterval u, v;
  surface->geSurface()->getEnvelope(u, v);
  std::vector<std::vector<KvGePoint2d>> polys;
  for (const stLoop2d& loop : t.loops) {
    EXPECT_FALSE(loop.split);
    std::vector<KvGePoint2d> poly;
    for (const stNode* n : loop.nodes) {
      EXPECT_GE(n->uv.x, u.lowerBound - 1e-9);
      EXPECT_LE(n->uv.x, u.upperBound + 1e-9);
      EXPECT_GE(n->uv.y, v.lowerBound - 1e-9);
      EXPECT_LE(n->uv.y, v.upperBound + 1e-9);
      poly.push_back(n->uv);
    }
    polys.push_back(poly);
  }
  // A walk that starts at the exit of a loop runs it backwards, so the rebuilt loops of one face
  // need not wind alike: the region is where their windings add up to an odd number, and every
  // one of them winds at most once round any point.
  int wrong = 0, inRegion = 0;
  for (int i = 0; i < 61; ++i)
    for (int j = 0; j < 67; ++j) {
      const KvGePoint2d p(u.lowerBound + (u.upperBound - u.lowerBound) * (i + 0.4371) / 61,
                          v.lowerBound + (v.upperBound - v.lowerBound) * (j + 0.5813) / 67);
      int w = 0;
      for (const auto& poly : polys) {
        const int one = rebuildWinding(poly, p);
        if (one < -1 || one > 1) ++wrong;
        w += one;
      }
      const bool in = inside(p.x, p.y);
      inRegion += in;
      if ((w % 2 != 0) != in) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(inRegion, 0) << "the region holds grid points";
}

// v moved by whole periods into [0, 2 pi).
double rebuildAngle(double v) { return v - std::floor(v / kRebuildTwoPi) * kRebuildTwoPi; }

}  // namespace

// A band round the cylinder bounded by two circles, each crossing the seam once, and a patch
// crossing it twice, rebuilt with and without merging into loops along the seam lines. The loops
// are drawn counter-clockwise in (u, v); read the other way round (sides flipped) they bound
// their inside, read as drawn its complement, which for the band would need corners at the ends
// of a surface that has none there: the lines do not pair up and the face is refused.
TEST(WrSeamRebuild, LoopsAcrossACylinderSeamBoundTheSameRegion) {
  struct CylinderCase {
    const char* name;
    std::vector<std::vector<KvGePoint2d>> loops;
    std::function<bool(double, double)> inside;
    bool complementPossible;
  };
  std::vector<KvGePoint2d> up, down, patch;
  for (int k = 0; k < 12; ++k)
    up.emplace_back(1.0, 0.3 + kRebuildTwoPi * k / 12);
  for (int k = 0; k < 12; ++k)
    down.emplace_back(-1.0, 0.3 - kRebuildTwoPi * k / 12);
  patch = {{-1, 5.5}, {1, 5.5}, {1, 6.0}, {1, 6.9}, {-1, 6.9}, {-1, 6.5}};
  const auto band = [](double u, double) { return u > -1 && u < 1; };
  const auto across = [](double u, double v) {
    const double a = rebuildAngle(v);
    return u > -1 && u < 1 && (a > 5.5 || a < 6.9 - kRebuildTwoPi);
  };
  const CylinderCase cases[] = {
      {"band", {down, up}, band, false},
      {"patch twice across", {patch}, across, false},
  };
  for (const CylinderCase& c : cases) {
    for (const bool flip : {true, false}) {
      for (const bool merge : {false, true}) {
        SCOPED_TRACE(testing::Message()
                     << c.name << (flip ? ", flipped" : ", as drawn") << (merge ? ", merged" : ""));
        auto cylinder = rebuildCylinder();
        RebuildFace face(cylinder.get());
        for (const auto& loop : c.loops)
          face.addLoop(loop);
        wrSeamCrossings seams(cylinder.get(), &face.points, &face.edges, &face.nodes);
        const bool rebuilt = rebuildAll(face, seams, merge, flip);
        EXPECT_EQ(face.points.length(), 0) << "a cylinder has no domain corners";
        if (!flip && !c.complementPossible) {
          EXPECT_FALSE(rebuilt);
          continue;
        }
        ASSERT_TRUE(rebuilt);
        expectRegion(face.tessellator, cylinder.get(),
                     [&](double u, double v) { return c.inside(u, v) == flip; });
      }
    }
  }
}

// On the torus, closed both ways, a patch across the u seam and one across the v seam bound
// their inside read the other way round, and read as drawn the rest of the torus, whose loop runs
// round the domain corners.
TEST(WrSeamRebuild, LoopsAcrossTorusSeamsBoundTheSameRegion) {
  struct TorusCase {
    const char* name;
    std::vector<KvGePoint2d> loop;
    std::function<bool(double, double)> inside;
  };
  const auto wrapU = [](double u) { return rebuildAngle(u); };
  const auto wrapV = [](double v) { return rebuildAngle(v + kRebuildPi) - kRebuildPi; };
  const TorusCase cases[] = {
      {"across u",
       {{5.8, -1}, {6.9, -1}, {6.9, 1}, {5.8, 1}},
       [&](double u, double v) {
         return (wrapU(u) > 5.8 || wrapU(u) < 6.9 - kRebuildTwoPi) && v > -1 && v < 1;
       }},
      {"across v",
       {{1, 2.8}, {2, 2.8}, {2, 3.6}, {1, 3.6}},
       [&](double u, double v) {
         return u > 1 && u < 2 && (wrapV(v) > 2.8 || wrapV(v) < 3.6 - kRebuildTwoPi);
       }},
  };
  for (const TorusCase& c : cases) {
    for (const bool flip : {false, true}) {
      for (const bool merge : {false, true}) {
        SCOPED_TRACE(testing::Message()
                     << c.name << (flip ? ", flipped" : ", as drawn") << (merge ? ", merged" : ""));
        auto torus = rebuildTorus();
        RebuildFace face(torus.get());
        face.addLoop(c.loop);
        wrSeamCrossings seams(torus.get(), &face.points, &face.edges, &face.nodes);
        ASSERT_TRUE(rebuildAll(face, seams, merge, flip));
        expectRegion(face.tessellator, torus.get(),
                     [&](double u, double v) { return c.inside(u, v) == flip; });
      }
    }
  }
}

// A round patch across both seams of the torus, read as drawn: the rest of the torus. Beside the
// domain corner its loops turn at all four corners: every case of the corner table fires, and
// each corner enters its two lines once, not once per case. Over the corner no corner is part
// of the region and none is walked.
TEST(WrSeamRebuild, APatchAcrossBothSeamsTurnsAtEachCornerOnce) {
  struct CornerCase {
    const char* name;
    double cu, cv, r;
    int32_t cornerEntriesPerLine;
    int32_t cornerNodes;
  };
  const CornerCase cases[] = {
      {"beside the corner", 0.6, -2.6, 0.75, 2, 4},
      {"over the corner", 0.5, -2.7, 0.8, 0, 0},
  };
  for (const CornerCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto torus = rebuildTorus();
    RebuildFace face(torus.get());
    std::vector<KvGePoint2d> circle;
    for (int k = 0; k < 160; ++k) {
      const double t = kRebuildTwoPi * k / 160;
      circle.emplace_back(c.cu + c.r * std::cos(t), c.cv + c.r * std::sin(t));
    }
    face.addLoop(circle);
    wrSeamCrossings seams(torus.get(), &face.points, &face.edges, &face.nodes);
    ASSERT_TRUE(rebuildAll(face, seams, true, false));
    for (int32_t l = 0; l < 4; ++l) {
      int32_t corners = 0;
      for (const stCrossing& x : seams.line(l).crossings)
        corners += x.loopIndex == -1;
      EXPECT_EQ(corners, c.cornerEntriesPerLine) << "line " << l;
    }
    EXPECT_EQ(face.points.length(), c.cornerNodes ? 1 : 0)
        << "the four corners are one point of the torus";
    int32_t atCorners = 0;
    for (const stLoop2d& loop : face.tessellator.loops)
      for (const stNode* n : loop.nodes)
        atCorners += (n->uv.x == 0.0 || n->uv.x == kRebuildTwoPi) &&
                     (n->uv.y == -kRebuildPi || n->uv.y == kRebuildPi);
    EXPECT_EQ(atCorners, c.cornerNodes);
    expectRegion(face.tessellator, torus.get(), [&](double u, double v) {
      for (const double du : {-kRebuildTwoPi, 0.0, kRebuildTwoPi})
        for (const double dv : {-kRebuildTwoPi, 0.0, kRebuildTwoPi}) {
          const double x = u + du - c.cu, y = v + dv - c.cv;
          if (x * x + y * y < c.r * c.r) return false;
        }
      return true;
    });
  }
}

// A torus face whose loops are all plain covers the whole domain: the loop of the four corners
// Q, F, P, D is added, its corners one vertex on the surface.
TEST(WrSeamRebuild, PlainLoopsOnATorusGetTheDomainLoop) {
  for (const bool withIsland : {false, true}) {
    SCOPED_TRACE(withIsland);
    auto torus = rebuildTorus();
    RebuildFace face(torus.get());
    if (withIsland) face.addLoop({{1, 0}, {2, 0}, {2, 1}, {1, 1}});
    wrSeamCrossings seams(torus.get(), &face.points, &face.edges, &face.nodes);
    seams.registerLoops(face.tessellator);
    seams.sortLines();
    ASSERT_TRUE(seams.addDomainCorners(face.tessellator));
    const stLoop2d& whole = face.tessellator.lastLoop();
    ASSERT_EQ(whole.nodes.length(), 5);
    EXPECT_EQ(whole.flags, 10u);
    EXPECT_FALSE(whole.split);
    EXPECT_EQ(whole.nodes[0], whole.nodes[4]);
    const KvGePoint2d corners[] = {{kRebuildTwoPi, kRebuildPi},
                                   {0, kRebuildPi},
                                   {0, -kRebuildPi},
                                   {kRebuildTwoPi, -kRebuildPi}};
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(whole.nodes[k]->uv.x, corners[k].x);
      EXPECT_EQ(whole.nodes[k]->uv.y, corners[k].y);
      EXPECT_EQ(whole.nodes[k]->sample.vertexIndex, 0);
    }
    ASSERT_EQ(face.points.length(), 1);
    const KvGePoint3d expected = torus->geSurface()->evalPoint(corners[0]);
    EXPECT_TRUE(face.points[0].isEqualTo(expected, KvGeTolerance{1e-12, 1e-12}));
    EXPECT_TRUE(seams.rebuildLoops(face.tessellator, true));
  }
  // A cylinder face is closed one way only and not singular: no corners, no domain loop.
  auto cylinder = rebuildCylinder();
  RebuildFace face(cylinder.get());
  wrSeamCrossings seams(cylinder.get(), &face.points, &face.edges, &face.nodes);
  EXPECT_TRUE(seams.addDomainCorners(face.tessellator));
  EXPECT_EQ(face.tessellator.loops.length(), 0);
  EXPECT_EQ(face.points.length(), 0);
}

// A cylinder whose two height ends are singular, like a sphere's poles: a circle round it
// bounds one of the two caps, and which one follows the way the circle runs. The lines are
// completed at the corners of that cap's pole, whose two corners share one vertex.
TEST(WrSeamRebuild, ACircleRoundAPoledSurfaceBoundsOneCap) {
  std::vector<int> capOf;
  for (const bool increasing : {true, false}) {
    SCOPED_TRACE(increasing);
    auto poled = rebuildCylinder();
    poled->degenerate = wrSurface::kLowerU | wrSurface::kUpperU;
    RebuildFace face(poled.get());
    std::vector<KvGePoint2d> circle;
    for (int k = 0; k < 10; ++k)
      circle.emplace_back(1.0, 0.2 + (increasing ? 1 : -1) * kRebuildTwoPi * k / 10);
    face.addLoop(circle);
    wrSeamCrossings seams(poled.get(), &face.points, &face.edges, &face.nodes);
    ASSERT_TRUE(rebuildAll(face, seams, true, false));
    ASSERT_EQ(face.points.length(), 1) << "the two corners of the pole are one vertex";
    const double poleU = face.points[0].z;
    EXPECT_TRUE(poleU == 5.0 || poleU == -5.0);
    capOf.push_back(poleU > 0 ? 1 : -1);
    expectRegion(face.tessellator, poled.get(),
                 [&](double u, double) { return poleU > 0 ? u > 1 : u < 1; });
  }
  EXPECT_NE(capOf[0], capOf[1]) << "the other way round, the other cap";
}

// A sphere, closed in v round its axis and singular at both ends of u (its latitude): a circle
// of latitude crosses the v seam once. The way round that starts v upper with an exit completes
// the lines at P and F, the corners of the lower pole (one vertex, the pole), with four corner
// entries; the other way round at D and Q of the upper pole. Either bounds its cap.
TEST(WrSeamRebuild, ALatitudeCircleOnASphereBoundsAPolarCap) {
  int lowerPole = 0, upperPole = 0;
  for (const bool increasing : {true, false}) {
    SCOPED_TRACE(increasing);
    auto sphere = std::make_unique<RebuildAdapter<KvGeSphere>>(new KvGeSphere());
    sphere->degenerate = wrSurface::kLowerU | wrSurface::kUpperU;
    sphere->jumpV = kRebuildPi;
    KvGeParamInterval u, v;
    sphere->geSurface()->getEnvelope(u, v);
    ASSERT_FALSE(sphere->geSurface()->isClosedInU());
    ASSERT_TRUE(sphere->geSurface()->isClosedInV());
    const double latitude = u.lowerBound + 0.7 * (u.upperBound - u.lowerBound);
    RebuildFace face(sphere.get());
    std::vector<KvGePoint2d> circle;
    for (int k = 0; k < 10; ++k)
      circle.emplace_back(latitude,
                          v.lowerBound + 0.15 + (increasing ? 1 : -1) * kRebuildTwoPi * k / 10);
    face.addLoop(circle);
    wrSeamCrossings seams(sphere.get(), &face.points, &face.edges, &face.nodes);
    seams.registerLoops(face.tessellator);
    seams.sortLines();
    ASSERT_EQ(seams.vUpper.crossings.length(), 1);
    const bool startsWithExit = seams.vUpper.first()->side == stCrossing::kExit;
    ASSERT_TRUE(seams.addDomainCorners(face.tessellator));
    EXPECT_EQ(seams.totalCrossings(), 2 + 4) << "four corner entries";
    ASSERT_EQ(face.points.length(), 1) << "the pole's two corners are one vertex";
    const double poleU = startsWithExit ? u.lowerBound : u.upperBound;
    const KvGePoint3d pole = sphere->geSurface()->evalPoint(KvGePoint2d(poleU, v.lowerBound));
    EXPECT_TRUE(face.points[0].isEqualTo(pole, KvGeTolerance{1e-12, 1e-12}));
    for (const wrCrossingList* list : {&seams.uLower, &seams.uUpper})
      for (const stCrossing& c : list->crossings) {
        EXPECT_EQ(c.loopIndex, -1);
        EXPECT_EQ(c.node->uv.x, poleU);
        EXPECT_EQ(c.node->sample.vertexIndex, 0);
      }
    (startsWithExit ? lowerPole : upperPole)++;
    seams.sortLines();
    face.tessellator.linkLoopEdges();
    ASSERT_TRUE(seams.rebuildLoops(face.tessellator, true));
    expectRegion(face.tessellator, sphere.get(),
                 [&](double x, double) { return startsWithExit ? x < latitude : x > latitude; });
  }
  EXPECT_EQ(lowerPole, 1);
  EXPECT_EQ(upperPole, 1);
}

// Seeded random star-shaped patches on the torus, densely sampled like edges and placed
// anywhere, so that they cross the u seam, the v seam, both or neither: read the other way round
// they bound their inside, as drawn the rest of the torus. Grid points closer to the patch's
// outline than a sample step are left out (the cuts join samples across the lines).
TEST(WrSeamRebuild, RandomPatchesOnATorusBoundTheirRegion) {
  std::mt19937 random(127);
  std::uniform_real_distribution<double> centre(-kRebuildPi, 3.0 * kRebuildPi);
  std::uniform_real_distribution<double> radius(0.4, 1.2);
  std::uniform_int_distribution<int> corners(3, 9);
  int rebuiltCount = 0;
  for (int round = 0; round < 40; ++round) {
    const double cu = centre(random), cv = centre(random);
    const int n = corners(random);
    std::vector<KvGePoint2d> star;
    for (int k = 0; k < n; ++k) {
      const double t = kRebuildTwoPi * k / n, r = radius(random);
      star.emplace_back(cu + r * std::cos(t), cv + r * std::sin(t));
    }
    // Samples 0.05 apart along each side.
    std::vector<KvGePoint2d> dense;
    for (int k = 0; k < n; ++k) {
      const KvGePoint2d a = star[k], b = star[(k + 1) % n];
      const int pieces = int(std::ceil((b - a).length() / 0.05));
      for (int j = 0; j < pieces; ++j)
        dense.emplace_back(a.x + (b.x - a.x) * j / pieces, a.y + (b.y - a.y) * j / pieces);
    }
    // The star is smaller than half a period: only the copy of a point by whole periods
    // nearest to its centre can lie in it or near its outline.
    const auto nearestCopy = [&](double u, double v) {
      return KvGePoint2d(u - std::round((u - cu) / kRebuildTwoPi) * kRebuildTwoPi,
                         v - std::round((v - cv) / kRebuildTwoPi) * kRebuildTwoPi);
    };
    const auto inStar = [&](const KvGePoint2d& p) { return rebuildWinding(star, p) != 0; };
    const auto nearOutline = [&](const KvGePoint2d& p) {
      for (size_t k = 0; k < dense.size(); ++k) {
        const KvGePoint2d a = dense[k], b = dense[(k + 1) % dense.size()];
        if (std::fabs(p.x - a.x) > 0.2 || std::fabs(p.y - a.y) > 0.2) continue;
        const KvGeVector2d ab = b - a, ap = p - a;
        const double t = std::clamp(ab.dotProduct(ap) / ab.dotProduct(ab), 0.0, 1.0);
        if ((ap - ab * t).length() < 0.06) return true;
      }
      return false;
    };
    for (const bool flip : {false, true}) {
      SCOPED_TRACE(testing::Message() << "round " << round << (flip ? ", flipped" : ""));
      auto torus = rebuildTorus();
      RebuildFace face(torus.get());
      face.addLoop(dense);
      wrSeamCrossings seams(torus.get(), &face.points, &face.edges, &face.nodes);
      ASSERT_TRUE(rebuildAll(face, seams, true, flip));
      ++rebuiltCount;
      std::vector<std::vector<KvGePoint2d>> polys;
      for (const stLoop2d& loop : face.tessellator.loops) {
        std::vector<KvGePoint2d> poly;
        for (const stNode* node : loop.nodes)
          poly.push_back(node->uv);
        polys.push_back(poly);
      }
      int wrong = 0;
      for (int i = 0; i < 41; ++i)
        for (int j = 0; j < 43; ++j) {
          const double u = kRebuildTwoPi * (i + 0.37) / 41;
          const double v = -kRebuildPi + kRebuildTwoPi * (j + 0.61) / 43;
          const KvGePoint2d near = nearestCopy(u, v);
          if (nearOutline(near)) continue;
          int w = 0;
          for (const auto& poly : polys)
            w += rebuildWinding(poly, KvGePoint2d(u, v));
          if ((w % 2 != 0) != (inStar(near) == flip)) ++wrong;
        }
      EXPECT_EQ(wrong, 0);
    }
  }
  EXPECT_EQ(rebuiltCount, 80);
}

// Crossing lists whose walk cannot close: a crossing without partner, a cycle of crossings that
// does not come back to its start, ids that name no line and references past the loop. The
// rebuild answers false, and every call returns.
TEST(WrSeamRebuild, WalksThatCannotCloseFail) {
  auto cylinder = rebuildCylinder();
  {
    // The loop piece behind the start ends at an exit on v lower that has no entry before it.
    RebuildFace face(cylinder.get());
    face.addLoop({{1, 6.0}, {1, 0.3}, {0.5, 0.3}, {0.5, 6.0}});
    wrSeamCrossings seams(cylinder.get(), &face.points, &face.edges, &face.nodes);
    seams.registerLoops(face.tessellator);
    seams.sortLines();
    for (int32_t k = 0; k < seams.vLower.crossings.length(); ++k)
      seams.vLower.crossings.writableAt(k).side = stCrossing::kExit;
    EXPECT_FALSE(seams.rebuildLoops(face.tessellator, false));
  }
  {
    // From the start the walk reaches the entry T1 on v lower, whose partner T2 leads back
    // along the loop to T1 again: a cycle T1, T2, T1, ... without the start.
    RebuildFace face(cylinder.get());
    face.addLoop({{0, 1}, {1, 1}, {2, 1}, {3, 1}});
    wrSeamCrossings seams(cylinder.get(), &face.points, &face.edges, &face.nodes);
    const KvArray<stNode*>& nodes = face.tessellator.loops[0].nodes;
    seams.crossingIds.resize(1);
    KvArray<int32_t>& ids = seams.crossingIds.writableAt(0);
    ids.resize(nodes.length(), -1);
    ids.writableAt(0) = seams.vUpper.add(0.0, stCrossing::kEntry, 0, 0, nodes[0]);
    ids.writableAt(1) = seams.vLower.add(0.5, stCrossing::kEntry, 0, 1, nodes[1]);
    ids.writableAt(2) = seams.vLower.add(0.7, stCrossing::kExit, 0, ~2, nodes[2]);
    for (const bool merge : {false, true}) {
      for (wrCrossingList* list : {&seams.vUpper, &seams.vLower})
        for (int32_t k = 0; k < list->crossings.length(); ++k)
          list->crossings.writableAt(k).used = false;
      EXPECT_FALSE(seams.rebuildLoops(face.tessellator, merge));
    }
  }
  {
    RebuildFace face(cylinder.get());
    face.addLoop({{1, 6.0}, {1, 0.3}, {0.5, 0.3}, {0.5, 6.0}});
    wrSeamCrossings seams(cylinder.get(), &face.points, &face.edges, &face.nodes);
    seams.registerLoops(face.tessellator);
    KvArray<stNode*> nodes;
    EXPECT_EQ(seams.nextCrossing(99, nodes, false), nullptr);
    // Corner entries only, each turning onto a line whose end is another corner: the turns go
    // round the domain without meeting a loop, and end.
    wrSeamCrossings ring(cylinder.get(), &face.points, &face.edges, &face.nodes);
    stNode* cornerNode = face.nodes.allocateNode(KvGePoint2d(-5, 0), wrEdgeSample{});
    for (wrCrossingList* list : {&ring.vUpper, &ring.uUpper, &ring.vLower, &ring.uLower}) {
      list->add(0.0, stCrossing::kEntry, -1, -1, cornerNode);
      list->add(1.0, stCrossing::kExit, -1, -1, cornerNode);
    }
    EXPECT_EQ(ring.nextCrossing(1000, nodes, true), nullptr);
    EXPECT_EQ(ring.nextCrossing(3001, nodes, false), nullptr);
    EXPECT_EQ(seams.nextCrossing(-5, nodes, false), nullptr);
    EXPECT_EQ(seams.nextCrossing(7000, nodes, false), nullptr);
    ASSERT_FALSE(seams.vUpper.isEmpty());
    stCrossing bad = seams.vUpper.crossings[0];
    bad.nodeRef = 1000;
    EXPECT_EQ(seams.followLoop(bad, face.tessellator.loops, nodes, true), -1);
    bad.nodeRef = 0;
    bad.loopIndex = 5;
    EXPECT_EQ(seams.followLoop(bad, face.tessellator.loops, nodes, true), -1);
  }
}

}  // namespace wrseamrebuildtest
