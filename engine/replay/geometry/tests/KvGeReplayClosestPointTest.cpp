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

using Cp = KvGeReplayClosestPointTo;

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

  // The query of that method on the circle, to the segment or the point, along the direction.
  std::unique_ptr<Cp> query(int32_t method, bool withOther) {
    const KvGeTolerance tol{1e-7, 1e-5};
    std::unique_ptr<Cp> op(withOther ? Cp::createCurve3dProjCurve(circle, segment, direction,
                                                                  false, tol)
                                     : Cp::createCurve3dProjPoint(circle, point, direction,
                                                                  false, tol));
    op->method = method;
    return op;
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
    int32_t value;
    const char* method;
    bool withOther;
    bool thisIvNull, otherIvNull;
    std::vector<std::string> keys;
  };
  const Row rows[] = {
      {Cp::kClosestPointToPoint,
       "closestPointToPoint",
       false,
       false,
       false,
       {"method", "this", "point", "tolerance"}},
      {Cp::kGetClosestPointToCurve,
       "getClosestPointToCurve",
       true,
       false,
       false,
       {"method", "this", "other", "tolerance"}},
      {Cp::kProjClosestPointToPoint,
       "projClosestPointToPoint",
       false,
       false,
       false,
       {"method", "this", "point", "projDir", "tolerance"}},
      {Cp::kGetProjClosestPointToCurve,
       "getProjClosestPointToCurve",
       true,
       false,
       false,
       {"method", "this", "other", "projDir", "tolerance"}},
      {Cp::kGetLocalClosestPointsPoint,
       "getLocalClosestPointsPoint",
       false,
       false,
       false,
       {"method", "this", "point", "thisParam", "thisIvNull", "thisInterval", "tolerance"}},
      {Cp::kGetLocalClosestPointsCurve,
       "getLocalClosestPointsCurve",
       true,
       true,
       true,
       {"method", "this", "other", "thisParam", "thisIvNull", "otherParam", "otherIvNull",
        "tolerance"}},
      {Cp::kGetLocalClosestPointsCurve,
       "getLocalClosestPointsCurve",
       true,
       true,
       false,
       {"method", "this", "other", "thisParam", "thisIvNull", "otherParam", "otherIvNull",
        "otherInterval", "tolerance"}},
  };
  for (const Row& row : rows) {
    auto op = query(row.value, row.withOther);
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
  const KvGeParamInterval given(0.5, 1.5, 1e-9);
  std::unique_ptr<Cp> op(Cp::createCurve3dLocalCurve(circle, segment, 0.75, 0.25, &given,
                                                     nullptr, true, KvGeTolerance{1e-7, 1e-5}));
  auto back = readBack(*op);
  EXPECT_EQ(back->method, Cp::kGetLocalClosestPointsCurve);
  EXPECT_EQ(back->object.kind(), KvGeReplayEntityRef::kCurve3d);
  EXPECT_TRUE(back->object.owns());
  EXPECT_EQ(back->other.kind(), KvGeReplayEntityRef::kCurve3d);
  EXPECT_DOUBLE_EQ(back->thisParam, 0.75);
  EXPECT_DOUBLE_EQ(back->otherParam, 0.25);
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
  auto op = query(Cp::kGetProjClosestPointToPoint, false);
  auto back = readBack(*op);
  EXPECT_EQ(back->method, Cp::kGetProjClosestPointToPoint);
  EXPECT_EQ(back->point, point);
  EXPECT_EQ((back->projDir - direction).length(), 0.0);
  EXPECT_EQ(back->other.kind(), KvGeReplayEntityRef::kEmpty);
}

