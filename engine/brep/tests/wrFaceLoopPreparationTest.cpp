// The per-face loop preparation: short and empty loops removed, loops closed by their first node
// kept so, degenerate loops dropped by the area tolerance, orientation flips, explicit closing,
// and holes moved by whole periods into the outer loop that holds them.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "KvGeCylinder.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGeSphere.h"
#include "stGraph.h"
#include "wrFaceTessellator.h"
#include "wrTestAdapters.h"

namespace wrfaceloopspreparationtest {

namespace {

constexpr double kPrepPi = std::numbers::pi;

using PrepPlane = wrtest::SharedAdapter<KvGePlane>;
using PrepCylinder = wrtest::SharedAdapter<KvGeCylinder>;

// A sphere with its poles on both u sides (latitude in [-pi/2, pi/2]) and its turn in v.
class PrepSphere : public wrtest::SharedAdapter<KvGeSphere> {
 public:
  PrepSphere()
      : wrtest::SharedAdapter<KvGeSphere>(new KvGeSphere(1.0, KvGePoint3d(), KvGeVector3d(0, 1, 0),
                                                         KvGeVector3d(1, 0, 0), -kPrepPi / 2,
                                                         kPrepPi / 2, 0.0, 2 * kPrepPi)) {
    jumpV = 1.5 * kPrepPi;
  }
  bool isDegenerateSide(uint32_t mask) override {
    return (mask & (wrSurface::kLowerU | wrSurface::kUpperU)) != 0;
  }
};

// A tessellator over a surface adapter whose loops the test lays node by node.
template <class Adapter>
struct PrepRig {
  explicit PrepRig(Adapter* a) : adapter(a), tess(adapter.get(), &points, &edges, &nodes) {}
  std::unique_ptr<Adapter> adapter;
  KvArray<KvGePoint3d> points;
  wrNodePool nodes;
  wrEdgePool edges;
  wrFaceTessellator tess;

