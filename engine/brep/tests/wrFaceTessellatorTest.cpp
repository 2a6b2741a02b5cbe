// One face's parameter-space loops: their boxes and area tolerance, plain and seam-aware appends
// of edge polylines with their junctions, the two ways of closing a loop, and input that is no
// finite number.
#include "wrFaceTessellator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "KvError.h"
#include "KvGeParamInterval.h"
#include "KvGeSphere.h"
#include "KvGeTorus.h"
#include "KvGeVector3d.h"
#include "wrTestAdapters.h"

namespace {

constexpr double kTessPi = std::numbers::pi;
constexpr double kTessTwoPi = 2.0 * std::numbers::pi;
constexpr double kTessInf = std::numeric_limits<double>::infinity();
constexpr double kTessNaN = std::numeric_limits<double>::quiet_NaN();

// An adapter whose degenerate sides the test names.
template <class Surface>
class TessAdapter : public wrtest::SharedAdapter<Surface> {
 public:
  using wrtest::SharedAdapter<Surface>::SharedAdapter;
  bool isDegenerateSide(uint32_t mask) override { return (mask & sides) != 0; }
  uint32_t sides = 0;
};

// A torus closed both ways over [0, 2 pi] x [0, 2 pi], no degenerate side.
struct TessTorus {
  TessTorus()
      : adapter(new KvGeTorus(10.0, 2.0, KvGePoint3d(), KvGeVector3d(0, 0, 1),
                              KvGeVector3d(1, 0, 0), 0.0, kTessTwoPi, 0.0, kTessTwoPi)) {
    adapter.jumpU = adapter.jumpV = 1.5 * kTessPi;
    adapter.geSurface()->getEnvelope(u, v);
  }
  TessAdapter<KvGeTorus> adapter;
  KvGeParamInterval u, v;
};

// A sphere: latitude u in [-pi/2, pi/2] with poles on both u sides, longitude v closed.
struct TessSphere {
  TessSphere()
      : adapter(new KvGeSphere(1.0, KvGePoint3d(), KvGeVector3d(0, 1, 0), KvGeVector3d(1, 0, 0),
                               -kTessPi / 2, kTessPi / 2, 0.0, kTessTwoPi)) {
    adapter.sides = wrSurface::kLowerU | wrSurface::kUpperU;
    adapter.jumpV = 1.5 * kTessPi;
    adapter.geSurface()->getEnvelope(u, v);
  }
  TessAdapter<KvGeSphere> adapter;
  KvGeParamInterval u, v;
};

struct TessRig {
  explicit TessRig(wrSurface* s) : tess(s, &points, &edges, &nodes) {}
  KvArray<KvGePoint3d> points;
  wrNodePool nodes;
  wrEdgePool edges;
  wrFaceTessellator tess;
};

KvArray<KvGePoint2d> tessPoints(std::initializer_list<KvGePoint2d> list) {
  KvArray<KvGePoint2d> a;
  for (const KvGePoint2d& p : list)
    a.pushBack(p);
  return a;
}

KvArray<wrEdgeSample> tessSamples(int32_t count, int32_t firstVertex) {
  KvArray<wrEdgeSample> a;
  for (int32_t i = 0; i < count; ++i)
    a.pushBack(wrEdgeSample{firstVertex + i, 0, 0});
  return a;
}

std::vector<KvGePoint2d> tessPositions(const stLoop2d& loop) {
  std::vector<KvGePoint2d> out;
  for (const stNode* n : loop.nodes)
    out.push_back(n->uv);
  return out;
}

bool tessAllNotComputed(const KvGeExtents2d& box) {
  return box.minPoint.x == -kTessInf && box.minPoint.y == -kTessInf &&
         box.maxPoint.x == -kTessInf && box.maxPoint.y == -kTessInf;
}

// True when b - a is a whole number of periods.
bool tessWholePeriods(double a, double b, double period) {
  const double k = (b - a) / period;
  return std::fabs(k - std::round(k)) < 1e-9;
}

}  // namespace

