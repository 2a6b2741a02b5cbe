#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGeCircArc3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeLine3d.h"
#include "KvGePlane.h"
#include "KvJsonData.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBrepModelerModule.h"
#include "KvMdCheckingServices.h"
#include "KvMdExtrusion.h"
#include "KvMdReplayCodecs.h"
#include "KvMdReplayExtrusion.h"
#include "KvMdReplayResultComparer.h"
#include "KvMdReplayResultComparison.h"
#include "KvMdReplaySculpt.h"
#include "KvMdReplaySweep.h"
#include "KvMdReplaySweepCodecs.h"
#include "KvMdSweep.h"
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

namespace {

constexpr double kReplayPi = std::numbers::pi;

// One closed contour in z = 0 about the origin along a path of lines from the origin.
struct RealSweep {
  std::vector<std::unique_ptr<KvGeCurve3d>> owned;
  KvArray<KvArray<KvGeCurve3d*>> contours;
  KvArray<KvGeCurve3d*> path;
  KvGePlane plane;
  KvMdSweepSettings settings;
  RealSweep(KvGeCurve3d* contour, const std::vector<KvGePoint3d>& points, const KvGeTolerance& tol)
      : settings(tol) {
    owned.emplace_back(contour);
    contours.pushBack(KvArray<KvGeCurve3d*>());
    contours.writableAt(0).pushBack(contour);
    for (size_t i = 0; i + 1 < points.size(); ++i) {
      owned.push_back(std::make_unique<KvGeLineSeg3d>(points[i], points[i + 1]));
      path.pushBack(owned.back().get());
    }
    settings.setOriginContour(KvGePoint3d(0, 0, 0));
  }
  static RealSweep circle(double r, const std::vector<KvGePoint3d>& points) {
    return RealSweep(new KvGeCircArc3d(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), r), points,
                     KvGeTolerance{1e-10, 1e-10});
  }
  // Its NURBS side surface misses a target accuracy of 1e-10.
  static RealSweep ellipse() {
    return RealSweep(new KvGeEllipArc3d(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0),
                                        KvGeVector3d(0, 1, 0), 1.0, 0.5, 0.0, 2 * kReplayPi),
                     {{0, 0, 0}, {0, 0, 3}}, KvGeTolerance{1e-10, 1e-10});
  }
};

bool replayNear(double got, double want) {
  return std::fabs(got - want) <= 1e-9 * std::max(1.0, std::fabs(want));
}

// The recorder on for "Sweep", each ended record written through the codec into a tree.
class SweepDocumentTest : public ReplaySweepTest, public ReplayManager::Listener {
 protected:
  void SetUp() override {
    ReplaySweepTest::SetUp();
    codec_ = KvReplay::findCodec(kvMdReplayOperatorCodecs, "Sweep");
    ASSERT_NE(codec_, nullptr);
    saved_ = ReplayManager::instance().settings();
    ReplayManager::instance().setListener(this);
    ReplayManager::Settings settings;
    settings.enabled = true;
    settings.whiteList = {"Sweep"};
    ReplayManager::instance().configure(settings);
  }
  void TearDown() override {
    ReplayManager::instance().setListener(nullptr);
    ReplayManager::instance().configure(saved_);
    ReplaySweepTest::TearDown();
  }
  void writeRecord(KvReplay::Operator& op, const KvString&, bool withOutput, int32_t) override {
    if (!withOutput) return;
    input = codec_->writeInput(op, file);
    output = codec_->writeOutput(op, file, false);
  }

  const KvReplay::OperatorCodec* codec_ = nullptr;
  KvJsonData::JFile file;
  KvJsonData::JNode* input = nullptr;
  KvJsonData::JNode* output = nullptr;

 private:
  ReplayManager::Settings saved_;
};

}  // namespace

TEST_F(SweepDocumentTest, ARecordedSweepReadsBackAndReplaysToTheSameBody) {
  kvmdInstallReplayResultComparison();
  const double r = 0.5, L = 3.0;
  RealSweep sweep = RealSweep::circle(r, {{0, 0, 0}, {0, 0, L}, {L, 0, L}});
  std::unique_ptr<KvMdBody> recorded;
  {
    KvMdSweep operation(sweep.plane, sweep.contours, sweep.path, sweep.settings);
    KvMdBody* made = nullptr;
    ASSERT_EQ(operation.run(made), eOk);
    recorded.reset(made);
  }
  ASSERT_NE(input, nullptr);
  ASSERT_NE(output, nullptr);
  ReplayManager::instance().configure(ReplayManager::Settings{});

  std::unique_ptr<KvReplay::Operator> made(codec_->create());
  codec_->readInput(*made, input);
  auto& replay = dynamic_cast<KvMdReplaySweep&>(*made);
  // The curves read back are the operator's own, not the recording's.
  ASSERT_EQ(replay.contours().length(), 1);
  EXPECT_NE(replay.contours()[0][0], sweep.contours[0][0]);
  EXPECT_EQ(replay.path().length(), 2);
  EXPECT_FALSE(replay.validSurfClosed);
  replay.run();
  ASSERT_EQ(replay.code(), 0);
  ASSERT_NE(replay.body(), nullptr);
  EXPECT_TRUE(replay.ownsBody());
  EXPECT_NE(replay.sweep(), nullptr);
  EXPECT_PRED2(replayNear, kvmdtest::bodyVolume(*replay.body()), 2 * kReplayPi * r * r * L);

  // The recording asked for no accuracy samples: the topology alone decides.
  const KvReplay::Verdict verdict = replay.validate();
  EXPECT_TRUE(verdict.ok) << verdict.message.toAnsi();
  EXPECT_TRUE(verdict.message.isEmpty()) << verdict.message.toAnsi();

  KvJsonData::JNode* replayed = codec_->writeOutput(replay, file, false);
  const KvReplay::Verdict same = replay.compareOutput(output, replayed);
  EXPECT_TRUE(same.ok) << same.message.toAnsi();
  EXPECT_TRUE(replay.checkExtra(output).ok);
  // The comparison sees a different body: the replayed one against a plain box.
  KvMdReplaySweep box;
  box.setOutput(kvmdtest::makeBox(1, 1, 2).release(), true, 0);
  EXPECT_FALSE(replay.compareOutput(output, codec_->writeOutput(box, file, false)).ok);
}

