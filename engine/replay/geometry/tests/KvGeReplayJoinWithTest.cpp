// "joinwith" records: the curve before the join and after it, the 2D join's zero tolerance, the
// sides of a surface join by name, the replay of a join from its record, and the sampling checks
// in both directions with their counts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurve3d.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGePoint3d.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbSurface.h"
#include "KvGePlane.h"
#include "KvGeReplayCodecs.h"
#include "KvGeReplayOperators.h"
#include "KvJsonData.h"
#include "KvReplayManager.h"

namespace kvgereplayjoinwithtest {

namespace {

std::vector<std::string> joinKeysOf(KvJsonData::JNode* node) {
  std::vector<std::string> keys;
  for (KvJsonData::JProperty* p = node->first(); p; p = node->after(p))
    keys.push_back(p->name() ? p->name() : "");
  return keys;
}

KvResult joinErrorCode(const KvError& e) {
  const auto& previous = e.context()->previous();
  return previous ? previous->resultCode() : e.resultCode();
}

KvGeNurbCurve2d nurbLine2d(const KvGePoint2d& a, const KvGePoint2d& b) {
  const double knots[] = {0, 0, 1, 1};
  KvArray<KvGePoint2d> points;
  points.pushBack(a);
  points.pushBack(b);
  return KvGeNurbCurve2d(1, KvGeKnotSequence(4, knots, 1e-9), points);
}

class JoinRecords : public ::testing::Test {
 protected:
  void SetUp() override { ReplayManager::instance().addCodecs(kvGeReplayOperatorCodecs); }

  std::unique_ptr<KvGeReplayJoinWith> readBack(const KvGeReplayJoinWith& op) {
    auto made = std::make_unique<KvGeReplayJoinWith>();
    made->readInput(op.writeInput(file));
    return made;
  }

