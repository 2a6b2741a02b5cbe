// "Findboundingbox" records: the input keys by kind and domain, 2D blocks held at z = 0, the
// replay over the recorded domain, the recorded block read back and compared, and the check
// that the block holds every sample of the curve.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeBoundBlock2d.h"
#include "KvGeBoundBlock3d.h"
#include "KvGeCircArc3d.h"
#include "KvGeEntityKind.h"
#include "KvGeJsonSerializer.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGeReplayCodecs.h"
#include "KvGeReplayOperators.h"
#include "KvJsonData.h"
#include "KvReplayManager.h"

namespace kvgereplayfindboundingboxtest {

namespace {

std::vector<std::string> blockKeysOf(KvJsonData::JNode* node) {
  std::vector<std::string> keys;
  for (KvJsonData::JProperty* p = node->first(); p; p = node->after(p))
    keys.push_back(p->name() ? p->name() : "");
  return keys;
}

class BoundingBoxRecords : public ::testing::Test {
 protected:
  void SetUp() override { ReplayManager::instance().addCodecs(kvGeReplayOperatorCodecs); }

  std::unique_ptr<KvGeReplayFindBoundingBox> readInputOf(KvJsonData::JNode* input) {
    auto op = std::make_unique<KvGeReplayFindBoundingBox>();
    op->readInput(input);
    return op;
  }

  KvJsonData::JFile file;
};

}  // namespace

TEST_F(BoundingBoxRecords, APlain3dQueryWritesAnUnboundedDomainAndReplaysToTheSameBlock) {
  const KvGeCircArc3d arc(KvGePoint3d(1, 2, 3), KvGeVector3d(0, 0, 1), 2.0);
  std::unique_ptr<KvGeReplayFindBoundingBox> op(
      KvGeReplayFindBoundingBox::createForCurve3d(arc, nullptr, false));
  KvGeBoundBlock3d recorded;
  arc.axisAlignedBlock(recorded);
  op->setBlock(recorded);

  KvJsonData::JNode* input = op->writeInput(file);
  EXPECT_EQ(blockKeysOf(input), (std::vector<std::string>{"curve3d", "domain"}));
  KvJsonData::JNode* output = op->writeOutput(file, false);
  EXPECT_EQ(blockKeysOf(output), (std::vector<std::string>{"block"}));
  EXPECT_TRUE(op->validate().ok);

  std::unique_ptr<KvGeReplayFindBoundingBox> replay = readInputOf(input);
  EXPECT_EQ(replay->kind, kCurve3d);
  EXPECT_FALSE(replay->oriented);
  EXPECT_FALSE(replay->domain.boundedBelow || replay->domain.boundedAbove);
  replay->readOutput(output);
  // The recorded block read back holds the full circle of radius 2 about (1, 2, 3).
  EXPECT_LT(replay->block.lowerCorner().distanceTo(KvGePoint3d(-1, 0, 3)), 1e-6);
  EXPECT_LT(replay->block.upperCorner().distanceTo(KvGePoint3d(3, 4, 3)), 1e-6);
  replay->run();
  EXPECT_TRUE(replay->lastRunOk);
  // The replay finds the recorded block again.
  EXPECT_LT(replay->block.lowerCorner().distanceTo(recorded.lowerCorner()), 1e-12);
  EXPECT_LT(replay->block.upperCorner().distanceTo(recorded.upperCorner()), 1e-12);
  const KvReplay::Verdict verdict = replay->validate();
  EXPECT_TRUE(verdict.ok) << verdict.message.toAnsi();
  EXPECT_TRUE(verdict.message.isEmpty());
}

TEST_F(BoundingBoxRecords, A2dBoxIsHeldAtZeroAndAParallelogramAsAFlatBlock) {
  const KvGeLineSeg2d segment(KvGePoint2d(0, 0), KvGePoint2d(2, 1));
  std::unique_ptr<KvGeReplayFindBoundingBox> op(
      KvGeReplayFindBoundingBox::createForCurve2d(segment, nullptr, false));
  op->setBlockFrom2d(KvGeBoundBlock2d(KvGePoint2d(0, 0), KvGePoint2d(2, 1)));
  EXPECT_TRUE(op->block.isBox());
  EXPECT_EQ(op->block.lowerCorner(), KvGePoint3d(0, 0, 0));
  EXPECT_EQ(op->block.upperCorner(), KvGePoint3d(2, 1, 0));
  KvGeReplayFindBoundingBox written;
  written.readOutput(op->writeOutput(file, false));
  EXPECT_EQ(written.block.lowerCorner(), KvGePoint3d(0, 0, 0));
  EXPECT_EQ(written.block.upperCorner(), KvGePoint3d(2, 1, 0));

  op->setBlockFrom2d(KvGeBoundBlock2d(KvGePoint2d(1, 1), KvGeVector2d(2, 1), KvGeVector2d(-1, 3)));
  EXPECT_FALSE(op->block.isBox());
  KvGePoint3d base;
  KvGeVector3d s1, s2, s3;
  op->block.getBaseAndSides(base, s1, s2, s3);
  EXPECT_EQ(base, KvGePoint3d(1, 1, 0));
  EXPECT_EQ((s1 - KvGeVector3d(2, 1, 0)).length(), 0.0);
  EXPECT_EQ((s2 - KvGeVector3d(-1, 3, 0)).length(), 0.0);
  EXPECT_EQ(s3.length(), 0.0);
}

TEST_F(BoundingBoxRecords, ADomainBoundedOnOneSideIsReplayedOverTheRange) {
  const KvGeLineSeg3d segment(KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0));
  KvGeParamInterval lower(true, 0.5);
  std::unique_ptr<KvGeReplayFindBoundingBox> op(
      KvGeReplayFindBoundingBox::createForCurve3d(segment, &lower, true));
  KvJsonData::JNode* input = op->writeInput(file);
  EXPECT_EQ(blockKeysOf(input), (std::vector<std::string>{"oriented", "curve3d", "domain"}));
  std::unique_ptr<KvGeReplayFindBoundingBox> replay = readInputOf(input);
  EXPECT_TRUE(replay->oriented);
  EXPECT_TRUE(replay->domain.boundedBelow);
  EXPECT_FALSE(replay->domain.boundedAbove);
  // The range form is asked, and the kernel refuses a range open above; the whole-curve form
  // would have answered.
  EXPECT_THROW(replay->run(), KvError);
  EXPECT_FALSE(replay->lastRunOk);

