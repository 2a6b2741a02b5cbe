// "CurveSurfInt" records: the keys of input and output, a recorded overlap read back as curves
// the operator owns, the read input run again, and missing arrays refused.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeLine2d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGeReplayCodecs.h"
#include "KvGeReplaySurfaceInt.h"
#include "KvJsonData.h"

namespace {

const KvReplay::OperatorCodec& gcsiCodec() {
  const KvReplay::OperatorCodec* codec =
      KvReplay::findCodec(kvGeReplayOperatorCodecs, "CurveSurfInt");
  EXPECT_NE(codec, nullptr);
  return *codec;
}

std::vector<std::string> gcsiKeys(const KvJsonData::JNode* node) {
  std::vector<std::string> names;
  for (const KvJsonData::JProperty* p = node->first(); p; p = node->after(p))
    names.emplace_back(p->name());
  return names;
}

TEST(KvGeReplayCurveSurfIntCodec, AReadInputRunsAgainToTheRecordedCrossing) {
  const KvGeLine3d line(KvGePoint3d(1, 2, -1), KvGeVector3d(0, 0, 1));
  const KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  KvGeTolerance tol;
  tol.equalPoint = 1e-8;
  tol.equalVector = 1e-9;
  std::unique_ptr<KvGeReplayCurveSurfInt> op(KvGeReplayCurveSurfInt::create(&line, &plane, tol));
  KvJsonData::JFile file;
  const KvReplay::OperatorCodec& codec = gcsiCodec();
  KvJsonData::JNode* input = codec.writeInput(*op, file);
  EXPECT_EQ(gcsiKeys(input), (std::vector<std::string>{"curve", "surface", "tolerance"}));
  std::unique_ptr<KvReplay::Operator> made(codec.create());
  codec.readInput(*made, input);
  auto& back = static_cast<KvGeReplayCurveSurfInt&>(*made);
  EXPECT_TRUE(back.curve.owns() && back.surface.owns());
  EXPECT_EQ(back.tolerance.equalPoint, 1e-8);
  EXPECT_EQ(back.tolerance.equalVector, 1e-9);
  back.run();
  ASSERT_EQ(back.points.size(), 1u);
  EXPECT_LT(back.points[0].distanceTo(KvGePoint3d(1, 2, 0)), 1e-9);
  EXPECT_NEAR(back.curveParams[0], 1.0, 1e-9);
  EXPECT_TRUE(back.validate().ok);

  // Nothing found writes the five arrays empty, and that reads back and validates.
  KvJsonData::JNode* output = codec.writeOutput(*op, file, false);
  EXPECT_EQ(gcsiKeys(output), (std::vector<std::string>{"points", "curveParams", "surfaceParams",
                                                        "overlapCurveInterval", "overlapCurve2d"}));
  codec.readOutput(back, output);
  EXPECT_TRUE(back.points.empty());
  EXPECT_TRUE(back.curveParams.empty());
  EXPECT_TRUE(back.validate().ok);
}

TEST(KvGeReplayCurveSurfIntCodec, AnOverlapReadsBackWithItsOwnCurve) {
  const KvGeLine3d diagonal(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 1, 0));
  const KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  std::unique_ptr<KvGeReplayCurveSurfInt> op(
      KvGeReplayCurveSurfInt::create(&diagonal, &plane, KvGeTolerance()));
  op->points = {KvGePoint3d(0.25, 0.25, 0)};
  op->curveParams = {0.25};
  op->surfaceParams = {KvGePoint2d(0.25, 0.25)};
  op->overlapCurveInterval = {KvGeParamInterval(0.5, 2.0)};
  const KvGeLineSeg2d uv(KvGePoint2d(0.5, 0.5), KvGePoint2d(2, 2));
  op->addOverlapCurve2d(&uv);
  KvJsonData::JFile file;
  const KvReplay::OperatorCodec& codec = gcsiCodec();
  KvJsonData::JNode* input = codec.writeInput(*op, file);
  KvJsonData::JNode* output = codec.writeOutput(*op, file, false);
  std::unique_ptr<KvReplay::Operator> made(codec.create());
  codec.readInput(*made, input);
  codec.readOutput(*made, output);
  auto& back = static_cast<KvGeReplayCurveSurfInt&>(*made);
  ASSERT_EQ(back.points.size(), 1u);
  EXPECT_EQ(back.points[0], KvGePoint3d(0.25, 0.25, 0));
  EXPECT_EQ(back.curveParams, std::vector<double>{0.25});
  ASSERT_EQ(back.surfaceParams.size(), 1u);
  EXPECT_EQ(back.surfaceParams[0], KvGePoint2d(0.25, 0.25));
  ASSERT_EQ(back.overlapCurveInterval.size(), 1u);
  EXPECT_EQ(back.overlapCurveInterval[0].lowerBound, 0.5);
  EXPECT_EQ(back.overlapCurveInterval[0].upperBound, 2.0);
  ASSERT_EQ(back.overlapCurve2d.size(), 1u);
  EXPECT_TRUE(back.overlapCurve2d[0]->owns());
  const auto* curve = static_cast<const KvGeCurve2d*>(back.overlapCurve2d[0]->entity2d());
  ASSERT_NE(curve, nullptr);
  EXPECT_NE(static_cast<const void*>(curve), static_cast<const void*>(&uv));
  KvGePoint2d end;
  ASSERT_TRUE(curve->endPointIfBounded(end));
  EXPECT_EQ(end, KvGePoint2d(2, 2));
  const KvReplay::Verdict v = back.validate();
  EXPECT_TRUE(v.ok) << v.message.toAnsi();

  // Each of the five arrays is needed; the operator keeps what it held.
  for (const char* key :
       {"points", "curveParams", "surfaceParams", "overlapCurveInterval", "overlapCurve2d"}) {
    KvJsonData::JNode* partial = codec.writeOutput(*op, file, false);
    for (KvJsonData::JProperty* p = partial->first(); p; p = partial->after(p)) {
      if (std::string(p->name()) == key) {
        partial->unlink(p);
        break;
      }
    }
    EXPECT_ANY_THROW(codec.readOutput(back, partial)) << key;
    EXPECT_EQ(back.points.size(), 1u) << key;
    EXPECT_EQ(back.overlapCurve2d.size(), 1u) << key;
  }
}

}  // namespace
