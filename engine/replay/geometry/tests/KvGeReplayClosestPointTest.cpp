// "closestpoint" records: the input keys each method writes in their order, the input read back
// into an operator of its own, the output keys of each result form, and names of no method.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeJsonSerializer.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGeReplayCodecs.h"
#include "KvGeReplayOperators.h"
#include "KvJsonData.h"
#include "KvReplayManager.h"

namespace kvgereplayclosestpointtest {

namespace {

std::vector<std::string> closestKeysOf(KvJsonData::JNode* node) {
  std::vector<std::string> keys;
  for (KvJsonData::JProperty* p = node->first(); p; p = node->after(p))
    keys.push_back(p->name() ? p->name() : "");
  return keys;
}

KvResult closestErrorCode(const KvError& e) {
  const auto& previous = e.context()->previous();
  return previous ? previous->resultCode() : e.resultCode();
}

class ClosestPointRecords : public ::testing::Test {
 protected:
  void SetUp() override { ReplayManager::instance().addCodecs(kvGeReplayOperatorCodecs); }

  std::unique_ptr<KvGeReplayClosestPointTo> query(const char* method, bool withOther) {
    return std::unique_ptr<KvGeReplayClosestPointTo>(KvGeReplayClosestPointTo::forCurve3d(
        circle, withOther ? &segment : nullptr, withOther ? nullptr : &point, &direction,
        KvGeTolerance{1e-7, 1e-5}, KvGeReplayClosestPointTo::kPointResult, method));
  }

  std::unique_ptr<KvGeReplayClosestPointTo> readBack(const KvGeReplayClosestPointTo& op) {
    KvJsonData::JNode* input = op.writeInput(file);
    EXPECT_NE(input, nullptr);
    const KvReplay::OperatorCodec* codec =
        KvReplay::findCodec(kvGeReplayOperatorCodecs, "closestpoint");
    EXPECT_NE(codec, nullptr);
    std::unique_ptr<KvReplay::Operator> made(codec->create());
    made->readInput(input);
    return std::unique_ptr<KvGeReplayClosestPointTo>(
        static_cast<KvGeReplayClosestPointTo*>(made.release()));
  }

  const KvGeCircArc3d circle{KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), 2.0};
  const KvGeLineSeg3d segment{KvGePoint3d(5, -1, 0), KvGePoint3d(5, 1, 3)};
  const KvGePoint3d point{3, 1, 2};
  const KvGeVector3d direction{0, 0, 1};
  KvJsonData::JFile file;
};

}  // namespace

TEST_F(ClosestPointRecords, EachMethodWritesTheInputsItUsesInOrder) {
  struct Row {
    const char* method;
    bool withOther;
    bool thisIvNull, otherIvNull;
    std::vector<std::string> keys;
  };
  const Row rows[] = {
      {"closestPointToPoint", false, false, false, {"method", "this", "point", "tolerance"}},
      {"getClosestPointToCurve", true, false, false, {"method", "this", "other", "tolerance"}},
      {"projClosestPointToPoint",
       false,
       false,
       false,
       {"method", "this", "point", "projDir", "tolerance"}},
      {"getProjClosestPointToCurve",
       true,
       false,
       false,
       {"method", "this", "other", "projDir", "tolerance"}},
      {"getLocalClosestPointsPoint",
       false,
       false,
       false,
       {"method", "this", "point", "thisParam", "thisIvNull", "thisInterval", "tolerance"}},
      {"getLocalClosestPointsCurve",
       true,
       true,
       true,
       {"method", "this", "other", "thisParam", "thisIvNull", "otherParam", "otherIvNull",
        "tolerance"}},
      {"getLocalClosestPointsCurve",
       true,
       true,
       false,
       {"method", "this", "other", "thisParam", "thisIvNull", "otherParam", "otherIvNull",
        "otherInterval", "tolerance"}},
  };
  for (const Row& row : rows) {
    auto op = query(row.method, row.withOther);
    op->thisIvNull = row.thisIvNull;
    op->otherIvNull = row.otherIvNull;
    KvJsonData::JNode* input = op->writeInput(file);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(closestKeysOf(input), row.keys) << row.method;
    KvJsonData::Reader r(input);
    EXPECT_EQ(std::string(r.getString("method").toAnsi()), row.method);
  }
}

