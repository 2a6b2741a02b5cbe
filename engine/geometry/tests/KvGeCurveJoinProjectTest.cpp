#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCompositeCurve2d.h"
#include "KvGeCompositeCurve3d.h"
#include "KvGeCurveTestSupport.h"
#include "KvGeEllipArc3d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbSurface.h"
#include "KvGePointOnCurve2d.h"
#include "KvGePointOnCurve3d.h"
#include "KvGeReplayHooks.h"
#include "KvGeReplayOperators.h"
#include "KvReplayManager.h"
#include "KvReplayTestListener.h"

namespace kvgecurvejoinprojecttest {

using namespace kvgecurvetest;

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
constexpr double kPi = std::numbers::pi;

template <class F>
KvResult resultOf(F&& f) {
  try {
    f();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

// The distance of b - a measured across the unit direction u.
double across(const P& a, const P& b, const V& u) {
  const V d = b - a;
  return (d - u * d.dotProduct(u)).length();
}

TEST(KvGeCurve3dClosest, PairOfCurvesInSpace) {
  struct Case {
    const char* what;
    std::unique_ptr<KvGeCurve3d> a, b;
    P onA, onB;
  };
  Case cases[4];
  cases[0] = {"skew segments", std::make_unique<KvGeLineSeg3d>(P(-5, 0, 0), P(5, 0, 0)),
              std::make_unique<KvGeLineSeg3d>(P(1, -5, 3), P(1, 5, 3)), P(1, 0, 0), P(1, 0, 3)};
  cases[1] = {"end of one against the other",
              std::make_unique<KvGeLineSeg3d>(P(-5, 0, 0), P(5, 0, 0)),
              std::make_unique<KvGeLineSeg3d>(P(7, -5, 3), P(7, 5, 3)), P(5, 0, 0), P(7, 0, 3)};
  cases[2] = {"circle and an unbounded line",
              std::make_unique<KvGeCircArc3d>(P(0, 0, 0), V(0, 0, 1), 2.0),
              std::make_unique<KvGeLine3d>(P(5, 0, 7), V(0, 0, 1)), P(2, 0, 0), P(5, 0, 0)};
  cases[3] = {"unbounded line and an arc", std::make_unique<KvGeLine3d>(P(0, 3, 1), V(1, 0, 0)),
              std::make_unique<KvGeCircArc3d>(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 1.0, 0, kPi),
              P(0, 3, 1), P(0, 1, 0)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    P onB;
    const P onA = c.a->closestPointTo(*c.b, onB);
    expectNear(onA, c.onA, 1e-9);
    expectNear(onB, c.onB, 1e-9);
  }
}

TEST(KvGeCurve3dClosest, PairAgainstASampledOracle) {
  const KvGeEllipArc3d ellipse(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 3, 1, 0, kPi);
  const KvGeLineSeg3d segment(P(-4, 4, 2), P(4, 2, -1));
  P onSegment;
  const P onEllipse = ellipse.closestPointTo(segment, onSegment);
  double best = std::numeric_limits<double>::max();
  for (int i = 0; i <= 2000; ++i)
    for (int j = 0; j <= 2000; ++j)
      best = std::min(
          best, ellipse.evalPoint(kPi * i / 2000).distanceTo(segment.evalPoint(double(j) / 2000)));
  EXPECT_LE(onEllipse.distanceTo(onSegment), best + 1e-12);
  EXPECT_GE(onEllipse.distanceTo(onSegment), best - 1e-2);
  EXPECT_TRUE(ellipse.isOn(onEllipse, KvGeTolerance{1e-9, 1e-9}));
  EXPECT_TRUE(segment.isOn(onSegment, KvGeTolerance{1e-9, 1e-9}));
}

TEST(KvGeCurve3dProjection, NearestAlongADirection) {
  const KvGeLineSeg3d segment(P(0, 0, 0), P(10, 0, 0));
  const P point(3, 4, 7);
  struct Case {
    V direction;
    P expected;
  };
  const Case cases[] = {
      {V(0, 0, 1), P(3, 0, 0)},    // straight down: the foot below the point
      {V(0, 1, 1), P(3, 0, 0)},    // across x the offset stays 3
      {V(1, 0, 1), P(0, 0, 0)},    // seen along (1, 0, 1) the point lies before the start
      {V(-1, 0, 1), P(10, 0, 0)},  // and the other way beyond the end
      {V(0, 0, 0), P(3, 0, 0)},    // no direction: the plain nearest point
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.direction.x << " " << c.direction.y << " " << c.direction.z);
    expectNear(segment.projClosestPointTo(point, c.direction), c.expected, 1e-12);
  }

  // A curve without a closed form, against samples measured the same way.
  const KvGeCircArc3d arc(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 2, 0.2, 2.8);
  V u(1, 1, 1);
  u.normalizeGetLength(0.0);
  const P found = arc.projClosestPointTo(P(1, 5, -2), u);
  double best = std::numeric_limits<double>::max();
  for (int i = 0; i <= 100000; ++i)
    best = std::min(best, across(arc.evalPoint(0.2 + 2.6 * i / 100000), P(1, 5, -2), u));
  EXPECT_NEAR(across(found, P(1, 5, -2), u), best, 1e-7);
}

TEST(KvGeCurve3dProjection, PairOfCurvesSeenAlongADirection) {
  // Seen from above the two segments cross at (1, 0).
  const KvGeLineSeg3d lower(P(-5, 0, 0), P(5, 0, 0));
  const KvGeLineSeg3d upper(P(1, -5, 3), P(1, 5, 8));
  P onUpper;
  const P onLower = lower.projClosestPointTo(upper, V(0, 0, 2), onUpper);
  expectNear(onLower, P(1, 0, 0), 1e-9);
  expectNear(onUpper, P(1, 0, 5.5), 1e-9);
  EXPECT_NEAR(across(onLower, onUpper, V(0, 0, 1)), 0.0, 1e-9);
}

TEST(KvGeLineSeg3dJoin, TouchingOrOverlappingCollinearSegmentsJoin) {
  struct Case {
    const char* what;
    KvGeLineSeg3d other;
    bool joins;
    P start, end;
  };
  const Case cases[] = {
      {"touching at the end", KvGeLineSeg3d(P(2, 2, 2), P(5, 5, 5)), true, P(0, 0, 0), P(5, 5, 5)},
      {"touching, other reversed", KvGeLineSeg3d(P(5, 5, 5), P(2, 2, 2)), true, P(0, 0, 0),
       P(5, 5, 5)},
      {"before the start", KvGeLineSeg3d(P(-3, -3, -3), P(0, 0, 0)), true, P(-3, -3, -3),
       P(2, 2, 2)},
      {"overlapping", KvGeLineSeg3d(P(1, 1, 1), P(4, 4, 4)), true, P(0, 0, 0), P(4, 4, 4)},
      {"inside", KvGeLineSeg3d(P(0.5, 0.5, 0.5), P(1, 1, 1)), true, P(0, 0, 0), P(2, 2, 2)},
      {"collinear with a gap", KvGeLineSeg3d(P(3, 3, 3), P(4, 4, 4)), false, P(0, 0, 0),
       P(2, 2, 2)},
      {"touching at an angle", KvGeLineSeg3d(P(2, 2, 2), P(3, 2, 2)), false, P(0, 0, 0),
       P(2, 2, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KvGeLineSeg3d segment(P(0, 0, 0), P(2, 2, 2));
    const KvResult result = resultOf([&] { segment.joinWith(c.other); });
    EXPECT_EQ(result, c.joins ? eOk : eInvalidInput);
    P start, end;
    expectNear(segment.pointAtStart(start), c.start);
    expectNear(segment.pointAtEnd(end), c.end);
  }
}

TEST(KvGeCompositeCurve3d, WalksItsComponentsInTurn) {
  KvGeCurve3dList parts{
      std::make_shared<KvGeLineSeg3d>(P(0, 0, 0), P(2, 0, 0)),
      std::make_shared<KvGeCircArc3d>(P(2, 1, 0), V(0, 0, 1), V(0, -1, 0), 1, 0, kPi),
      std::make_shared<KvGeLineSeg3d>(P(2, 2, 0), P(0, 2, 0))};
  KvGeCompositeCurve3d chain(parts);
  KvGeParamInterval interval;
  chain.getInterval(interval);
  // The parameter is the length along the chain: 2, pi, 2.
  EXPECT_NEAR(interval.upperBound, 4 + kPi, 1e-12);
  struct Case {
    double global;
    int32_t index;
    double local;
    P point;
  };
  const Case cases[] = {
      {1.0, 0, 0.5, P(1, 0, 0)},       {2 + kPi / 2, 1, kPi / 2, P(3, 1, 0)},
      {2 + kPi, 1, kPi, P(2, 2, 0)},  // a shared end belongs to the earlier component
      {3 + kPi, 2, 0.5, P(1, 2, 0)}, {4 + kPi, 2, 1.0, P(0, 2, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.global);
    int32_t index = -2;
    const double local = chain.globalToLocalParam(c.global, index);
    EXPECT_EQ(index, c.index);
    EXPECT_NEAR(local, c.local, 1e-12);
    EXPECT_NEAR(chain.localToGlobalParam(local, index), c.global, 1e-12);
    int32_t sameIndex = -2;
    EXPECT_EQ(chain.localParamOf(c.global, sameIndex), local);
    EXPECT_EQ(sameIndex, c.index);
    EXPECT_NEAR(chain.globalParamOf(c.local, c.index), c.global, 1e-12);
    expectNear(chain.evalPoint(c.global), c.point, 1e-12);
  }
  EXPECT_EQ(resultOf([&] { chain.localToGlobalParam(0.0, 3); }), eInvalidInput);
  EXPECT_EQ(resultOf([&] { chain.globalParamOf(0.0, -1); }), eInvalidInput);

  KvGeCurve3dList shared;
  chain.getCurveList(shared);
  EXPECT_EQ(shared[1].get(), parts[1].get());
  const KvGeCompositeCurve3d copy(chain);
  EXPECT_NE(copy.curveList()[1].get(), parts[1].get());
  expectNear(copy.evalPoint(2 + kPi / 2), P(3, 1, 0), 1e-12);

  const KvGeCompositeCurve3d empty{KvGeCurve3dList{}};
  int32_t index = 7;
  EXPECT_EQ(empty.globalToLocalParam(1.0, index), 0.0);
  EXPECT_EQ(index, -1);
  index = 7;
  EXPECT_EQ(empty.localParamOf(1.0, index), 0.0);
  EXPECT_EQ(index, -1);
}

// Assigning one composite to another must end with the target evaluating like the source, its
// own copies of the components, and the source untouched (2D and 3D).
TEST(KvGeCompositeCurve, AssignmentCopiesTheComponents) {
  struct Case {
    const char* what;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"3d",
       [] {
         KvGeCurve3dList parts{std::make_shared<KvGeLineSeg3d>(P(0, 0, 0), P(2, 0, 0)),
                               std::make_shared<KvGeLineSeg3d>(P(2, 0, 0), P(2, 3, 0))};
         const KvGeCompositeCurve3d source(parts);
         KvGeCompositeCurve3d target(
             KvGeCurve3dList{std::make_shared<KvGeLineSeg3d>(P(5, 5, 5), P(6, 5, 5))});
         target = source;
         KvGeParamInterval interval;
         target.getInterval(interval);
         EXPECT_NEAR(interval.upperBound, 5.0, 1e-12);  // the lengths 2 and 3
         ASSERT_EQ(target.curveList().size(), 2u);
         EXPECT_NE(target.curveList()[1].get(), parts[1].get());
         expectNear(target.evalPoint(3.5), P(2, 1.5, 0), 1e-12);
         expectNear(source.evalPoint(3.5), P(2, 1.5, 0), 1e-12);
         const KvGeCompositeCurve3d& alias = target;
         target = alias;  // self-assignment keeps the components
         expectNear(target.evalPoint(0.5), P(0.5, 0, 0), 1e-12);
       }},
      {"2d",
       [] {
         using P2 = KvGePoint2d;
         KvGeCurve2dList parts{std::make_shared<KvGeLineSeg2d>(P2(0, 0), P2(2, 0)),
                               std::make_shared<KvGeLineSeg2d>(P2(2, 0), P2(2, 3))};
         const KvGeCompositeCurve2d source(parts);
         KvGeCompositeCurve2d target(
             KvGeCurve2dList{std::make_shared<KvGeLineSeg2d>(P2(5, 5), P2(6, 5))});
         target = source;
         KvGeParamInterval interval;
         target.getInterval(interval);
         EXPECT_NEAR(interval.upperBound, 5.0, 1e-12);  // the lengths 2 and 3
         ASSERT_EQ(target.curveList().size(), 2u);
         EXPECT_NE(target.curveList()[1].get(), parts[1].get());
         const P2 point = target.evalPoint(3.5);
         EXPECT_NEAR(point.x, 2.0, 1e-12);
         EXPECT_NEAR(point.y, 1.5, 1e-12);
         const KvGeCompositeCurve2d& alias = target;
         target = alias;
         EXPECT_NEAR(target.evalPoint(0.5).x, 0.5, 1e-12);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.run();
  }
}

TEST(KvGeCurve3dShape, StraightnessAndBoundedEnds) {
  KvGeLine3d carrier;
  const KvGeLineSeg3d segment(P(1, 1, 1), P(3, 5, 1));
  EXPECT_TRUE(segment.isStraight(carrier));
  EXPECT_TRUE(carrier.isOn(P(5, 9, 1)));
  const KvGeCircArc3d arc(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 1, 0, 1);
  EXPECT_FALSE(arc.isStraight(carrier));
  // A chain of two collinear segments is straight though no linear entity.
  const KvGeCompositeCurve3d chain(
      KvGeCurve3dList{std::make_shared<KvGeLineSeg3d>(P(0, 0, 0), P(1, 1, 0)),
                      std::make_shared<KvGeLineSeg3d>(P(1, 1, 0), P(3, 3, 0))});
  EXPECT_TRUE(chain.isStraight(carrier));
  EXPECT_TRUE(carrier.isOn(P(-1, -1, 0)));

  const KvGeRay3d ray(P(1, 2, 3), V(0, 1, 0));
  P start(9, 9, 9), end(9, 9, 9);
  EXPECT_TRUE(ray.startPointIfBounded(start));
  expectNear(start, P(1, 2, 3));
  EXPECT_FALSE(ray.endPointIfBounded(end));
}

}  // namespace

namespace {

TEST(KvGeCurve3dClosest, PointsOnCurvesAreAttachedToTheirOwnCurves) {
  const KvGeLineSeg3d segment(P(-5, 0, 0), P(5, 0, 0));
  const KvGeLineSeg3d other(P(1, -5, 3), P(1, 5, 8));
  KvGePointOnCurve3d onSegment, onOther;
  segment.getClosestPointTo(other, onSegment, onOther);
  EXPECT_EQ(onSegment.curve(), &segment);
  EXPECT_EQ(onOther.curve(), &other);
  P onOtherDirect;
  const P onSegmentDirect = segment.closestPointTo(other, onOtherDirect);
  expectNear(onSegment.position(), onSegmentDirect, 1e-12);
  expectNear(onOther.position(), onOtherDirect, 1e-12);

  // Seen from above the two cross; the points-on-curve say where.
  segment.getProjClosestPointTo(other, V(0, 0, 1), onSegment, onOther);
  expectNear(onSegment.position(), P(1, 0, 0), 1e-9);
  expectNear(onOther.position(), P(1, 0, 5.5), 1e-9);

  KvGePointOnCurve3d single;
  other.getClosestPointTo(P(9, 0, 0), single);
  EXPECT_EQ(single.curve(), &other);
  expectNear(single.position(), other.closestPointTo(P(9, 0, 0)), 1e-12);
  segment.getProjClosestPointTo(P(3, 4, 7), V(0, 0, 1), single);
  EXPECT_EQ(single.curve(), &segment);
  expectNear(single.position(), P(3, 0, 0), 1e-12);
}

}  // namespace

namespace {

// Collects the records the recorder hands on and restores its settings afterwards.
class KvGeCurveRecording : public ::testing::Test, public KvReplayTestListener {
 protected:
  void SetUp() override {
    saved_ = ReplayManager::instance().settings();
    ReplayManager::instance().setListener(this);
  }
  void TearDown() override {
    ReplayManager::instance().setListener(nullptr);
    ReplayManager::instance().configure(saved_);
  }
  static void enable(bool on, int32_t depthMax = 1) {
    ReplayManager::Settings settings;
    settings.enabled = on;
    settings.depthMax = depthMax;
    ReplayManager::instance().configure(settings);
  }
  void inputRecord(const KvReplay::Operator& op, const std::string&) override {
    inputs.push_back(op.name().toAnsi());
    auto* join = dynamic_cast<const KvGeReplayJoinWith*>(&op);
    if (join && join->first.kind() == KvGeReplayEntityRef::kCurve3d) {
      const auto* before = static_cast<const KvGeCurve3d*>(join->first.entity3d());
      inputStartKnown = before->startPointIfBounded(inputStart);
      inputLive = join->first.entity3d();
    }
  }
  void outputRecord(const KvReplay::Operator& op, const std::string&) override {
    outputs.push_back(op.name().toAnsi());
    if (auto* closest = dynamic_cast<const KvGeReplayClosestPointTo*>(&op)) {
      // Points when the query found points, else the parameters of its result form.
      resultPoints.clear();
      parameters.clear();
      if (closest->hasPoint) {
        resultPoints.push_back(closest->ptOnThis);
        if (closest->coords == KvGeReplayClosestPointTo::kPairResult)
          resultPoints.push_back(closest->ptOnOther);
      } else {
        parameters.push_back(closest->resultParam);
        if (closest->coords != KvGeReplayClosestPointTo::kOneParam)
          parameters.push_back(closest->resultOtherParam);
      }
      methods.push_back(closest->method);
      firstResults.push_back(resultPoints.empty() ? P(1e300, 1e300, 1e300) : resultPoints[0]);
    }
    if (auto* join = dynamic_cast<const KvGeReplayJoinWith*>(&op))
      outputLive = join->joined.entity3d();
  }

  std::vector<std::string> inputs, outputs;
  std::vector<KvGePoint3d> resultPoints;
  std::vector<double> parameters;
  // Of every closest-point operation in the order they ended.
  std::vector<int32_t> methods;
  std::vector<KvGePoint3d> firstResults;
  P inputStart;
  bool inputStartKnown = false;
  const KvGeEntity3d* inputLive = nullptr;
  const KvGeEntity3d* outputLive = nullptr;

 private:
  ReplayManager::Settings saved_;
};

TEST_F(KvGeCurveRecording, RecordedQueriesAnswerAsPlainOnesAndKeepTheirResults) {
  const KvGeLineSeg3d a(P(-5, 0, 0), P(5, 0, 0));
  const KvGeLineSeg3d b(P(1, -5, 3), P(1, 5, 3));
  enable(false);
  P plainOther;
  const P plain = a.closestPointTo(b, plainOther);
  EXPECT_TRUE(inputs.empty());

  enable(true);
  P recordedOther;
  const P recorded = a.closestPointTo(b, recordedOther);
  expectNear(recorded, plain, 0.0);
  expectNear(recordedOther, plainOther, 0.0);
  ASSERT_EQ(inputs, std::vector<std::string>{"closestpoint"});
  ASSERT_EQ(outputs, std::vector<std::string>{"closestpoint"});
  ASSERT_EQ(resultPoints.size(), 2u);
  expectNear(resultPoints[0], plain, 0.0);
  expectNear(resultPoints[1], plainOther, 0.0);
  // Found at 0.6 along the first segment and halfway along the second.
  expectNear(resultPoints[0], a.evalPoint(0.6), 1e-12);
  expectNear(resultPoints[1], b.evalPoint(0.5), 1e-12);

  // The 2D two-curve form records the parameters its points-on-curve receive.
  const KvGeLineSeg2d segment(KvGePoint2d(0, 0), KvGePoint2d(10, 0));
  const KvGeLineSeg2d other(KvGePoint2d(4, 1), KvGePoint2d(4, 6));
  KvGePointOnCurve2d onSegment, onOther;
  segment.getClosestPointTo(other, onSegment, onOther);
  ASSERT_EQ(parameters.size(), 2u);
  EXPECT_EQ(parameters[0], onSegment.parameter());
  EXPECT_EQ(parameters[1], onOther.parameter());
  EXPECT_NEAR(onSegment.parameter(), 0.4, 1e-12);
  EXPECT_NEAR(onOther.parameter(), 0.0, 1e-12);
}

TEST_F(KvGeCurveRecording, CompositeNearestPointRecordsEveryComponentsQuery) {
  const KvGeCurve3dList parts{std::make_shared<KvGeLineSeg3d>(P(0, 0, 0), P(3, 0, 0)),
                              std::make_shared<KvGeLineSeg3d>(P(3, 0, 0), P(3, 4, 0)),
                              std::make_shared<KvGeLineSeg3d>(P(3, 4, 0), P(0, 4, 0))};
  const KvGeCompositeCurve3d chain(parts);
  const P query(2, 3.5, 1);
  enable(false);
  const P plain = chain.closestPointTo(query);
  EXPECT_TRUE(outputs.empty());
  // Only the chain's own query at the outermost level.
  enable(true);
  expectNear(chain.closestPointTo(query), plain, 0.0);
  ASSERT_EQ(outputs, std::vector<std::string>{"closestpoint"});
  outputs.clear();
  firstResults.clear();
  // With the operations inside recorded too, each component's query shows.
  enable(true, 2);
  const P recorded = chain.closestPointTo(query);
  expectNear(recorded, plain, 0.0);
  // The nearest of the three: the top side, at (2, 4, 0).
  expectNear(recorded, P(2, 4, 0), 1e-12);
  ASSERT_EQ(outputs, std::vector<std::string>(4, "closestpoint"));
  ASSERT_EQ(firstResults.size(), 4u);
  // The components end first, each with its own nearest point; the chain's own query last.
  expectNear(firstResults[0], P(2, 0, 0), 1e-12);
  expectNear(firstResults[1], P(3, 3.5, 0), 1e-12);
  expectNear(firstResults[2], P(2, 4, 0), 1e-12);
  expectNear(firstResults[3], recorded, 0.0);
}

TEST_F(KvGeCurveRecording, EveryClosestPointFormOfASpaceCurveIsRecorded) {
  const KvGeLineSeg3d a(P(0, 0, 0), P(10, 0, 0));
  const KvGeLineSeg3d b(P(4, -3, 2), P(4, 3, 2));
  const V down(0, 0, 1);
  enable(true);
  KvGePointOnCurve3d onA, onB;
  a.getClosestPointTo(P(6, 1, 1), onA);
  EXPECT_NEAR(onA.curveParameter(), 0.6, 1e-12);
  ASSERT_EQ(parameters, std::vector<double>{onA.curveParameter()});
  a.getClosestPointTo(b, onA, onB);
  EXPECT_NEAR(onA.curveParameter(), 0.4, 1e-12);
  EXPECT_NEAR(onB.curveParameter(), 0.5, 1e-12);
  ASSERT_EQ(parameters, (std::vector<double>{onA.curveParameter(), onB.curveParameter()}));
  const P seen = a.projClosestPointTo(P(7, 0, 5), down);
  expectNear(seen, P(7, 0, 0), 1e-12);
  expectNear(resultPoints.at(0), seen, 0.0);
  P onOther;
  const P crossing = a.projClosestPointTo(b, down, onOther);
  expectNear(crossing, P(4, 0, 0), 1e-9);
  ASSERT_EQ(resultPoints.size(), 2u);
  expectNear(resultPoints[1], onOther, 0.0);
  a.getProjClosestPointTo(P(2, 0, -4), down, onA);
  EXPECT_NEAR(onA.curveParameter(), 0.2, 1e-12);
  ASSERT_EQ(parameters, std::vector<double>{onA.curveParameter()});
  a.getProjClosestPointTo(b, down, onA, onB);
  ASSERT_EQ(parameters, (std::vector<double>{onA.curveParameter(), onB.curveParameter()}));
  EXPECT_NEAR(onA.curveParameter(), 0.4, 1e-9);
  using Cp = KvGeReplayClosestPointTo;
  EXPECT_EQ(methods,
            (std::vector<int32_t>{Cp::kGetClosestPointToPoint, Cp::kGetClosestPointToCurve,
                                  Cp::kProjClosestPointToPoint, Cp::kProjClosestPointToCurve,
                                  Cp::kGetProjClosestPointToPoint,
                                  Cp::kGetProjClosestPointToCurve}));
  EXPECT_EQ(outputs, std::vector<std::string>(6, "closestpoint"));
}

TEST_F(KvGeCurveRecording, EveryClosestPointFormOfAPlaneCurveIsRecorded) {
  using P2 = KvGePoint2d;
  const KvGeLineSeg2d a(P2(0, 0), P2(10, 0));
  const KvGeLineSeg2d b(P2(4, 1), P2(4, 6));
  enable(true);
  const P2 near = a.closestPointTo(P2(3, 2));
  EXPECT_NEAR(near.x, 3.0, 1e-12);
  P2 onOtherPoint;
  a.closestPointTo(b, onOtherPoint);
  KvGePointOnCurve2d onA, onB;
  a.getClosestPointTo(P2(7, -1), onA);
  EXPECT_NEAR(onA.parameter(), 0.7, 1e-12);
  ASSERT_EQ(parameters, std::vector<double>{onA.parameter()});
  a.getClosestPointTo(b, onA, onB);
  ASSERT_EQ(parameters, (std::vector<double>{onA.parameter(), onB.parameter()}));
  using Cp = KvGeReplayClosestPointTo;
  EXPECT_EQ(methods, (std::vector<int32_t>{Cp::kClosestPointToPoint, Cp::kClosestPointToCurve,
                                           Cp::kGetClosestPointToPoint,
                                           Cp::kGetClosestPointToCurve}));
  EXPECT_EQ(outputs, std::vector<std::string>(4, "closestpoint"));
}

TEST_F(KvGeCurveRecording, JoinRecordsTheStateBeforeAndTheLiveObjectAfter) {
  // Each curve joined by the piece that ends where it starts: the recorded input keeps the old
  // start, the live curve starts where the piece does.
  const double half = std::numbers::pi / 2;
  const struct {
    const char* name;
    std::function<std::unique_ptr<KvGeCurve3d>()> join;
    P startBefore;
    P startAfter;
  } cases[] = {
      {"segment",
       [] {
         auto segment = std::make_unique<KvGeLineSeg3d>(P(0, 0, 0), P(2, 0, 0));
         segment->joinWith(KvGeLineSeg3d(P(-1, 0, 0), P(0, 0, 0)));
         return segment;
       },
       P(0, 0, 0), P(-1, 0, 0)},
      {"circular arc",
       [half] {
         auto arc =
             std::make_unique<KvGeCircArc3d>(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 1.0, 0.0, half);
         arc->joinWith(KvGeCircArc3d(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 1.0, half, 2 * half));
         return arc;
       },
       P(1, 0, 0), P(1, 0, 0)},
      {"elliptical arc",
       [half] {
         auto arc = std::make_unique<KvGeEllipArc3d>(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 2.0, 1.0,
                                                     0.0, half);
         arc->joinWith(
             KvGeEllipArc3d(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 2.0, 1.0, half, 2 * half));
         return arc;
       },
       P(2, 0, 0), P(2, 0, 0)},
  };
  enable(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    inputs.clear();
    outputs.clear();
    inputStartKnown = false;
    const std::unique_ptr<KvGeCurve3d> joined = c.join();
    ASSERT_EQ(inputs, std::vector<std::string>{"joinwith"});
    ASSERT_EQ(outputs, std::vector<std::string>{"joinwith"});
    ASSERT_TRUE(inputStartKnown);
    expectNear(inputStart, c.startBefore);
    EXPECT_NE(inputLive, joined.get());
    EXPECT_EQ(outputLive, joined.get());
    P start;
    ASSERT_TRUE(joined->startPointIfBounded(start));
    expectNear(start, c.startAfter);
  }
}

// The bilinear patch over [x0, x0 + 1] by [0, 1] in the plane z = 0, u along x.
KvGeNurbSurface flatPatch(double x0) {
  const double knots[] = {0, 0, 1, 1};
  KvArray<KvGePoint3d> points;
  for (const P& p : {P(x0, 0, 0), P(x0, 1, 0), P(x0 + 1, 0, 0), P(x0 + 1, 1, 0)})
    points.pushBack(p);
  return KvGeNurbSurface(1, 1, 0, 0, 2, 2, points, KvArray<double>(),
                         KvGeKnotSequence(4, knots, 1e-9), KvGeKnotSequence(4, knots, 1e-9));
}

TEST_F(KvGeCurveRecording, ASurfaceJoinIsRecordedOnlyWhenItSucceeds) {
  enable(true);
  KvGeNurbSurface left = flatPatch(0);
  left.joinWith(flatPatch(1), 2, 1, KvGeTolerance{1e-9, 1e-9});
  EXPECT_EQ(outputs, std::vector<std::string>{"joinwith"});
  EXPECT_EQ(outputLive, &left);
  // A side along u with one along v: no join, begun but never ended.
  inputs.clear();
  outputs.clear();
  KvGeNurbSurface other = flatPatch(0);
  EXPECT_THROW(other.joinWith(flatPatch(1), 2, 3, KvGeTolerance{1e-9, 1e-9}), KvError);
  EXPECT_EQ(inputs, std::vector<std::string>{"joinwith"});
  EXPECT_EQ(outputs, std::vector<std::string>{});
}

TEST_F(KvGeCurveRecording, ArcJoinsGrowTheArcByThePieceThatFollows) {
  // The joined arc runs over both pieces, recorded or not.
  const double half = std::numbers::pi / 2;
  for (const bool recorded : {false, true}) {
    SCOPED_TRACE(recorded);
    enable(recorded);
    KvGeCircArc3d circle(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 1.0, 0.0, half);
    circle.joinWith(KvGeCircArc3d(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 1.0, half, 2 * half));
    EXPECT_NEAR(circle.endAngle() - circle.startAngle(), 2 * half, 1e-12);
    KvGeEllipArc3d ellipse(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 2.0, 1.0, 0.0, half);
    ellipse.joinWith(KvGeEllipArc3d(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 2.0, 1.0, half, 2 * half));
    EXPECT_NEAR(ellipse.endAngle() - ellipse.startAngle(), 2 * half, 1e-12);
    EXPECT_EQ(outputs.size(), recorded ? 2u : 0u);
  }
}

}  // namespace

}  // namespace kvgecurvejoinprojecttest
