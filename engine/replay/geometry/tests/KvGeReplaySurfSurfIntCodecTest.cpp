// "SurfSurfInt" records: the keys of input and output, one surface as both inputs, the curves
// read back as the operator's own, the overlap flag written only when set and found again by a
// run of the read input.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGePlane.h"
#include "KvGeReplayCodecs.h"
#include "KvGeReplaySurfaceInt.h"
#include "KvJsonData.h"

namespace {

const KvReplay::OperatorCodec& gssiCodec() {
  const KvReplay::OperatorCodec* codec =
      KvReplay::findCodec(kvGeReplayOperatorCodecs, "SurfSurfInt");
  EXPECT_NE(codec, nullptr);
  return *codec;
}

std::vector<std::string> gssiKeys(const KvJsonData::JNode* node) {
  std::vector<std::string> names;
  for (const KvJsonData::JProperty* p = node->first(); p; p = node->after(p))
    names.emplace_back(p->name());
  return names;
}

const std::vector<std::string> kGssiOutputKeys = {"points",     "surface1Params", "surface2Params",
                                                  "intCurve3d", "intCurve2d1",    "intCurve2d2"};

TEST(KvGeReplaySurfSurfIntCodec, OneSurfaceAsBothInputsOverlapsAgainOnReplay) {
  const KvGePlane floor;
  std::unique_ptr<KvGeReplaySurfSurfInt> op(
      KvGeReplaySurfSurfInt::create(&floor, &floor, KvGeTolerance()));
  KvJsonData::JFile file;
  const KvReplay::OperatorCodec& codec = gssiCodec();
  KvJsonData::JNode* input = codec.writeInput(*op, file);
  EXPECT_EQ(gssiKeys(input), (std::vector<std::string>{"surface1", "surface2", "tolerance"}));
  // Both written in full: objects, not links.
  for (const KvJsonData::JProperty* p = input->first(); p; p = input->after(p))
    if (std::string(p->name()) != "tolerance")
      EXPECT_EQ(p->value().type(), KvJsonData::kObject) << p->name();
  std::unique_ptr<KvReplay::Operator> made(codec.create());
  codec.readInput(*made, input);
  auto& back = static_cast<KvGeReplaySurfSurfInt&>(*made);
  ASSERT_NE(back.surface1.entity3d(), nullptr);
  EXPECT_NE(back.surface1.entity3d(), back.surface2.entity3d());
  EXPECT_TRUE(back.surface1.owns() && back.surface2.owns());

  // Nothing recorded yet: six empty arrays and no flag.
  KvJsonData::JNode* output = codec.writeOutput(*op, file, false);
  EXPECT_EQ(gssiKeys(output), kGssiOutputKeys);
  codec.readOutput(back, output);
  EXPECT_FALSE(back.haveOverlap);
  EXPECT_TRUE(back.validate().ok);

  back.run();
  EXPECT_TRUE(back.haveOverlap);
  output = codec.writeOutput(back, file, false);
  std::vector<std::string> withFlag = kGssiOutputKeys;
  withFlag.push_back("haveOverlap");
  EXPECT_EQ(gssiKeys(output), withFlag);
  std::unique_ptr<KvReplay::Operator> again(codec.create());
  codec.readOutput(*again, output);
  EXPECT_TRUE(static_cast<KvGeReplaySurfSurfInt&>(*again).haveOverlap);
}

TEST(KvGeReplaySurfSurfIntCodec, CurvesReadBackAsTheOperatorsOwn) {
  const KvGePlane floor;
  const KvGePlane wall(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 1, 0), KvGeVector3d(0, 0, 1));
  std::unique_ptr<KvGeReplaySurfSurfInt> op(
      KvGeReplaySurfSurfInt::create(&floor, &wall, KvGeTolerance()));
  op->points = {KvGePoint3d(0, 0.5, 0)};
  op->surface1Params = {KvGePoint2d(0, 0.5)};
  op->surface2Params = {KvGePoint2d(0.5, 0)};
  const KvGeLineSeg3d axis(KvGePoint3d(0, 0, 0), KvGePoint3d(0, 1, 0));
  const KvGeLineSeg2d onFloor(KvGePoint2d(0, 0), KvGePoint2d(0, 1));
  const KvGeLineSeg2d onWall(KvGePoint2d(0, 0), KvGePoint2d(1, 0));
  op->addIntCurve3d(&axis);
  op->addIntCurve2d(true, &onFloor);
  op->addIntCurve2d(false, &onWall);
  KvJsonData::JFile file;
  const KvReplay::OperatorCodec& codec = gssiCodec();
  KvJsonData::JNode* input = codec.writeInput(*op, file);
  KvJsonData::JNode* output = codec.writeOutput(*op, file, false);
  EXPECT_EQ(gssiKeys(output), kGssiOutputKeys);
  std::unique_ptr<KvReplay::Operator> made(codec.create());
  codec.readInput(*made, input);
  codec.readOutput(*made, output);
  auto& back = static_cast<KvGeReplaySurfSurfInt&>(*made);
  ASSERT_EQ(back.points.size(), 1u);
  EXPECT_EQ(back.points[0], KvGePoint3d(0, 0.5, 0));
  ASSERT_EQ(back.surface2Params.size(), 1u);
  EXPECT_EQ(back.surface2Params[0], KvGePoint2d(0.5, 0));
  ASSERT_EQ(back.intCurve3d.size(), 1u);
  ASSERT_EQ(back.intCurve2d1.size(), 1u);
  ASSERT_EQ(back.intCurve2d2.size(), 1u);
  EXPECT_TRUE(back.intCurve3d[0]->owns() && back.intCurve2d1[0]->owns() &&
              back.intCurve2d2[0]->owns());
  const auto* side = static_cast<const KvGeCurve2d*>(back.intCurve2d2[0]->entity2d());
  ASSERT_NE(side, nullptr);
  KvGePoint2d end;
  ASSERT_TRUE(side->endPointIfBounded(end));
  EXPECT_EQ(end, KvGePoint2d(1, 0));
  const KvReplay::Verdict v = back.validate();
  EXPECT_TRUE(v.ok) << v.message.toAnsi();

  // Each array is needed; the operator keeps what it held.
  for (const std::string& key : kGssiOutputKeys) {
    KvJsonData::JNode* partial = codec.writeOutput(*op, file, false);
    for (KvJsonData::JProperty* p = partial->first(); p; p = partial->after(p)) {
      if (key == p->name()) {
        partial->unlink(p);
        break;
      }
    }
    EXPECT_ANY_THROW(codec.readOutput(back, partial)) << key;
    EXPECT_EQ(back.intCurve2d2.size(), 1u) << key;
    EXPECT_EQ(back.points.size(), 1u) << key;
  }
}

}  // namespace
