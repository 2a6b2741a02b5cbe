#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCompositeCurve3d.h"
#include "KvGeEntityKind.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGePolyline3d.h"
#include "KvMdCurveChain.h"
#include "KvMdSweepPath.h"
#include "KvMdSweepUtilities.h"

namespace kvmdcurvechaintest {

namespace {

const KvGeTolerance kChainTol{1e-10, 1e-10};

KvResult chainCodeOf(const KvError& error) {
  if (error.resultCode() == eExtendedError && error.context()->previous())
    return error.context()->previous()->resultCode();
  return error.resultCode();
}

template <class F>
KvResult chainCodeRaised(F&& f) {
  try {
    f();
  } catch (const KvError& e) {
    return chainCodeOf(e);
  }
  return eOk;
}

void expectChainPoint(const KvGePoint3d& actual, const KvGePoint3d& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-12);
  EXPECT_NEAR(actual.y, expected.y, 1e-12);
  EXPECT_NEAR(actual.z, expected.z, 1e-12);
}

// The test's own curves, lent to chains as raw pointers.
struct ChainCurves {
  std::vector<std::unique_ptr<KvGeCurve3d>> owned;
  KvArray<KvGeCurve3d*> curves;
  KvGeCurve3d* add(std::unique_ptr<KvGeCurve3d> curve) {
    curves.pushBack(curve.get());
    owned.push_back(std::move(curve));
    return curves[curves.length() - 1];
  }
  KvGeCurve3d* line(const KvGePoint3d& a, const KvGePoint3d& b) {
    return add(std::make_unique<KvGeLineSeg3d>(a, b));
  }
};

// A composite of a segment, a 3D polyline through four points and another segment.
std::unique_ptr<KvGeCurve3d> compositeWithPolyline() {
  KvArray<KvGePoint3d> points{{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {3, 1, 0}};
  KvGeCurve3dList parts;
  parts.push_back(std::make_shared<KvGeLineSeg3d>(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0)));
  parts.push_back(std::make_shared<KvGePolyline3d>(points));
  parts.push_back(std::make_shared<KvGeLineSeg3d>(KvGePoint3d(3, 1, 0), KvGePoint3d(3, 2, 0)));
  return std::make_unique<KvGeCompositeCurve3d>(parts);
}

const KvGePoint3d kExplodedEnds[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0},
                                     {2, 1, 0}, {3, 1, 0}, {3, 2, 0}};

void expectExplodedComposite(const KvMdCurveChain& chain) {
  ASSERT_EQ(chain.curvesCount(), 5);
  for (int32_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    expectChainPoint(kvmdCurveEndPoint(*chain.getCurve(i), false), kExplodedEnds[i]);
    expectChainPoint(kvmdCurveEndPoint(*chain.getCurve(i), true), kExplodedEnds[i + 1]);
  }
}

}  // namespace

TEST(KvMdCurveChain, FillJudgesEveryJunctionAndTheClosure) {
  struct Case {
    const char* what;
    std::vector<KvGePoint3d> corners;  // consecutive segments corner[2k] -> corner[2k+1]
    bool connected;
    bool closed;
  };
  const double in = 5e-11;  // within the point value
  const double off = 1e-9;  // beyond it
  const Case cases[] = {
      {"one open segment", {{0, 0, 0}, {1, 0, 0}}, true, false},
      {"one segment back to its start", {{0, 0, 0}, {in, 0, 0}}, true, true},
      {"two segments meeting at both ends",
       {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 0, 0}},
       true,
       true},
      {"an open triangle",
       {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}, {0, 1, 0}},
       true,
       false},
      {"a closed triangle with small slack",
       {{0, 0, 0}, {1, 0, 0}, {1, in, 0}, {1, 1, 0}, {1, 1, 0}, {0, in, 0}},
       true,
       true},
      {"a gap at the first junction",
       {{0, 0, 0}, {1, 0, 0}, {1, off, 0}, {1, 1, 0}, {1, 1, 0}, {0, 0, 0}},
       false,
       true},
      // The junction into the last curve counts like every other.
      {"a gap at the last junction",
       {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1 + off, 0}, {0, 0, 0}},
       false,
       true},
      {"a gap at the last of two junctions",
       {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}, {2, 2, 0}},
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChainCurves input;
    for (size_t k = 0; k + 1 < c.corners.size(); k += 2)
      input.line(c.corners[k], c.corners[k + 1]);
    const KvMdCurveChain chain(input.curves, kChainTol, false, true);
    EXPECT_EQ(chain.m_connected, c.connected);
    EXPECT_EQ(chain.m_closed, c.closed);
    EXPECT_EQ(chain.curvesCount(), input.curves.length());
    for (int32_t i = 0; i < chain.curvesCount(); ++i)
      EXPECT_EQ(chain.getCurve(i), input.curves[i]);  // not copied: the same curves
  }
}