  // A loop through the points; closedByFirst ends it on its first node object.
  stLoop2d& loop(const std::vector<KvGePoint2d>& uv, bool closedByFirst, uint32_t flags = 0) {
    stLoop2d& l = tess.beginLoop();
    for (const KvGePoint2d& p : uv) l.nodes.pushBack(nodes.allocateNode(p, wrEdgeSample()));
    if (closedByFirst) l.nodes.pushBack(l.nodes[0]);
    l.flags = flags;
    return l;
  }
};

PrepPlane* newPrepPlane() {
  return new PrepPlane(new KvGePlane(KvGePoint3d(), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0)));
}

std::vector<KvGePoint2d> prepSquare(double x, double y, double side, bool counterClockwise) {
  std::vector<KvGePoint2d> p{{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
  if (!counterClockwise) std::reverse(p.begin(), p.end());
  return p;
}

}  // namespace

// A two-node loop goes first; a loop closed by its first node comes out closed the same way,
// one ending on a separate node at the first's place is not closed by identity (the node stays,
// or the merge of coincident nodes takes it).
TEST(WrFaceLoopPreparation, PrepareKeepsHowALoopIsClosed) {
  PrepRig<PrepPlane> rig(newPrepPlane());
  rig.loop({{0, 0}, {1, 0}}, false);
  rig.loop(prepSquare(0, 0, 1, true), true);
  std::vector<KvGePoint2d> open = prepSquare(2, 0, 1, true);
  open.push_back(open.front());
  rig.loop(open, false);
  rig.tess.prepareLoops(false, false);
  // The plane is unbounded: its loops keep their places (none is clamped onto a bound).
  ASSERT_EQ(rig.tess.loops.length(), 2);
  EXPECT_TRUE(rig.tess.loops[0].nodes[2]->uv.isEqualTo(KvGePoint2d(1, 1)));
  const stLoop2d& identity = rig.tess.loops[0];
  ASSERT_EQ(identity.nodes.length(), 5);
  EXPECT_EQ(identity.nodes[4], identity.nodes[0]);
  const stLoop2d& separate = rig.tess.loops[1];
  ASSERT_GE(separate.nodes.length(), 4);
  EXPECT_NE(separate.nodes[separate.nodes.length() - 1], separate.nodes[0]);
}

// A loop whose nodes all stand at one place is emptied by the merge and removed.
TEST(WrFaceLoopPreparation, ALoopTheMergeEmptiesIsRemoved) {
  PrepRig<PrepPlane> rig(newPrepPlane());
  rig.loop(prepSquare(0, 0, 1, true), true);
  rig.loop({{0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}}, false);
  rig.loop(prepSquare(3, 0, 1, true), true);
  rig.tess.prepareLoops(false, false);
  ASSERT_EQ(rig.tess.loops.length(), 2);
  EXPECT_EQ(rig.tess.loops[1].nodes[0]->uv, KvGePoint2d(3, 0));
}

// On a surface with a pole side the run of nodes along the pole becomes one step along it, from
// where the loop arrives to where it leaves.
TEST(WrFaceLoopPreparation, RunsAlongAPoleCollapse) {
  PrepRig<PrepSphere> rig(new PrepSphere());
  const double pole = kPrepPi / 2;
  rig.loop({{0.5, 1.0}, {pole, 2.0}, {pole, 2.5}, {pole, 3.0}, {0.5, 3.5}}, false);
  rig.tess.prepareLoops(false, false);
  ASSERT_EQ(rig.tess.loops.length(), 1);
  std::vector<KvGePoint2d> got;
  for (const stNode* n : rig.tess.loops[0].nodes) got.push_back(n->uv);
  EXPECT_EQ(got, (std::vector<KvGePoint2d>{{0.5, 1.0}, {pole, 1.0}, {pole, 3.5}, {0.5, 3.5}}));
}

// The alignment blocks the face for a degenerate loop, and on a closed surface for a face
// without an outer loop; an open surface without an outer loop is not blocked.
TEST(WrFaceLoopPreparation, AlignmentBlocksFacesItCannotPlace) {
  auto cylinder = [] {
    return new PrepCylinder(new KvGeCylinder(1.0, KvGePoint3d(), KvGeVector3d(0, 0, 1),
                                             KvGeVector3d(1, 0, 0), KvGeParamInterval(0.0, 10.0),
                                             0.0, 2 * kPrepPi));
  };
  {
    PrepRig<PrepCylinder> rig(cylinder());
    rig.loop(prepSquare(1, 1, 1, false), true);
    rig.tess.alignLoopsToPeriod(true);
    EXPECT_TRUE(rig.tess.loopsBlocked) << "closed, no outer loop";
  }
  {
    PrepRig<PrepPlane> rig(newPrepPlane());
    rig.loop(prepSquare(1, 1, 1, false), true);
    rig.tess.alignLoopsToPeriod(true);
    EXPECT_FALSE(rig.tess.loopsBlocked) << "open, no outer loop";
    EXPECT_EQ(rig.tess.loops[0].flags, stLoop2d::kClockwise);
  }
  {
    PrepRig<PrepPlane> rig(newPrepPlane());
    rig.loop(prepSquare(0, 0, 4, true), true);
    rig.loop({{1, 1}, {2, 2}, {3, 3}}, true);
    rig.tess.alignLoopsToPeriod(true);
    EXPECT_TRUE(rig.tess.loopsBlocked) << "a degenerate loop";
    EXPECT_NE(rig.tess.loops[1].flags & stLoop2d::kDegenerate, 0u);
  }
}

// In a 1 x 1 domain the area tolerance is 1e-7: a square of side 1e-5 and a collinear triangle
// go, a square of side 0.01 stays; nothing left answers true.
TEST(WrFaceLoopPreparation, DegenerateLoopsAreDroppedByTheAreaTolerance) {
  PrepRig<PrepPlane> rig(newPrepPlane());
  rig.loop(prepSquare(0, 0, 1, true), true);
  rig.loop(prepSquare(0.2, 0.2, 1e-5, true), true);
  rig.loop(prepSquare(0.5, 0.5, 0.01, false), true);
  rig.loop({{0.1, 0.1}, {0.2, 0.2}, {0.3, 0.3}}, true);
  rig.loop({{0.1, 0.1}, {0.2, 0.2}}, false);
  EXPECT_NEAR(rig.tess.areaTolerance(), 1e-7, 1e-20);
  EXPECT_FALSE(rig.tess.dropDegenerateLoops());
  ASSERT_EQ(rig.tess.loops.length(), 2);
  EXPECT_NEAR(std::fabs(rig.tess.loops[1].signedArea()), 2e-4, 1e-12);
  PrepRig<PrepPlane> empty(newPrepPlane());
  EXPECT_TRUE(empty.tess.dropDegenerateLoops());
  empty.loop({{0, 0}, {1, 1}, {2, 2}}, true);
  EXPECT_TRUE(empty.tess.dropDegenerateLoops()) << "no loop kept";
}

TEST(WrFaceLoopPreparation, OrientationFlipsAndExplicitClosing) {
  PrepRig<PrepPlane> rig(newPrepPlane());
  const uint32_t before[] = {0x0, 0x1, 0x2, 0x3, 0x5, 0x16};
  const uint32_t after[] = {0x1, 0x2, 0x1, 0x2, 0x6, 0x15};
  for (uint32_t f : before) rig.loop(prepSquare(0, 0, 1, true), false, f);
  rig.tess.flipLoopOrientation();
  for (int k = 0; k < 6; ++k) EXPECT_EQ(rig.tess.loops[k].flags, after[k]) << k;

  PrepRig<PrepPlane> closing(newPrepPlane());
  std::vector<KvGePoint2d> ending = prepSquare(0, 0, 1, true);
  ending.push_back(ending.front());
  closing.loop(ending, false);
  closing.loop(prepSquare(3, 0, 1, true), false);
  closing.tess.closeLoopsExplicitly();
  const stLoop2d& replaced = closing.tess.loops[0];
  ASSERT_EQ(replaced.nodes.length(), 5);
  EXPECT_EQ(replaced.nodes[4], replaced.nodes[0]) << "the last entry becomes the first node";
  const stLoop2d& appended = closing.tess.loops[1];
  ASSERT_EQ(appended.nodes.length(), 5);
  EXPECT_EQ(appended.nodes[4], appended.nodes[0]);
}

// On a cylinder closed in its turn with period 2 pi: an outer loop over the turn from 5.5 to 7.0
// holds a hole whose first point lies at 0.3 only one period on, so the whole hole moves by one
// period; a hole inside already stays; a hole no period places inside stays.
TEST(WrFaceLoopPreparation, HolesMoveByWholePeriodsIntoTheirOuterLoop) {
  PrepRig<PrepCylinder> rig(new PrepCylinder(new KvGeCylinder(
      1.0, KvGePoint3d(), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
      KvGeParamInterval(0.0, 10.0), 0.0, 2 * kPrepPi)));
  const KvGeSurface& surface = *rig.adapter->geSurface();
  const bool turnIsU = surface.isClosedInU();
  KvGeParamInterval u, v;
  surface.getEnvelope(u, v);
  ASSERT_NEAR((turnIsU ? u : v).lowerBound, 0.0, 1e-12);
  auto at = [&](double turn, double along) {
    return turnIsU ? KvGePoint2d(turn, along) : KvGePoint2d(along, turn);
  };
  // Counter-clockwise in (turn, along) is counter-clockwise in (u, v) only when the turn is u.
  // Outer loops counter-clockwise in (u, v), holes clockwise; the points run counter-clockwise
  // in (turn, along), which is (u, v) or its mirror.
  auto ring = [&](double t0, double a0, double t1, double a1, bool outer) {
    std::vector<KvGePoint2d> p{at(t0, a0), at(t1, a0), at(t1, a1), at(t0, a1)};
    if (outer != turnIsU) std::reverse(p.begin(), p.end());
    return p;
  };
  rig.loop(ring(5.5, 1.0, 7.0, 9.0, true), true);
  rig.loop(ring(0.3, 2.0, 0.5, 3.0, false), true);
  rig.loop(ring(5.8, 4.0, 6.0, 5.0, false), true);
  rig.loop(ring(2.0, 6.0, 2.2, 7.0, false), true);
  rig.tess.alignLoopsToPeriod(true);
  EXPECT_FALSE(rig.tess.loopsBlocked);
  auto turnOf = [&](int loop, int node) {
    const KvGePoint2d& p = rig.tess.loops[loop].nodes[node]->uv;
    return turnIsU ? p.x : p.y;
  };
  EXPECT_NEAR(turnOf(1, 0), 0.3 + 2 * kPrepPi, 1e-12);
  for (int node = 0; node < 4; ++node)
    EXPECT_GT(turnOf(1, node), 2 * kPrepPi) << "every node moved, " << node;
  EXPECT_NEAR(turnOf(1, 4), turnOf(1, 0), 0) << "the closing node moved once";
  EXPECT_NEAR(turnOf(2, 0), 5.8, 1e-12);
  EXPECT_NEAR(turnOf(3, 0), 2.0, 1e-12);
}

// A loop across a seam keeps its flags and blocks the face: the loops are only classified.
TEST(WrFaceLoopPreparation, ASeamLoopOnlyClassifies) {
  PrepRig<PrepCylinder> rig(new PrepCylinder(new KvGeCylinder(
      1.0, KvGePoint3d(), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
      KvGeParamInterval(0.0, 10.0), 0.0, 2 * kPrepPi)));
  rig.loop(prepSquare(1, 1, 2, true), true, stLoop2d::kCrossesSeam | 0x2);
  rig.loop(prepSquare(1.5, 1.5, 0.5, false), true);
  rig.tess.alignLoopsToPeriod(true);
  EXPECT_TRUE(rig.tess.loopsBlocked);
  EXPECT_EQ(rig.tess.loops[0].flags, stLoop2d::kCrossesSeam | 0x2u) << "kept";
  EXPECT_EQ(rig.tess.loops[1].flags, stLoop2d::kClockwise);
  EXPECT_NEAR(rig.tess.loops[1].area, 0.5, 1e-12) << "doubled area of the classification";
}

}  // namespace wrfaceloopspreparationtest
