#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "KvError.h"
#include "KvGeCurveTestSupport.h"
#include "KvGeLine2dImpl.h"
#include "KvGeLine3d.h"
#include "KvGeLine3dImpl.h"
#include "KvGeNotImplemented.h"
#include "KvGePlane.h"
#include "KvGePointOnCurve3d.h"
#include "KvGePosition3d.h"
#include "KvTestSupport.h"

namespace kvgelinearrelationstest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
using kvgecurvetest::expectNear;

// The bounded stretch a sampled oracle may search: the interval, an unbounded side cut at 20.
void sampledRange(const KvGeCurve3d& curve, double& lower, double& upper) {
  KvGeParamInterval interval;
  curve.getInterval(interval);
  lower = interval.boundedBelow ? interval.lowerBound : -20.0;
  upper = interval.boundedAbove ? interval.upperBound : 20.0;
}

// The nearest pair of an n x n grid of samples: an upper bound of the true distance.
double gridDistance(const KvGeCurve3d& a, const KvGeCurve3d& b, int n = 1000) {
  double la, ua, lb, ub;
  sampledRange(a, la, ua);
  sampledRange(b, lb, ub);
  std::vector<P> pb;
  for (int j = 0; j <= n; ++j)
    pb.push_back(b.evalPoint(lb + (ub - lb) * j / n));
  double best = std::numeric_limits<double>::max();
  for (int i = 0; i <= n; ++i) {
    const P p = a.evalPoint(la + (ua - la) * i / n);
    for (const P& q : pb)
      best = std::min(best, (p - q).lengthSqrd());
  }
  return std::sqrt(best);
}

TEST(KvGeLinearRelations, ClosestPairOfLinearEntitiesBeatsEveryGridPair) {
  struct Case {
    const char* what;
    std::unique_ptr<KvGeLinearEnt3d> a, b;
  };
  std::vector<Case> cases;
  cases.push_back({"perpendicular inside both",
                   std::make_unique<KvGeLineSeg3d>(P(-2, 0, 0), P(2, 0, 0)),
                   std::make_unique<KvGeLineSeg3d>(P(0.5, -2, 1), P(0.5, 2, 1))});
  cases.push_back({"perpendicular beyond one end",
                   std::make_unique<KvGeLineSeg3d>(P(0, 0, 0), P(1, 0, 0)),
                   std::make_unique<KvGeLineSeg3d>(P(3, -1, 0.5), P(4, 2, -0.5))});
  cases.push_back({"perpendicular beyond both ends",
                   std::make_unique<KvGeLineSeg3d>(P(0, 0, 0), P(1, 1, 0)),
                   std::make_unique<KvGeLineSeg3d>(P(5, 0, 2), P(6, -1, 3))});
  // Directions of unequal lengths: parameters are in units of each direction.
  cases.push_back({"long and short directions",
                   std::make_unique<KvGeLineSeg3d>(P(0, 0, 0), V(10, 0, 0)),
                   std::make_unique<KvGeLineSeg3d>(P(7, 3, 1), V(0, -0.01, 0))});
  cases.push_back({"parallel overlapping", std::make_unique<KvGeLineSeg3d>(P(0, 0, 0), P(4, 0, 0)),
                   std::make_unique<KvGeLineSeg3d>(P(-1, 1, 0), P(2, 1, 0))});
  cases.push_back({"ray and segment", std::make_unique<KvGeRay3d>(P(1, 1, 1), V(1, 0, 0)),
                   std::make_unique<KvGeLineSeg3d>(P(-3, 0, 0), P(-2, 5, 0))});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KvGePointOnCurve3d onA, onB;
    c.a->getClosestPointTo(*c.b, onA, onB);
    EXPECT_EQ(onA.curve(), c.a.get());
    EXPECT_EQ(onB.curve(), c.b.get());
    const double answer = onA.position().distanceTo(onB.position());
    const double grid = gridDistance(*c.a, *c.b);
    EXPECT_LE(answer, grid + 1e-12);
    // Both answers lie on their entities.
    EXPECT_TRUE(c.a->isOn(onA.position(), {1e-9, 1e-9}));
    EXPECT_TRUE(c.b->isOn(onB.position(), {1e-9, 1e-9}));
  }
}