TEST(KvMdCurveChain, DefaultsAndIndexErrors) {
  const KvMdCurveChain empty;
  EXPECT_EQ(empty.curvesCount(), 0);
  EXPECT_EQ(empty.m_chainTol.equalVector, 1e-10);
  EXPECT_EQ(empty.m_chainTol.equalPoint, 1e-10);
  EXPECT_FALSE(empty.m_ownsCurves);
  EXPECT_TRUE(empty.m_explode);
  EXPECT_FALSE(empty.m_closed);
  EXPECT_FALSE(empty.m_connected);

  ChainCurves input;
  input.line({0, 0, 0}, {1, 0, 0});
  const KvMdCurveChain chain(input.curves, kChainTol, false, true);
  EXPECT_EQ(chainCodeRaised([&] { chain.getCurve(-1); }), eInvalidIndex);
  EXPECT_EQ(chainCodeRaised([&] { chain.getCurve(1); }), eInvalidInput);
  try {
    chain.getCurve(1);
  } catch (const KvError& e) {
    EXPECT_EQ(e.context()->messageText(), KvString(u"Incorrect index"));
  }

  // No curve, or only a polyline of one point, leaves the chain empty.
  EXPECT_EQ(
      chainCodeRaised([] { KvMdCurveChain(KvArray<KvGeCurve3d*>(), kChainTol, false, true); }),
      eInvalidIndex);
  KvArray<KvGePoint3d> single{{1, 1, 1}};
  KvGePolyline3d lonely(single);
  KvArray<KvGeCurve3d*> onlyLonely{&lonely};
  EXPECT_EQ(chainCodeRaised([&] { KvMdCurveChain(onlyLonely, kChainTol, false, true); }),
            eInvalidIndex);

  // A null curve among the caller's is refused in every filling mode, and a chain being
  // refilled keeps what it held.
  KvArray<KvGeCurve3d*> withHole{input.curves[0], nullptr};
  for (const bool copy : {false, true})
    for (const bool explode : {false, true}) {
      EXPECT_EQ(chainCodeRaised([&] { KvMdCurveChain(withHole, kChainTol, copy, explode); }),
                eInvalidInput)
          << copy << explode;
      KvMdCurveChain held(input.curves, kChainTol, true, true);
      EXPECT_EQ(chainCodeRaised([&] { held.refill(withHole, kChainTol, copy, explode); }),
                eInvalidInput);
      ASSERT_EQ(held.curvesCount(), 1);
      expectChainPoint(kvmdCurveEndPoint(*held.getCurve(0), true), {1, 0, 0});
    }
}