TEST_F(ClosestPointRecords, ALocalCurveQueryReadsBackWhole) {
  auto op = query("getLocalClosestPointsCurve", true);
  op->thisHint = 0.75;
  op->otherHint = 0.25;
  op->thisInterval = KvGeParamInterval(0.5, 1.5, 1e-9);
  op->otherIvNull = true;
  auto back = readBack(*op);
  EXPECT_EQ(back->methodValue(), 11);
  EXPECT_EQ(back->object.kind(), KvGeReplayOperand::kCurve3d);
  EXPECT_TRUE(back->object.owns());
  EXPECT_EQ(back->other.kind(), KvGeReplayOperand::kCurve3d);
  EXPECT_DOUBLE_EQ(back->thisHint, 0.75);
  EXPECT_DOUBLE_EQ(back->otherHint, 0.25);
  EXPECT_FALSE(back->thisIvNull);
  EXPECT_TRUE(back->otherIvNull);
  EXPECT_TRUE(back->thisInterval.equals(KvGeParamInterval(0.5, 1.5)));
  EXPECT_EQ(back->tolerance.equalPoint, 1e-5);
  EXPECT_EQ(back->tolerance.equalVector, 1e-7);
  // The curves read back are the ones written: the same points at the same parameters.
  const auto* circleBack = static_cast<const KvGeCurve3d*>(back->object.entity3d());
  const auto* segmentBack = static_cast<const KvGeCurve3d*>(back->other.entity3d());
  for (double t : {0.0, 0.4, 1.0}) {
    EXPECT_LT(circleBack->evalPoint(t).distanceTo(circle.evalPoint(t)), 1e-12) << t;
    EXPECT_LT(segmentBack->evalPoint(t).distanceTo(segment.evalPoint(t)), 1e-12) << t;
  }
}

TEST_F(ClosestPointRecords, APointQueryAlongADirectionReadsBackItsPointAndDirection) {
  auto op = query("getProjClosestPointToPoint", false);
  auto back = readBack(*op);
  EXPECT_EQ(back->methodValue(), 5);
  ASSERT_TRUE(back->point.has_value());
  EXPECT_EQ(*back->point, point);
  ASSERT_TRUE(back->direction.has_value());
  EXPECT_EQ((*back->direction - direction).length(), 0.0);
  EXPECT_EQ(back->other.kind(), KvGeReplayOperand::kEmpty);
}

TEST_F(ClosestPointRecords, EachResultFormWritesItsOwnKeys) {
  struct Row {
    const char* method;
    std::vector<KvGePoint3d> points;
    std::vector<double> parameters;
    bool surfacePair;
    std::vector<std::string> keys;
  };
  const Row rows[] = {
      {"closestPointToPoint",
       {KvGePoint3d(2, 0, 0)},
       {},
       false,
       {"hasPoint", "coords", "ptOnThis"}},
      {"closestPointToCurve",
       {KvGePoint3d(2, 0, 0), KvGePoint3d(5, 0, 1.5)},
       {},
       false,
       {"hasPoint", "coords", "ptOnThis", "ptOnOther"}},
      {"getClosestPointToPoint", {}, {0.3}, false, {"param"}},
      {"getClosestPointToCurve", {}, {0.3, 0.6}, false, {"coords", "thisParam", "otherParam"}},
      {"getClosestPointToPoint", {}, {}, true, {"coords", "param"}},
  };
  for (const Row& row : rows) {
    auto op = query(row.method, false);
    for (const KvGePoint3d& p : row.points)
      op->addResultPoint(p);
    if (row.parameters.size() == 1) op->setParameters(row.parameters[0]);
    if (row.parameters.size() == 2) op->setParameters(row.parameters[0], row.parameters[1]);
    if (row.surfacePair) op->setUv(KvGePoint2d(0.125, 0.5));
    KvJsonData::JNode* output = op->writeOutput(file, false);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(closestKeysOf(output), row.keys) << row.method;
    KvJsonData::Reader r(output);
    KvGeJsonDeserializer in(r);
    if (!row.points.empty()) {
      EXPECT_TRUE(r.getBool("hasPoint"));
      EXPECT_EQ(r.getInt("coords"), int32_t(row.points.size()));
      KvGePoint3d first;
      in.readPoint3d("ptOnThis", first);
      EXPECT_EQ(first, row.points[0]);
    } else if (row.parameters.size() == 1) {
      EXPECT_DOUBLE_EQ(r.getNumber("param"), row.parameters[0]);
    } else if (row.parameters.size() == 2) {
      EXPECT_EQ(r.getInt("coords"), 1);
      EXPECT_DOUBLE_EQ(r.getNumber("otherParam"), row.parameters[1]);
    } else {
      EXPECT_EQ(r.getInt("coords"), 2);
      KvGePoint2d uv;
      in.readPoint2d("param", uv);
      EXPECT_EQ(uv, KvGePoint2d(0.125, 0.5));
    }
  }
}