  KvJsonData::JFile file;
};

}  // namespace

TEST_F(JoinRecords, ARecorded3dJoinKeepsTheCurveBeforeAndAfterAndReplaysToTheSame) {
  KvGeLineSeg3d live(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
  const KvGeLineSeg3d other(KvGePoint3d(1, 0, 0), KvGePoint3d(2, 0, 0));
  const KvGeTolerance tol{1e-8, 1e-8};
  // As the site records it: a copy first, the join on the live curve, the live curve as result.
  std::unique_ptr<KvGeReplayJoinWith> op(KvGeReplayJoinWith::createCurve3d(live, other, tol));
  live.joinWith(other, tol);
  op->joined.setCurve3d(&live, false);

  KvJsonData::JNode* input = op->writeInput(file);
  EXPECT_EQ(joinKeysOf(input), (std::vector<std::string>{"first", "second", "tolerance"}));
  EXPECT_EQ(joinKeysOf(op->writeOutput(file, false)), (std::vector<std::string>{"joined"}));
  const KvReplay::Verdict recorded = op->validate();
  EXPECT_TRUE(recorded.ok) << recorded.message.toAnsi();
  EXPECT_TRUE(recorded.message.isEmpty());

  std::unique_ptr<KvGeReplayJoinWith> replay = readBack(*op);
  const auto* before = static_cast<const KvGeCurve3d*>(replay->first.entity3d());
  KvGePoint3d end;
  ASSERT_TRUE(before->endPointIfBounded(end));
  EXPECT_LT(end.distanceTo(KvGePoint3d(1, 0, 0)), 1e-12) << "first is the curve before the join";
  EXPECT_EQ(replay->tolerance.equalPoint, 1e-8);
  EXPECT_FALSE(replay->sidesSpecified);
  replay->run();
  ASSERT_EQ(replay->joined.kind(), KvGeReplayEntityRef::kCurve3d);
  EXPECT_TRUE(replay->joined.owns());
  const auto* after = static_cast<const KvGeCurve3d*>(replay->joined.entity3d());
  ASSERT_TRUE(after->endPointIfBounded(end));
  EXPECT_LT(end.distanceTo(KvGePoint3d(2, 0, 0)), 1e-9);
  // The replay joined a copy: first is as it was.
  ASSERT_TRUE(before->endPointIfBounded(end));
  EXPECT_LT(end.distanceTo(KvGePoint3d(1, 0, 0)), 1e-12);
  EXPECT_TRUE(replay->validate().ok);
}

TEST_F(JoinRecords, TheReplayJoinsAtTheRecordedTolerance) {
  // Ends 1e-6 apart meet within 1e-5 but not within 1e-8.
  const KvGeLineSeg3d a(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
  const KvGeLineSeg3d b(KvGePoint3d(1 + 1e-6, 0, 0), KvGePoint3d(2, 0, 0));
  std::unique_ptr<KvGeReplayJoinWith> loose(
      KvGeReplayJoinWith::createCurve3d(a, b, KvGeTolerance{1e-5, 1e-5}));
  std::unique_ptr<KvGeReplayJoinWith> replay = readBack(*loose);
  EXPECT_EQ(replay->tolerance.equalPoint, 1e-5);
  replay->run();
  KvGePoint3d end;
  ASSERT_TRUE(static_cast<const KvGeCurve3d*>(replay->joined.entity3d())->endPointIfBounded(end));
  EXPECT_LT(end.distanceTo(KvGePoint3d(2, 0, 0)), 1e-9);

  std::unique_ptr<KvGeReplayJoinWith> tight(
      KvGeReplayJoinWith::createCurve3d(a, b, KvGeTolerance{1e-8, 1e-8}));
  EXPECT_THROW(readBack(*tight)->run(), KvError);
}

TEST_F(JoinRecords, A2dNurbsJoinWritesAZeroToleranceAndNoSides) {
  const KvGeNurbCurve2d a = nurbLine2d(KvGePoint2d(0, 0), KvGePoint2d(1, 1));
  const KvGeNurbCurve2d b = nurbLine2d(KvGePoint2d(1, 1), KvGePoint2d(2, 2));
  std::unique_ptr<KvGeReplayJoinWith> op(KvGeReplayJoinWith::createCurve2d(a, b));
  KvJsonData::JNode* input = op->writeInput(file);
  EXPECT_EQ(joinKeysOf(input), (std::vector<std::string>{"first", "second", "tolerance"}));
  std::unique_ptr<KvGeReplayJoinWith> replay = readBack(*op);
  EXPECT_EQ(replay->tolerance.equalPoint, 0.0);
  EXPECT_EQ(replay->tolerance.equalVector, 0.0);
  EXPECT_EQ(replay->first.kind(), KvGeReplayEntityRef::kCurve2d);
  replay->run();
  ASSERT_EQ(replay->joined.kind(), KvGeReplayEntityRef::kCurve2d);
  KvGePoint2d end;
  ASSERT_TRUE(static_cast<const KvGeCurve2d*>(replay->joined.entity2d())->endPointIfBounded(end));
  EXPECT_LT(end.distanceTo(KvGePoint2d(2, 2)), 1e-9);
}

TEST_F(JoinRecords, ASurfaceJoinWritesItsSidesByName) {
  const KvGePlane left(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  const KvGePlane right(KvGePoint3d(5, 0, 0), KvGeVector3d(0, 0, 1));
  std::unique_ptr<KvGeReplayJoinWith> op(
      KvGeReplayJoinWith::createSurface(left, right, KvGeTolerance{1e-6, 1e-6}, 2, 1));
  KvJsonData::JNode* input = op->writeInput(file);
  EXPECT_EQ(joinKeysOf(input), (std::vector<std::string>{"first", "second", "sidesSpecified",
                                                         "firstSide", "secondSide", "tolerance"}));
  KvJsonData::Reader r(input);
  EXPECT_TRUE(r.getBool("sidesSpecified"));
  EXPECT_EQ(r.getString("firstSide"), KvString(u"kUpperU"));
  EXPECT_EQ(r.getString("secondSide"), KvString(u"kLowerU"));
  std::unique_ptr<KvGeReplayJoinWith> replay = readBack(*op);
  EXPECT_TRUE(replay->sidesSpecified);
  EXPECT_EQ(replay->firstSide, 2);
  EXPECT_EQ(replay->secondSide, 1);
  EXPECT_EQ(replay->tolerance.equalPoint, 1e-6);
  // Planes are no NURBS surfaces: nothing to join them with.
  try {
    replay->run();
    ADD_FAILURE() << "planes were joined";
  } catch (const KvError& e) {
    EXPECT_EQ(joinErrorCode(e), eNotInitializedYet);
  }
  // Their envelopes are unbounded: no samples, so no misses.
  replay->joined.setSurface(&left, false);
  const KvReplay::Verdict verdict = replay->validate();
  EXPECT_TRUE(verdict.ok) << verdict.message.toAnsi();
}

TEST_F(JoinRecords, CurvesOfDifferentKindsAreNotJoined) {
  const KvGeLineSeg3d segment(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
  const KvGeCircArc3d arc(KvGePoint3d(1, 1, 0), KvGeVector3d(0, 0, 1), 1.0);
  std::unique_ptr<KvGeReplayJoinWith> op(
      KvGeReplayJoinWith::createCurve3d(segment, arc, KvGeTolerance{}));
  try {
    op->run();
    ADD_FAILURE() << "a segment was joined with an arc";
  } catch (const KvError& e) {
    EXPECT_EQ(joinErrorCode(e), eWrongObjectType);
  }
  KvGeReplayJoinWith empty;
  EXPECT_THROW(empty.run(), KvError);
  empty.joined.setCurve3d(nullptr, false);
  EXPECT_THROW(empty.validate(), KvError) << "first holds nothing";
}

TEST_F(JoinRecords, MissesAreCountedInBothDirections) {
  const KvGeLineSeg3d a(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
  const KvGeLineSeg3d b(KvGePoint3d(1, 0, 0), KvGePoint3d(2, 0, 0));
  KvGeReplayJoinWith op;
  op.first.setCurve3d(&a, false);
  op.second.setCurve3d(&b, false);
  // Too short: of b's 20 samples at x = 1 + k / 19 those above 1.5 (k = 10..19) are off it.
  const KvGeLineSeg3d shortJoin(KvGePoint3d(0, 0, 0), KvGePoint3d(1.5, 0, 0));
  op.joined.setCurve3d(&shortJoin, false);
  KvReplay::Verdict verdict = op.validate();
  EXPECT_FALSE(verdict.ok);
  EXPECT_EQ(verdict.message,
            KvString(u"10/40 points from the input objects do not lie on the resulting object."));
  // Too long: of its 20 samples at x = 3k / 19 those above 2 (k = 13..19) are on neither input.
  const KvGeLineSeg3d longJoin(KvGePoint3d(0, 0, 0), KvGePoint3d(3, 0, 0));
  op.joined.setCurve3d(&longJoin, false);
  verdict = op.validate();
  EXPECT_FALSE(verdict.ok);
  EXPECT_EQ(verdict.message,
            KvString(u"7/20 points from the resulting object do not lie on the input objects."));
  // Another kind of result, or another family.
  const KvGeCircArc3d arc(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), 1.0);
  op.joined.setCurve3d(&arc, false);
  EXPECT_EQ(op.validate().message, KvString(u"Geometry types mismatch"));
  const KvGeLineSeg2d flat(KvGePoint2d(0, 0), KvGePoint2d(2, 0));
  op.joined.setCurve2d(&flat, false);
  EXPECT_EQ(op.validate().message, KvString(u"Geometry types mismatch"));
}

// Joins the replay refuses, by the kind of their objects: each with its error code.
struct RefusedJoin {
  const char* name;
  void (*fill)(KvGeReplayJoinWith& op);
  KvResult code;
};

const KvGeLineSeg2d kSegment2d(KvGePoint2d(0, 0), KvGePoint2d(1, 0));
const KvGeLineSeg2d kNextSegment2d(KvGePoint2d(1, 0), KvGePoint2d(2, 0));
const KvGeLineSeg3d kSegment3d(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
const KvGeLine3d kLine3d(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0));
const KvGeLine3d kOtherLine3d(KvGePoint3d(0, 1, 0), KvGeVector3d(1, 0, 0));

class RefusedJoins : public ::testing::TestWithParam<RefusedJoin> {};

TEST_P(RefusedJoins, RaiseTheirCode) {
  KvGeReplayJoinWith op;
  GetParam().fill(op);
  try {
    op.run();
    ADD_FAILURE() << "joined";
  } catch (const KvError& e) {
    EXPECT_EQ(joinErrorCode(e), GetParam().code);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RefusedJoins,
    ::testing::Values(
        RefusedJoin{"TwoDSegmentsAreNoNurbsCurves",
                    [](KvGeReplayJoinWith& op) {
                      op.first.setCurve2d(&kSegment2d, false);
                      op.second.setCurve2d(&kNextSegment2d, false);
                    },
                    eNotInitializedYet},
        RefusedJoin{"ATwoDNurbsCurveWithAThreeDCurve",
                    [](KvGeReplayJoinWith& op) {
                      static const KvGeNurbCurve2d nurb =
                          nurbLine2d(KvGePoint2d(0, 0), KvGePoint2d(1, 0));
                      op.first.setCurve2d(&nurb, false);
                      op.second.setCurve3d(&kSegment3d, false);
                    },
                    eNotInitializedYet},
        RefusedJoin{"UnboundedLinesHaveNoJoin",
                    [](KvGeReplayJoinWith& op) {
                      op.first.setCurve3d(&kLine3d, false);
                      op.second.setCurve3d(&kOtherLine3d, false);
                    },
                    eWrongObjectType},
        RefusedJoin{"AThreeDSegmentWithATwoDSegment",
                    [](KvGeReplayJoinWith& op) {
                      op.first.setCurve3d(&kSegment3d, false);
                      op.second.setCurve2d(&kSegment2d, false);
                    },
                    eWrongObjectType}),
    [](const ::testing::TestParamInfo<RefusedJoin>& info) {
      return std::string(info.param.name);
    });

TEST_F(JoinRecords, TwoDMissesAreCountedInBothDirections) {
  const KvGeNurbCurve2d a = nurbLine2d(KvGePoint2d(0, 0), KvGePoint2d(1, 0));
  const KvGeNurbCurve2d b = nurbLine2d(KvGePoint2d(1, 0), KvGePoint2d(2, 0));
  KvGeReplayJoinWith op;
  op.tolerance = KvGeTolerance{1e-10, 1e-10};
  op.first.setCurve2d(&a, false);
  op.second.setCurve2d(&b, false);
  const KvGeNurbCurve2d whole = nurbLine2d(KvGePoint2d(0, 0), KvGePoint2d(2, 0));
  op.joined.setCurve2d(&whole, false);
  KvReplay::Verdict verdict = op.validate();
  EXPECT_TRUE(verdict.ok) << verdict.message.toAnsi();
  // As in 3D: b's samples above x = 1.5 are off a join that stops there.
  const KvGeNurbCurve2d shortJoin = nurbLine2d(KvGePoint2d(0, 0), KvGePoint2d(1.5, 0));
  op.joined.setCurve2d(&shortJoin, false);
  verdict = op.validate();
  EXPECT_EQ(verdict.message,
            KvString(u"10/40 points from the input objects do not lie on the resulting object."));
  // A second object of another kind than first.
  op.joined.setCurve2d(&whole, false);
  op.second.setCurve2d(&kNextSegment2d, false);
  EXPECT_EQ(op.validate().message, KvString(u"Geometry types mismatch"));
}

// The bilinear patch over [x0, x0 + 1] by [0, 1] in the plane z = 0, u along x.
KvGeNurbSurface flatPatch(double x0) {
  const double knots[] = {0, 0, 1, 1};
  KvArray<KvGePoint3d> points;
  for (const KvGePoint3d& p : {KvGePoint3d(x0, 0, 0), KvGePoint3d(x0, 1, 0),
                               KvGePoint3d(x0 + 1, 0, 0), KvGePoint3d(x0 + 1, 1, 0)})
    points.pushBack(p);
  return KvGeNurbSurface(1, 1, 0, 0, 2, 2, points, KvArray<double>(),
                         KvGeKnotSequence(4, knots, 1e-9), KvGeKnotSequence(4, knots, 1e-9));
}

TEST_F(JoinRecords, NurbsSurfacesJoinOnlyBySidesAndAreSampledOverTheirPatches) {
  const KvGeNurbSurface left = flatPatch(0);
  const KvGeNurbSurface right = flatPatch(1);
  std::unique_ptr<KvGeReplayJoinWith> op(
      KvGeReplayJoinWith::createSurface(left, right, KvGeTolerance{1e-9, 1e-9}, 2, 1));
  op->sidesSpecified = false;
  try {
    op->run();
    ADD_FAILURE() << "joined without sides";
  } catch (const KvError& e) {
    EXPECT_EQ(joinErrorCode(e), eNotInitializedYet);
  }
  op->sidesSpecified = true;
  op->run();
  ASSERT_EQ(op->joined.kind(), KvGeReplayEntityRef::kSurface);
  KvReplay::Verdict verdict = op->validate();
  EXPECT_TRUE(verdict.ok) << verdict.message.toAnsi();
  // Taken for the join, the left patch misses the right one's 20 by 20 samples but for its
  // column at x = 1.
  op->joined.setSurface(&left, false);
  verdict = op->validate();
  EXPECT_EQ(verdict.message,
            KvString(u"380/800 points from the input objects do not lie on the resulting object."));
}

}  // namespace kvgereplayjoinwithtest