TEST(wrFaceTessellator, StartsEmptyAndRefusesMissingLoops) {
  TessTorus torus;
  TessRig rig(&torus.adapter);
  wrFaceTessellator& t = rig.tess;
  EXPECT_TRUE(t.loops.isEmpty());
  EXPECT_EQ(t.lastAppendCount, -1);
  EXPECT_FALSE(t.loopsBlocked);
  EXPECT_TRUE(tessAllNotComputed(t.uvExtentsCache));
  EXPECT_TRUE(tessAllNotComputed(t.uvExtents())) << "without loops the box stays unset";
  EXPECT_THROW(t.lastLoop(), KvError);
  EXPECT_THROW(t.removeLoop(0), KvError);
  EXPECT_THROW(t.lastLoopPoleJoin(0, 1, 1e-8), KvError);
  EXPECT_THROW(wrFaceTessellator::edgeAtFlatIndex(t.loops, 0), KvError);
  stLoop2d& loop = t.beginLoop();
  EXPECT_EQ(loop.brepLoopIndex, -1);
  EXPECT_EQ(loop.flags, 0u);
  EXPECT_THROW(t.lastLoopPoleJoin(0, 1, 1e-8), KvError);
  // Loops without nodes give the zero box.
  const KvGeExtents2d& box = t.uvExtents();
  EXPECT_EQ(box.minPoint, KvGePoint2d(0, 0));
  EXPECT_EQ(box.maxPoint, KvGePoint2d(0, 0));
  EXPECT_TRUE(tessAllNotComputed(wrFaceTessellator::loopExtents(loop)));
}

TEST(wrFaceTessellator, ExtentsOfLoopsAgainstTheirNodes) {
  std::mt19937 rng(48110);
  std::uniform_real_distribution<double> coord(-100.0, 100.0);
  TessTorus torus;
  TessRig rig(&torus.adapter);
  wrFaceTessellator& t = rig.tess;
  double lo[2] = {kTessInf, kTessInf}, hi[2] = {-kTessInf, -kTessInf};
  for (int l = 0; l < 5; ++l) {
    t.beginLoop();
    if (l == 1) continue;  // an empty loop among them
    KvArray<KvGePoint2d> pts;
    double llo[2] = {kTessInf, kTessInf}, lhi[2] = {-kTessInf, -kTessInf};
    for (int i = 0; i < 12; ++i) {
      const KvGePoint2d p(coord(rng), coord(rng));
      pts.pushBack(p);
      for (int a = 0; a < 2; ++a) {
        const double c = a == 0 ? p.x : p.y;
        lo[a] = std::min(lo[a], c);
        hi[a] = std::max(hi[a], c);
        llo[a] = std::min(llo[a], c);
        lhi[a] = std::max(lhi[a], c);
      }
    }
    t.appendPolyline(pts, nullptr, 0);
    const KvGeExtents2d lb = wrFaceTessellator::loopExtents(t.lastLoop());
    EXPECT_EQ(lb.minPoint, KvGePoint2d(llo[0], llo[1]));
    EXPECT_EQ(lb.maxPoint, KvGePoint2d(lhi[0], lhi[1]));
  }
  const KvGeExtents2d box = t.uvExtents();
  EXPECT_EQ(box.minPoint, KvGePoint2d(lo[0], lo[1]));
  EXPECT_EQ(box.maxPoint, KvGePoint2d(hi[0], hi[1]));
  // Moving a node leaves the cache until it is reset.
  t.loops[0].nodes[0]->uv = KvGePoint2d(1000.0, -1000.0);
  EXPECT_EQ(t.uvExtents().maxPoint.x, hi[0]);
  t.resetUvExtents();
  EXPECT_TRUE(tessAllNotComputed(t.uvExtentsCache));
  EXPECT_EQ(t.uvExtents().maxPoint.x, 1000.0);
  EXPECT_EQ(t.uvExtents().minPoint.y, -1000.0);
}

TEST(wrFaceTessellator, AreaToleranceFromTheSmallerSide) {
  struct Case {
    double width, height, tolerance;
  };
  const Case cases[] = {
      {0.1, 1000.0, 1e-8}, {10.0, 10.0, 1e-7}, {5.0, 0.001, 1e-12}, {0.0, 3.0, 0.0}};
  for (const Case& c : cases) {
    TessTorus torus;
    TessRig rig(&torus.adapter);
    rig.tess.beginLoop();
    rig.tess.appendPolyline(tessPoints({{1.0, 2.0}, {1.0 + c.width, 2.0 + c.height}}), nullptr, 0);
    const double expected = std::min(std::pow(0.001 * std::min(c.width, c.height), 2), 1e-7);
    EXPECT_NEAR(rig.tess.areaTolerance(), expected, 1e-22);
    EXPECT_NEAR(rig.tess.areaTolerance(), c.tolerance, 1e-22);
  }
}

