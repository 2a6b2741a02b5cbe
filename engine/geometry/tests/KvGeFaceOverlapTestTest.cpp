#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCylinder.h"
#include "KvGeFaceOverlapTest.h"
#include "KvGeInnerPointGenerator.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbSurface.h"
#include "KvGePlane.h"
#include "KvGeRegion.h"
#include "KvGeRegionTestSupport.h"
#include "KvGeSphere.h"

namespace kvgefaceoverlaptesttest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
using Ring = std::vector<KvGePoint2d>;

const KvGePlane kOverlapXy(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0));

// A face on the xy plane (uv = xy) bounded by polygons, with 2d and 3d curves per edge.
class OverlapPolygonFace {
 public:
  explicit OverlapPolygonFace(const std::vector<Ring>& rings) : rings_(rings) {
    region.surface = &kOverlapXy;
    for (const Ring& ring : rings)
      kvgeregiontest::addChordLoop(region, kOverlapXy, ring);
  }
  // Even-odd point in polygon, the test's own.
  bool contains(const KvGePoint2d& p) const {
    bool in = false;
    for (const Ring& o : rings_)
      for (size_t k = 0, l = o.size() - 1; k < o.size(); l = k++)
        if ((o[k].y > p.y) != (o[l].y > p.y) &&
            p.x < (o[l].x - o[k].x) * (p.y - o[k].y) / (o[l].y - o[k].y) + o[k].x)
          in = !in;
    return in;
  }
  KvGeRegion region;

 private:
  std::vector<Ring> rings_;
};

// x = u, y = v, z = 0 over [0, 3] x [0, 1], as a NURBS surface (no planar shortcut).
KvGeNurbSurface overlapFlatSheet() {
  KvArray<P> net;
  net.append(P(0, 0, 0));
  net.append(P(0, 1, 0));
  net.append(P(3, 0, 0));
  net.append(P(3, 1, 0));
  const double ku[] = {0, 0, 3, 3};
  const double kv[] = {0, 0, 1, 1};
  return KvGeNurbSurface(1, 1, 0, 0, 2, 2, net, KvArray<double>(), KvGeKnotSequence(4, ku, 1e-9),
                         KvGeKnotSequence(4, kv, 1e-9));
}

bool overlapRun(const KvGeSurface& s0, KvGeRange u0, KvGeRange v0, const KvGeRegionInterface* r0,
                const KvGeSurface& s1, KvGeRange u1, KvGeRange v1, const KvGeRegionInterface* r1) {
  KvGeFaceOverlapTest test;
  test.setTolerance(KvGeTolerance{1e-10, 1e-10});
  test.setSide(0, &s0, u0, v0, r0);
  test.setSide(1, &s1, u1, v1, r1);
  EXPECT_TRUE(test.run());
  return test.overlaps();
}

}  // namespace

