#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCircArc2d.h"
#include "KvString.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurveTestSupport.h"
#include "KvGeCylinder.h"
#include "KvGeEdgeCurve.h"
#include "KvGeEdgeCurveData.h"
#include "KvGeExtents3d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGePlane.h"

namespace kvgeedgecurvetest {

namespace {

using kvgecurvetest::errorRaisedBy;
using kvgecurvetest::expectNear;
using P = KvGePoint3d;
using V = KvGeVector3d;
using P2 = KvGePoint2d;
using V2 = KvGeVector2d;
using Type = KvGeEdgeCurveType;
using Flags = KvGeEdgeCurveFlags;

// Two planes meeting along the x axis: z = 0 (parameters x, y) and y = 0 (parameters x, z).
// The stored curves are deliberately off it: the UV curves by 0.01 and 0.02 from the axis, the
// 3D curve by 1e-3 in y and z, so an exact answer is told from the approximations.
struct TwoPlanes {
  KvGePlane floor{P(0, 0, 0), V(1, 0, 0), V(0, 1, 0)};
  KvGePlane wall{P(0, 0, 0), V(1, 0, 0), V(0, 0, 1)};
  KvGeLineSeg3d curve{P(0, 1e-3, 1e-3), P(10, 1e-3, 1e-3)};
  KvGeLineSeg2d uvFloor{P2(0, 0.01), P2(10, 0.01)};
  KvGeLineSeg2d uvWall{P2(0, 0.02), P2(10, 0.02)};