TEST(wrFaceTessellator, PlainAppendJoinsEqualEndsOnceAndKeepsPoleRuns) {
  TessSphere sphere;
  const double pole = sphere.u.upperBound;
  TessRig rig(&sphere.adapter);
  wrFaceTessellator& t = rig.tess;
  t.beginLoop();
  t.appendPolyline(tessPoints({{0.0, 1.0}, {0.5, 1.2}, {pole, 1.3}}), nullptr, 0);
  EXPECT_EQ(t.lastAppendCount, 3);
  // A junction equal within 1e-10 occurs once; the id goes to the node it was merged into.
  KvArray<wrEdgeSample> s = tessSamples(2, 10);
  t.appendPolyline(tessPoints({{pole + 0.5e-10, 1.3}, {pole, 2.0}}), &s, 77);
  ASSERT_EQ(t.lastLoop().nodes.length(), 4);
  EXPECT_EQ(t.lastLoop().nodes[2]->sample.auxIndex, 77);
  EXPECT_EQ(t.lastLoop().nodes[3]->sample.vertexIndex, 11);
  // A start elsewhere on the pole is a pole join: every point is kept.
  t.appendPolyline(tessPoints({{pole, 2.5}, {0.2, 3.0}}), &s, 5);
  ASSERT_EQ(t.lastLoop().nodes.length(), 6);
  EXPECT_EQ(t.lastLoop().nodes[4]->uv, KvGePoint2d(pole, 2.5));
  EXPECT_EQ(t.lastLoop().nodes[4]->sample.auxIndex, 5);
  EXPECT_TRUE(t.isPoleJoin(KvGePoint2d(pole, 0.1), KvGePoint2d(pole, 0.9), 1e-8));
  EXPECT_FALSE(t.isPoleJoin(KvGePoint2d(pole, 0.1), KvGePoint2d(pole, 0.1), 1e-8));
  EXPECT_FALSE(t.isPoleJoin(KvGePoint2d(0.3, 0.1), KvGePoint2d(0.3, 0.9), 1e-8));
  EXPECT_TRUE(t.lastLoopPoleJoin(3, 4, 1e-8));
  // Nothing for an empty polyline.
  t.appendPolyline(KvArray<KvGePoint2d>(), nullptr, 0);
  EXPECT_EQ(t.lastLoop().nodes.length(), 6);

  TessTorus torus;
  TessRig plain(&torus.adapter);
  plain.tess.beginLoop();
  plain.tess.appendPolyline(tessPoints({{0.0, 0.0}, {1.0, 0.0}}), nullptr, 0);
  plain.tess.appendPolyline(tessPoints({{1.0, 1e-10}, {1.0, 1.0}}), nullptr, 0);
  EXPECT_EQ(plain.tess.lastLoop().nodes.length(), 3) << "no pole join without degenerate sides";
  plain.tess.appendPolyline(tessPoints({{1.0, 1.0 + 1e-9}, {0.0, 1.0}}), nullptr, 0);
  EXPECT_EQ(plain.tess.lastLoop().nodes.length(), 5) << "1e-9 apart is no plain junction";
}