TEST(KvMdCurveChain, ExplodesCompositesAndPolylinesInOrder) {
  const std::unique_ptr<KvGeCurve3d> composite = compositeWithPolyline();
  const KvArray<KvGeCurve3d*> input{composite.get()};
  for (const bool copy : {false, true}) {
    SCOPED_TRACE(copy);
    // The chain deletes its three segments whether or not it owns the other curves; the leak
    // check of the test build sees one that stays behind.
    const KvMdCurveChain chain(input, kChainTol, copy, true);
    expectExplodedComposite(chain);
    EXPECT_EQ(chain.m_createdCurves.length(), 3);
    for (int32_t i = 1; i <= 3; ++i) {
      EXPECT_EQ(chain.getCurve(i), chain.m_createdCurves[i - 1]);
      EXPECT_EQ(chain.getCurve(i)->kind(), kLineSeg3d);
    }
    EXPECT_TRUE(chain.m_connected);
    EXPECT_FALSE(chain.m_closed);
    const KvGeCurve3d* firstPiece =
        static_cast<const KvGeCompositeCurve3d*>(composite.get())->curveList()[0].get();
    EXPECT_EQ(chain.getCurve(0) == firstPiece, !copy);
  }
  const KvMdCurveChain whole(input, kChainTol, false, false);
  ASSERT_EQ(whole.curvesCount(), 1);
  EXPECT_EQ(whole.getCurve(0), composite.get());
  EXPECT_EQ(whole.m_createdCurves.length(), 0);
}

TEST(KvMdCurveChain, RefillReplacesTheCurves) {
  const std::unique_ptr<KvGeCurve3d> composite = compositeWithPolyline();
  KvMdCurveChain chain(KvArray<KvGeCurve3d*>{composite.get()}, kChainTol, true, true);
  ChainCurves other;
  other.line({0, 0, 0}, {0, 0, 1});
  chain.refill(other.curves, KvGeTolerance{1e-8, 1e-6}, false, true);
  ASSERT_EQ(chain.curvesCount(), 1);
  EXPECT_EQ(chain.getCurve(0), other.curves[0]);
  EXPECT_EQ(chain.m_createdCurves.length(), 0);
  EXPECT_FALSE(chain.m_ownsCurves);
  EXPECT_EQ(chain.m_chainTol.equalPoint, 1e-6);
}