  // A range bounded on both sides: the block starts where the range does.
  replay->domain = KvGeParamInterval(0.5, 1.0);
  replay->run();
  ASSERT_TRUE(replay->lastRunOk);
  KvGePoint3d low, high;
  replay->block.minMaxCorners(low, high);
  EXPECT_NEAR(low.x, segment.evalPoint(0.5).x, 1e-6);
  EXPECT_NEAR(high.x, segment.evalPoint(1.0).x, 1e-6);
  EXPECT_TRUE(replay->validate().ok);
}

TEST_F(BoundingBoxRecords, ABlockMissingASampleIsTooSmall) {
  const KvGeLineSeg3d segment(KvGePoint3d(0, 0, 0), KvGePoint3d(4, 4, 0));
  std::unique_ptr<KvGeReplayFindBoundingBox> op(
      KvGeReplayFindBoundingBox::createForCurve3d(segment, nullptr, false));
  op->setBlock(KvGeBoundBlock3d(KvGePoint3d(0, 0, 0), KvGePoint3d(4, 3.9, 0)));
  const KvReplay::Verdict small = op->validate();
  EXPECT_FALSE(small.ok);
  EXPECT_EQ(small.message,
            KvString(u"Found block too small, i.e. it doesnt contain whole geometry."));
  op->setBlock(KvGeBoundBlock3d(KvGePoint3d(0, 0, 0), KvGePoint3d(4, 4, 0)));
  EXPECT_TRUE(op->validate().ok);

  KvGeReplayFindBoundingBox empty;
  const KvReplay::Verdict none = empty.validate();
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.message, KvString(u"Bad input geometry."));
  empty.run();
  EXPECT_FALSE(empty.lastRunOk);
}

TEST_F(BoundingBoxRecords, The2dKeyWinsAndASurfaceInputDoesNotRun) {
  // Both curve keys: the 2D one is the input.
  const KvGeLineSeg2d flat(KvGePoint2d(0, 0), KvGePoint2d(1, 1));
  const KvGeLineSeg3d solid(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 1, 1));
  KvGeReplayEntityRef a, b;
  a.setCurve2d(&flat, false);
  b.setCurve3d(&solid, false);
  KvJsonData::JNode* both = file.newObjectNode();
  {
    KvJsonData::Writer w(file);
    w.resetTo(both);
    kvGeWriteReplayOperand(w, "curve3d", b);
    kvGeWriteReplayOperand(w, "curve2d", a);
    KvGeParamInterval unbounded;
    KvGeJsonSerializer(w).writeInterval("domain", unbounded);
  }
  std::unique_ptr<KvGeReplayFindBoundingBox> op = readInputOf(both);
  EXPECT_EQ(op->kind, kCurve2d);
  EXPECT_EQ(op->geometry.kind(), KvGeReplayEntityRef::kCurve2d);
  op->run();
  EXPECT_TRUE(op->lastRunOk);
  EXPECT_LT(op->block.upperCorner().distanceTo(KvGePoint3d(1, 1, 0)), 1e-6);

  const KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  KvGeReplayFindBoundingBox surface;
  surface.kind = kSurface;
  surface.geometry.setSurface(&plane, false);
  surface.uvDomain.u = KvGeParamInterval(0.0, 1.0);
  surface.uvDomain.v = KvGeParamInterval(-1.0, 2.0);
  KvJsonData::JNode* input = surface.writeInput(file);
  EXPECT_EQ(blockKeysOf(input), (std::vector<std::string>{"surface", "domain"}));
  std::unique_ptr<KvGeReplayFindBoundingBox> read = readInputOf(input);
  EXPECT_EQ(read->kind, kSurface);
  EXPECT_TRUE(read->uvDomain.u.isBounded());
  EXPECT_EQ(read->uvDomain.v.upperBound, 2.0);
  read->run();
  EXPECT_FALSE(read->lastRunOk);
}

TEST_F(BoundingBoxRecords, AGeometryKeyOfTheWrongTypeIsRefusedNotPassedOver) {
  const KvGeLineSeg3d solid(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 1, 1));
  KvGeReplayEntityRef b;
  b.setCurve3d(&solid, false);
  struct Case {
    const char* name;
    bool stringValue;
  };
  for (const Case& c : {Case{"number", false}, Case{"string", true}}) {
    SCOPED_TRACE(c.name);
    KvJsonData::JNode* input = file.newObjectNode();
    {
      KvJsonData::Writer w(file);
      w.resetTo(input);
      // The first key decides the input: a damaged one must not hand the choice to the next.
      if (c.stringValue)
        w.addString("curve2d", KvString(u"line"));
      else
        w.addNumber("curve2d", 5.0);
      kvGeWriteReplayOperand(w, "curve3d", b);
      KvGeParamInterval unbounded;
      KvGeJsonSerializer(w).writeInterval("domain", unbounded);
    }
    EXPECT_THROW(readInputOf(input), KvDataReaderError);
  }
}

}  // namespace kvgereplayfindboundingboxtest