TEST_F(ReplaySweepTest, ValidationAddsTheAccuracyCheckOfTheSweepItRan) {
  const std::string heading = "  Sweep operation target accuracy not reached:\n";
  struct Case {
    const char* name;
    bool ellipse;
    int32_t nSlice;
    bool validSurfClosed;
    bool ok;
    std::string message;
    int32_t isolines;
  };
  const Case cases[] = {
      {"no samples asked for", false, 0, true, true, "", 0},
      {"one sample spans nothing", false, 1, true, true, "", 0},
      {"closed surfaces allowed", false, 4, false, true, "", 0},
      {"closed surface reported", false, 4, true, false,
       heading + "Side surface 0 0 of seg 0 is closed\n", 0},
      {"isolines off the contour", true, 5, false, false, heading + "Isolines check: 0/5\n", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RealSweep sweep =
        c.ellipse ? RealSweep::ellipse() : RealSweep::circle(0.5, {{0, 0, 0}, {0, 0, 3}});
    std::unique_ptr<KvMdReplaySweep> op(KvMdReplaySweep::create(
        sweep.plane, sweep.contours, sweep.path, sweep.settings, c.nSlice, 20));
    op->validSurfClosed = c.validSurfClosed;
    op->run();
    ASSERT_EQ(op->code(), 0);
    // Twice: the second check's isolines replace the first's.
    for (int pass = 0; pass < 2; ++pass) {
      const KvReplay::Verdict verdict = op->validate();
      EXPECT_EQ(verdict.ok, c.ok);
      const std::string message = verdict.message.toAnsi();
      EXPECT_EQ(message.substr(0, c.message.size()), c.message) << message;
      if (c.message.empty()) EXPECT_EQ(message, "");
      EXPECT_EQ(op->isolines().length(), c.isolines);
    }
    // A new run empties them again.
    op->run();
    EXPECT_TRUE(op->isolines().isEmpty());
  }
}

TEST_F(ReplaySweepTest, TopologyErrorsOfASweepRunHereFailItsValidation) {
  RealSweep sweep = RealSweep::circle(0.5, {{0, 0, 0}, {0, 0, 3}});
  std::unique_ptr<KvMdReplaySweep> op(
      KvMdReplaySweep::create(sweep.plane, sweep.contours, sweep.path, sweep.settings, 0, 20));
  op->run();
  ASSERT_EQ(op->code(), 0);
  ASSERT_TRUE(op->validate().ok);
  // A loop that names another face than its own: a fault only the topology check sees.
  KvArray<KvMdFace*> faces = op->body()->collectFaces();
  ASSERT_GE(faces.length(), 2);
  faces[0]->loops[0]->face = faces[1];
  const KvReplay::Verdict verdict = op->validate();
  EXPECT_FALSE(verdict.ok);
  const std::string message = verdict.message.toAnsi();
  EXPECT_EQ(message.rfind("Topology validation errors found:\nLoop has wrong pointer to face", 0),
            0u)
      << message;
  faces[0]->loops[0]->face = faces[0];
}

TEST_F(ReplaySweepTest, ReplacingWhatTheSweepReadsDropsTheSweep) {
  struct Case {
    const char* name;
    std::function<void(KvMdReplaySweep&, RealSweep&)> replace;
  };
  const Case cases[] = {
      {"the body", [](KvMdReplaySweep& op,
                      RealSweep&) { op.setOutput(kvmdtest::makeBox(1, 1, 3).release(), true, 0); }},
      {"the contours",
       [](KvMdReplaySweep& op, RealSweep& s) { op.setInput(&s.plane, false, s.contours, false); }},
      {"the path", [](KvMdReplaySweep& op, RealSweep& s) { op.setPath(s.path, false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RealSweep sweep = RealSweep::circle(0.5, {{0, 0, 0}, {0, 0, 3}});
    std::unique_ptr<KvMdReplaySweep> op(
        KvMdReplaySweep::create(sweep.plane, sweep.contours, sweep.path, sweep.settings, 4, 20));
    op->run();
    ASSERT_NE(op->sweep(), nullptr);
    c.replace(*op, sweep);
    // The sweep's check would read faces or curves that are gone.
    EXPECT_EQ(op->sweep(), nullptr);
    const KvReplay::Verdict verdict = op->validate();
    EXPECT_FALSE(verdict.ok);
    const std::string message = verdict.message.toAnsi();
    const std::string notCreated = "  Sweep operation failed, not created sweeping.\n";
    ASSERT_GE(message.size(), notCreated.size());
    EXPECT_EQ(message.substr(message.size() - notCreated.size()), notCreated);
  }
}

}  // namespace kvmdreplaysweeptest