TEST(KvMdCurveChain, TransformedCopyOwnershipFollowsTheMatrix) {
  const std::unique_ptr<KvGeCurve3d> composite = compositeWithPolyline();
  const KvMdCurveChain source(KvArray<KvGeCurve3d*>{composite.get()}, kChainTol, false, true);
  struct Case {
    const char* what;
    KvGeMatrix3d matrix;
    bool owns;
    KvGeVector3d shift;
  };
  const Case cases[] = {
      {"identity", KvGeMatrix3d::kIdentity, false, {0, 0, 0}},
      {"translation", KvGeMatrix3d::translationMatrix({0, 0, 5}), true, {0, 0, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvMdCurveChain copy = KvMdCurveChain::transformedCopy(source, c.matrix);
    EXPECT_EQ(copy.m_ownsCurves, c.owns);
    EXPECT_EQ(copy.m_connected, source.m_connected);
    EXPECT_EQ(copy.m_closed, source.m_closed);
    ASSERT_EQ(copy.curvesCount(), 5);
    ASSERT_EQ(copy.m_createdCurves.length(), 3);
    for (int32_t i = 0; i < 5; ++i) {
      SCOPED_TRACE(i);
      expectChainPoint(kvmdCurveEndPoint(*copy.getCurve(i), false), kExplodedEnds[i] + c.shift);
      const bool segment = i >= 1 && i <= 3;
      // Segments are always copies of their own, each standing in both lists; the other
      // curves are shared only under the identity.
      if (segment) {
        EXPECT_NE(copy.getCurve(i), source.getCurve(i));
        EXPECT_EQ(copy.getCurve(i), copy.m_createdCurves[i - 1]);
      } else {
        EXPECT_EQ(copy.getCurve(i) == source.getCurve(i), !c.owns);
      }
    }
  }
  // The source is untouched by either copy.
  expectExplodedComposite(source);

  // Whether a matrix counts as the identity is judged with the chain's own vector value: a
  // coarse chain shares its curves under a shift its tolerance does not see, a fine one does not.
  const KvGeMatrix3d nudge = KvGeMatrix3d::translationMatrix({0, 0, 1e-4});
  struct Coarse {
    double vectorValue;
    bool owns;
  };
  for (const Coarse& c : {Coarse{1e-3, false}, Coarse{1e-5, true}}) {
    SCOPED_TRACE(c.vectorValue);
    const KvMdCurveChain chain(KvArray<KvGeCurve3d*>{composite.get()},
                               KvGeTolerance{c.vectorValue, 1e-10}, false, true);
    const KvMdCurveChain copy = KvMdCurveChain::transformedCopy(chain, nudge);
    EXPECT_EQ(copy.m_ownsCurves, c.owns);
    EXPECT_EQ(copy.getCurve(0) == chain.getCurve(0), !c.owns);
    // The segments are copies carried by the matrix either way.
    EXPECT_NEAR(kvmdCurveEndPoint(*copy.getCurve(1), false).z, 1e-4, 1e-15);
  }
}

TEST(KvMdCurveChain, AssignedChainOutlivesItsSource) {
  const std::unique_ptr<KvGeCurve3d> composite = compositeWithPolyline();
  ChainCurves earlier;
  earlier.line({5, 5, 5}, {6, 6, 6});
  for (const bool sourceOwns : {false, true}) {
    SCOPED_TRACE(sourceOwns);
    KvMdCurveChain target(earlier.curves, kChainTol, true, true);
    {
      const KvMdCurveChain source(KvArray<KvGeCurve3d*>{composite.get()}, kChainTol, sourceOwns,
                                  true);
      target.assign(source);
      EXPECT_EQ(target.m_ownsCurves, sourceOwns);
      for (int32_t i = 1; i <= 3; ++i)
        EXPECT_NE(target.getCurve(i), source.getCurve(i));
    }
    // The source and its segments are gone; the target's curves must still be alive (the test
    // build's address checks catch a read of a deleted segment).
    expectExplodedComposite(target);
    const KvMdCurveChain& self = target;
    target.assign(self);  // assigning a chain to itself keeps it
    expectExplodedComposite(target);
  }
}

TEST(KvMdCurveChain, ArraysOfChainsCopyTheirSegments) {
  const std::unique_ptr<KvGeCurve3d> composite = compositeWithPolyline();
  KvArray<KvMdCurveChain> chains;
  chains.resize(1);
  chains.writableAt(0).refill(KvArray<KvGeCurve3d*>{composite.get()}, kChainTol, false, true);
  KvArray<KvMdCurveChain> shared = chains;
  // The write makes the buffer private: the element is copied, its segments with it.
  chains.writableAt(0).refill(KvArray<KvGeCurve3d*>{composite.get()}, kChainTol, false, false);
  EXPECT_EQ(chains[0].curvesCount(), 1);
  expectExplodedComposite(shared[0]);
}

TEST(KvMdSweepPath, JointGapsFromTheTangentAngles) {
  const double h = std::sqrt(0.5);
  struct Case {
    const char* what;
    std::vector<KvGePoint3d> corners;  // a polyline through these
    double jointRadius;
    std::vector<double> gaps;
    std::vector<bool> isGap;
    double pathPoint;  // the path's equal-point value afterwards
    bool pathClosed;
  };
  const Case cases[] = {
      {"two collinear lines",
       {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}},
       1.0,
       {0.0, 0.0},
       {false, false},
       1e-10,
       false},
      // The closing joint runs from the end of the second line back into the first: also 90
      // degrees.
      {"a right angle, joint radius 1",
       {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}},
       1.0,
       {std::sqrt(2.0), std::sqrt(2.0)},
       {true, true},
       1e-10,
       false},
      // sqrt(2) r with r = 5e-8 / sqrt(2): a gap of 5e-8, which raises the point value to 1e-7
      // and so is no gap.
      {"a right angle with a gap of 5e-8",
       {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}},
       5e-8 * h,
       {5e-8, 5e-8},
       {false, false},
       1e-7,
       false},
      {"a closed square",
       {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}},
       1.0,
       {std::sqrt(2.0), std::sqrt(2.0), std::sqrt(2.0), std::sqrt(2.0)},
       {true, true, true, true},
       1e-10,
       true},
      // 60 degrees: sqrt((1 - 1/2) 2 r^2) = r.
      {"sixty degrees",
       {{0, 0, 0}, {1, 0, 0}, {1.5, std::sqrt(0.75), 0}},
       2.0,
       {2.0, 2.0},
       {true, true},
       1e-10,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChainCurves input;
    for (size_t k = 0; k + 1 < c.corners.size(); ++k)
      input.line(c.corners[k], c.corners[k + 1]);
    const KvMdSweepPath path(input.curves, 3.0, c.jointRadius, kChainTol);
    ASSERT_EQ(path.m_joints.length(), int32_t(c.gaps.size()));
    EXPECT_TRUE(path.m_ownsCurves);
    for (size_t i = 0; i < c.gaps.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(path.m_joints[int32_t(i)].gap, c.gaps[i], 1e-12 + 1e-9 * c.gaps[i]);
      EXPECT_EQ(path.m_joints[int32_t(i)].isGap, c.isGap[i]);
      EXPECT_FALSE(path.m_joints[int32_t(i)].hasCaps);
    }
    EXPECT_EQ(path.m_pathTol.equalPoint, c.pathPoint);
    EXPECT_EQ(path.m_chainTol.equalPoint, 1e-10);  // the chain keeps its own value
    EXPECT_EQ(path.m_pathClosed, c.pathClosed);
    EXPECT_EQ(path.m_contourRadius, 3.0);
  }
}