TEST(wrFaceTessellator, ClosingALoop) {
  struct Case {
    std::vector<KvGePoint2d> points;
    int32_t count;     // nodes after closing
    bool endsOnFirst;  // the last entry is the first node object
  };
  const Case cases[] = {
      {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 4, true},
      {{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5e-10, 0}}, 5, false},
      {{{0, 0}, {1, 0}}, 2, false},
  };
  for (const Case& c : cases) {
    TessTorus torus;
    TessRig rig(&torus.adapter);
    rig.tess.beginLoop();
    KvArray<KvGePoint2d> pts;
    for (const KvGePoint2d& p : c.points)
      pts.pushBack(p);
    rig.tess.appendPolyline(pts, nullptr, 0);
    const std::vector<KvGePoint2d> before = tessPositions(rig.tess.lastLoop());
    rig.tess.closeLoop();
    const stLoop2d& loop = rig.tess.lastLoop();
    ASSERT_EQ(loop.nodes.length(), c.count);
    EXPECT_EQ(loop.nodes.last() == loop.nodes[0], c.endsOnFirst);
    if (!c.endsOnFirst) EXPECT_EQ(tessPositions(loop), before);
    EXPECT_EQ(rig.tess.lastAppendCount, 0);
  }
  // Along a pole the closing segment is kept: the first node comes again.
  TessSphere sphere;
  const double pole = sphere.u.lowerBound;
  TessRig rig(&sphere.adapter);
  rig.tess.beginLoop();
  rig.tess.appendPolyline(tessPoints({{pole, 0.5}, {0.0, 1.0}, {pole, 2.0}}), nullptr, 0);
  rig.tess.closeLoop();
  ASSERT_EQ(rig.tess.lastLoop().nodes.length(), 4);
  EXPECT_EQ(rig.tess.lastLoop().nodes[3], rig.tess.lastLoop().nodes[0]);
  EXPECT_EQ(rig.tess.lastLoop().nodes[2]->uv, KvGePoint2d(pole, 2.0));
}

TEST(wrFaceTessellator, SetLoopMakesOneClosedRectangle) {
  TessTorus torus;
  TessRig rig(&torus.adapter);
  const double u0 = torus.u.lowerBound, u1 = torus.u.upperBound;
  const double v0 = torus.v.lowerBound, v1 = torus.v.upperBound;
  rig.tess.setLoop(tessPoints({{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}, {u0, v0}}),
                   stLoop2d::kClockwise);
  ASSERT_EQ(rig.tess.loops.length(), 1);
  const stLoop2d& loop = rig.tess.loops[0];
  EXPECT_EQ(loop.flags, stLoop2d::kClockwise);
  ASSERT_EQ(loop.nodes.length(), 5);
  EXPECT_EQ(loop.nodes[4]->uv, loop.nodes[0]->uv);
  for (const stNode* n : loop.nodes)
    EXPECT_EQ(n->sample, wrEdgeSample());
  EXPECT_EQ(rig.tess.lastAppendCount, 0);
  EXPECT_FALSE(rig.tess.allLoopsPlain());
  EXPECT_FALSE(rig.tess.hasCounterClockwiseLoop());
  rig.tess.flipLoopOrientation();
  EXPECT_EQ(rig.tess.loops[0].flags, stLoop2d::kCounterClockwise);
  EXPECT_TRUE(rig.tess.allLoopsPlain());
  EXPECT_TRUE(rig.tess.hasCounterClockwiseLoop());
  rig.tess.loops.writableAt(0).split = true;
  EXPECT_FALSE(rig.tess.allLoopsPlain());
  rig.tess.removeLoop(0);
  EXPECT_TRUE(rig.tess.loops.isEmpty());
}

TEST(wrFaceTessellator, FlippingOrientationBits) {
  struct Case {
    uint32_t before, after;
  };
  const Case cases[] = {{0x0, 0x1}, {0x1, 0x2}, {0x2, 0x1}, {0x3, 0x2}, {0x14, 0x15}, {0x6, 0x5}};
  TessTorus torus;
  TessRig rig(&torus.adapter);
  for (const Case& c : cases)
    rig.tess.beginLoop().flags = c.before;
  rig.tess.flipLoopOrientation();
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(rig.tess.loops[i].flags, cases[i].after);
}

TEST(wrFaceTessellator, FlatIndexFindsTheFanEdgeToTheNextNode) {
  TessTorus torus;
  TessRig rig(&torus.adapter);
  rig.tess.setLoop(tessPoints({{0, 0}, {1, 0}, {1, 1}}), 0);
  rig.tess.setLoop(tessPoints({{5, 5}, {6, 5}, {6, 6}}), 0);
  const stLoop2d& second = rig.tess.loops[1];
  stEdge* e = rig.edges.allocate();
  e->connect(second.nodes[2], second.nodes[0], 1);
  EXPECT_EQ(wrFaceTessellator::edgeAtFlatIndex(rig.tess.loops, 5), e) << "the last node wraps";
  EXPECT_EQ(wrFaceTessellator::edgeAtFlatIndex(rig.tess.loops, 3), nullptr);
  EXPECT_THROW(wrFaceTessellator::edgeAtFlatIndex(rig.tess.loops, 6), KvError);
  EXPECT_THROW(wrFaceTessellator::edgeAtFlatIndex(rig.tess.loops, -1), KvError);
}