TEST(KvGeLinearRelations, IntersectionsOfLinearEntities) {
  struct Case {
    const char* what;
    std::unique_ptr<KvGeLinearEnt3d> a, b;
    bool meets;
    P point;
  };
  std::vector<Case> cases;
  cases.push_back({"ends touching, pointing apart",
                   std::make_unique<KvGeLineSeg3d>(P(0, 0, 0), P(2, 0, 0)),
                   std::make_unique<KvGeLineSeg3d>(P(0, 0, 0), P(-3, 0, 0)), true, P(0, 0, 0)});
  cases.push_back({"end to start, one after the other",
                   std::make_unique<KvGeLineSeg3d>(P(0, 0, 0), P(2, 0, 0)),
                   std::make_unique<KvGeLineSeg3d>(P(2, 0, 0), P(5, 0, 0)), true, P(2, 0, 0)});
  cases.push_back({"collinear overlapping", std::make_unique<KvGeLineSeg3d>(P(0, 0, 0), P(2, 0, 0)),
                   std::make_unique<KvGeLineSeg3d>(P(1, 0, 0), P(5, 0, 0)), false, P()});
  cases.push_back({"collinear lines", std::make_unique<KvGeLine3d>(P(0, 0, 0), V(1, 0, 0)),
                   std::make_unique<KvGeLine3d>(P(3, 0, 0), V(-1, 0, 0)), false, P()});
  cases.push_back({"crossing segments", std::make_unique<KvGeLineSeg3d>(P(0, 0, 0), P(2, 2, 0)),
                   std::make_unique<KvGeLineSeg3d>(P(0, 2, 0), P(2, 0, 0)), true, P(1, 1, 0)});
  cases.push_back({"crossing beyond a segment's end",
                   std::make_unique<KvGeLineSeg3d>(P(0, 0, 0), P(0.5, 0.5, 0)),
                   std::make_unique<KvGeLineSeg3d>(P(0, 2, 0), P(2, 0, 0)), false, P()});
  cases.push_back({"a line never rejects the crossing",
                   std::make_unique<KvGeLine3d>(P(0, 0, 0), P(0.5, 0.5, 0)),
                   std::make_unique<KvGeLine3d>(P(0, 2, 0), P(2, 0, 0)), true, P(1, 1, 0)});
  cases.push_back({"ray behind its start", std::make_unique<KvGeRay3d>(P(2, 2, 0), V(1, 1, 0)),
                   std::make_unique<KvGeLine3d>(P(0, 2, 0), P(2, 0, 0)), false, P()});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    P point(-9, -9, -9);
    EXPECT_EQ(c.a->intersectWith(*c.b, point), c.meets);
    expectNear(point, c.meets ? c.point : P(-9, -9, -9));
  }
}

