#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "KvGeBranchGraph.h"
#include "KvGeCylinder.h"
#include "KvGeLine3d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGeSurfacesCommonPoint.h"

namespace {

constexpr double kBranchPi = std::numbers::pi;

TEST(KvGeBranchOrderTest, AngleAboutAxisRunsCounterClockwiseFromZeroToTwoPi) {
  const KvGeVector3d x(1, 0, 0), z(0, 0, 1);
  struct Case {
    KvGeVector3d b;
    double angle;
  };
  const std::vector<Case> cases = {{{1, 0, 0}, 0.0},
                                   {{0, 1, 0}, kBranchPi / 2},
                                   {{-1, 0, 0}, kBranchPi},
                                   {{0, -1, 0}, 3 * kBranchPi / 2},
                                   {{1, -1, 0}, 7 * kBranchPi / 4}};
  for (const Case& c : cases)
    EXPECT_NEAR(kvgeAngleAboutAxis(x, c.b, z), c.angle, 1e-12) << c.b.x << " " << c.b.y;
  EXPECT_NEAR(kvgeAngleAboutAxis(x, KvGeVector3d(0, 1, 0), -z), 3 * kBranchPi / 2, 1e-12);
}

TEST(KvGeBranchOrderTest, BranchesFollowClockwiseAndEqualValuesKeepTheirOrder) {
  const KvGePoint3d o(0, 0, 0);
  // East, north, an ending branch that leaves o westwards, and a second north.
  KvGeLineSeg3d east(o, KvGePoint3d(2, 0, 0)), north(o, KvGePoint3d(0, 1, 0)),
      west(KvGePoint3d(-3, 0, 0), o), north2(o, KvGePoint3d(0, 5, 0));
  KvGeBranchGraph graph;
  KvGeBranchNode* root = graph.addNode(o);
  graph.addBranch(&east, 0, 1, false, root, graph.addNode(KvGePoint3d(2, 0, 0)));
  graph.addBranch(&north, 0, 1, false, root, graph.addNode(KvGePoint3d(0, 1, 0)));
  graph.addBranch(&west, 0, 1, true, root, graph.addNode(KvGePoint3d(-3, 0, 0)));
  graph.addBranch(&north2, 0, 1, false, root, graph.addNode(KvGePoint3d(0, 5, 0)));
  const KvGePlane plane(o, KvGeVector3d(0, 0, 1));
  const std::vector<KvGeOrderedBranch> order =
      kvgeOrderBranchesAroundNode(kvgeDefaultTolerance, *root, plane);
  ASSERT_EQ(order.size(), 4u);
  const int32_t numbers[4] = {0, 2, 1, 3};
  const double values[4] = {0.0, kBranchPi, 3 * kBranchPi / 2, 3 * kBranchPi / 2};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(order[i].number, numbers[i]);
    EXPECT_NEAR(order[i].value, values[i], 1e-12);
    EXPECT_EQ(root->edges[int32_t(i)]->index, numbers[i]);
  }
  EXPECT_LT(order[1].direction.x, 0.0);
}

TEST(KvGeSurfacesCommonPointTest, FindsACrossingNearTheSeedsAndFailsForParallelPlanes) {
  const KvGePlane floor(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  // A cylinder of radius 1 about the x axis cut by the plane z = 0.5.
  const KvGeCylinder tube(1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0),
                          KvGeParamInterval(-10.0, 10.0), 0.0, 2 * kBranchPi);
  const KvGePlane lifted(KvGePoint3d(0, 0, 0.5), KvGeVector3d(0, 0, 1));
  KvGePoint3d point;
  const KvGePoint2d seedOnTube = tube.paramOf(KvGePoint3d(0.3, 0.2, 0.9));
  const KvGePoint2d seedOnPlane = lifted.paramOf(KvGePoint3d(0.3, 0.8, 0.5));
  ASSERT_TRUE(
      kvgeSurfacesCommonPoint(tube, lifted, seedOnTube, seedOnPlane, point, kvgeDefaultTolerance));
  EXPECT_NEAR(point.z, 0.5, 1e-9);
  EXPECT_NEAR(point.y * point.y + point.z * point.z, 1.0, 1e-9);
  EXPECT_GT(point.y, 0.0);

  // Parallel planes share nothing: the point is left where the caller put it.
  KvGePoint3d apart(7, 8, 9);
  EXPECT_FALSE(kvgeSurfacesCommonPoint(floor, lifted, KvGePoint2d(0, 0), KvGePoint2d(0, 0), apart,
                                       kvgeDefaultTolerance));
  EXPECT_EQ(apart, KvGePoint3d(7, 8, 9));
}

}  // namespace
