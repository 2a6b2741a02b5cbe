#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "KvAnsiString.h"
#include "KvArray.h"
#include "KvError.h"
#include "KvGeJsonSerializer.h"
#include "KvGeReplayHooks.h"
#include "KvJsonData.h"
#include "KvMdArxMergerCallbacks.h"
#include "KvMdBodyJsonTestSupport.h"
#include "KvMdBodyProcessor.h"
#include "KvMdBoolean.h"
#include "KvMdBooleanImpl.h"
#include "KvMdCheckingServices.h"
#include "KvMdReplayBoolean.h"
#include "KvMdReplayCodecs.h"
#include "KvMdSerializer.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvReplayManager.h"

namespace {

using S = KvMdBodyProcessorSettings;

struct RbRecord {
  std::string fileName;
  bool withOutput = false;
  std::unique_ptr<KvJsonData::JFile> file;
  KvJsonData::JNode* input = nullptr;
  KvJsonData::JNode* output = nullptr;
};

class ReplayBooleanTest : public kvmdbodyjsontest::BodyJsonTest, public ReplayManager::Listener {
 protected:
  void SetUp() override {
    BodyJsonTest::SetUp();
    kvmdInstallCheckingServices();
    codec_ = KvReplay::findCodec(kvMdReplayOperatorCodecs, "Boolean");
    ASSERT_NE(codec_, nullptr);
    ReplayManager::instance().setListener(this);
  }
  void TearDown() override {
    ReplayManager::instance().setListener(nullptr);
    ReplayManager::instance().configure(ReplayManager::Settings{});
    BodyJsonTest::TearDown();
  }
  static void recording(bool on) {
    ReplayManager::Settings settings;
    settings.enabled = on;
    if (on) settings.whiteList = {"Boolean"};
    ReplayManager::instance().configure(settings);
  }
  void writeRecord(KvReplay::Operator& op, const KvString& fileName, bool withOutput,
                   int32_t) override {
    RbRecord r;
    r.fileName = fileName.toAnsi();
    r.withOutput = withOutput;
    r.file = std::make_unique<KvJsonData::JFile>();
    r.input = codec_->writeInput(op, *r.file);
    if (withOutput) r.output = codec_->writeOutput(op, *r.file, false);
    records.push_back(std::move(r));
  }

  std::unique_ptr<KvMdReplayBoolean> readInput(KvJsonData::JNode* node) {
    std::unique_ptr<KvReplay::Operator> made(codec_->create());
    codec_->readInput(*made, node);
    return std::unique_ptr<KvMdReplayBoolean>(&dynamic_cast<KvMdReplayBoolean&>(*made.release()));
  }