TEST_F(ClosestPointRecords, ANameOfNoMethodReadsBackAndIsLeftUnchecked) {
  auto op = query("closestPointToNothing", false);
  auto back = readBack(*op);
  EXPECT_EQ(back->methodValue(), -1);
  EXPECT_EQ(std::string(back->method.toAnsi()), "closestPointToNothing");
  const KvReplay::Verdict verdict = back->validate();
  EXPECT_TRUE(verdict.ok);
  EXPECT_EQ(std::string(verdict.message.toAnsi()), "eNotInitializedYet");
}

TEST_F(ClosestPointRecords, RunRepeatsEach3dCurveQuery) {
  // The circle of radius 2 about the z axis: nearest to (6, 0, 5) is (2, 0, 0); nearest to the
  // segment x = 5 is the pair (2, 0, 0), (5, 0, 0).
  const KvGePoint3d far(6, 0, 5);
  const KvGeLineSeg3d upright(KvGePoint3d(5, -1, 0), KvGePoint3d(5, 1, 0));
  const KvGePoint3d onCircle(2, 0, 0), onUpright(5, 0, 0);
  struct Row {
    const char* method;
    bool withOther;
  };
  const Row rows[] = {{"closestPointToPoint", false},        {"getClosestPointToPoint", false},
                      {"getLocalClosestPointsPoint", false}, {"closestPointToCurve", true},
                      {"getClosestPointToCurve", true},      {"getLocalClosestPointsCurve", true}};
  for (const Row& row : rows) {
    std::unique_ptr<KvGeReplayClosestPointTo> op(KvGeReplayClosestPointTo::forCurve3d(
        circle, row.withOther ? &upright : nullptr, row.withOther ? nullptr : &far, nullptr,
        kvgeDefaultTolerance, KvGeReplayClosestPointTo::kPointResult, row.method));
    op->thisHint = 0.2;
    op->otherHint = 0.4;
    op->run();
    KvGePoint3d first, second;
    if (!op->resultPoints.empty()) {
      ASSERT_EQ(op->resultPoints.size(), row.withOther ? 2u : 1u) << row.method;
      first = op->resultPoints[0];
      if (row.withOther) second = op->resultPoints[1];
    } else {
      ASSERT_EQ(op->parameters.size(), row.withOther ? 2u : 1u) << row.method;
      first = circle.evalPoint(op->parameters[0]);
      if (row.withOther) second = upright.evalPoint(op->parameters[1]);
    }
    EXPECT_LT(first.distanceTo(onCircle), 1e-6) << row.method;
    if (row.withOther) EXPECT_LT(second.distanceTo(onUpright), 1e-6) << row.method;
    const KvReplay::Verdict verdict = op->validate();
    EXPECT_TRUE(verdict.ok) << row.method << ": " << std::string(verdict.message.toAnsi());
  }
}

