#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGeLine3d.h"
#include "KvGePlane.h"
#include "KvJsonData.h"
#include "KvMdBrepModelerModule.h"
#include "KvMdCheckingServices.h"
#include "KvMdExtrusion.h"
#include "KvMdReplayCodecs.h"
#include "KvMdReplayExtrusion.h"
#include "KvMdReplayResultComparer.h"
#include "KvMdReplayResultComparison.h"
#include "KvMdReplaySculpt.h"
#include "KvMdReplaySweep.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvReplayManager.h"
#include "KvRxRuntime.h"

namespace kvmdreplaysweeptest {

namespace {

struct SweepInput {
  std::vector<std::unique_ptr<KvGeCurve3d>> owned;
  KvArray<KvArray<KvGeCurve3d*>> contours;
  KvArray<KvGeCurve3d*> path;
  KvGePlane plane;
  explicit SweepInput(double side) {
    const KvGePoint3d p[4] = {{0, 0, 0}, {side, 0, 0}, {side, side, 0}, {0, side, 0}};
    KvArray<KvGeCurve3d*> square;
    for (int i = 0; i < 4; ++i) {
      owned.push_back(std::make_unique<KvGeLineSeg3d>(p[i], p[(i + 1) % 4]));
      square.pushBack(owned.back().get());
    }
    contours.pushBack(square);
    owned.push_back(std::make_unique<KvGeLineSeg3d>(KvGePoint3d{0, 0, 0}, KvGePoint3d{0, 0, 2}));
    path.pushBack(owned.back().get());
  }
  // The square extruded by height: a sound solid for the records.
  KvMdBody* extruded(double height) const {
    KvMdExtrusion extrusion(plane, contours, {0, 0, 1}, 0, height, true, 0, KvGeTolerance{});
    KvMdBody* body = nullptr;
    extrusion.run(body);
    return body;
  }
};

KvResult raised(const std::function<void()>& call) {
  try {
    call();
  } catch (const KvError& e) {
    return e.context()->previous() ? e.context()->previous()->resultCode() : e.resultCode();
  }
  return eOk;
}

class ReplaySweepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    kvmdLoadBrepModelerModule();
    kvmdInstallCheckingServices();
    ReplayManager::instance().addCodecs(kvMdReplayOperatorCodecs);
  }
  void TearDown() override {
    kvmdUnloadBrepModelerModule();
    kvrxStopRuntime();
  }

 private:
  KvFakeSystemServices services_;
};

TEST_F(ReplaySweepTest, ValidationFailsEveryWayASweepRecordCanFail) {
  SweepInput input(1.0);
  std::unique_ptr<KvMdReplaySweep> op(
      KvMdReplaySweep::create(input.plane, input.contours, input.path, KvMdSweepSettings(), 0, 0));
  struct Case {
    const char* name;
    int32_t code;
    bool body;
    bool withParameterCurves;
    bool sheetExpected;
    std::string messageStart;
    std::string messageEnd;
  };
  const std::string notCreated = "  Sweep operation failed, not created sweeping.\n";
  const Case cases[] = {
      {"failed code", 144, false, true, false, "Sweep operation failed with code 144", ""},
      {"sound solid, not swept here", 0, true, true, false, notCreated, notCreated},
      // Coedges without parameter curves cannot be checked: a finding, not an exception.
      {"unchecked coedges", 0, true, false, false,
       "Topology validation errors found:\nMissing UV-curve", notCreated},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    op->settings.createSolid = !c.sheetExpected;
    KvMdBody* body = nullptr;
    if (c.body)
      body = c.withParameterCurves ? kvmdtest::makeBox(1, 1, 2).release() : input.extruded(2.0);
    op->setOutput(body, true, c.code);
    const KvReplay::Verdict verdict = op->validate();
    EXPECT_FALSE(verdict.ok);
    const std::string message = verdict.message.toAnsi();
    EXPECT_EQ(message.rfind(c.messageStart, 0), 0u) << message;
    EXPECT_GE(message.size(), c.messageEnd.size());
    EXPECT_EQ(message.substr(message.size() - c.messageEnd.size()), c.messageEnd) << message;
  }
}

TEST_F(ReplaySweepTest, RunRefusesARecordWithoutSurfaceOrWithANullCurve) {
  SweepInput input(1.0);
  KvMdReplaySweep empty;
  EXPECT_EQ(raised([&] { empty.run(); }), eNotInitializedYet);
  struct Case {
    const char* name;
    bool nullInContour;
  };
  for (const Case& c : {Case{"contour", true}, Case{"path", false}}) {
    SCOPED_TRACE(c.name);
    KvArray<KvArray<KvGeCurve3d*>> contours = input.contours;
    KvArray<KvGeCurve3d*> path = input.path;
    if (c.nullInContour)
      contours.writableAt(0).insertAtIndex(1, nullptr);
    else
      path.pushBack(nullptr);
    std::unique_ptr<KvMdReplaySweep> op(
        KvMdReplaySweep::create(input.plane, contours, path, KvMdSweepSettings(), 0, 0));
    EXPECT_EQ(raised([&] { op->run(); }), eIllegalEntityType);
  }
}

TEST_F(ReplaySweepTest, RecordedBodiesCompareByTheInstalledComparison) {
  const KvMdReplayResultComparers before = kvmdSetReplayResultComparers({});
  SweepInput input(1.0);
  std::unique_ptr<KvMdReplayExtrusion> op(KvMdReplayExtrusion::create(
      input.plane, input.contours, {0, 0, 1}, 0, 2, true, false, KvGeTolerance{}));
  op->setOutput(kvmdtest::makeBox(1, 1, 2).release(), true, 0);
  KvJsonData::JFile file;
  KvJsonData::JNode* same = op->writeOutput(file, false);
  // Without a comparison installed nothing passes unchecked.
  EXPECT_FALSE(op->checkExtra(same).ok);

  kvmdInstallReplayResultComparison();
  KvMdReplayExtrusion taller;
  taller.setOutput(kvmdtest::makeBox(1, 1, 3).release(), true, 0);
  KvJsonData::JNode* other = taller.writeOutput(file, false);
  struct Case {
    const char* name;
    KvJsonData::JNode* recorded;
    bool ok;
  };
  for (const Case& c : {Case{"same body", same, true}, Case{"taller body", other, false}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(op->checkExtra(c.recorded).ok, c.ok);
    EXPECT_EQ(op->compareOutput(same, c.recorded).ok, c.ok);
  }

  // The sculpt's result lives under "resBody".
  KvMdReplaySculpt sculpt;
  sculpt.setOutput(kvmdtest::makeBox(1, 1, 2).release(), true, 0, 1);
  KvMdReplaySculpt sculptTaller;
  sculptTaller.setOutput(kvmdtest::makeBox(1, 1, 3).release(), true, 0, 1);
  KvJsonData::JNode* sculptSame = sculpt.writeOutput(file, false);
  KvJsonData::JNode* sculptOther = sculptTaller.writeOutput(file, false);
  EXPECT_TRUE(sculpt.checkExtra(sculptSame).ok);
  EXPECT_FALSE(sculpt.checkExtra(sculptOther).ok);
  EXPECT_TRUE(sculpt.compareOutput(sculptSame, sculptSame).ok);
  EXPECT_FALSE(sculpt.compareOutput(sculptSame, sculptOther).ok);
  kvmdSetReplayResultComparers(before);
}

}  // namespace

}  // namespace kvmdreplaysweeptest
