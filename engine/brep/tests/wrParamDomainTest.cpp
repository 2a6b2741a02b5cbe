// A face's parameter domain and the first two loop steps on it: bringing nodes into the domain
// and unwrapping loops across seams, with the point classifications and period moves they use.
#include "wrParamDomain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "KvGeCylinder.h"
#include "KvGePlane.h"
#include "KvGeSphere.h"
#include "KvGeTorus.h"
#include "KvGeVector3d.h"
#include "wrFaceTessellator.h"
#include "wrTestAdapters.h"

namespace {

constexpr double kDomainPi = std::numbers::pi;
constexpr double kDomainTwoPi = 2.0 * std::numbers::pi;
constexpr double kDomainNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kDomainInf = std::numeric_limits<double>::infinity();

template <class Surface>
class DomainAdapter : public wrtest::SharedAdapter<Surface> {
 public:
  using wrtest::SharedAdapter<Surface>::SharedAdapter;
  bool isDegenerateSide(uint32_t mask) override { return (mask & sides) != 0; }
  uint32_t sides = 0;
};

// Closed in u over [0, 2 pi] with the seam jump of a cylinder's angle, open in v over [0, 10].
wrParamDomain domainClosedU() {
  wrParamDomain d;
  d.closedU = true;
  d.uLower = 0.0;
  d.uUpper = kDomainTwoPi;
  d.uPeriod = kDomainTwoPi;
  d.seamJumpU = 1.5 * kDomainPi;
  d.vLower = 0.0;
  d.vUpper = 10.0;
  d.seamJumpV = kDomainInf;
  return d;
}

struct DomainLoop {
  wrNodePool pool;
  stLoop2d loop;
  explicit DomainLoop(const std::vector<KvGePoint2d>& pts) {
    for (const KvGePoint2d& p : pts)
      loop.nodes.pushBack(pool.allocateNode(p, wrEdgeSample()));
  }
  std::vector<KvGePoint2d> positions() const {
    std::vector<KvGePoint2d> out;
    for (const stNode* n : loop.nodes)
      out.push_back(n->uv);
    return out;
  }
};

bool domainSame(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

}  // namespace

TEST(wrParamDomain, InitReadsTheSurfaceAndItsAdapter) {
  DomainAdapter<KvGeCylinder> cylinder{new KvGeCylinder()};
  cylinder.jumpV = 1.5 * kDomainPi;
  wrParamDomain d;
  EXPECT_FALSE(d.init(&cylinder));
  EXPECT_FALSE(d.closedU);
  EXPECT_TRUE(d.closedV);
  EXPECT_EQ(d.seamJumpV, 1.5 * kDomainPi);
  EXPECT_EQ(d.seamJumpU, kDomainInf);
  EXPECT_EQ(d.uPeriod, -1.0) << "an unbounded height has no period";
  EXPECT_NEAR(d.vPeriod, kDomainTwoPi, 1e-12);
  EXPECT_FALSE(d.anySingular);

  DomainAdapter<KvGeSphere> sphere{new KvGeSphere(1.0, KvGePoint3d(), KvGeVector3d(0, 1, 0),
                                                  KvGeVector3d(1, 0, 0), -kDomainPi / 2,
                                                  kDomainPi / 2, 0.0, kDomainTwoPi)};
  sphere.sides = wrSurface::kLowerU | wrSurface::kUpperU;
  EXPECT_FALSE(d.init(&sphere));
  EXPECT_TRUE(d.singularAtULower);
  EXPECT_TRUE(d.singularAtUUpper);
  EXPECT_FALSE(d.singularAtVLower);
  EXPECT_FALSE(d.singularAtVUpper);
  EXPECT_TRUE(d.anySingular);
  EXPECT_NEAR(d.uLower, -kDomainPi / 2, 1e-12);
  EXPECT_NEAR(d.uUpper, kDomainPi / 2, 1e-12);
  EXPECT_NEAR(d.uPeriod, kDomainPi, 1e-12);

  DomainAdapter<KvGePlane> plane{new KvGePlane()};
  EXPECT_TRUE(d.init(&plane));
  EXPECT_TRUE(d.planeOrNurbs);
  EXPECT_FALSE(d.closedU || d.closedV);
  EXPECT_FALSE(d.anySingular);
}

TEST(wrParamDomain, PointClassifications) {
  wrParamDomain d = domainClosedU();
  d.singularAtVUpper = true;
  struct Case {
    KvGePoint2d p;
    int32_t kind;
  };
  const Case cases[] = {
      {{0.0, 10.0}, 3},  // a pole point on the seam
      {{kDomainTwoPi - 1e-7, 10.0}, 3},
      {{3.0, 10.0}, 2},         // the pole away from the seam
      {{3.0, 10.0 - 1e-9}, 4},  // singular only within 1e-10
      {{kDomainTwoPi, 5.0}, 1},
      {{3.0, 5.0}, 4},
      {{0.0 - 2e-6, 5.0}, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(classifyDomainPoint(d, c.p, 1e-6), c.kind) << c.p.x << " " << c.p.y;
    EXPECT_EQ(onSeamBound(d, c.p, 1e-6), c.kind == 1 || c.kind == 3);
  }
  EXPECT_TRUE(onUSeam(d, {0.0, 3.0}, 1e-6));
  EXPECT_FALSE(onVSeam(d, {3.0, 0.0}, 1e-6)) << "v is not closed";

  DomainAdapter<KvGeTorus> torus{new KvGeTorus(10.0, 2.0, KvGePoint3d(), KvGeVector3d(0, 0, 1),
                                               KvGeVector3d(1, 0, 0), 0.0, kDomainTwoPi, 0.0,
                                               kDomainTwoPi)};
  DomainAdapter<KvGeCylinder> cylinder{new KvGeCylinder()};
  EXPECT_TRUE(isDomainCorner(torus.geSurface(), {kDomainTwoPi, 0.0}, 1e-9));
  EXPECT_TRUE(isDomainCorner(torus.geSurface(), {1e-10, kDomainTwoPi}, 1e-9));
  EXPECT_FALSE(isDomainCorner(torus.geSurface(), {1.0, 0.0}, 1e-9));
  EXPECT_FALSE(isDomainCorner(cylinder.geSurface(), {0.0, kDomainPi}, 1e-9));
}

TEST(wrParamDomain, FaceSense) {
  DomainAdapter<KvGePlane> plane{new KvGePlane()};
  DomainAdapter<KvGeCylinder> cylinder{new KvGeCylinder()};
  const bool left = cylinder.geSurface()->isLeftHanded();
  for (const uint8_t same : {uint8_t(0), uint8_t(1)}) {
    plane.faceSameSense = same;
    cylinder.faceSameSense = same;
    EXPECT_FALSE(wrFaceSense(&plane));
    EXPECT_EQ(wrFaceSense(&cylinder), (same != 0) != left);
  }
}

TEST(wrParamDomain, PeriodIndexAndShiftsByPeriods) {
  const KvGeParamInterval turn(0.0, kDomainTwoPi);
  struct Case {
    double x;
    bool on;
    int32_t k;
  };
  const Case cases[] = {{2 * kDomainTwoPi, true, 2},
                        {1.0, false, 0},
                        {kDomainTwoPi - 1e-11, true, 0},
                        {-kDomainTwoPi, true, -1},
                        {-0.5, false, -1}};
  for (const Case& c : cases) {
    int32_t k = 99;
    EXPECT_EQ(periodIndex(turn, c.x, k), c.on) << c.x;
    EXPECT_EQ(k, c.k) << c.x;
  }
  int32_t k = 0;
  EXPECT_FALSE(periodIndex(KvGeParamInterval(), 1.0, k));
  EXPECT_FALSE(periodIndex(turn, kDomainNaN, k));
  EXPECT_FALSE(periodIndex(turn, 1e300, k));

  std::mt19937 rng(48101);
  std::uniform_real_distribution<double> coord(-40.0, 40.0);
  const KvGeParamInterval vRange(-1.0, 2.0);
  for (int i = 0; i < 300; ++i) {
    const KvGePoint2d a(coord(rng), coord(rng));
    const KvGePoint2d b0(coord(rng), coord(rng));
    KvGePoint2d b = b0;
    shiftTowardByPeriods(a, b, turn, vRange, true, i % 2 == 0);
    // Nearest copy: within half a period of a, by whole periods from where it was.
    EXPECT_LE(std::fabs(b.x - a.x), kDomainPi + 1e-9);
    const double ku = (b.x - b0.x) / kDomainTwoPi;
    EXPECT_NEAR(ku, std::round(ku), 1e-9);
    if (i % 2 == 0) {
      EXPECT_LE(std::fabs(b.y - a.y), 1.5 + 1e-9);
      const double kv = (b.y - b0.y) / 3.0;
      EXPECT_NEAR(kv, std::round(kv), 1e-9);
    } else {
      EXPECT_EQ(b.y, b0.y);
    }
  }
  // Periods 0, -1 and not a number move nothing; neither do values that are no finite number.
  for (const KvGeParamInterval& bad : {KvGeParamInterval(1.0, 1.0), KvGeParamInterval(1.0, 0.0),
                                       KvGeParamInterval(0.0, kDomainNaN)}) {
    KvGePoint2d b(100.0, 50.0);
    shiftTowardByPeriods({0.0, 0.0}, b, bad, bad, true, true);
    EXPECT_EQ(b, KvGePoint2d(100.0, 50.0));
  }
  for (const double bad : {kDomainNaN, kDomainInf, -kDomainInf}) {
    KvGePoint2d b(bad, 1.0);
    shiftTowardByPeriods({0.0, 100.0}, b, turn, turn, true, true);
    EXPECT_TRUE(domainSame(b.x, bad));
    KvGePoint2d c(1.0, 1.0);
    shiftTowardByPeriods({bad, 100.0}, c, turn, turn, true, true);
    EXPECT_EQ(c.x, 1.0);
  }
}

TEST(wrParamDomain, NormalizesNodesIntoTheDomain) {
  struct Case {
    const char* name;
    bool closed;
    bool singularUpperV;
    KvGePoint2d in;
    KvGePoint2d out;
  };
  const double p = kDomainTwoPi;
  const Case cases[] = {
      {"just past the upper bound", true, false, {p + 0.5e-6, 5.0}, {p, 5.0}},
      {"just below the lower bound", true, false, {-0.5e-6, 5.0}, {0.0, 5.0}},
      {"three periods below", true, false, {1.0 - 3 * p, 5.0}, {1.0, 5.0}},
      {"five periods above", true, false, {1.0 + 5 * p, 5.0}, {1.0, 5.0}},
      {"open and far below", false, false, {-5.0, 5.0}, {0.0, 5.0}},
      {"open and far above", false, false, {p + 7.0, 5.0}, {p, 5.0}},
      {"a pole within the tolerance", true, true, {3.0, 10.0 - 0.8e-6}, {3.0, 10.0}},
      {"no pole there", true, false, {3.0, 10.0 - 0.8e-6}, {3.0, 10.0 - 0.8e-6}},
  };
  for (const Case& c : cases) {
    wrParamDomain d = domainClosedU();
    d.closedU = c.closed;
    d.singularAtVUpper = c.singularUpperV;
    DomainLoop l({c.in});
    l.loop.normalizeToDomain(d, 1e-6);
    EXPECT_NEAR(l.loop.nodes[0]->uv.x, c.out.x, 1e-12) << c.name;
    EXPECT_EQ(l.loop.nodes[0]->uv.y, c.out.y) << c.name;
  }
  // v is brought in by the same rules: wrapped and snapped when closed, clamped when open.
  struct VCase {
    bool closed;
    double in;
    double out;
  };
  for (const VCase& c : {VCase{true, 10.0 + 0.5e-6, 10.0}, VCase{true, -25.0, 5.0},
                         VCase{true, 37.0, 7.0}, VCase{false, -3.0, 0.0},
                         VCase{false, 10.0 - 0.4e-6, 10.0}, VCase{false, 4.0, 4.0}}) {
    wrParamDomain d = domainClosedU();
    d.closedV = c.closed;
    d.vPeriod = c.closed ? 10.0 : -1.0;
    DomainLoop l({{1.0, c.in}});
    l.loop.normalizeToDomain(d, 1e-6);
    EXPECT_EQ(l.loop.nodes[0]->uv.x, 1.0);
    EXPECT_NEAR(l.loop.nodes[0]->uv.y, c.out, 1e-12) << c.in;
  }
  // Random values far out land in the range, by whole periods.
  std::mt19937 rng(2060);
  std::uniform_real_distribution<double> far(-1e4, 1e4);
  const wrParamDomain d = domainClosedU();
  for (int i = 0; i < 200; ++i) {
    const double u = far(rng);
    DomainLoop l({{u, 5.0}});
    l.loop.normalizeToDomain(d, 1e-6);
    const double got = l.loop.nodes[0]->uv.x;
    EXPECT_GE(got, 0.0);
    EXPECT_LE(got, p);
    EXPECT_NEAR(std::remainder(got - u, p), 0.0, 1e-8);
  }
}

TEST(wrParamDomain, NormalizingHostileValuesEnds) {
  // Periods 0, -1 and not a number on a closed direction, and values that are no finite number
  // or 1e300: each ends at once, and what cannot be wrapped stays.
  for (const double period : {0.0, -1.0, kDomainNaN, kDomainInf}) {
    wrParamDomain d = domainClosedU();
    d.uPeriod = period;
    DomainLoop l({{-50.0, 5.0}, {60.0, 5.0}, {3.0, 5.0}});
    l.loop.normalizeToDomain(d, 1e-6);
    EXPECT_EQ(l.positions(), (std::vector<KvGePoint2d>{{-50.0, 5.0}, {60.0, 5.0}, {3.0, 5.0}}));
  }
  const wrParamDomain d = domainClosedU();
  for (const double bad : {kDomainNaN, kDomainInf, -kDomainInf}) {
    DomainLoop l({{bad, bad}});
    l.loop.normalizeToDomain(d, 1e-6);
    EXPECT_TRUE(domainSame(l.loop.nodes[0]->uv.x, bad)) << "the unmappable marker survives";
    EXPECT_TRUE(domainSame(l.loop.nodes[0]->uv.y, bad));
  }
  DomainLoop huge({{1e300, 5.0}, {-1e300, 5.0}});
  huge.loop.normalizeToDomain(d, 1e-6);
  for (const stNode* n : huge.loop.nodes)
    EXPECT_TRUE(std::isfinite(n->uv.x));
}

TEST(wrParamDomain, UnwrapsLoopsAcrossTheSeam) {
  const wrParamDomain d = domainClosedU();
  // The cylinder loop u = 6.0, 6.2, 0.1: its third node moves up by one period.
  DomainLoop l({{6.0, 0.0}, {6.2, 1.0}, {0.1, 0.5}});
  l.loop.split = true;
  l.loop.unwrapSeams(d, false, 1e-6, 1e-10);
  EXPECT_EQ(l.loop.nodes[0]->uv.x, 6.0);
  EXPECT_EQ(l.loop.nodes[1]->uv.x, 6.2);
  EXPECT_DOUBLE_EQ(l.loop.nodes[2]->uv.x, 0.1 + kDomainTwoPi);
  // Then classified by its area: the triangle's, counter-clockwise or not by its sign.
  const KvGePoint2d a = l.loop.nodes[0]->uv, b = l.loop.nodes[1]->uv, c = l.loop.nodes[2]->uv;
  const double area = 0.5 * ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
  EXPECT_NEAR(l.loop.area, std::fabs(area), 1e-12);
  EXPECT_EQ(l.loop.flags, area > 0 ? 0x1u : 0x2u);
  EXPECT_FALSE(l.loop.split);

  // One node: nothing changes, not even the flags.
  DomainLoop one({{0.1, 0.1}});
  one.loop.flags = 0x12;
  one.loop.area = 7.0;
  one.loop.split = true;
  one.loop.unwrapSeams(d, false, 1e-6, 1e-10);
  EXPECT_EQ(one.loop.flags, 0x12u);
  EXPECT_EQ(one.loop.area, 7.0);
  EXPECT_TRUE(one.loop.split);
}

TEST(wrParamDomain, UnwrapReportsLoopsWindingAroundAPeriod) {
  // Every consecutive pair jumps: no start is fixed and nothing moves.
  const std::vector<KvGePoint2d> zigzag{{0.1, 0.0}, {6.0, 1.0}, {0.2, 2.0}, {6.1, 3.0}};
  DomainLoop z(zigzag);
  z.loop.area = 3.5;
  z.loop.unwrapSeams(domainClosedU(), false, 1e-6, 1e-10);
  EXPECT_EQ(z.positions(), zigzag);
  EXPECT_NE(z.loop.flags & 0x4u, 0u);
  EXPECT_EQ(z.loop.area, 3.5);

  // Once around: flags 5 or 6 by the direction of the seam step, area unchanged; on a plane or
  // NURBS surface the same loop is classified by its area instead.
  struct Case {
    bool reversed;
    bool planeOrNurbs;
  };
  for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
    std::vector<KvGePoint2d> pts{{0.5, 0.0}, {2.0, 0.3}, {3.5, 0.0}, {5.0, 0.3}, {6.2, 0.1}};
    if (c.reversed) std::reverse(pts.begin(), pts.end());
    wrParamDomain d = domainClosedU();
    d.planeOrNurbs = c.planeOrNurbs;
    DomainLoop l(pts);
    l.loop.area = 9.0;
    l.loop.unwrapSeams(d, false, 1e-6, 1e-10);
    EXPECT_EQ(l.positions(), pts);
    if (c.planeOrNurbs) {
      double twice = 0.0;
      for (size_t i = 0; i < pts.size(); ++i) {
        const KvGePoint2d& p = pts[i];
        const KvGePoint2d& q = pts[(i + 1) % pts.size()];
        twice += (q.x - p.x) * (q.y + p.y);
      }
      // The trapezoid sum is minus the shoelace sum.
      EXPECT_NEAR(l.loop.area, std::fabs(twice), 1e-12);
      EXPECT_EQ(l.loop.flags, -twice > 0 ? 0x1u : 0x2u);
    } else {
      EXPECT_EQ(l.loop.flags, c.reversed ? 0x5u : 0x6u);
      EXPECT_EQ(l.loop.area, 9.0);
    }
  }
}

TEST(wrParamDomain, UnwrapWalksBackWhenTheStartStillCrosses) {
  // A loop once around in one direction still crosses the seam where the forward pass began.
  // Closed both ways, or with a pole side across the crossing, a backward pass then moves every
  // other node by a period toward the start; otherwise the loop is left to wind around.
  const double p = kDomainTwoPi;
  struct Case {
    const char* name;
    bool closedU, closedV, singularULower, singularVUpper;
    bool inV;  // the loop runs around in v rather than u
    bool moved;
    uint32_t flags;
  };
  const Case cases[] = {
      {"closed both ways", true, true, false, false, false, true, 0x6},
      {"a pole side across a u crossing", true, false, false, true, false, true, 0x6},
      {"a pole side across a v crossing", false, true, true, false, true, true, 0x5},
      {"closed in u only, no pole", true, false, false, false, false, false, 0x6},
  };
  const double around[] = {0.5, 2.0, 3.5, 5.0, 6.2};
  for (const Case& c : cases) {
    wrParamDomain d;
    d.closedU = c.closedU;
    d.closedV = c.closedV;
    d.uLower = d.vLower = 0.0;
    d.uUpper = d.vUpper = p;
    d.uPeriod = d.vPeriod = p;
    d.seamJumpU = c.closedU ? 1.5 * kDomainPi : kDomainInf;
    d.seamJumpV = c.closedV ? 1.5 * kDomainPi : kDomainInf;
    d.singularAtULower = c.singularULower;
    d.singularAtVUpper = c.singularVUpper;
    d.anySingular = c.singularULower || c.singularVUpper;
    std::vector<KvGePoint2d> pts;
    for (const double t : around)
      pts.push_back(c.inV ? KvGePoint2d(1.0, t) : KvGePoint2d(t, 1.0));
    DomainLoop l(pts);
    l.loop.unwrapSeams(d, false, 1e-6, 1e-10);
    std::vector<KvGePoint2d> want = pts;
    if (c.moved) {
      for (size_t i = 1; i < want.size(); ++i)
        (c.inV ? want[i].y : want[i].x) -= p;
    }
    const std::vector<KvGePoint2d> got = l.positions();
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_NEAR(got[i].x, want[i].x, 1e-12) << c.name << " node " << i;
      EXPECT_NEAR(got[i].y, want[i].y, 1e-12) << c.name << " node " << i;
    }
    EXPECT_EQ(l.loop.flags, c.flags) << c.name;
  }