TEST(KvMdSweepPath, JointConnectionAndBisectorPlanes) {
  const double h = std::sqrt(0.5);
  ChainCurves input;
  input.line({0, 0, 0}, {1, 0, 0});
  input.line({1, 0, 0}, {1, 1, 0});
  const KvMdSweepPath path(input.curves, 2.0, 1.0, kChainTol);
  EXPECT_TRUE(path.isJointConnected(0));
  EXPECT_FALSE(path.isJointConnected(1));  // the open path's end is not its start
  // The path copied its curves: the caller's stay the caller's.
  EXPECT_NE(path.getCurve(0), input.curves[0]);

  const KvGePlane plane = path.bisectorPlane(0);
  const KvGeVector3d normal = plane.unitNormal();
  EXPECT_NEAR(normal.x, h, 1e-12);
  EXPECT_NEAR(normal.y, h, 1e-12);
  EXPECT_NEAR(normal.z, 0.0, 1e-12);
  EXPECT_NEAR(plane.signedDistanceTo({1, 0, 0}), 0.0, 1e-12);
  KvGeParamInterval u, v;
  plane.getEnvelope(u, v);
  for (const KvGeParamInterval* range : {&u, &v}) {
    EXPECT_TRUE(range->isBounded());
    EXPECT_EQ(range->lowerBound, -40.0);
    EXPECT_EQ(range->upperBound, 40.0);
  }
  // The closing joint of the open path: tangents (0,1,0) then (1,0,0).
  const KvGeVector3d closing = path.bisectorPlane(1).unitNormal();
  EXPECT_NEAR(closing.x, h, 1e-12);
  EXPECT_NEAR(closing.y, h, 1e-12);
  EXPECT_NEAR(path.bisectorPlane(1).signedDistanceTo({1, 1, 0}), 0.0, 1e-12);

  EXPECT_EQ(chainCodeRaised([] { KvMdSweepPath(KvArray<KvGeCurve3d*>(), 1.0, 1.0, kChainTol); }),
            eInvalidIndex);
}