TEST_F(ClosestPointRecords, EachResultFormWritesItsOwnKeys) {
  struct Row {
    int32_t method;
    std::vector<KvGePoint3d> points;
    std::vector<double> parameters;
    bool surfacePair;
    std::vector<std::string> keys;
  };
  const Row rows[] = {
      {Cp::kClosestPointToPoint,
       {KvGePoint3d(2, 0, 0)},
       {},
       false,
       {"hasPoint", "coords", "ptOnThis"}},
      {Cp::kClosestPointToCurve,
       {KvGePoint3d(2, 0, 0), KvGePoint3d(5, 0, 1.5)},
       {},
       false,
       {"hasPoint", "coords", "ptOnThis", "ptOnOther"}},
      {Cp::kGetClosestPointToPoint, {}, {0.3}, false, {"param"}},
      {Cp::kGetClosestPointToCurve,
       {},
       {0.3, 0.6},
       false,
       {"coords", "thisParam", "otherParam"}},
      {Cp::kGetClosestPointToPoint, {}, {}, true, {"coords", "param"}},
  };
  for (const Row& row : rows) {
    auto op = query(row.method, false);
    // A result form set after another replaces it: the first setter's keys must not remain.
    op->setParams(9.0, 9.0);
    op->resetOutput();
    if (row.points.size() == 1) op->setPointOnThis(row.points[0]);
    if (row.points.size() == 2) op->setPointsOnBoth(row.points[0], row.points[1]);
    if (row.parameters.size() == 1) op->setParam(row.parameters[0]);
    if (row.parameters.size() == 2) op->setParams(row.parameters[0], row.parameters[1]);
    if (row.surfacePair) op->setSurfaceParam(KvGePoint2d(0.125, 0.5));
    KvJsonData::JNode* output = op->writeOutput(file, false);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(closestKeysOf(output), row.keys) << row.method;
    KvJsonData::Reader r(output);
    KvGeJsonDeserializer in(r);
    if (!row.points.empty()) {
      EXPECT_TRUE(r.getBool("hasPoint"));
      EXPECT_EQ(r.getInt("coords"), int32_t(row.points.size()));
      if (row.points.size() == 2) {
        KvGePoint3d second;
        in.readPoint3d("ptOnOther", second);
        EXPECT_EQ(second, row.points[1]);
      }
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
  auto op = query(Cp::kClosestPointToPoint, false);
  KvJsonData::JNode* input = op->writeInput(file);
  ASSERT_NE(input, nullptr);
  ASSERT_NE(input->first(), nullptr);
  ASSERT_EQ(std::string(input->first()->name()), "method");
  input->first()->value().setString(file, u"closestPointToNothing");
  const KvReplay::OperatorCodec* codec =
      KvReplay::findCodec(kvGeReplayOperatorCodecs, "closestpoint");
  ASSERT_NE(codec, nullptr);
  std::unique_ptr<KvReplay::Operator> made(codec->create());
  made->readInput(input);
  auto& back = static_cast<Cp&>(*made);
  // Outside the table: neither a known method nor one of the unnamed values 8 and 10.
  for (int32_t value = 0; value < 16; ++value)
    EXPECT_NE(back.method, value);
  const KvReplay::Verdict verdict = back.validate();
  EXPECT_TRUE(verdict.ok);
  EXPECT_EQ(std::string(verdict.message.toAnsi()), "eNotInitializedYet");
  try {
    back.run();
    ADD_FAILURE() << "a query of no method ran";
  } catch (const KvError& e) {
    EXPECT_EQ(closestErrorCode(e), eNotInitializedYet);
  }
}

TEST_F(ClosestPointRecords, RunRepeatsEach3dCurveQuery) {
  // The circle of radius 2 about the z axis: nearest to (6, 0, 5) is (2, 0, 0); nearest to the
  // segment x = 5 is the pair (2, 0, 0), (5, 0, 0).
  const KvGePoint3d far(6, 0, 5);
  const KvGeLineSeg3d upright(KvGePoint3d(5, -1, 0), KvGePoint3d(5, 1, 0));
  const KvGePoint3d onCircle(2, 0, 0), onUpright(5, 0, 0);
  struct Row {
    int32_t method;
    bool withOther;
  };
  const Row rows[] = {{Cp::kClosestPointToPoint, false},
                      {Cp::kGetClosestPointToPoint, false},
                      {Cp::kGetLocalClosestPointsPoint, false},
                      {Cp::kClosestPointToCurve, true},
                      {Cp::kGetClosestPointToCurve, true},
                      {Cp::kGetLocalClosestPointsCurve, true}};
  for (const Row& row : rows) {
    const KvGeTolerance& tol = kvgeDefaultTolerance;
    std::unique_ptr<Cp> op(row.withOther ? Cp::createCurve3dCurve(circle, upright, false, tol)
                                         : Cp::createCurve3dPoint(circle, far, false, tol));
    op->method = row.method;
    op->thisParam = 0.2;
    op->otherParam = 0.4;
    op->thisIvNull = op->otherIvNull = true;
    op->run();
    KvGePoint3d first, second;
    if (op->hasPoint) {
      EXPECT_EQ(op->coords, row.withOther ? Cp::kPairResult : Cp::kTwoParams) << row.method;
      first = op->ptOnThis;
      if (row.withOther) second = op->ptOnOther;
    } else {
      EXPECT_EQ(op->coords, row.withOther ? Cp::kTwoParams : Cp::kOneParam) << row.method;
      first = circle.evalPoint(op->resultParam);
      if (row.withOther) second = upright.evalPoint(op->resultOtherParam);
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
  std::unique_ptr<Cp> op(Cp::createCurve2dPoint(flat, query, false, kvgeDefaultTolerance));
  op->run();
  ASSERT_TRUE(op->hasPoint);
  EXPECT_LT(op->ptOnThis.distanceTo(KvGePoint3d(3, 0, 0)), 1e-9);
  EXPECT_EQ(op->ptOnThis.z, 0.0);
  const KvReplay::Verdict verdict = op->validate();
  EXPECT_TRUE(verdict.ok);
  EXPECT_EQ(std::string(verdict.message.toAnsi()), "eNotInitializedYet");

  // Along a direction there is no 2D query: refused, but only when there is a curve to ask.
  std::unique_ptr<Cp> along(Cp::createCurve2dPoint(flat, query, false, kvgeDefaultTolerance));
  along->method = Cp::kProjClosestPointToPoint;
  try {
    along->run();
    ADD_FAILURE() << "a 2D query along a direction ran";
  } catch (const KvError& e) {
    EXPECT_EQ(closestErrorCode(e), eNotInitializedYet);
  }
  KvGeReplayClosestPointTo empty;
  empty.method = Cp::kProjClosestPointToPoint;
  EXPECT_NO_THROW(empty.run());
  EXPECT_FALSE(empty.hasPoint);
}

TEST_F(ClosestPointRecords, RunOnASurfaceAnswersPointQueriesOnly) {
  const KvGePlane plane(KvGePoint3d(1, 1, 0), KvGeVector3d(2, 0, 0), KvGeVector3d(0, 4, 0));
  const KvGePoint3d query(5, 9, -3);
  std::unique_ptr<Cp> op(Cp::createSurfacePoint(plane, query, false, kvgeDefaultTolerance));
  op->run();
  ASSERT_TRUE(op->hasPoint);
  EXPECT_LT(op->ptOnThis.distanceTo(KvGePoint3d(5, 9, 0)), 1e-9);

  op->method = Cp::kGetClosestPointToPoint;
  op->run();
  EXPECT_FALSE(op->hasPoint) << "outputs are reset before each run";
  EXPECT_EQ(op->ptOnThis, KvGePoint3d(0, 0, 0));
  EXPECT_EQ(op->coords, Cp::kPairResult);
  const KvGePoint2d uv(op->resultParam, op->resultOtherParam);
  EXPECT_LT(plane.evalPoint(uv).distanceTo(KvGePoint3d(5, 9, 0)), 1e-9);

  for (int32_t method : {int32_t(Cp::kClosestPointToCurve),
                         int32_t(Cp::kGetLocalClosestPointsPoint)}) {
    op->method = method;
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
  std::unique_ptr<Cp> op(Cp::createCurve3dCurve(circle, upright, true, kvgeDefaultTolerance));
  op->run();
  auto back = readBack(*op);
  back->run();
  EXPECT_EQ(back->coords, Cp::kTwoParams);
  EXPECT_NEAR(back->resultParam, op->resultParam, 1e-12);
  EXPECT_NEAR(back->resultOtherParam, op->resultOtherParam, 1e-12);
  EXPECT_TRUE(back->validate().ok);
}

TEST_F(ClosestPointRecords, ALocalQueryReplaysWithinItsRecordedIntervals) {
  // From (3, 0, 0) the circle of radius 2 is nearest at 0; the recorded interval [1, 2] keeps
  // the search to its start, where the distance sqrt(13 - 12 cos t) is least.
  const KvGeParamInterval given(1.0, 2.0);
  const KvGePoint3d from(3, 0, 0);
  std::unique_ptr<Cp> op(
      Cp::createCurve3dLocalPoint(circle, from, 1.5, &given, true, kvgeDefaultTolerance));
  auto back = readBack(*op);
  ASSERT_FALSE(back->thisIvNull);
  back->run();
  EXPECT_EQ(back->coords, Cp::kOneParam);
  EXPECT_NEAR(back->resultParam, 1.0, 1e-6);
  const KvReplay::Verdict verdict = back->validate();
  EXPECT_TRUE(verdict.ok) << std::string(verdict.message.toAnsi());
  // Without the interval the same record finds the circle's nearest point.
  back->thisIvNull = true;
  back->run();
  EXPECT_NEAR(circle.evalPoint(back->resultParam).distanceTo(KvGePoint3d(2, 0, 0)), 0.0, 1e-6);
}

}  // namespace kvgereplayclosestpointtest