TEST_F(ClosestPointRecords, RunOnA2dCurveLiftsItsPointAndIsNotChecked) {
  const KvGeLineSeg2d flat(KvGePoint2d(0, 0), KvGePoint2d(10, 0));
  const KvGePoint2d query(3, 4);
  std::unique_ptr<KvGeReplayClosestPointTo> op(KvGeReplayClosestPointTo::forCurve2d(
      flat, nullptr, &query, kvgeDefaultTolerance, KvGeReplayClosestPointTo::kPointResult,
      "closestPointToPoint"));
  op->run();
  ASSERT_EQ(op->resultPoints.size(), 1u);
  EXPECT_LT(op->resultPoints[0].distanceTo(KvGePoint3d(3, 0, 0)), 1e-9);
  EXPECT_EQ(op->resultPoints[0].z, 0.0);
  const KvReplay::Verdict verdict = op->validate();
  EXPECT_TRUE(verdict.ok);
  EXPECT_EQ(std::string(verdict.message.toAnsi()), "eNotInitializedYet");

  // Along a direction there is no 2D query: refused, but only when there is a curve to ask.
  std::unique_ptr<KvGeReplayClosestPointTo> along(KvGeReplayClosestPointTo::forCurve2d(
      flat, nullptr, &query, kvgeDefaultTolerance, KvGeReplayClosestPointTo::kPointResult,
      "projClosestPointToPoint"));
  try {
    along->run();
    ADD_FAILURE() << "a 2D query along a direction ran";
  } catch (const KvError& e) {
    EXPECT_EQ(closestErrorCode(e), eNotInitializedYet);
  }
  KvGeReplayClosestPointTo empty;
  empty.method = KvString(u"projClosestPointToPoint");
  EXPECT_NO_THROW(empty.run());
  EXPECT_TRUE(empty.resultPoints.empty());
}

TEST_F(ClosestPointRecords, RunOnASurfaceAnswersPointQueriesOnly) {
  const KvGePlane plane(KvGePoint3d(1, 1, 0), KvGeVector3d(2, 0, 0), KvGeVector3d(0, 4, 0));
  const KvGePoint3d query(5, 9, -3);
  std::unique_ptr<KvGeReplayClosestPointTo> op(
      KvGeReplayClosestPointTo::forSurface(plane, query, kvgeDefaultTolerance, 0));
  op->method = KvString(u"closestPointToPoint");
  op->run();
  ASSERT_EQ(op->resultPoints.size(), 1u);
  EXPECT_LT(op->resultPoints[0].distanceTo(KvGePoint3d(5, 9, 0)), 1e-9);

  op->method = KvString(u"getClosestPointToPoint");
  op->run();
  EXPECT_TRUE(op->resultPoints.empty()) << "outputs are reset before each run";
  ASSERT_TRUE(op->uv.has_value());
  EXPECT_LT(plane.evalPoint(*op->uv).distanceTo(KvGePoint3d(5, 9, 0)), 1e-9);

  for (const char16_t* method : {u"closestPointToCurve", u"getLocalClosestPointsPoint"}) {
    op->method = KvString(method);
    try {
      op->run();
      ADD_FAILURE() << "a surface ran a curve-only query";
    } catch (const KvError& e) {
      EXPECT_EQ(closestErrorCode(e), eNotInitializedYet);
    }
  }
}

TEST_F(ClosestPointRecords, AReadBackQueryReplaysToTheRecordedOutput) {
  const KvGeLineSeg3d upright(KvGePoint3d(5, -1, 0), KvGePoint3d(5, 1, 0));
  std::unique_ptr<KvGeReplayClosestPointTo> op(KvGeReplayClosestPointTo::forCurve3d(
      circle, &upright, nullptr, nullptr, kvgeDefaultTolerance,
      KvGeReplayClosestPointTo::kPointOnResult, "getClosestPointToCurve"));
  op->run();
  auto back = readBack(*op);
  back->run();
  ASSERT_EQ(back->parameters.size(), 2u);
  EXPECT_NEAR(back->parameters[0], op->parameters[0], 1e-12);
  EXPECT_NEAR(back->parameters[1], op->parameters[1], 1e-12);
  EXPECT_TRUE(back->validate().ok);
}

}  // namespace kvgereplayclosestpointtest