TEST(wrFaceTessellator, PeriodicAppendContinuesAcrossTheSeam) {
  std::mt19937 rng(2906);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_int_distribution<int> jump(-3, 3);
  for (int round = 0; round < 30; ++round) {
    TessTorus torus;
    const double pu = torus.u.upperBound - torus.u.lowerBound;
    const double pv = torus.v.upperBound - torus.v.lowerBound;
    TessRig rig(&torus.adapter);
    rig.tess.beginLoop();
    // A walk of small steps, each point then moved by whole random periods.
    std::vector<KvGePoint2d> walk, given;
    KvGePoint2d p(unit(rng) * pu, unit(rng) * pv);
    for (int k = 0; k < 4; ++k) {
      KvArray<KvGePoint2d> stretch;
      for (int i = 0; i < 6; ++i) {
        p = KvGePoint2d(p.x + (unit(rng) - 0.5), p.y + (unit(rng) - 0.5));
        walk.push_back(p);
        const KvGePoint2d q(p.x + jump(rng) * pu, p.y + jump(rng) * pv);
        given.push_back(q);
        stretch.pushBack(q);
      }
      rig.tess.appendPolylinePeriodic(stretch, nullptr, false, false, k);
    }
    const stLoop2d& loop = rig.tess.lastLoop();
    ASSERT_EQ(loop.nodes.length(), 24);
    for (int i = 0; i < 24; ++i) {
      const KvGePoint2d& got = loop.nodes[i]->uv;
      EXPECT_TRUE(tessWholePeriods(given[i].x, got.x, pu)) << round << " " << i;
      EXPECT_TRUE(tessWholePeriods(given[i].y, got.y, pv)) << round << " " << i;
      if (i > 0) {
        // The walk's own steps come back: no step jumps by a period.
        const KvGePoint2d& prev = loop.nodes[i - 1]->uv;
        EXPECT_NEAR(got.x - prev.x, walk[i].x - walk[i - 1].x, 1e-9);
        EXPECT_NEAR(got.y - prev.y, walk[i].y - walk[i - 1].y, 1e-9);
      }
    }
    EXPECT_EQ(loop.nodes[0]->uv, given[0]) << "the first point of a loop stays";
  }
}

TEST(wrFaceTessellator, PeriodicAppendAlongAPoleCrossesToTheSensesSide) {
  // The loop stands on a pole at v = 1; the next polyline starts on the same pole.
  struct Case {
    bool upperPole;
    bool orientation;
    double startV;
    double expectedV;  // of the first new node
  };
  const Case cases[] = {
      {true, false, 2.5, 2.5 - kTessTwoPi},
      {true, true, 2.5, 2.5},
      {false, true, 2.5, 2.5 - kTessTwoPi},
      {false, false, 2.5, 2.5},
      {true, false, 0.5, 0.5},
      {true, true, 0.5, 0.5 + kTessTwoPi},
  };
  for (const Case& c : cases) {
    TessSphere sphere;
    ASSERT_NEAR(sphere.v.upperBound - sphere.v.lowerBound, kTessTwoPi, 1e-12);
    const double pole = c.upperPole ? sphere.u.upperBound : sphere.u.lowerBound;
    TessRig rig(&sphere.adapter);
    rig.tess.beginLoop();
    rig.tess.appendPolylinePeriodic(tessPoints({{0.0, 0.7}, {pole, 1.0}}), nullptr, false,
                                    c.orientation, 0);
    rig.tess.appendPolylinePeriodic(tessPoints({{pole, c.startV}, {0.1, c.startV}}), nullptr, false,
                                    c.orientation, 0);
    const stLoop2d& loop = rig.tess.lastLoop();
    ASSERT_EQ(loop.nodes.length(), 4) << "a pole join keeps every point";
    EXPECT_NEAR(loop.nodes[2]->uv.y, c.expectedV, 1e-12);
    EXPECT_NEAR(loop.nodes[3]->uv.y, c.expectedV, 1e-12) << "the rest follows the first";
  }
}