  const KvReplay::OperatorCodec* codec_ = nullptr;
  std::vector<RbRecord> records;
};

// The names of an object node's properties, in order.
std::vector<std::string> rbKeys(KvJsonData::JNode* node) {
  std::vector<std::string> keys;
  for (KvJsonData::JProperty* p = node->first(); p; p = node->after(p))
    keys.push_back(p->name() ? p->name() : "");
  return keys;
}

std::vector<int32_t> rbSteps(const KvMdBodyProcessorSettings& settings) {
  return std::vector<int32_t>(settings.options.begin(), settings.options.end());
}

// A short-form input: the tolerance and the given switches.
KvJsonData::JNode* rbShortForm(KvJsonData::JFile& file,
                               const std::vector<std::pair<const char*, bool>>& switches,
                               const char* type = "union", const char* runMode = nullptr) {
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  if (type) w.addString("type", KvString(KvAnsiString(type)));
  if (runMode) w.addString("runMode", KvString(KvAnsiString(runMode)));
  KvMdSerializer(w).writeTolerance("tolerance", KvGeTolerance{1e-10, 1e-6});
  for (const auto& [key, value] : switches)
    w.addBool(key, value);
  w.finishWriting();
  return node;
}

TEST_F(ReplayBooleanTest, TheShortFormBuildsTheSettingsStepByStep) {
  const std::vector<int32_t> healed = {S::fixLoops,
                                       S::fixShells,
                                       S::fixDupeVertices,
                                       S::fixEdgeDomains,
                                       S::fixBadRevolutionFaceDomain,
                                       S::refineBody};
  const struct {
    const char* what;
    std::vector<std::pair<const char*, bool>> switches;
    std::vector<int32_t> pre0, pre1, post;
  } cases[] = {
      {"bimMode, heal flags at their defaults",
       {{"bimMode", true}},
       healed,
       healed,
       {S::mergeSameUnderlyingGeometry}},
      {"no bimMode: heal flags add nothing",
       {{"healInputBody1", true}},
       {},
       {},
       {S::mergeSameUnderlyingGeometry}},
      {"bimMode without healing input 1",
       {{"bimMode", true}, {"healInputBody2", false}},
       healed,
       {S::refineBody},
       {S::mergeSameUnderlyingGeometry}},
      {"reverse, imported, marked seams",
       {{"reverseInputBody1", true},
        {"healImportedInputBody2", true},
        {"markCreatedSeamEdges2", true},
        {"mergeSameGeometries", false}},
       {S::reverseBody},
       {S::fixImportedBody, S::markCreatedSeamEdges},
       {}},
      {"every postprocessing switch",
       {{"splitNonManifoldEdges", true},
        {"breakPeriodicFaces", true},
        {"removeAllSeamEdges", true},
        {"removeAddedSeamEdges", true}},
       {},
       {},
       {S::splitNonManifoldEdges, S::mergeSameUnderlyingGeometry, S::breakPeriodicFaces,
        S::removeAllSeamEdges, S::removeAddedSeamEdges}},
  };
  for (const auto& c : cases) {
    KvJsonData::JFile file;
    const std::unique_ptr<KvMdReplayBoolean> op = readInput(rbShortForm(file, c.switches));
    EXPECT_EQ(rbSteps(op->settings.preprocessing(0)), c.pre0) << c.what;
    EXPECT_EQ(rbSteps(op->settings.preprocessing(1)), c.pre1) << c.what;
    EXPECT_EQ(rbSteps(op->settings.postprocessing()), c.post) << c.what;
    EXPECT_EQ(op->settings.preprocessing(1).tolerance.equalPoint, 1e-6) << c.what;
    EXPECT_EQ(op->settings.tolerance.equalPoint, 1e-6) << c.what;
    const bool bim = op->bimMode;
    EXPECT_EQ(op->settings.healing.mergeIntersectionCurves, bim) << c.what;
    EXPECT_EQ(op->settings.healing.mergeSameFaceEdgeIntersectionPoints, bim) << c.what;
    EXPECT_FALSE(op->arxMerge);
    // No bodies in the document: none in the operator.
    EXPECT_EQ(op->inputBody(0), nullptr);
  }
}

TEST_F(ReplayBooleanTest, OutputsCompareAtTheShortFormsToleranceWidenedInBimMode) {
  struct Case {
    const char* name;
    bool bimMode;
    double equalPoint;
    double expectedPoint;
  };
  const Case cases[] = {
      {"plain", false, 1e-6, 1e-6},
      {"bimMode widens a fine point tolerance", true, 1e-6, 0.0005233832795},
      {"bimMode keeps a coarser one", true, 1e-2, 1e-2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvMdReplayBoolean op;
    op.bimMode = c.bimMode;
    op.tolerance.equalPoint = c.equalPoint;
    op.tolerance.equalVector = 1e-9;
    const KvGeTolerance used = op.comparisonTolerance();
    EXPECT_EQ(used.equalPoint, c.expectedPoint);
    EXPECT_EQ(used.equalVector, 1e-9);
  }
}

TEST_F(ReplayBooleanTest, TypeAndRunModeAreReadByNameOrNumber) {
  const struct {
    const char* type;
    const char* runModeName;
    int32_t runModeNumber;
    int32_t operation;
    int32_t mode;
  } cases[] = {
      {"subtraction", "splitBody", -1, 1, 3},
      {"intersection", nullptr, 3, 2, 3},
      {"union", "onSheetAndSolid", -1, 0, 4},
      {nullptr, nullptr, -1, -1, 0},
  };
  for (const auto& c : cases) {
    KvJsonData::JFile file;
    KvJsonData::JNode* node = rbShortForm(file, {}, c.type, c.runModeName);
    if (c.runModeNumber >= 0) {
      KvJsonData::Writer w(file);
      w.resetTo(node);
      w.addInt("runMode", c.runModeNumber);
      w.finishWriting();
    }
    const std::unique_ptr<KvMdReplayBoolean> op = readInput(node);
    EXPECT_EQ(op->settings.operation, c.operation) << (c.type ? c.type : "no type");
    EXPECT_EQ(op->settings.mode, c.mode) << (c.type ? c.type : "no type");
  }
  // A name outside the table is the reader's unknown value; the boolean refuses it.
  KvJsonData::JFile file;
  const std::unique_ptr<KvMdReplayBoolean> op = readInput(rbShortForm(file, {}, "xor"));
  EXPECT_EQ(op->settings.operation, int32_t(kvJsonUnknownEnum));
}

TEST_F(ReplayBooleanTest, TheFullFormRoundTripsAndIgnoresShortFormKeys) {
  KvMdBooleanSettings settings;
  settings.setOperation(2).setMode(kMdBooleanOnSheets).setAllowIncomplete(true);
  settings.preprocessing(1).addOption(S::refineBody);
  std::unique_ptr<KvMdBody> a = kvmdtest::makeBox(1, 2, 3);
  std::unique_ptr<KvMdBody> b = kvmdtest::makeCylinder(1, 2);
  for (const bool withSecond : {true, false}) {
    std::unique_ptr<KvMdReplayBoolean> op =
        KvMdReplayBoolean::create(settings, a.get(), withSecond ? b.get() : nullptr, nullptr);
    KvJsonData::JFile file;
    KvJsonData::JNode* input = codec_->writeInput(*op, file);
    std::vector<std::string> keys = {"settings", "body1"};
    if (withSecond) keys.push_back("body2");
    EXPECT_EQ(rbKeys(input), keys);
    // Short-form keys beside an object "settings" are not read.
    KvJsonData::Writer w(file);
    w.resetTo(input);
    w.addString("type", KvString(u"union"));
    w.addBool("bimMode", true);
    w.finishWriting();

    const std::unique_ptr<KvMdReplayBoolean> back = readInput(input);
    EXPECT_EQ(back->settings.operation, 2);
    EXPECT_EQ(back->settings.mode, kMdBooleanOnSheets);
    EXPECT_TRUE(back->settings.allowIncomplete);
    EXPECT_EQ(rbSteps(back->settings.preprocessing(1)), std::vector<int32_t>{S::refineBody});
    EXPECT_FALSE(back->bimMode);
    ASSERT_NE(back->inputBody(0), nullptr);
    EXPECT_EQ(back->inputBody(0)->collectFaces().length(), 6);
    EXPECT_EQ(back->inputBody(1) != nullptr, withSecond);
    // Written again, the same keys.
    KvJsonData::JFile again;
    EXPECT_EQ(rbKeys(codec_->writeInput(*back, again)), keys);
  }
}

TEST_F(ReplayBooleanTest, AnInputWithoutABodyRunsToNullInputBody) {
  std::unique_ptr<KvMdBody> a = kvmdtest::makeBox(1, 1, 1);
  KvMdBooleanSettings settings;
  std::unique_ptr<KvMdReplayBoolean> recorded =
      KvMdReplayBoolean::create(settings, a.get(), nullptr, nullptr);
  KvJsonData::JFile file;
  const std::unique_ptr<KvMdReplayBoolean> op = readInput(codec_->writeInput(*recorded, file));
  EXPECT_FALSE(op->runBoolean());
  EXPECT_EQ(op->code, KvMdBoolean::kNullInputBody);
  EXPECT_EQ(op->resultBody(), nullptr);
  const KvReplay::Verdict verdict = op->validate();
  EXPECT_FALSE(verdict.ok);
  EXPECT_EQ(std::string(verdict.message.toAnsi()), "No body in result.");

  // A failed run's output holds the code and its text only.
  KvJsonData::JNode* output = codec_->writeOutput(*op, file, false);
  EXPECT_EQ(rbKeys(output), (std::vector<std::string>{"code", "message"}));
  KvJsonData::Reader r(output);
  EXPECT_EQ(r.getInt("code"), 2);
  EXPECT_EQ(std::string(r.getString("message").toAnsi()), "Null input body");
  // Read back: no body, and the short form's tolerance as the output tolerance.
  const std::unique_ptr<KvMdReplayBoolean> back = readInput(codec_->writeInput(*recorded, file));
  codec_->readOutput(*back, output);
  EXPECT_EQ(back->code, 2);
  EXPECT_EQ(back->resultBody(), nullptr);
  EXPECT_EQ(back->outputTolerance.equalPoint, back->tolerance.equalPoint);
}

TEST_F(ReplayBooleanTest, ASuccessfulOutputRoundTripsItsBodyAndTolerance) {
  KvReplay::Operator* made = codec_->create();
  std::unique_ptr<KvMdReplayBoolean> op(&dynamic_cast<KvMdReplayBoolean&>(*made));
  op->code = 0;
  op->outputTolerance = KvGeTolerance{1e-9, 3e-7};
  op->setResultBody(kvmdtest::makeBox(2, 3, 4).release(), true);
  KvJsonData::JFile file;
  KvJsonData::JNode* output = codec_->writeOutput(*op, file, false);
  EXPECT_EQ(rbKeys(output), (std::vector<std::string>{"code", "message", "body", "tolerance"}));
  std::unique_ptr<KvMdReplayBoolean> back(new KvMdReplayBoolean);
  codec_->readOutput(*back, output);
  EXPECT_EQ(back->code, 0);
  EXPECT_EQ(back->outputTolerance.equalPoint, 3e-7);
  EXPECT_EQ(back->outputTolerance.equalVector, 1e-9);
  ASSERT_NE(back->resultBody(), nullptr);
  EXPECT_EQ(back->resultBody()->collectFaces().length(), 6);
  EXPECT_TRUE(back->validate().ok);
}

TEST_F(ReplayBooleanTest, OutputsLackingBodiesCompareByPresence) {
  KvJsonData::JFile file;
  KvMdReplayBoolean op;
  op.code = 2;
  KvJsonData::JNode* without = codec_->writeOutput(op, file, false);
  op.code = 0;
  op.setResultBody(kvmdtest::makeBox(1, 1, 1).release(), true);
  KvJsonData::JNode* with = codec_->writeOutput(op, file, false);
  const struct {
    KvJsonData::JNode* output;
    KvJsonData::JNode* reference;
    bool ok;
    const char* message;
  } cases[] = {
      {without, without, true, "Output missing reference missing"},
      {with, without, false, "Output exists reference missing"},
      {without, with, false, "Output missing reference exists"},
  };
  for (const auto& c : cases) {
    const KvReplay::Verdict verdict = op.compareOutput(c.output, c.reference);
    EXPECT_EQ(verdict.ok, c.ok) << c.message;
    EXPECT_EQ(std::string(verdict.message.toAnsi()), c.message);
  }
}

TEST_F(ReplayBooleanTest, ARecordedRunCompletesItsOperatorEvenWhenTheModeIsRefused) {
  std::unique_ptr<KvMdBody> a = kvmdtest::makeBox(1, 1, 1);
  std::unique_ptr<KvMdBody> b = kvmdtest::makeBox(2, 2, 2);
  KvMdBooleanSettings settings;
  settings.setMode(7).setOperation(1);
  recording(true);
  for (const bool merging : {false, true}) {
    KvMdArxMergerCallbacks callbacks;
    KvMdBoolean boolean(settings);
    boolean.setInputBody(0, a.get(), false);
    boolean.setInputBody(1, b.get(), false);
    if (merging) boolean.setCallbacks(&callbacks);
    EXPECT_EQ(int32_t(boolean.run()), 5);
  }
  recording(false);
  ASSERT_EQ(records.size(), 4u);
  // The merging callbacks are recorded as such, and installed again by the replay.
  EXPECT_FALSE(readInput(records[1].input)->arxMerge);
  EXPECT_TRUE(readInput(records[3].input)->arxMerge);
  const std::vector<std::string> keys = rbKeys(records[3].input);
  EXPECT_NE(std::find(keys.begin(), keys.end(), "arxMerge"), keys.end());
  EXPECT_FALSE(records[0].withOutput);
  ASSERT_TRUE(records[1].withOutput);
  EXPECT_NE(records[1].fileName.find("Boolean"), std::string::npos) << records[1].fileName;
  KvJsonData::Reader r(records[1].output);
  EXPECT_EQ(r.getInt("code"), 5);
  EXPECT_EQ(std::string(r.getString("message").toAnsi()), "Invalid input");

  // The recorded input replays to the same answer.
  const std::unique_ptr<KvMdReplayBoolean> op = readInput(records[1].input);
  EXPECT_EQ(op->settings.mode, 7);
  EXPECT_EQ(op->settings.operation, 1);
  ASSERT_NE(op->inputBody(1), nullptr);
  EXPECT_EQ(op->inputBody(1)->collectFaces().length(), 6);
  EXPECT_FALSE(op->runBoolean());
  EXPECT_EQ(op->code, 5);
  const std::unique_ptr<KvMdReplayBoolean> merging = readInput(records[3].input);
  EXPECT_FALSE(merging->runBoolean());
  EXPECT_EQ(merging->code, 5);
}

// Refinement that settles on a coarser tolerance than the boolean was given.
KvResult rbCoarserRefinement(KvMdBodyProcessor& processor) {
  processor.settings.tolerance = KvGeTolerance{1e-9, 1e-4};
  return eOk;
}

TEST_F(ReplayBooleanTest, ARecordedRunKeepsItsInputsAsGivenAndItsOutcome) {
  const KvMdBodyProcessorStep refine =
      kvmdSetBodyProcessorStep(S::refineBody, &rbCoarserRefinement);
  const struct {
    const char* what;
    bool second;
    bool refined;
    std::vector<std::string> inputKeys;
    int32_t code;
    const char* message;
    std::vector<std::string> outputKeys;
    double equalPoint;
  } cases[] = {
      {"split of a box by nothing",
       true,
       false,
       {"settings", "body1", "body2"},
       0,
       "Success",
       {"code", "message", "body", "tolerance"},
       1e-10},
      // The tolerance the run ended with, not the one it was given.
      {"refined split",
       true,
       true,
       {"settings", "body1", "body2"},
       0,
       "Success",
       {"code", "message", "body", "tolerance"},
       1e-4},
      {"no second body",
       false,
       false,
       {"settings", "body1"},
       2,
       "Null input body",
       {"code", "message"},
       0},
  };
  for (const auto& c : cases) {
    records.clear();
    KvMdBooleanSettings settings;
    settings.setMode(kMdBooleanSplit);
    if (c.refined) settings.preprocessing(0).addOption(S::refineBody);
    recording(true);
    int32_t code = -1;
    {
      KvMdBoolean boolean(settings);
      boolean.setInputBody(0, kvmdtest::makeBox(1, 2, 3).release(), true);
      if (c.second) boolean.setInputBody(1, new KvMdBody, true);
      code = boolean.run();
      std::unique_ptr<KvMdBody> result(boolean.takeResultBody());
      EXPECT_EQ(result != nullptr, c.code == 0) << c.what;
    }
    recording(false);
    EXPECT_EQ(code, c.code) << c.what;
    ASSERT_EQ(records.size(), 2u) << c.what;
    ASSERT_TRUE(records[1].withOutput) << c.what;
    // The input as it was before the run, written at the start and again at the end.
    EXPECT_EQ(rbKeys(records[0].input), c.inputKeys) << c.what;
    EXPECT_EQ(rbKeys(records[1].input), c.inputKeys) << c.what;
    EXPECT_EQ(rbKeys(records[1].output), c.outputKeys) << c.what;
    KvJsonData::Reader r(records[1].output);
    EXPECT_EQ(r.getInt("code"), c.code) << c.what;
    EXPECT_EQ(std::string(r.getString("message").toAnsi()), c.message) << c.what;
    if (c.code == 0)
      EXPECT_EQ(KvGeJsonDeserializer(r).readTolerance("tolerance").equalPoint, c.equalPoint)
          << c.what;

    // Read back and run again: the same code, and a body exactly when it succeeded.
    const std::unique_ptr<KvMdReplayBoolean> again = readInput(records[1].input);
    ASSERT_NE(again->inputBody(0), nullptr) << c.what;
    EXPECT_EQ(again->inputBody(0)->collectFaces().length(), 6) << c.what;
    EXPECT_EQ(again->inputBody(1) != nullptr, c.second) << c.what;
    EXPECT_EQ(again->runBoolean(), c.code == 0) << c.what;
    EXPECT_EQ(again->code, c.code) << c.what;
    EXPECT_EQ(again->validate().ok, c.code == 0) << c.what;
    if (c.code == 0) {
      EXPECT_EQ(again->outputTolerance.equalPoint, c.equalPoint) << c.what;
      ASSERT_NE(again->resultBody(), nullptr) << c.what;
      EXPECT_EQ(again->resultBody()->collectFaces().length(), 6) << c.what;
    }
  }
  kvmdSetBodyProcessorStep(S::refineBody, refine);
}

}  // namespace