TEST(KvMdSweepPath, ContourAndJointRadii) {
  const double r2 = std::sqrt(2.0);
  KvGeCircArc3d circle(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), 1.0);
  KvGeLineSeg3d segment(KvGePoint3d(0, 0, 0), KvGePoint3d(2, 0, 0));
  KvArray<KvArray<KvGeCurve3d*>> circleOnly;
  circleOnly.pushBack(KvArray<KvGeCurve3d*>{&circle});
  KvArray<KvArray<KvGeCurve3d*>> both = circleOnly;
  both.pushBack(KvArray<KvGeCurve3d*>{&segment});
  struct Case {
    const char* what;
    const KvArray<KvArray<KvGeCurve3d*>>* lists;
    KvGePoint3d origin;
    double radius;
  };
  const KvArray<KvArray<KvGeCurve3d*>> none;
  const Case cases[] = {
      // The circle's box is [-1, 1]^2: centre at the origin, half diagonal sqrt(2).
      {"circle about its centre", &circleOnly, {0, 0, 0}, r2},
      {"circle from (3, 4, 0)", &circleOnly, {3, 4, 0}, 5.0 + r2},
      // The segment: centre (1, 0, 0), half diagonal 1, from (-1, 0, 0) 2 + 1 = 3 > 1 + sqrt(2).
      {"the larger of two contours", &both, {-1, 0, 0}, 3.0},
      {"no curves", &none, {0, 0, 0}, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(kvmdContourRadius(*c.lists, c.origin), c.radius, 1e-12);
    EXPECT_NEAR(kvmdJointRadius(*c.lists, c.origin, nullptr), c.radius, 1e-12);
  }
  // The plane z = 0.5 lies 0.5 from every end point of the contours in z = 0; the nearest end
  // point decides.
  const KvGePlane above(KvGePoint3d(0, 0, 0.5), KvGeVector3d(0, 0, 1));
  EXPECT_NEAR(kvmdJointRadius(both, {-1, 0, 0}, &above), 2.5, 1e-12);
  KvGeLineSeg3d rising(KvGePoint3d(0, 0, 0.4), KvGePoint3d(0, 0, 3));
  KvArray<KvArray<KvGeCurve3d*>> near;
  near.pushBack(KvArray<KvGeCurve3d*>{&rising});
  EXPECT_NEAR(kvmdJointRadius(near, {0, 0, 0}, &above), kvmdContourRadius(near, {0, 0, 0}) - 0.1,
              1e-12);
  EXPECT_EQ(kvmdJointRadius(none, {0, 0, 0}, &above), 0.0);
}

TEST(KvMdSweepPath, PathPlaneOnlyForCoplanarCurves) {
  // The kernel fits the plane through the curves' start points, so the flat path takes three
  // segments that start at three points off one line.
  ChainCurves flat;
  flat.line({0, 0, 2}, {1, 0, 2});
  flat.line({1, 0, 2}, {1, 1, 2});
  flat.line({1, 1, 2}, {0, 1, 2});
  const std::unique_ptr<KvGePlane> plane = kvmdPathPlane(flat.curves, kChainTol);
  ASSERT_TRUE(plane);
  EXPECT_NEAR(std::fabs(plane->unitNormal().z), 1.0, 1e-12);
  EXPECT_NEAR(plane->signedDistanceTo({5, 5, 2}), 0.0, 1e-12);

  ChainCurves twisted;
  twisted.line({0, 0, 0}, {1, 0, 0});
  twisted.line({1, 0, 0}, {1, 1, 0});
  twisted.line({1, 1, 0}, {1, 1, 1});
  EXPECT_FALSE(kvmdPathPlane(twisted.curves, kChainTol));
  EXPECT_EQ(chainCodeRaised([] { kvmdPathPlane(KvArray<KvGeCurve3d*>(), kChainTol); }),
            eInvalidIndex);
}

}  // namespace kvmdcurvechaintest