TEST(wrFaceTessellator, PeriodicAppendJoinsCrossingJunctionsOfSeamEdges) {
  for (const bool seamEdge : {true, false}) {
    TessTorus torus;
    TessRig rig(&torus.adapter);
    rig.tess.beginLoop();
    KvArray<wrEdgeSample> first = tessSamples(2, 0);
    rig.tess.appendPolylinePeriodic(tessPoints({{1, 1}, {2, 2}}), &first, seamEdge, false, 1);
    KvArray<wrEdgeSample> second = tessSamples(2, 50);
    rig.tess.appendPolylinePeriodic(tessPoints({{1, 2}, {2, 1}}), &second, seamEdge, false, 9);
    const stLoop2d& loop = rig.tess.lastLoop();
    if (seamEdge) {
      ASSERT_EQ(loop.nodes.length(), 3);
      EXPECT_EQ(loop.nodes[1]->uv, KvGePoint2d(1, 2));
      EXPECT_EQ(loop.nodes[1]->sample.vertexIndex, 50);
      EXPECT_EQ(loop.nodes[1]->sample.auxIndex, 9);
      EXPECT_EQ(loop.nodes[2]->uv, KvGePoint2d(2, 1));
    } else {
      ASSERT_EQ(loop.nodes.length(), 4);
      EXPECT_EQ(loop.nodes[1]->uv, KvGePoint2d(2, 2));
      EXPECT_EQ(loop.nodes[2]->sample.auxIndex, 9);
    }
  }
}

// A loop that winds once round the seam ends on its start's point, a whole number of periods
// away up to the last digits of the edge samples; it must still be read as winding round, its end
// a whole number of periods from its start, never folded back onto the start itself.
TEST(wrFaceTessellator, PeriodicCloseTakesTheNearestWholePeriodsWhenTheEndMissesByRounding) {
  TessTorus torus;
  const double p = torus.u.upperBound - torus.u.lowerBound;
  struct Case {
    double endOffset;  // the end's u minus the start's u
    int32_t periods;   // the whole periods the loop winds round
  };
  const Case cases[] = {
      {p - 1e-12, 1}, {p + 1e-12, 1}, {-p + 1e-12, -1}, {-p - 1e-12, -1}, {2 * p - 1e-12, 2}};
  for (const Case& c : cases) {
    TessRig rig(&torus.adapter);
    rig.tess.beginLoop();
    const double start = 0.5;
    const double step = c.endOffset / 3.0;
    rig.tess.appendPolyline(tessPoints({{start, 1.0},
                                        {start + step, 1.2},
                                        {start + 2 * step, 1.1},
                                        {start + c.endOffset, 1.0 + 1e-13}}),
                            nullptr, 0);
    rig.tess.closeLoopPeriodic();
    const stLoop2d& loop = rig.tess.lastLoop();
    EXPECT_EQ(loop.flags, stLoop2d::kCrossesSeam) << c.endOffset;
    ASSERT_EQ(loop.nodes.length(), 4) << c.endOffset;
    const KvGePoint2d e = loop.nodes[3]->uv;
    EXPECT_NEAR(e.x, start + c.periods * p, 1e-9) << c.endOffset;
    EXPECT_EQ(e.y, 1.0) << c.endOffset;
  }
}