  // A pass ends at a node on the seam at the pole: the forward pass moves it, the backward pass
  // moves it back and ends there, so the rest of the loop keeps its place and winds around.
  wrParamDomain d = domainClosedU();
  d.singularAtVUpper = d.anySingular = true;
  const std::vector<KvGePoint2d> pole{{0.5, 5.0}, {2.0, 5.0}, {3.5, 5.0}, {5.0, 5.0},
                                      {6.2, 5.0}, {0.0, 10.0}, {0.3, 5.0}};
  DomainLoop l(pole);
  l.loop.unwrapSeams(d, false, 1e-6, 1e-10);
  EXPECT_EQ(l.positions(), pole);
  EXPECT_EQ(l.loop.flags, 0x6u);
}

TEST(wrParamDomain, UnwrapOfHostileLoopsEnds) {
  std::mt19937 rng(124);
  std::uniform_real_distribution<double> coord(-1.0, 8.0);
  for (const double period : {0.0, -1.0, kDomainNaN, kDomainTwoPi}) {
    for (const double jump : {0.0, 1e-300, kDomainNaN, 1.5 * kDomainPi}) {
      wrParamDomain d = domainClosedU();
      d.closedV = true;
      d.uPeriod = d.vPeriod = period;
      d.seamJumpU = d.seamJumpV = jump;
      d.singularAtVUpper = true;
      std::vector<KvGePoint2d> pts;
      for (int i = 0; i < 40; ++i)
        pts.push_back({coord(rng), coord(rng)});
      pts[3] = {kDomainNaN, 1.0};
      pts[7] = {kDomainInf, -kDomainInf};
      pts[9] = {1e300, -1e300};
      DomainLoop l(pts);
      l.loop.unwrapSeams(d, true, 1e-6, 1e-10);
      EXPECT_EQ(l.loop.nodes.length(), 40);
      if (!wrUsablePeriod(period)) EXPECT_EQ(l.positions().size(), pts.size());
      if (!wrUsablePeriod(period)) {
        for (size_t i = 0; i < pts.size(); ++i) {
          EXPECT_TRUE(domainSame(l.loop.nodes[int32_t(i)]->uv.x, pts[i].x));
          EXPECT_TRUE(domainSame(l.loop.nodes[int32_t(i)]->uv.y, pts[i].y));
        }
      }
    }
  }
}

TEST(wrParamDomain, NodeCountsOfLoopSets) {
  KvArray<stLoop2d> loops;
  wrNodePool pool;
  for (const int n : {3, 0, 5}) {
    stLoop2d l;
    for (int i = 0; i < n; ++i)
      l.nodes.pushBack(pool.allocate());
    loops.pushBack(l);
  }
  EXPECT_EQ(totalNodeCount(loops), 8);
  int32_t nodes = 0, list = 0;
  contourListSize(loops, nodes, list);
  EXPECT_EQ(nodes, 8);
  EXPECT_EQ(list, 10);
}