  KvGeEdgeCurveData record(int32_t type) {
    KvGeEdgeCurveData r;
    r.setCurve3d(&curve, 0.0, 1.0);
    r.setFaceLink(0, KvGeEdgeFaceLink{&floor, &uvFloor, 0.0, 1.0, false});
    r.setFaceLink(1, KvGeEdgeFaceLink{&wall, &uvWall, 0.0, 1.0, false});
    r.setClassification(type, 0, 0.05);
    return r;
  }
};

TEST(KvGeEdgeCurve, FreshRecordAndResetFollowTheDefaults) {
  KvGeEdgeCurveData r;
  EXPECT_EQ(r.curve3d, nullptr);
  EXPECT_EQ(r.lower, 1e100);
  EXPECT_EQ(r.upper, -1e100);
  for (const KvGeEdgeFaceLink& l : r.links) {
    EXPECT_EQ(l.surface, nullptr);
    EXPECT_EQ(l.uvCurve, nullptr);
    EXPECT_EQ(l.lower, 1e100);
    EXPECT_EQ(l.upper, -1e100);
    EXPECT_FALSE(l.reversed);
  }
  EXPECT_EQ(r.type, Type::kUnknown);
  EXPECT_EQ(r.flags, 0);
  EXPECT_EQ(r.tolerance, -1.0);
  TwoPlanes g;
  r = g.record(Type::kIntersection);
  r.addFlags(Flags::kClosed | Flags::kIntersectReverse);
  r.reset();
  EXPECT_EQ(r.curve3d, nullptr);
  EXPECT_EQ(r.type, Type::kUnknown);
  EXPECT_EQ(r.flags, 0);
  EXPECT_EQ(r.tolerance, -1.0);
  // The domains and links stay.
  EXPECT_EQ(r.upper, 1.0);
  EXPECT_EQ(r.links[1].surface, &g.wall);
  EXPECT_EQ(errorRaisedBy([&] { r.setFaceLink(2, KvGeEdgeFaceLink{}); }), eInvalidIndex);
}

TEST(KvGeEdgeCurve, SharedAndOwnedObjects) {
  KvGeLineSeg3d line(P(0, 0, 0), P(5, 0, 0));
  KvGeEdgeCurveData record;
  record.setCurve3d(&line, 0.0, 1.0);
  {
    const KvGeEdgeCurve shared(record, 0, false);
    EXPECT_EQ(shared.data()->curve3d, &line);
  }
  // Deleting the sharing edge left the line intact.
  expectNear(line.evalPoint(1.0), P(5, 0, 0));
  auto owning = std::make_unique<KvGeEdgeCurve>(record, KvGeEdgeCurve::kOwnsCurve3d, false);
  EXPECT_NE(owning->data()->curve3d, &line);
  expectNear(owning->evalPoint(0.5), P(2.5, 0, 0));
  const KvGeEdgeCurve copy(*owning);
  EXPECT_NE(copy.data()->curve3d, owning->data()->curve3d);
  EXPECT_EQ(copy.ownership(), KvGeEdgeCurve::kOwnsCurve3d);
  owning.reset();
  expectNear(copy.evalPoint(1.0), P(5, 0, 0));
  // setRecord releases the owned objects first (the sanitizer sees a leak otherwise), and noCopy
  // adopts the given objects themselves.
  KvGeEdgeCurve adopting(record, KvGeEdgeCurve::kOwnsCurve3d, false);
  adopting.setMode(0);
  KvGeEdgeCurveData other;
  auto* adopted = new KvGeLineSeg3d(P(0, 0, 0), P(0, 2, 0));
  other.setCurve3d(adopted, 0.0, 1.0);
  adopting.setRecord(other, KvGeEdgeCurve::kOwnsCurve3d, true);
  EXPECT_EQ(adopting.data()->curve3d, adopted);
  EXPECT_EQ(adopting.mode(), 1);
  // The record is written in place.
  adopting.data()->upper = 0.5;
  KvGeParamInterval interval;
  adopting.getInterval(interval);
  EXPECT_EQ(interval.upperBound, 0.5);
}

TEST(KvGeEdgeCurve, ItsOwnRecordCanBeSetAgain) {
  // Handing an edge curve its own record back, copied or adopted, keeps its parts alive (the
  // sanitizer reports a use after free or a double delete otherwise).
  const KvGeLineSeg3d line(P(0, 0, 0), P(5, 0, 0));
  KvGeEdgeCurveData record;
  record.setCurve3d(const_cast<KvGeLineSeg3d*>(&line), 0.0, 1.0);
  for (bool noCopy : {false, true}) {
    SCOPED_TRACE(noCopy);
    KvGeEdgeCurve edge(record, KvGeEdgeCurve::kOwnsCurve3d, false);
    const KvGeCurve3d* before = edge.data()->curve3d;
    edge.setRecord(*edge.data(), edge.ownership(), noCopy);
    ASSERT_NE(edge.data()->curve3d, nullptr);
    EXPECT_NE(edge.data()->curve3d, &line);
    EXPECT_EQ(edge.data()->curve3d == before, noCopy);
    EXPECT_EQ(edge.ownership(), uint32_t(KvGeEdgeCurve::kOwnsCurve3d));
    edge.setMode(0);
    expectNear(edge.evalPoint(0.5), P(2.5, 0, 0));
    KvGeParamInterval interval;
    edge.getInterval(interval);
    EXPECT_EQ(interval.upperBound, 1.0);
  }
}

TEST(KvGeEdgeCurve, ItsKindHasNoNameAndModeZeroAnswersWithTheSpaceCurve) {
  const KvGeCircArc3d arc(P(1, 2, 3), V(0, 1, 1), 2.0);
  KvGeEdgeCurveData record;
  record.setCurve3d(const_cast<KvGeCircArc3d*>(&arc), 0.0, 2 * std::numbers::pi);
  KvGeEdgeCurve edge(record, 0, false);
  EXPECT_EQ(edge.kind(), 85);
  EXPECT_TRUE(edge.isOfKind(85));
  EXPECT_TRUE(edge.isOfKind(kCurve3d));
  EXPECT_FALSE(edge.isOfKind(kCircArc3d));
  // The kind table has no name for it.
  try {
    edge.reverseParam();
    ADD_FAILURE() << "reversed";
  } catch (const KvError& e) {
    EXPECT_EQ(std::u16string(KvString(e.description()).c_str()),
              u"Not implemented yet method KvGeCurve3dImpl::reverseParam for Ge type ???");
  }
  edge.setMode(0);
  const KvGeParamInterval part(0.5, 2.0);
  for (const KvGeParamInterval* range : {static_cast<const KvGeParamInterval*>(nullptr), &part}) {
    const KvGeExtents3d mine = edge.calcExtents(range), theirs = arc.calcExtents(range);
    expectNear(mine.minPoint, theirs.minPoint, 0.0);
    expectNear(mine.maxPoint, theirs.maxPoint, 0.0);
  }
}

TEST(KvGeEdgeCurve, IntervalsFollowTheDomainBounds) {
  const KvGeLineSeg3d line(P(0, 0, 0), P(4, 0, 0));
  struct Case {
    double lower, upper;
    bool below, above;
  };
  for (const Case& c : {Case{0, 5, true, true}, Case{-1e100, 5, false, true},
                        Case{0, 1e100, true, false}, Case{-2e99, 2e99, false, false}}) {
    KvGeEdgeCurveData r;
    r.setCurve3d(const_cast<KvGeLineSeg3d*>(&line), c.lower, c.upper);
    const KvGeEdgeCurve e(r, 0, false);
    KvGeParamInterval interval;
    e.getInterval(interval);
    EXPECT_EQ(interval.boundedBelow, c.below);
    EXPECT_EQ(interval.boundedAbove, c.above);
    EXPECT_EQ(interval.tolerance, 1e-12);
    if (c.above) EXPECT_EQ(interval.upperBound, c.upper);
    if (c.below) EXPECT_EQ(interval.lowerBound, c.lower);
    EXPECT_EQ(e.kind(), KvGeEdgeCurve::kKind);
    EXPECT_TRUE(e.isOfKind(KvGeEdgeCurve::kKind));
  }
}

TEST(KvGeEdgeCurve, NewtonSettingsOfTheEdgeProblems) {
  const KvGeNewtonSettings s = kvgeEdgeNewtonSettings(P(3, 4, 0));
  EXPECT_EQ(s.tolerance, 1e-11);
  EXPECT_DOUBLE_EQ(s.exactTolerance, 6.0 * 2.220446e-15);
  EXPECT_EQ(s.improvementFactor, 2.0);
  EXPECT_EQ(s.maxIterations, 10);
  EXPECT_EQ(s.maxNearSteps, 2);
  EXPECT_EQ(s.divergenceFactor, 100000.0);
  EXPECT_DOUBLE_EQ(kvgeEdgeNewtonSettings(P(0, 0, 0)).exactTolerance, 2.220446e-15);
}

TEST(KvGeEdgeCurve, NewtonSolveFindsRootsAndStopsOnHostileProblems) {
  // x^2 = 2 from 1: the root is sqrt 2, whatever the loop's path.
  double x[1] = {1.0};
  double residual = -1.0;
  uint32_t status = kvgeEdgeNewtonSolve(
      1, x, residual, kvgeEdgeNewtonSettings(P(0, 0, 0)),
      [](const double* q, double& m, double* step) -> uint32_t {
        const double f = q[0] * q[0] - 2.0;
        m = f * f;
        step[0] = f / (2.0 * q[0]);
        return 0;
      });
  EXPECT_FALSE(kvgeEdgeNewtonFailed(status));
  EXPECT_NEAR(x[0], std::sqrt(2.0), 1e-14);
  EXPECT_LE(residual, 1e-11);

  // A step that runs away: stopped as a divergence, the start kept as the best.
  double y[4] = {1.0, 2.0, 3.0, 4.0};
  int32_t calls = 0;
  status = kvgeEdgeNewtonSolve(4, y, residual, kvgeEdgeNewtonSettings(P(0, 0, 0)),
                               [&](const double* q, double& m, double* step) -> uint32_t {
                                 ++calls;
                                 m = q[0] * q[0];
                                 for (int32_t i = 0; i < 4; ++i) step[i] = -1e4 * q[0];
                                 return 0;
                               });
  EXPECT_TRUE(status & kNewtonStopped);
  EXPECT_EQ(y[0], 1.0);
  EXPECT_LT(calls, 10);

  // A residual that never improves ends within its bounded number of steps.
  double z[6] = {0, 0, 0, 0, 0, 0};
  calls = 0;
  status = kvgeEdgeNewtonSolve(6, z, residual, kvgeEdgeNewtonSettings(P(0, 0, 0)),
                               [&](const double*, double& m, double* step) -> uint32_t {
                                 ++calls;
                                 m = 1.0;
                                 for (int32_t i = 0; i < 6; ++i) step[i] = 1e-3;
                                 return 0;
                               });
  EXPECT_TRUE(kvgeEdgeNewtonFailed(status));
  EXPECT_LE(calls, 12);

  // An evaluation that fails, and a step that is not a number, stop the run at once.
  status = kvgeEdgeNewtonSolve(1, x, residual, kvgeEdgeNewtonSettings(P(0, 0, 0)),
                               [](const double*, double& m, double* step) -> uint32_t {
                                 m = 1.0;
                                 step[0] = std::numeric_limits<double>::quiet_NaN();
                                 return 0;
                               });
  EXPECT_TRUE(status & kNewtonEvalFailed);

  const auto any = [](const double*, double& m, double*) -> uint32_t {
    m = 0.0;
    return 0;
  };
  double bad[6] = {std::numeric_limits<double>::quiet_NaN(), 0, 0, 0, 0, 0};
  double big[1] = {1e301};
  EXPECT_EQ(errorRaisedBy([&] {
              kvgeEdgeNewtonSolve(1, bad, residual, kvgeEdgeNewtonSettings(P()), any);
            }),
            eInvalidInput);
  EXPECT_EQ(errorRaisedBy([&] {
              kvgeEdgeNewtonSolve(1, big, residual, kvgeEdgeNewtonSettings(P()), any);
            }),
            eInvalidInput);
  EXPECT_EQ(errorRaisedBy([&] {
              kvgeEdgeNewtonSolve(3, z, residual, kvgeEdgeNewtonSettings(P()), any);
            }),
            eInvalidInput);
}

TEST(KvGeEdgeCurve, EvaluateAnswersByType) {
  TwoPlanes g;
  struct Case {
    int32_t type;
    bool exact;
  };
  // Unknown, exact and tolerant answer with the 3D curve, only exact as exact; a type the
  // record does not know answers with the stored curves and false.
  for (const Case& c : {Case{Type::kUnknown, false}, Case{Type::kExact, true},
                        Case{Type::kTolerant, false}, Case{7, false}}) {
    const KvGeEdgeCurveData r = g.record(c.type);
    V results[2];
    V2 uv0[2];
    EXPECT_EQ(r.evaluate(0.5, 1, results, uv0), c.exact) << c.type;
    expectNear(results[0], V(5, 1e-3, 1e-3), 1e-12);
    expectNear(results[1], V(10, 0, 0), 1e-12);
  }
  V results[1];
  V2 uv0[1];
  EXPECT_FALSE(g.record(7).evaluate(0.5, 0, results, uv0));
  expectNear(uv0[0], V2(5, 0.01), 1e-12);
}

TEST(KvGeEdgeCurve, IntersectionEvaluatesOnBothSurfaces) {
  TwoPlanes g;
  const KvGeEdgeCurveData r = g.record(Type::kIntersection);
  for (const double t : {0.0, 0.3, 0.5, 0.77, 1.0}) {
    V results[2];
    V2 uv0[2], uv1[2];
    EXPECT_TRUE(r.evaluate(t, 1, results, uv0, uv1)) << t;
    expectNear(results[0], V(10 * t, 0, 0), 1e-12);
    // N0 x N1 = z x -y = x, scaled to the stored curves' speed.
    expectNear(results[1], V(10, 0, 0), 1e-9);
    expectNear(uv0[0], V2(10 * t, 0), 1e-12);
    expectNear(uv1[0], V2(10 * t, 0), 1e-12);
    expectNear(uv0[1], V2(10, 0), 1e-9);
    expectNear(uv1[1], V2(10, 0), 1e-9);
  }
  // kIntersectReverse negates the tangent; the point stays.
  KvGeEdgeCurveData reversed = r;
  reversed.addFlags(Flags::kIntersectReverse);
  V results[2];
  EXPECT_TRUE(reversed.evaluate(0.5, 1, results));
  expectNear(results[0], V(5, 0, 0), 1e-12);
  expectNear(results[1], V(-10, 0, 0), 1e-9);
  // Mode 0 answers with the 3D curve, mode 1 with the exact edge.
  KvGeEdgeCurve edge(r, 0, false);
  expectNear(edge.evalPoint(0.5), P(5, 0, 0), 1e-12);
  edge.setMode(0);
  expectNear(edge.evalPoint(0.5), P(5, 1e-3, 1e-3), 1e-12);
}

TEST(KvGeEdgeCurve, IntersectionOfACylinderAndAPlaneLiesOnBoth) {
  // The unit cylinder about z and the plane z = 0.3 meet in a circle. The plane's UV curve is the
  // chord of the quarter (up to 0.3 inside the circle), the cylinder's runs at z = 0.31: the
  // exact points must still lie on both, in the plane through the stored points' midpoint
  // normal to their mean tangent.
  const KvGeCylinder cylinder(1.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0),
                              KvGeParamInterval(-10.0, 10.0), -std::numbers::pi,
                              std::numbers::pi);
  const KvGePlane plane(P(0, 0, 0.3), V(1, 0, 0), V(0, 1, 0));
  const KvGeLineSeg2d chord(P2(1, 0), P2(0, 1));
  const KvGeLineSeg2d onCylinder(cylinder.paramOf(P(1, 0, 0.31)), cylinder.paramOf(P(0, 1, 0.31)));
  const KvGeLineSeg3d curve(P(1, 0, 0.3), P(0, 1, 0.3));
  KvGeEdgeCurveData r;
  r.setCurve3d(const_cast<KvGeLineSeg3d*>(&curve), 0.0, 1.0);
  r.setFaceLink(0, KvGeEdgeFaceLink{const_cast<KvGePlane*>(&plane),
                                    const_cast<KvGeLineSeg2d*>(&chord), 0.0, 1.0, false});
  r.setFaceLink(1, KvGeEdgeFaceLink{const_cast<KvGeCylinder*>(&cylinder),
                                    const_cast<KvGeLineSeg2d*>(&onCylinder), 0.0, 1.0, false});
  r.setClassification(KvGeEdgeCurveType::kIntersection, 0, 0.5);
  for (int32_t i = 1; i < 10; ++i) {
    const double t = i / 10.0;
    V results[2];
    V2 uv1[2];
    ASSERT_TRUE(r.evaluate(t, 1, results, nullptr, uv1)) << t;
    const P x = P::kOrigin + results[0];
    EXPECT_NEAR(std::hypot(x.x, x.y), 1.0, 1e-12) << t;
    EXPECT_NEAR(x.z, 0.3, 1e-12) << t;
    const P s0 = plane.evalPoint(chord.evalPoint(t));
    const P s1 = cylinder.evalPoint(onCylinder.evalPoint(t));
    const P mid = s0 + 0.5 * (s1 - s0);
    // The tangent is horizontal and perpendicular to the radius; the UV derivative maps back
    // onto it through the cylinder's partials.
    EXPECT_NEAR(results[1].z, 0.0, 1e-9);
    EXPECT_NEAR(results[1].x * x.x + results[1].y * x.y, 0.0, 1e-9);
    KvArray<V> partials;
    V normal;
    cylinder.evalPoint(P2(uv1[0].x, uv1[0].y), 1, partials, normal);
    expectNear(uv1[1].x * partials[0] + uv1[1].y * partials[1], results[1], 1e-9);
    // The point is in the plane through mid normal to the mean of the stored tangents.
    KvArray<V> stored;
    cylinder.evalPoint(onCylinder.evalPoint(t), 1, stored, normal);
    const V2 dv = onCylinder.evalPoint(1.0) - onCylinder.evalPoint(0.0);
    const V mean = 0.5 * (V(-1, 1, 0) + (dv.x * stored[0] + dv.y * stored[1]));
    EXPECT_NEAR((x - mid).dotProduct(mean), 0.0, 1e-12) << t;
  }
}

TEST(KvGeEdgeCurve, TangentSurfacesFallBackToTheAveragedTangent) {
  // Both sides on the plane z = 0, parametrised differently: the surfaces touch along the whole
  // edge, N0 x N1 vanishes and the tangent is not to be had from the normals.
  TwoPlanes g;
  const KvGePlane shifted(P(0, 1, 0), V(1, 0, 0), V(0, 1, 0));
  const KvGeLineSeg2d uvShifted(P2(0, -1), P2(10, -1));
  KvGeEdgeCurveData r = g.record(Type::kIntersection);
  r.links[0].uvCurve = new KvGeLineSeg2d(P2(0, 0), P2(10, 0));
  r.setFaceLink(1, KvGeEdgeFaceLink{const_cast<KvGePlane*>(&shifted),
                                    const_cast<KvGeLineSeg2d*>(&uvShifted), 0.0, 1.0, false});
  std::unique_ptr<KvGeCurve2d> own(r.links[0].uvCurve);
  V results[2];
  V2 uv1[2];
  EXPECT_FALSE(r.evaluate(0.5, 1, results, nullptr, uv1));
  // The stored points already agree: the Newton solution is where they are.
  expectNear(results[0], V(5, 0, 0), 1e-12);
  expectNear(results[1], V(10, 0, 0), 1e-12);
  expectNear(uv1[0], V2(5, -1), 1e-12);
  expectNear(uv1[1], V2(10, 0), 1e-12);
}

TEST(KvGeEdgeCurve, SingularEndKeepsTheStoredCurves) {
  TwoPlanes g;
  KvGeEdgeCurveData r = g.record(Type::kIntersection);
  r.tolerance = 1e-3;
  r.addFlags(Flags::kSingularityAtStart);
  V near[1], far[1];
  // 0.04 is within 0.8 / 13 of the start: the solution moved the floor point by 0.01 > 1e-3.
  EXPECT_FALSE(r.evaluate(0.04, 0, near));
  expectNear(near[0], V(0.4, 1e-3, 1e-3), 1e-12);
  EXPECT_TRUE(r.evaluate(0.5, 0, far));
  expectNear(far[0], V(5, 0, 0), 1e-12);
  // Within the tolerance the solution stands.
  r.tolerance = 0.05;
  EXPECT_TRUE(r.evaluate(0.04, 0, near));
  expectNear(near[0], V(0.4, 0, 0), 1e-12);
  // The same near the end only with the end flagged.
  r.flags = Flags::kSingularityAtEnd;
  r.tolerance = 1e-3;
  EXPECT_TRUE(r.evaluate(0.04, 0, near));
  EXPECT_FALSE(r.evaluate(0.97, 0, near));
  // The guard reaches 0.8 / 13 of the domain (about 0.0615) from a flagged end and no further.
  struct Case {
    uint32_t flags;
    double t;
    bool exact;
  };
  const Case reach[] = {{Flags::kSingularityAtStart, 0.06, false},
                        {Flags::kSingularityAtStart, 0.065, true},
                        {Flags::kSingularityAtEnd, 0.94, false},
                        {Flags::kSingularityAtEnd, 0.935, true}};
  for (const Case& c : reach) {
    r.flags = c.flags;
    EXPECT_EQ(r.evaluate(c.t, 0, near), c.exact) << c.t;
  }
}

// The exact intersection gives the point and the tangent; the higher derivatives come from the
// stored curves.
TEST(KvGeEdgeCurve, IntersectionTakesHigherDerivativesFromTheStoredCurves) {
  TwoPlanes g;
  const KvGeEdgeCurveData r = g.record(Type::kIntersection);
  V results[3] = {V(7, 7, 7), V(7, 7, 7), V(7, 7, 7)};
  V2 uv0[3] = {V2(7, 7), V2(7, 7), V2(7, 7)};
  EXPECT_TRUE(r.evaluate(0.5, 2, results, uv0));
  expectNear(results[0], V(5, 0, 0), 1e-12);
  expectNear(results[1], V(10, 0, 0), 1e-9);
  expectNear(results[2], V(0, 0, 0), 1e-12);
  expectNear(uv0[2], V2(0, 0), 1e-12);
}

TEST(KvGeEdgeCurve, ReversedLinksMirrorTheParameterAndFlipOddDerivatives) {
  TwoPlanes g;
  KvGeEdgeCurveData r = g.record(Type::kOnSurface);
  const KvGeCircArc2d arc(P2(0, 0), 1.0, 0.0, 2.0 * std::numbers::pi);
  r.setFaceLink(0, KvGeEdgeFaceLink{&g.floor, const_cast<KvGeCircArc2d*>(&arc), 1.0, 3.0, true});
  EXPECT_EQ(r.linkParam(0, 1.25), 2.75);
  EXPECT_EQ(r.linkParam(0, 1.0), 3.0);
  EXPECT_EQ(r.linkParam(0, 3.0), 1.0);
  // A link that is not reversed keeps t.
  EXPECT_EQ(r.linkParam(1, 0.4), 0.4);
  V results[4];
  V2 uv0[4];
  r.evaluateApproximations(0.5, r.linkParam(0, 1.25), 0.5, 3, results, uv0, nullptr);
  const double a = 2.75;
  expectNear(uv0[0], V2(std::cos(a), std::sin(a)), 1e-12);
  expectNear(uv0[1], V2(std::sin(a), -std::cos(a)), 1e-12);
  expectNear(uv0[2], V2(-std::cos(a), -std::sin(a)), 1e-12);
  expectNear(uv0[3], V2(-std::sin(a), std::cos(a)), 1e-12);
  // Onsurface on the reversed link: the arc's image on the floor, tangent by the chain rule.
  V2 uvOut[2];
  EXPECT_TRUE(r.evaluate(1.25, 1, results, uvOut, nullptr));
  expectNear(results[0], V(std::cos(a), std::sin(a), 0), 1e-12);
  expectNear(results[1], V(std::sin(a), -std::cos(a), 0), 1e-12);
  expectNear(uvOut[1], V2(std::sin(a), -std::cos(a)), 1e-12);
  // kOnSecondSurface answers through link 1.
  r.addFlags(Flags::kOnSecondSurface);
  EXPECT_TRUE(r.evaluate(0.5, 0, results));
  expectNear(results[0], V(5, 0, 0.02), 1e-12);
}

TEST(KvGeEdgeCurve, ParamOfByType) {
  TwoPlanes g;
  const P onAxis(3, 0, 0);
  struct Case {
    int32_t type;
    bool refined;
  };
  // Exact and tolerant keep the 3D curve's parameter of the point; the others refine it on the
  // exact edge.
  for (const Case& c : {Case{Type::kExact, true}, Case{Type::kTolerant, false},
                        Case{Type::kIntersection, true}}) {
    KvGeEdgeCurveData r = g.record(c.type);
    r.curve3d = new KvGeLineSeg3d(P(0, 0.5, 0.5), P(5, 0.5, 0.5));
    std::unique_ptr<KvGeCurve3d> own(r.curve3d);
    double t = -1.0;
    EXPECT_EQ(r.paramOf(onAxis, t), c.refined) << c.type;
    EXPECT_NEAR(t, c.type == Type::kIntersection ? 0.3 : 0.6, 1e-9) << c.type;
  }
  // The edge curve takes the refined parameter in mode 1 only.
  const KvGeEdgeCurve edge(g.record(Type::kIntersection), 0, false);
  EXPECT_NEAR(edge.parameterOf(P(3, 0.2, 0.2)), 0.3, 1e-9);
  double t = 0.0;
  EXPECT_EQ(errorRaisedBy([&] {
              g.record(Type::kIntersection).paramOf(P(std::nan(""), 0, 0), t);
            }),
            eInvalidInput);
  EXPECT_EQ(errorRaisedBy([&] { g.record(Type::kIntersection).paramOf(P(1e301, 0, 0), t); }),
            eInvalidInput);
  V results[2];
  EXPECT_EQ(errorRaisedBy([&] {
              g.record(Type::kIntersection).evaluate(std::numeric_limits<double>::infinity(), 1,
                                                    results);
            }),
            eInvalidInput);
}

TEST(KvGeEdgeCurve, TheRefinedParameterIsTakenOnlyWithinTheRangeAsked) {
  TwoPlanes g;
  // A 3D curve off the exact edge: its own parameter of the point is 0.6, the refined one 0.3.
  const KvGeLineSeg3d offEdge(P(0, 0.5, 0.5), P(5, 0.5, 0.5));
  KvGeEdgeCurveData record = g.record(Type::kIntersection);
  record.curve3d = const_cast<KvGeLineSeg3d*>(&offEdge);
  const P point(3, 0, 0);
  struct Case {
    int32_t mode;
    bool ranged;
    double lower, upper;
    double expected;
  };
  const Case cases[] = {
      {1, false, 0, 0, 0.3},     // no range: within the domain [0, 1]
      {1, true, 0.0, 0.5, 0.3},  // within the range
      {1, true, 0.5, 1.0, 0.6},  // outside it: the 3D curve's parameter
      {1, true, 0.1, 0.2, 0.2},  // the 3D curve's, clamped to the range
      {2, true, 0.0, 0.5, 0.5},  // other modes keep the 3D curve's answer
      {2, false, 0, 0, 0.6},     {0, false, 0, 0, 0.6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lower);
    KvGeEdgeCurve edge(record, 0, false);
    edge.setMode(c.mode);
    const double t = c.ranged ? edge.parameterOf(point, KvGeParamInterval(c.lower, c.upper))
                              : edge.parameterOf(point);
    EXPECT_NEAR(t, c.expected, 1e-9) << c.mode << " " << c.upper;
  }
}

TEST(KvGeEdgeCurve, ExtentsOfShortEdgesComeFromExactSamples) {
  // The stored curve is 1e-4 long and 1e-3 off the axis, the tolerance 1e-2: grown by the
  // tolerance the box would be a hundred times the edge.
  TwoPlanes g;
  KvGeLineSeg3d shortCurve(P(0, 1e-3, 1e-3), P(1e-4, 1e-3, 1e-3));
  KvGeLineSeg2d shortFloor(P2(0, 1e-3), P2(1e-4, 1e-3));
  KvGeLineSeg2d shortWall(P2(0, 1e-3), P2(1e-4, 1e-3));
  KvGeEdgeCurveData r = g.record(Type::kIntersection);
  r.curve3d = &shortCurve;
  r.links[0].uvCurve = &shortFloor;
  r.links[1].uvCurve = &shortWall;
  r.tolerance = 1e-2;
  KvGeExtents3d box;
  r.extents(box);
  // Exact samples on [0, 1e-4] x {0} x {0}, spacing 1e-5, grown by 2e-5.
  expectNear(box.minPoint, P(-2e-5, -2e-5, -2e-5), 1e-12);
  expectNear(box.maxPoint, P(1.2e-4, 2e-5, 2e-5), 1e-12);
  // A tolerant edge, or a long one, is the stored box grown by the tolerance.
  r.type = Type::kTolerant;
  r.extents(box);
  expectNear(box.minPoint, P(-1e-2, 1e-3 - 1e-2, 1e-3 - 1e-2), 1e-12);
  expectNear(box.maxPoint, P(1e-4 + 1e-2, 1e-3 + 1e-2, 1e-3 + 1e-2), 1e-12);
  const KvGeEdgeCurve edge(g.record(Type::kIntersection), 0, false);
  const KvGeExtents3d longBox = edge.calcExtents();
  expectNear(longBox.minPoint, P(-0.05, 1e-3 - 0.05, 1e-3 - 0.05), 1e-12);
}

}  // namespace

}  // namespace kvgeedgecurvetest