TEST(wrFaceTessellator, PeriodicCloseOfALoopEndingAPeriodAway) {
  TessTorus torus;
  const double p = torus.u.upperBound - torus.u.lowerBound;
  TessRig rig(&torus.adapter);
  rig.tess.beginLoop();
  rig.tess.appendPolyline(tessPoints({{0.5, 1.0}, {2.0, 1.2}, {4.0, 1.1}, {0.5 + p + 0.2, 1.05}}),
                          nullptr, 0);
  rig.tess.closeLoopPeriodic();
  const stLoop2d& loop = rig.tess.lastLoop();
  EXPECT_EQ(loop.flags, stLoop2d::kCrossesSeam);
  ASSERT_EQ(loop.nodes.length(), 4);
  const KvGePoint2d e = loop.nodes[3]->uv;
  EXPECT_EQ(e.y, 1.0);
  EXPECT_NEAR(e.x, 0.5 + std::floor((p + 0.2) / p) * p, 1e-12);
  EXPECT_EQ(rig.tess.lastAppendCount, 0);

  // A loop whose last segment crosses its first ends on the first position.
  TessRig cross(&torus.adapter);
  cross.tess.beginLoop();
  KvArray<wrEdgeSample> s = tessSamples(4, 20);
  cross.tess.appendPolyline(tessPoints({{1, 1}, {2, 2}, {2, 1}, {1.5, 3}}), &s, 0);
  cross.tess.closeLoopPeriodic();
  ASSERT_EQ(cross.tess.lastLoop().nodes.length(), 4);
  EXPECT_EQ(cross.tess.lastLoop().nodes[3]->uv, KvGePoint2d(1, 1));
  EXPECT_EQ(cross.tess.lastLoop().nodes[3]->sample.vertexIndex, 20);

  // Otherwise the first node comes again; a loop that closes within 1e-9 is left alone.
  TessRig open(&torus.adapter);
  open.tess.beginLoop();
  open.tess.appendPolyline(tessPoints({{1, 1}, {2, 1}, {2, 2}, {1, 2}}), nullptr, 0);
  open.tess.closeLoopPeriodic();
  ASSERT_EQ(open.tess.lastLoop().nodes.length(), 5);
  EXPECT_EQ(open.tess.lastLoop().nodes[4], open.tess.lastLoop().nodes[0]);
  TessRig shut(&torus.adapter);
  shut.tess.beginLoop();
  shut.tess.appendPolyline(tessPoints({{1, 1}, {2, 1}, {2, 2}, {1 + 0.5e-9, 1}}), nullptr, 0);
  shut.tess.closeLoopPeriodic();
  EXPECT_EQ(shut.tess.lastLoop().nodes.length(), 4);
  EXPECT_EQ(shut.tess.lastLoop().flags, 0u);
  // Ending a period away both ways: the u jump is mended first, which puts the end on the
  // start's v, so no v jump is left to mend.
  TessRig both(&torus.adapter);
  both.tess.beginLoop();
  both.tess.appendPolyline(tessPoints({{1, 1}, {3, 1.5}, {4, 3}, {1 + p + 0.1, 1 + p + 0.2}}),
                           nullptr, 0);
  both.tess.closeLoopPeriodic();
  EXPECT_EQ(both.tess.lastLoop().flags, stLoop2d::kCrossesSeam);
  ASSERT_EQ(both.tess.lastLoop().nodes.length(), 4);
  EXPECT_NEAR(both.tess.lastLoop().nodes[3]->uv.x, 1 + p, 1e-12);
  EXPECT_EQ(both.tess.lastLoop().nodes[3]->uv.y, 1.0);
  TessRig two(&torus.adapter);
  two.tess.beginLoop();
  two.tess.appendPolyline(tessPoints({{1, 1}, {1 + p, 1}}), nullptr, 0);
  two.tess.closeLoopPeriodic();
  EXPECT_EQ(tessPositions(two.tess.lastLoop()), (std::vector<KvGePoint2d>{{1, 1}, {1 + p, 1}}));
  EXPECT_EQ(two.tess.lastLoop().flags, 0u);
}

TEST(wrFaceTessellator, HostileCoordinatesNeitherHangNorMove) {
  const double values[] = {kTessNaN, kTessInf, -kTessInf, 1e300, -1e300};
  for (const double bad : values) {
    TessTorus torus;
    TessRig rig(&torus.adapter);
    rig.tess.beginLoop();
    rig.tess.appendPolylinePeriodic(tessPoints({{1.0, 1.0}, {2.0, 1.5}}), nullptr, true, false, 0);
    rig.tess.appendPolylinePeriodic(tessPoints({{bad, 1.0}, {2.0, bad}, {bad, bad}}), nullptr, true,
                                    true, 0);
    rig.tess.closeLoopPeriodic();
    rig.tess.resetUvExtents();
    rig.tess.areaTolerance();
    const stLoop2d& loop = rig.tess.lastLoop();
    ASSERT_GE(loop.nodes.length(), 5) << bad;
    ASSERT_LE(loop.nodes.length(), 6) << bad;
    if (!std::isfinite(bad)) {
      // No finite number has no other period copy: the values stay as they came.
      EXPECT_TRUE(std::isnan(bad) ? std::isnan(loop.nodes[2]->uv.x) : loop.nodes[2]->uv.x == bad);
      EXPECT_TRUE(std::isnan(bad) ? std::isnan(loop.nodes[3]->uv.y) : loop.nodes[3]->uv.y == bad);
    }
    EXPECT_LE(rig.tess.areaTolerance(), 1e-7);
  }
}