TEST(KvGeFaceOverlapTest, UntrimmedPlanarFacesOverlapExactlyWhenTheirBoxesShareAnArea) {
  struct Case {
    const char* name;
    KvGeRange u1, v1;
    bool overlap;
  };
  const Case cases[] = {
      {"sharing a square", {1, 3}, {1, 3}, true},
      {"inside", {0.5, 1}, {0.5, 1}, true},
      {"touching along an edge", {2, 4}, {0, 2}, false},
      {"touching at a corner", {2, 4}, {2, 4}, false},
      {"apart only in v", {0, 2}, {3, 4}, false},
      {"disjoint", {5, 6}, {5, 6}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(overlapRun(kOverlapXy, {0, 2}, {0, 2}, nullptr, kOverlapXy, c.u1, c.v1, nullptr),
              c.overlap)
        << c.name;
  // The second face on the same plane in other parameters: u along y, v along -x from (1, 1).
  const KvGePlane turned(P(1, 1, 0), V(0, 1, 0), V(-1, 0, 0));
  EXPECT_TRUE(overlapRun(kOverlapXy, {0, 2}, {0, 2}, nullptr, turned, {0, 0.5}, {0, 0.5}, nullptr));
  // There it covers x in [0.5, 1] and y in [1, 1.5]; moved to x in [2, 2.5] it only touches.
  EXPECT_FALSE(
      overlapRun(kOverlapXy, {0, 2}, {0, 2}, nullptr, turned, {0, 0.5}, {-1.5, -1}, nullptr));
  // Seeded random boxes on a coarse grid (touching is common), against interval overlap.
  std::mt19937 random(44133);
  std::uniform_int_distribution<int> grid(0, 8);
  for (int trial = 0; trial < 300; ++trial) {
    double b[8];
    for (double& x : b)
      x = grid(random) / 2.0;
    const KvGeRange u0{std::min(b[0], b[1]), std::max(b[0], b[1]) + 0.5};
    const KvGeRange v0{std::min(b[2], b[3]), std::max(b[2], b[3]) + 0.5};
    const KvGeRange u1{std::min(b[4], b[5]), std::max(b[4], b[5]) + 0.5};
    const KvGeRange v1{std::min(b[6], b[7]), std::max(b[6], b[7]) + 0.5};
    const bool expected =
        std::min(u0.upperBound, u1.upperBound) - std::max(u0.lowerBound, u1.lowerBound) > 0 &&
        std::min(v0.upperBound, v1.upperBound) - std::max(v0.lowerBound, v1.lowerBound) > 0;
    EXPECT_EQ(overlapRun(kOverlapXy, u0, v0, nullptr, kOverlapXy, u1, v1, nullptr), expected)
        << trial;
  }
}

TEST(KvGeFaceOverlapTest, QuadsOverlapByTheirSeparatingAxes) {
  const KvGePoint2d square[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  struct Case {
    KvGePoint2d quad[4];
    bool overlap;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {{{0.5, 0.5}, {2, 0.5}, {2, 2}, {0.5, 2}}, true},
      // A diamond whose corner pokes in, and one apart along the diagonal only.
      {{{1.4, 0.4}, {1.9, 0.9}, {1.4, 1.4}, {0.9, 0.9}}, true},
      {{{1.6, 0.6}, {2.1, 1.1}, {1.6, 1.6}, {1.1, 1.1}}, false},
      {{{1, 0}, {2, 0}, {2, 1}, {1, 1}}, false},
      {{{nan, 0}, {2, 0}, {2, 1}, {1, 1}}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kvgeQuadsOverlap2d(square, c.quad, 1e-10), c.overlap) << c.quad[0].x;
    EXPECT_EQ(kvgeQuadsOverlap2d(c.quad, square, 1e-10), c.overlap) << c.quad[0].x;
  }
}

TEST(KvGeFaceOverlapTest, AWholeSphereOverlapsAnyFaceOfItsSphere) {
  const KvGeSphere sphere;
  const double pi = std::numbers::pi;
  EXPECT_TRUE(overlapRun(sphere, {-pi / 2, pi / 2}, {-pi, pi}, nullptr, sphere, {0.1, 0.2},
                         {0.1, 0.2}, nullptr));
  EXPECT_TRUE(overlapRun(sphere, {0.1, 0.2}, {2.0, 2.5}, nullptr, sphere, {-pi / 2, pi / 2},
                         {-pi, pi}, nullptr));
}

TEST(KvGeFaceOverlapTest, ASphereFaceBoundedOnlyBySeamsUsedFromBothSidesOverlapsAnyFace) {
  const KvGeSphere sphere;
  const double pi = std::numbers::pi;
  // One meridian, run down one side of the seam and up the other.
  const KvGeCircArc3d meridian(P(0, 0, 0), V(0, 1, 0), V(-1, 0, 0), 1.0, -pi / 2, pi / 2);
  KvGeRegion seams;
  seams.surface = &sphere;
  seams.loopReversed.pushBack(false);
  seams.curves2d.pushBack(KvArray<const KvGeCurve2d*>{nullptr, nullptr});
  seams.curves3d.pushBack(KvArray<const KvGeCurve3d*>{&meridian, &meridian});
  seams.ranges3d.pushBack(KvArray<KvGeRange>{{-pi / 2, pi / 2}, {-pi / 2, pi / 2}});
  seams.reversed3d.pushBack(KvArray<bool>{false, true});
  for (int32_t face = 0; face < 2; ++face) {
    KvGeFaceOverlapTest test;
    const KvGeRange whole[2] = {{-pi / 2, pi / 2}, {-pi, pi}};
    const KvGeRange small[2] = {{0.1, 0.2}, {0.1, 0.2}};
    test.setSide(face, &sphere, whole[0], whole[1], &seams);
    test.setSide(1 - face, &sphere, small[0], small[1], nullptr);
    ASSERT_TRUE(test.run()) << face;
    EXPECT_TRUE(test.overlaps()) << face;
  }
}

TEST(KvGeFaceOverlapTest, ANewTestAnswersOverlapAndKnowsOnlyTwoSides) {
  KvGeFaceOverlapTest test;
  EXPECT_TRUE(test.overlaps());
  for (const int32_t index : {-1, 2}) {
    try {
      test.setSide(index, &kOverlapXy, {0, 1}, {0, 1}, nullptr);
      ADD_FAILURE() << index;
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eInvalidIndex) << index;
    }
  }
}

TEST(KvGeFaceOverlapTest, FacesOnACurvedKindAreDecidedByTheirBoundaries) {
  const KvGeNurbSurface sheet = overlapFlatSheet();
  struct Case {
    const char* name;
    KvGeRange u0, v0, u1, v1;
    bool overlap;
  };
  const Case cases[] = {
      {"inside", {0, 1}, {0, 1}, {0.25, 0.5}, {0.25, 0.5}, true},
      {"containing", {0.25, 0.5}, {0.25, 0.5}, {0, 1}, {0, 1}, true},
      {"disjoint", {0, 1}, {0, 1}, {2, 3}, {0, 1}, false},
      {"crossing", {0, 1.5}, {0, 0.8}, {1, 2}, {0.2, 1}, true},
      {"touching along an edge", {0, 1}, {0, 1}, {1, 2}, {0, 1}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(overlapRun(sheet, c.u0, c.v0, nullptr, sheet, c.u1, c.v1, nullptr), c.overlap)
        << c.name;
}

TEST(KvGeFaceOverlapTest, AFaceWhoseEdgeStartsAreAllTouchPointsAddsNoContainmentTest) {
  // A square with a hexagonal notch cut from its top; the origin lies inside it.
  const OverlapPolygonFace notched({{{-2, -2},
                                     {2, -2},
                                     {2, 2},
                                     {1, 2},
                                     {1.5, 1.2},
                                     {0.8, 0.5},
                                     {-0.8, 0.5},
                                     {-1.5, 1.2},
                                     {-1, 2},
                                     {-2, 2}}});
  // A triangle on every other corner of the notch: in the notch, outside the square, meeting
  // it only at those three corners, which are all its edge starts.
  const OverlapPolygonFace triangle({{{1, 2}, {-1.5, 1.2}, {0.8, 0.5}}});
  ASSERT_TRUE(notched.contains(KvGePoint2d(0, 0)));
  ASSERT_FALSE(notched.contains(KvGePoint2d((1 - 1.5 + 0.8) / 3, (2 + 1.2 + 0.5) / 3)));
  EXPECT_FALSE(overlapRun(kOverlapXy, {-2, 2}, {-2, 2}, &notched.region, kOverlapXy, {-2, 2},
                          {-2, 2}, &triangle.region));
  EXPECT_FALSE(overlapRun(kOverlapXy, {-2, 2}, {-2, 2}, &triangle.region, kOverlapXy, {-2, 2},
                          {-2, 2}, &notched.region));
  // Boundaries that do not meet: a small square inside the square, and one inside the notch.
  const OverlapPolygonFace inside({{{-1.5, -1.5}, {-1, -1.5}, {-1, -1}, {-1.5, -1}}});
  const OverlapPolygonFace inNotch({{{-0.2, 1}, {0.2, 1}, {0.2, 1.4}, {-0.2, 1.4}}});
  EXPECT_TRUE(overlapRun(kOverlapXy, {-2, 2}, {-2, 2}, &notched.region, kOverlapXy, {-2, 2},
                         {-2, 2}, &inside.region));
  EXPECT_TRUE(overlapRun(kOverlapXy, {-2, 2}, {-2, 2}, &inside.region, kOverlapXy, {-2, 2}, {-2, 2},
                         &notched.region));
  EXPECT_FALSE(overlapRun(kOverlapXy, {-2, 2}, {-2, 2}, &notched.region, kOverlapXy, {-2, 2},
                          {-2, 2}, &inNotch.region));
}

TEST(KvGeFaceOverlapTest, TrimmedFacesWhoseBoundariesCrossOverlapWhereALoopLiesInBoth) {
  const Ring square{{0, 0}, {2, 0}, {2, 2}, {0, 2}};
  struct Case {
    const char* name;
    std::vector<Ring> second;
    bool overlap;
  };
  const Case cases[] = {
      {"crossing squares", {{{1, 1}, {3, 1}, {3, 3}, {1, 3}}}, true},
      // A hole of the second face inside the common area: the inner point must avoid it.
      {"hole in the common area",
       {{{1, 1}, {3, 1}, {3, 3}, {1, 3}}, {{1.1, 1.1}, {1.1, 2.1}, {2.1, 2.1}, {2.1, 1.1}}},
       true},
      {"touching along an edge", {{{2, 0}, {4, 0}, {4, 2}, {2, 2}}}, false},
      {"touching along part of an edge", {{{2, 0.5}, {4, 0.5}, {4, 1.5}, {2, 1.5}}}, false},
      {"crossing a corner only from outside", {{{2, 2}, {3, 2}, {3, 3}, {2, 3}}}, false},
      {"disjoint", {{{5, 5}, {6, 5}, {6, 6}, {5, 6}}}, false},
  };
  const OverlapPolygonFace first({square});
  for (const Case& c : cases) {
    const OverlapPolygonFace second(c.second);
    EXPECT_EQ(overlapRun(kOverlapXy, {0, 2}, {0, 2}, &first.region, kOverlapXy, {-5, 7}, {-5, 7},
                         &second.region),
              c.overlap)
        << c.name;
    EXPECT_EQ(overlapRun(kOverlapXy, {-5, 7}, {-5, 7}, &second.region, kOverlapXy, {0, 2}, {0, 2},
                         &first.region),
              c.overlap)
        << c.name << " swapped";
  }
}

TEST(KvGeFaceOverlapTest, FacesOnACylinderCrossingOrApart) {
  const double pi = std::numbers::pi;
  const KvGeCylinder cylinder(1.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), KvGeParamInterval(0.0, 4.0),
                              0.0, 2 * pi);
  // u is the height, v the angle.
  struct Case {
    KvGeRange u0, v0, u1, v1;
    bool overlap;
  };
  const Case cases[] = {
      {{0, 2}, {0.5, 2}, {1, 3}, {1, 3}, true},
      {{0, 2}, {0.5, 2}, {0.5, 1}, {1, 1.5}, true},
      {{0, 2}, {0.5, 2}, {2.5, 3}, {0.5, 2}, false},
      {{0, 2}, {0.5, 2}, {0, 2}, {3, 4}, false},
      // A whole turn against bands crossing its height (one across its seam), and against one apart
      // in height.
      {{0, 2}, {0, 2 * pi}, {1, 3}, {-0.5, 0.5}, true},
      {{0, 2}, {0, 2 * pi}, {1, 3}, {1, 2}, true},
      {{1, 3}, {-0.5, 0.5}, {0, 2}, {0, 2 * pi}, true},
      {{0, 2}, {0, 2 * pi}, {1, 3}, {5, 6}, true},
      {{0, 2}, {0, 2 * pi}, {2.5, 3}, {-0.5, 0.5}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(overlapRun(cylinder, c.u0, c.v0, nullptr, cylinder, c.u1, c.v1, nullptr), c.overlap)
        << c.u1.lowerBound << " " << c.v1.lowerBound;
}

// Two faces of the unit sphere at a tolerance of a quarter of its radius, the second trimmed by
// chord loops that cross themselves: the loops traced from their crossings project onto the
// sphere as long curves, and each scan line of an inner point search meets hundreds of their
// spans. The searches took 1.4 and 2.1 million subdivision steps (16 and 23 s of the fuzz build);
// they now share one budget, and a run that spends it is undecided rather than answering that
// the faces do not overlap.
TEST(KvGeFaceOverlapTest, InnerPointSearchesOfCoarseLoopsStopAtTheStepBudget) {
  struct Case {
    const char* name;
    double tolerance;
    KvGeRange u0, v0, u1, v1;
    std::vector<Ring> rings;
  };
  const Case cases[] = {
      {"a triangle and a hexagon",
       0.279296875,
       {2.5, 5.5},
       {1.0, 2.5},
       {2.0, 3.0},
       {3.7841796875, 3.947509765625},
       {{{1.5, 0.5}, {3.03173828125, 1.0}, {0.0, 2.0}},
        {{3.5, 3.0}, {0.0, 4.0}, {0.5, 1.0}, {3.5, 0.5}, {2.0, 0.0}, {1.0, 2.5}}}},
      {"a pentagon and a quadrilateral",
       0.295654296875,
       {3.5, 5.5},
       {2.0, 5.0},
       {-15.823486328125, -15.1787109375},
       {0.0, 1.5},
       {{{4.0, -9.72119140625}, {3.5, 1.0}, {2.0, 0.5}, {3.0, 4.0}, {0.0, 2.0}},
        {{2.0, 3.5}, {4.0, 1.5}, {1.0, 3.5}, {7.050537109375, 1.5}}}},
  };
  const KvGeSphere sphere;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvGeRegion region;
    region.surface = &sphere;
    for (const Ring& ring : c.rings)
      kvgeregiontest::addChordLoop(region, sphere, ring);
    KvGeFaceOverlapTest test;
    test.setTolerance(KvGeTolerance{c.tolerance, c.tolerance});
    test.setSide(0, &sphere, c.u0, c.v0, nullptr);
    test.setSide(1, &sphere, c.u1, c.v1, &region);
    EXPECT_FALSE(test.run());
    EXPECT_FALSE(test.overlaps());
    // Past the budget by no more than the last curve pair's intersection.
    EXPECT_GT(test.scanStepCount(), KvGeInnerPointGenerator::kMaxScanSteps);
    EXPECT_LT(test.scanStepCount(), KvGeInnerPointGenerator::kMaxScanSteps + 20000);
  }
}

TEST(KvGeFaceOverlapTest, RefusesHostileInputQuickly) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const KvGeRange bad[] = {{nan, 1}, {0, inf}, {-1e300, 1}, {-1e100, 1e100}, {2, 1}};
  for (const KvGeRange& r : bad) {
    KvGeFaceOverlapTest test;
    test.setSide(0, &kOverlapXy, r, {0, 1}, nullptr);
    test.setSide(1, &kOverlapXy, {0, 1}, {0, 1}, nullptr);
    EXPECT_FALSE(test.run()) << r.lowerBound;
    EXPECT_FALSE(test.overlaps());
  }
  KvGeFaceOverlapTest tolerance;
  tolerance.setTolerance(KvGeTolerance{nan, nan});
  tolerance.setSide(0, &kOverlapXy, {0, 1}, {0, 1}, nullptr);
  tolerance.setSide(1, &kOverlapXy, {0, 1}, {0, 1}, nullptr);
  EXPECT_FALSE(tolerance.run());
  KvGeFaceOverlapTest missing;
  missing.setSide(0, &kOverlapXy, {0, 1}, {0, 1}, nullptr);
  EXPECT_FALSE(missing.run());
  EXPECT_THROW(missing.setSide(-1, &kOverlapXy, {0, 1}, {0, 1}, nullptr), KvError);
}

}  // namespace kvgefaceoverlaptesttest