TEST(KvGeLinearRelations, OverlapOfCollinearEntities) {
  struct Case {
    const char* what;
    std::unique_ptr<KvGeLinearEnt3d> a, b;
    bool overlaps;
    int32_t kind;
    P start;        // the piece's point at its lower bound
    V direction;    // its unit direction (segments: along from start to end)
    double length;  // segments only
  };
  std::vector<Case> cases;
  cases.push_back({"line and opposite ray", std::make_unique<KvGeLine3d>(P(0, 0, 0), V(2, 0, 0)),
                   std::make_unique<KvGeRay3d>(P(3, 0, 0), V(-1, 0, 0)), true, kRay3d, P(3, 0, 0),
                   V(-1, 0, 0), 0});
  cases.push_back({"opposite segments", std::make_unique<KvGeLineSeg3d>(P(0, 0, 0), P(4, 0, 0)),
                   std::make_unique<KvGeLineSeg3d>(P(6, 0, 0), P(1, 0, 0)), true, kLineSeg3d,
                   P(1, 0, 0), V(1, 0, 0), 3});
  cases.push_back({"same sense, partly", std::make_unique<KvGeLineSeg3d>(P(0, 0, 0), P(0, 0, 4)),
                   std::make_unique<KvGeLineSeg3d>(P(0, 0, -1), P(0, 0, 2)), true, kLineSeg3d,
                   P(0, 0, 0), V(0, 0, 1), 2});
  cases.push_back({"ray and line", std::make_unique<KvGeRay3d>(P(1, 1, 0), V(1, 1, 0)),
                   std::make_unique<KvGeLine3d>(P(0, 0, 0), V(-1, -1, 0)), true, kRay3d, P(1, 1, 0),
                   V(1, 1, 0).unitCopy(), 0});
  cases.push_back({"two lines", std::make_unique<KvGeLine3d>(P(0, 0, 0), V(1, 0, 0)),
                   std::make_unique<KvGeLine3d>(P(5, 0, 0), V(-3, 0, 0)), true, kLine3d, P(0, 0, 0),
                   V(1, 0, 0), 0});
  cases.push_back({"disjoint segments", std::make_unique<KvGeLineSeg3d>(P(0, 0, 0), P(1, 0, 0)),
                   std::make_unique<KvGeLineSeg3d>(P(2, 0, 0), P(3, 0, 0)), false, 0, P(), V(), 0});
  cases.push_back({"parallel apart", std::make_unique<KvGeLineSeg3d>(P(0, 0, 0), P(4, 0, 0)),
                   std::make_unique<KvGeLineSeg3d>(P(0, 1, 0), P(4, 1, 0)), false, 0, P(), V(), 0});
  cases.push_back({"crossing", std::make_unique<KvGeLine3d>(P(0, 0, 0), V(1, 0, 0)),
                   std::make_unique<KvGeLine3d>(P(0, 0, 0), V(0, 1, 0)), false, 0, P(), V(), 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A stale result must be cleared: the answer starts out pointing at another object.
    KvGeLine3d stale;
    KvGeLinearEnt3d* piece = &stale;
    EXPECT_EQ(c.a->overlap(*c.b, piece), c.overlaps);
    ASSERT_NE(piece, &stale);
    std::unique_ptr<KvGeLinearEnt3d> owned(piece);
    if (!c.overlaps) {
      EXPECT_EQ(piece, nullptr);
      continue;
    }
    ASSERT_NE(piece, nullptr);
    ASSERT_EQ(piece->kind(), c.kind);
    expectNear(piece->unitDirection(), c.direction, 1e-12);
    if (c.kind == kLine3d) {
      EXPECT_TRUE(c.a->isColinearTo(*piece));
      continue;
    }
    KvGeParamInterval range;
    piece->getInterval(range);
    expectNear(piece->evalPoint(range.boundedBelow ? range.lowerBound : range.upperBound), c.start,
               1e-12);
    if (c.kind == kLineSeg3d) EXPECT_NEAR(piece->length(), c.length, 1e-12);
  }
}

TEST(KvGeLinearRelations, ParallelPerpendicularAndCollinearTests) {
  const KvGeLineSeg3d xSeg(P(0, 0, 0), P(2, 0, 0));
  const KvGePlane floor(P(0, 0, 1), V(0, 0, 1));
  const KvGePlane wall(P(0, 0, 0), V(1, 0, 0));
  EXPECT_TRUE(xSeg.isParallelTo(floor));
  EXPECT_FALSE(xSeg.isParallelTo(wall));
  EXPECT_TRUE(xSeg.isPerpendicularTo(wall));
  EXPECT_FALSE(xSeg.isPerpendicularTo(floor));
  EXPECT_TRUE(xSeg.isPerpendicularTo(KvGeLine3d(P(5, 5, 5), V(0, 3, 4))));
  EXPECT_FALSE(xSeg.isPerpendicularTo(KvGeLine3d(P(5, 5, 5), V(1, 3, 4))));
  // Collinear: the origin on the carrier within tol, the directions by the default tolerance.
  EXPECT_TRUE(xSeg.isColinearTo(KvGeRay3d(P(7, 0, 0), V(-1, 0, 0))));
  EXPECT_FALSE(xSeg.isColinearTo(KvGeRay3d(P(7, 0.1, 0), V(-1, 0, 0))));
  EXPECT_TRUE(xSeg.isColinearTo(KvGeRay3d(P(7, 0.1, 0), V(-1, 0, 0)), {0.5, 0.5}));
  EXPECT_FALSE(xSeg.isColinearTo(KvGeRay3d(P(0, 0, 0), V(1, 1e-3, 0)), {0.5, 0.5}));
}

TEST(KvGeLinearRelations, TrimmedOffsetMovesToTheLeftOfTheDirection) {
  const KvGeLineSeg3d segment(P(1, 1, 0), P(4, 1, 0));
  struct Case {
    double distance;
    V normal;
    P start, end;
  };
  const Case cases[] = {
      {2.0, V(0, 0, 1), P(1, 3, 0), P(4, 3, 0)},
      {2.0, V(0, 0, -5), P(1, -1, 0), P(4, -1, 0)},
      {-0.5, V(0, 0, 1), P(1, 0.5, 0), P(4, 0.5, 0)},
      {0.0, V(0, 1, 1), P(1, 1, 0), P(4, 1, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    std::vector<std::shared_ptr<KvGeCurve3d>> offsets{std::make_shared<KvGeLine3d>()};
    segment.getTrimmedOffset(c.distance, c.normal, offsets);
    ASSERT_EQ(offsets.size(), 1u);
    EXPECT_EQ(offsets[0]->kind(), kLineSeg3d);
    expectNear(offsets[0]->evalPoint(0.0), c.start);
    expectNear(offsets[0]->evalPoint(1.0), c.end);
    // Through the curve base with either extension type: a straight piece has nothing to
    // extend, so the answer is the same.
    const KvGeCurve3d& curve = segment;
    for (int32_t extension : {0, 2}) {
      std::vector<std::shared_ptr<KvGeCurve3d>> viaCurve;
      curve.getTrimmedOffset(c.distance, c.normal, viaCurve, extension);
      ASSERT_EQ(viaCurve.size(), 1u);
      expectNear(viaCurve[0]->evalPoint(0.0), c.start);
      expectNear(viaCurve[0]->evalPoint(1.0), c.end);
    }
  }
  std::vector<std::shared_ptr<KvGeCurve3d>> offsets;
  EXPECT_EQ(errorRaisedBy([&] { segment.getTrimmedOffset(1.0, V(3, 0, 0), offsets); }),
            eInvalidInput);
  EXPECT_TRUE(offsets.empty());
}

TEST(KvGeLinearRelations, NormalPointIsTheFootWithinTheRange) {
  const KvGeLine3d line(P(1, 0, 0), V(2, 0, 0));
  const KvGeLineSeg3d segment(P(1, 0, 0), P(3, 0, 0));
  const KvGeRay3d ray(P(1, 0, 0), V(2, 0, 0));
  struct Case {
    const KvGeLinearEnt3d* entity;
    P point;
    bool found;
    double param;
  };
  const Case cases[] = {
      {&line, P(2, 5, -1), true, 0.5},    {&line, P(-3, 1, 0), true, -2.0},
      {&segment, P(2, 5, -1), true, 0.5}, {&segment, P(3, 1, 1), true, 1.0},
      {&segment, P(3.5, 1, 0), false, 0}, {&segment, P(0, 1, 0), false, 0},
      {&ray, P(9, 0, 4), true, 4.0},      {&ray, P(0.5, 2, 0), false, 0},
  };
  for (const Case& c : cases) {
    KvGePointOnCurve3d foot;
    foot.attachCurve(*c.entity);
    foot.setCurveParameter(-7.0);
    EXPECT_EQ(c.entity->getNormalPoint(c.point, foot), c.found);
    if (!c.found) {
      EXPECT_EQ(foot.curveParameter(), -7.0);
      continue;
    }
    EXPECT_NEAR(foot.curveParameter(), c.param, 1e-12);
    // The foot: the line from it to the point is square to the direction.
    EXPECT_NEAR((c.point - foot.position()).dotProduct(V(1, 0, 0)), 0.0, 1e-12);
    EXPECT_EQ(foot.curve(), c.entity);
  }
}

TEST(KvGeLinearRelations, CarrierHooksOfSpaceAndPlaneLines) {
  const KvGeLineSeg3d segment(P(1, 1, 1), P(3, 1, 1));
  const auto& impl = *segment.implOfKind<KvGeLinearEnt3dImpl>(kLineSeg3d);
  // The nearest point is the clamped foot, within a range as well.
  double param = -1.0;
  expectNear(impl.nearestPointInRange(P(2.5, 4, -2), param, nullptr, kvgeDefaultTolerance),
             P(2.5, 1, 1), 1e-12);
  EXPECT_NEAR(param, 0.75, 1e-12);
  const KvGeParamInterval firstHalf(0.0, 0.5);
  expectNear(impl.nearestPointInRange(P(2.5, 4, -2), param, &firstHalf, kvgeDefaultTolerance),
             P(2, 1, 1), 1e-12);
  EXPECT_NEAR(param, 0.5, 1e-12);
  expectNear(impl.nearestPoint(P(9, 0, 0), kvgeDefaultTolerance), P(3, 1, 1), 1e-12);
  // The plane across the direction holds the point and every offset square to the direction.
  KvGePlane across;
  impl.perpendicularPlane(P(5, -2, 7), across);
  EXPECT_TRUE(across.isOn(P(5, -2, 7)));
  EXPECT_TRUE(across.isOn(P(5, 10, -3)));
  EXPECT_FALSE(across.isOn(P(5.001, -2, 7)));
  // The carrier through the origin along the unit direction; origin and direction as stored.
  KvGeLine3dImpl carrier;
  impl.infiniteLine(carrier);
  expectNear(carrier.originPoint(), P(1, 1, 1));
  expectNear(carrier.direction(), V(1, 0, 0));
  P origin;
  V direction;
  impl.getOriginAndDirection(origin, direction);
  expectNear(origin, P(1, 1, 1));
  expectNear(direction, V(2, 0, 0));

  // In the plane: the line across turns the stored direction by -90 degrees.
  const KvGeLine2dImpl flat(KvGePoint2d(1, 2), KvGeVector2d(3, 0));
  KvGeLine2dImpl square;
  flat.perpendicularLine(KvGePoint2d(4, 4), square);
  expectNear(square.originPoint(), KvGePoint2d(4, 4));
  expectNear(square.direction(), KvGeVector2d(0, -3));
  const KvGeLine2dImpl turned(KvGePoint2d(0, 0), KvGeVector2d(1, 1));
  turned.perpendicularLine(KvGePoint2d(0, 0), square);
  expectNear(square.direction(), KvGeVector2d(1, -1));
  EXPECT_TRUE(flat.isParallelToAlso(KvGeLine2dImpl(KvGePoint2d(0, 9), KvGeVector2d(-2, 0)),
                                    kvgeDefaultTolerance));
  EXPECT_FALSE(flat.isParallelToAlso(turned, kvgeDefaultTolerance));
  KvGeLine2dImpl copied;
  turned.infiniteLine(copied);
  expectNear(copied.direction(), KvGeVector2d(1, 1));
}

TEST(KvGeLinearRelations, ProjectedIntersectionIsNotProvided) {
  const KvGeLineSeg3d a(P(0, 0, 0), P(1, 0, 0));
  const KvGeLine3d b(P(0.5, -1, 3), V(0, 1, 0));
  P onA(7, 7, 7), onB(7, 7, 7);
  try {
    a.projIntersectWith(b, V(0, 0, 1), onA, onB);
    ADD_FAILURE() << "nothing raised";
  } catch (const KvError_GeNotImplemted& e) {
    EXPECT_EQ(e.description(),
              KvString(u"Not implemented yet method KvGeLinearEnt3dImpl::projIntersectWith for Ge "
                       u"type kLineSeg3d"));
  }
  expectNear(onA, P(7, 7, 7));
  expectNear(onB, P(7, 7, 7));
}

TEST(KvGeLinearRelations, PositionsCompareByDistanceAndDoNotMove) {
  KvGePosition3d position;
  expectNear(position.point3d(), P(0, 0, 0));
  position.set(1, 2, 3);
  expectNear(position.point3d(), P(1, 2, 3));
  const KvGePosition3d copy(position);
  EXPECT_TRUE(copy.isEqualTo(position));
  EXPECT_TRUE(copy.isEqualTo(KvGePosition3d(1, 2, 3 + 1e-11)));
  EXPECT_FALSE(copy.isEqualTo(KvGePosition3d(1, 2, 3 + 1e-9)));
  EXPECT_FALSE(copy.isEqualTo(KvGeLine3d()));
  EXPECT_EQ(errorRaisedBy([&] { position.moveBy(V(1, 0, 0)); }), eNotImplementedYet);
}

TEST(KvGeLinearRelations, ParallelLinesWithoutEndsAnswerFromAnOriginByTheUnitDirections) {
  // No end points to pair: which line answers from the other's origin depends on whether the
  // other's unit direction is longer than the vector tolerance, not its stored direction.
  const KvGeTolerance loose{1e-9, 1e-9};
  struct Case {
    const char* what;
    V otherDirection;
    double onThis, onOther;
  };
  const Case cases[] = {
      // Stored 5e-10, shorter than 1e-9, but its unit direction is a unit vector: this line
      // answers at its origin, and the other, too short to project onto, answers 0 for it.
      {"short but normalisable", V(5e-10, 0, 0), 0.0, 0.0},
      {"ordinary", V(2, 0, 0), 0.0, -2.5},
      // Too short to normalise under the default tolerance: the other answers at its origin.
      {"no direction", V(1e-11, 0, 0), 5.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvGeLine3d line(P(0, 0, 0), V(1, 0, 0));
    const KvGeLine3d other(P(5, 1, 0), c.otherDirection);
    KvGePointOnCurve3d onThis, onOther;
    line.getClosestPointTo(other, onThis, onOther, loose);
    EXPECT_NEAR(onThis.curveParameter(), c.onThis, 1e-9 * std::max(1.0, std::fabs(c.onThis)));
    EXPECT_NEAR(onOther.curveParameter(), c.onOther, 1e-9 * std::max(1.0, std::fabs(c.onOther)));
  }
}

}  // namespace

}  // namespace kvgelinearrelationstest
