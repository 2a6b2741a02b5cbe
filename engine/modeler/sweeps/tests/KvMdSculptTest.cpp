#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "KvError.h"
#include "KvJsonData.h"
#include "KvFakeSystemServices.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBodyProcessor.h"
#include "KvMdBoolean.h"
#include "KvMdCheckingServices.h"
#include "KvMdOptionRecords.h"
#include "KvMdReplayCodecs.h"
#include "KvMdReplayResultComparer.h"
#include "KvMdReplaySculpt.h"
#include "KvMdSculpt.h"
#include "KvMdSculptImpl.h"
#include "KvMdSeamSteps.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvReplayManager.h"
#include "KvReplayTestListener.h"
#include "KvRxRuntime.h"

namespace kvmdsculpttest {

namespace {

using kvmdtest::bodyArea;
using kvmdtest::bodyVolume;
using kvmdtest::makeRectangleSheet;
using kvmdtest::makeSquareSheet;

constexpr int32_t kCodes = 39;

// What each body processor run was asked to do, seen from its first working step, and the
// faults a test injects into the steps.
struct StepLog {
  std::vector<std::vector<int32_t>> runs;
  std::array<KvMdBodyProcessorStep, kCodes> originals{};
  std::array<KvResult, kCodes> failWith{};
  std::array<bool, kCodes> throwAt{};
};
StepLog* gLog = nullptr;

int32_t firstWorkingCode(const KvMdBodyProcessorSettings& settings) {
  for (int32_t code : settings.options)
    if (!kvmdBodyProcessorCodeIsInert(code)) return code;
  return -1;
}

template <int32_t Code>
KvResult recordingStep(KvMdBodyProcessor& processor) {
  // The boolean's own passes (parameter domains) are not the sculpt's to choose: only lists
  // holding a code the sculpt appends are recorded.
  static constexpr int32_t kSculptCodes[] = {5, 16, 22, 23, 26, 28, 33, 34, 35, 36, 37};
  bool ours = false;
  for (int32_t code : processor.settings.options)
    for (int32_t mine : kSculptCodes)
      ours = ours || code == mine;
  if (ours && firstWorkingCode(processor.settings) == Code) {
    std::vector<int32_t> options;
    for (int32_t code : processor.settings.options)
      options.push_back(code);
    gLog->runs.push_back(options);
  }
  if (gLog->throwAt[Code]) throw std::bad_alloc();
  if (gLog->failWith[Code] != eOk) return gLog->failWith[Code];
  KvMdBodyProcessorStep original = gLog->originals[Code];
  return original ? original(processor) : eNotImplementedYet;
}

template <std::size_t... I>
constexpr std::array<KvMdBodyProcessorStep, kCodes> recordingSteps(std::index_sequence<I...>) {
  return {&recordingStep<static_cast<int32_t>(I)>...};
}

class Sculpt : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    kvmdInstallCheckingServices();
    kvmdInstallBooleanProcessorSteps();
    gLog = &log_;
    const auto steps = recordingSteps(std::make_index_sequence<kCodes>());
    for (int32_t code = 0; code < kCodes; ++code) {
      if (kvmdBodyProcessorCodeIsInert(code)) continue;
      log_.originals[code] = kvmdSetBodyProcessorStep(code, steps[code]);
    }
  }
  void TearDown() override {
    for (int32_t code = 0; code < kCodes; ++code)
      if (!kvmdBodyProcessorCodeIsInert(code)) kvmdSetBodyProcessorStep(code, log_.originals[code]);
    gLog = nullptr;
    kvrxStopRuntime();
  }

  StepLog log_;

 private:
  KvFakeSystemServices services_;
};

// The six faces of the box [0, a] x [0, b] x [0, c], each a sheet of its own pointing outwards.
std::vector<std::unique_ptr<KvMdBody>> boxFaces(double a, double b, double c) {
  const KvGeVector3d x(a, 0, 0), y(0, b, 0), z(0, 0, c);
  const KvGePoint3d o(0, 0, 0);
  std::vector<std::unique_ptr<KvMdBody>> faces;
  faces.push_back(makeRectangleSheet(o, y, x));
  faces.push_back(makeRectangleSheet(o + z, x, y));
  faces.push_back(makeRectangleSheet(o, x, z));
  faces.push_back(makeRectangleSheet(o + y, z, x));
  faces.push_back(makeRectangleSheet(o, z, y));
  faces.push_back(makeRectangleSheet(o + x, y, z));
  return faces;
}

void giveAll(KvMdSculpt& sculpt, std::vector<std::unique_ptr<KvMdBody>>& bodies) {
  for (auto& body : bodies)
    ASSERT_GE(sculpt.setInputBodies(body.release(), false, true, -1), 0);
}

std::string describe(const std::vector<std::vector<int32_t>>& runs) {
  std::string text;
  for (const auto& run : runs) {
    text += "[";
    for (int32_t code : run)
      text += std::to_string(code) + " ";
    text += "]";
  }
  return text;
}

}  // namespace

TEST_F(Sculpt, StoresInputsByIndexAndRefusesWhatItCannotStore) {
  struct Case {
    const char* name;
    int32_t index;
    bool null;
    int32_t answer;
    int32_t countAfter;
  };
  const Case cases[] = {
      {"appended", -1, false, 2, 3},
      {"replacing the first", 0, false, 0, 2},
      {"replacing the last", 1, false, 1, 2},
      {"index equal to the count", 2, false, -1, 2},
      {"index past the count", 5, false, -1, 2},
      {"index past the count, null body", 5, true, -1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvMdSculpt sculpt;
    ASSERT_EQ(sculpt.setInputBodies(makeSquareSheet(0, 0, 1, 1).release(), false, true, -1), 0);
    ASSERT_EQ(sculpt.setInputBodies(makeSquareSheet(1, 0, 1, 1).release(), false, true, -1), 1);
    std::unique_ptr<KvMdBody> body = c.null ? nullptr : makeSquareSheet(5, 5, 1, 1);
    EXPECT_EQ(sculpt.setInputBodies(body.get(), false, false, c.index), c.answer);
    EXPECT_EQ(sculpt.bodyCount(), c.countAfter);
  }
}

TEST_F(Sculpt, NullBodyAndEmptyInputAreErrors) {
  KvMdSculpt sculpt;
  try {
    sculpt.setInputBodies(nullptr, true, true, -1);
    ADD_FAILURE() << "a null body was stored";
  } catch (const KvError& error) {
    const KvResult code = error.context()->previous() ? error.context()->previous()->resultCode()
                                                      : error.resultCode();
    EXPECT_EQ(code, eInvalidInput);
    const std::string text(error.fullText().toAnsi());
    EXPECT_EQ(text.substr(0, text.find('\n')), "Body is NULL");
  }
  EXPECT_EQ(sculpt.bodyCount(), 0);
  EXPECT_EQ(sculpt.run(), KvMdBoolean::kInvalidInputBody);
  EXPECT_EQ(sculpt.takeResultBody(), nullptr);
  EXPECT_EQ(sculpt.resultCount(), 0u);
  EXPECT_TRUE(log_.runs.empty());
}

// The mark of solid or sheet goes on the stored copy; before, the caller's own body was marked.
TEST_F(Sculpt, CopiedInputLeavesTheCallersBodyUntouched) {
  struct Case {
    bool take;
    bool twice;
    bool solid;
  };
  for (const Case c :
       {Case{false, false, true}, Case{false, false, false}, Case{true, true, true}}) {
    SCOPED_TRACE(testing::Message() << "take " << c.take << " twice " << c.twice);
    std::unique_ptr<KvMdBody> mine = kvmdtest::makeBox(1, 2, 3);
    mine->bodyTypeCache = 0;
    KvMdBody* const kept = mine.get();
    KvMdSculpt sculpt;
    if (c.twice) {
      // The first call takes the body over; the second finds it stored and copies it.
      ASSERT_EQ(sculpt.setInputBodies(mine.release(), false, true, -1), 0);
      kept->bodyTypeCache = 0;
      ASSERT_EQ(sculpt.setInputBodies(kept, c.solid, true, -1), 1);
      EXPECT_EQ(kept->bodyTypeCache, 0);
      EXPECT_EQ(sculpt.bodyCount(), 2);
    } else {
      ASSERT_EQ(sculpt.setInputBodies(kept, c.solid, c.take, -1), 0);
      EXPECT_EQ(kept->bodyTypeCache, 0);
      EXPECT_EQ(kept->collectFaces().length(), 6);
    }
  }
}

// A body stored once is taken over; stored again, even with ownership, it is copied, so that
// no two slots share it and each is deleted once. Replacing a slot deletes what it held.
TEST_F(Sculpt, ABodyStoredTwiceIsCopiedTheSecondTime) {
  KvMdSculptImpl sculpt;
  KvMdBody* body = makeSquareSheet(0, 0, 1, 1).release();
  ASSERT_EQ(sculpt.setInputBody(body, false, true, -1), 0);
  ASSERT_EQ(sculpt.setInputBody(body, true, true, -1), 1);
  ASSERT_EQ(sculpt.inputBodies().length(), 2);
  EXPECT_EQ(sculpt.inputBodies()[0], body);
  EXPECT_NE(sculpt.inputBodies()[1], body);
  EXPECT_EQ(sculpt.inputBodies()[0]->bodyTypeCache, kMdSheetBody);
  EXPECT_EQ(sculpt.inputBodies()[1]->bodyTypeCache, kMdSolidBody);
  EXPECT_EQ(sculpt.inputBodies()[1]->collectFaces().length(), 1);
  // Replaced by a copy of itself: the copy is made before the slot's body is deleted.
  ASSERT_EQ(sculpt.setInputBody(body, false, true, 0), 0);
  EXPECT_NE(sculpt.inputBodies()[0], body);
  EXPECT_EQ(sculpt.inputBodies()[0]->collectFaces().length(), 1);
}

// The step lists each union's pre- and postprocessing and the final pass run with, in order.
// Sheets beside each other enclose nothing, so their sculpt ends without a result (25) after
// the final pass; the lists are the same either way.
TEST_F(Sculpt, StepListsFollowTheFlagsAndTheBodyTypes) {
  struct Case {
    const char* name;
    bool arxMerge;
    bool validate;
    bool solids;
    int32_t inputs;
    std::vector<std::vector<int32_t>> runs;
  };
  const Case cases[] = {
      {"three sheets",
       false,
       false,
       false,
       3,
       {{37, 36}, {37, 36}, {16}, {37, 36}, {37, 36}, {16}, {33, 16}}},
      {"three sheets, face merging",
       true,
       false,
       false,
       3,
       {{5, 22, 36}, {5, 22, 36}, {16, 26}, {37, 36}, {5, 22, 36}, {16, 26}, {33, 16, 28, 23}}},
      {"two solids", false, false, true, 2, {{37, 34, 36}, {37, 34, 36}, {16}, {33, 16}}},
      {"one sheet", false, false, false, 1, {{33, 16}}},
      {"one solid, face merging", true, false, true, 1, {{5, 34, 33, 16, 28, 23}}},
      {"one solid, validated", false, true, true, 1, {{35, 34}, {33, 16}}},
      {"two solids, validated",
       false,
       true,
       true,
       2,
       {{37, 35, 34, 36}, {37, 35, 34, 36}, {16}, {35, 33, 16}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.runs.clear();
    KvMdSculpt sculpt;
    sculpt.setDbMode(c.arxMerge);
    sculpt.setSecondFlag(c.validate);
    for (int32_t i = 0; i < c.inputs; ++i) {
      std::unique_ptr<KvMdBody> body =
          c.solids ? kvmdtest::makeBox(1, 1, 1) : makeSquareSheet(i, 0, 1, 1);
      if (c.solids) body->transformBy(KvGeMatrix3d::translationMatrix(KvGeVector3d(2.0 * i, 0, 0)));
      ASSERT_EQ(sculpt.setInputBodies(body.release(), c.solids, true, -1), i);
    }
    const int32_t code = sculpt.run();
    const int32_t expected = c.solids ? KvMdBoolean::kSuccess : KvMdBoolean::kSculptCrash;
    EXPECT_EQ(code, expected) << KvMdBoolean::errorText(code).toAnsi();
    EXPECT_EQ(log_.runs, c.runs) << describe(log_.runs);
    EXPECT_EQ(sculpt.resultCount(), static_cast<uint32_t>(c.solids ? c.inputs : c.inputs - 1));
    std::unique_ptr<KvMdBody> result(sculpt.takeResultBody());
    EXPECT_EQ(result != nullptr, c.solids);
    EXPECT_EQ(sculpt.bodyCount(), 0);
  }
}

// Six faces of a box, given as separate sheets in any order, close into the box's solid.
TEST_F(Sculpt, BoxFacesCloseIntoTheSolid) {
  struct Case {
    double a, b, c;
    bool arxMerge;
    bool validate;
  };
  const Case cases[] = {{1, 1, 1, false, false},
                        {2, 3, 0.5, false, true},
                        {1, 2, 3, true, false},
                        {4, 1, 2, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " x " << c.b << " x " << c.c << " merge "
                                    << c.arxMerge << " validate " << c.validate);
    auto faces = boxFaces(c.a, c.b, c.c);
    KvMdSculpt sculpt;
    sculpt.setDbMode(c.arxMerge);
    sculpt.setSecondFlag(c.validate);
    giveAll(sculpt, faces);
    const int32_t code = sculpt.run();
    ASSERT_EQ(code, KvMdBoolean::kSuccess) << KvMdBoolean::errorText(code).toAnsi();
    EXPECT_EQ(sculpt.resultCount(), 6u);
    std::unique_ptr<KvMdBody> box(sculpt.takeResultBody());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(sculpt.takeResultBody(), nullptr);
    EXPECT_EQ(box->bodyType(), kMdSolidBody);
    const double volume = c.a * c.b * c.c;
    const double area = 2 * (c.a * c.b + c.b * c.c + c.c * c.a);
    EXPECT_NEAR(bodyVolume(*box), volume, 1e-9 * volume);
    EXPECT_NEAR(bodyArea(*box), area, 1e-9 * area);
    EXPECT_EQ(box->collectFaces().length(), 6);
    EXPECT_EQ(box->collectEdges().length(), 12);
    EXPECT_EQ(box->collectVertices().length(), 8);
    KvMdValidatorOptions options;
    options.setTolerance(kvgeDefaultTolerance).setSolidBody();
    EXPECT_TRUE(box->validate(options));
    // The run consumed its inputs: a second one has nothing to unite.
    EXPECT_EQ(sculpt.run(), KvMdBoolean::kInvalidInputBody);
  }
}

// Overlapping sheets are united before the volume is taken: a lid given as two strips that
// overlap, or one that overhangs the rim, closes an open box; what encloses nothing is no result.
TEST_F(Sculpt, OverlappingSheetsUniteBeforeTheVolumeIsTaken) {
  struct Case {
    const char* name;
    bool openBox;
    std::vector<std::array<double, 4>> lids;  // x0, y0, a, b at z = 1
    int32_t code;
  };
  const Case cases[] = {
      {"two overlapping strips as the lid", true, {{0, 0, 0.6, 1}, {0.4, 0, 0.6, 1}}, 0},
      {"a lid overhanging the rim", true, {{-0.5, -0.5, 2, 2}}, 0},
      {"two overlapping sheets enclosing nothing", false, {{0, 0, 2, 2}, {1, 1, 2, 2}}, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::unique_ptr<KvMdBody>> bodies;
    if (c.openBox) {
      bodies = boxFaces(1, 1, 1);
      bodies.erase(bodies.begin() + 1);  // the top
    }
    for (const auto& lid : c.lids)
      bodies.push_back(makeSquareSheet(lid[0], lid[1], lid[2], lid[3], 1.0));
    const uint32_t unions = static_cast<uint32_t>(bodies.size()) - 1;
    KvMdSculpt sculpt;
    giveAll(sculpt, bodies);
    const int32_t code = sculpt.run();
    EXPECT_EQ(code, c.code) << KvMdBoolean::errorText(code).toAnsi();
    std::unique_ptr<KvMdBody> result(sculpt.takeResultBody());
    if (c.code != 0) {
      EXPECT_EQ(result, nullptr);
      EXPECT_EQ(sculpt.resultCount(), unions);
      continue;
    }
    EXPECT_EQ(sculpt.resultCount(), unions + 1);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->bodyType(), kMdSolidBody);
    EXPECT_NEAR(bodyVolume(*result), 1.0, 1e-9);
    EXPECT_NEAR(bodyArea(*result), 6.0, 6e-9);
  }
}

// A failing clean-up, and one that empties the body (eInvalidFix), leave no result: the body is
// deleted, not handed out half cleaned nor leaked.
TEST_F(Sculpt, FailedCleanUpLeavesNoResult) {
  struct Case {
    const char* name;
    int32_t inputs;
    bool validate;
    int32_t code;
    KvResult fault;
    bool raise;
    int32_t expected;
    uint32_t steps;
  };
  const Case cases[] = {
      {"final pass empties the body", 1, false, 33, eInvalidFix, false, 25, 0},
      {"final pass fails", 2, false, 33, eGeneralModelingFailure, false, 25, 1},
      {"final pass raises", 2, false, 33, eOk, true, 25, 1},
      {"first pass of a single validated solid empties it", 1, true, 34, eInvalidFix, false, 25, 0},
      {"first pass of a single validated solid fails", 1, true, 34, eInvalidInput, false, 25, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.failWith.fill(eOk);
    log_.throwAt.fill(false);
    log_.failWith[c.code] = c.fault;
    log_.throwAt[c.code] = c.raise;
    KvMdSculpt sculpt;
    sculpt.setSecondFlag(c.validate);
    if (c.inputs == 1) {
      ASSERT_EQ(sculpt.setInputBodies(kvmdtest::makeBox(1, 1, 1).release(), true, true, -1), 0);
    } else {
      auto faces = boxFaces(1, 1, 1);
      faces.resize(c.inputs);
      giveAll(sculpt, faces);
    }
    EXPECT_EQ(sculpt.run(), c.expected);
    const std::unique_ptr<KvMdBody> result(sculpt.takeResultBody());
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(sculpt.resultCount(), c.steps);
  }
  log_.failWith.fill(eOk);
  log_.throwAt.fill(false);
}

// A union that fails returns the boolean's own code with no result; the inputs not reached yet
// go with the sculpt. The boolean turns a step that raises into a code of its own too.
TEST_F(Sculpt, FailedUnionReturnsItsCode) {
  struct Case {
    const char* name;
    bool raise;
  };
  for (const Case c : {Case{"preprocessing fails", false}, Case{"preprocessing raises", true}}) {
    SCOPED_TRACE(c.name);
    log_.failWith[37] = c.raise ? eOk : eGeneralModelingFailure;
    log_.throwAt[37] = c.raise;
    KvMdSculpt sculpt;
    for (int32_t i = 0; i < 3; ++i)
      ASSERT_EQ(sculpt.setInputBodies(makeSquareSheet(i, 0, 1, 1).release(), false, true, -1), i);
    const int32_t code = sculpt.run();
    EXPECT_NE(code, KvMdBoolean::kSuccess);
    EXPECT_NE(code, KvMdBoolean::kSculptCrash);
    EXPECT_EQ(sculpt.takeResultBody(), nullptr);
    EXPECT_EQ(sculpt.resultCount(), 0u);
  }
  log_.failWith.fill(eOk);
  log_.throwAt.fill(false);
}

namespace {

// What the recorder was handed, read while the operator still lives.
class SculptRecording : public Sculpt, public KvReplayTestListener {
 protected:
  void SetUp() override {
    Sculpt::SetUp();
    saved_ = ReplayManager::instance().settings();
    ReplayManager::instance().setListener(this);
    ReplayManager::Settings settings;
    settings.enabled = true;
    settings.depthMax = 1;
    ReplayManager::instance().configure(settings);
  }
  void TearDown() override {
    ReplayManager::instance().setListener(nullptr);
    ReplayManager::instance().configure(saved_);
    Sculpt::TearDown();
  }
  void inputRecord(const KvReplay::Operator& op, const std::string&) override {
    inputs.push_back(op.name().toAnsi());
    if (const auto* s = dynamic_cast<const KvMdReplaySculpt*>(&op)) {
      inputBodies = s->bodies().length();
      for (const KvMdBody* body : s->bodies())
        inputTypes.push_back(body->bodyTypeCache);
      inputTotal = s->total;
      inputDbMode = s->dbMode;
      inputValidate = s->validateFlag;
      composite = op.isComposite();
    }
  }
  void outputRecord(const KvReplay::Operator& op, const std::string&) override {
    outputs.push_back(op.name().toAnsi());
    if (const auto* s = dynamic_cast<const KvMdReplaySculpt*>(&op)) {
      outputCode = s->code();
      outputProgress = s->progress;
      outputBody = s->resultBody();
    }
  }

  std::vector<std::string> inputs, outputs;
  std::vector<int32_t> inputTypes;
  int32_t inputBodies = -1, inputTotal = -1, outputCode = -1, outputProgress = -1;
  bool inputDbMode = false, inputValidate = false, composite = false;
  const KvMdBody* outputBody = nullptr;

 private:
  ReplayManager::Settings saved_;
};

}  // namespace

TEST_F(SculptRecording, TheRecordCopiesTheInputsAndSeesTheCallersResult) {
  struct Case {
    const char* name;
    bool box;
    bool dbMode;
    bool validate;
    int32_t code;
    uint32_t steps;
  };
  const Case cases[] = {{"box faces", true, true, false, 0, 6},
                        {"overlapping sheets, validated", false, false, true, 25, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    inputs.clear();
    outputs.clear();
    inputTypes.clear();
    std::vector<std::unique_ptr<KvMdBody>> bodies;
    if (c.box) {
      bodies = boxFaces(1, 2, 3);
    } else {
      bodies.push_back(makeSquareSheet(0, 0, 2, 2));
      bodies.push_back(makeSquareSheet(1, 1, 2, 2));
    }
    const int32_t count = static_cast<int32_t>(bodies.size());
    KvMdBody* made = nullptr;
    int32_t code = -1;
    {
      KvMdSculpt sculpt;
      sculpt.setDbMode(c.dbMode);
      sculpt.setSecondFlag(c.validate);
      giveAll(sculpt, bodies);
      code = sculpt.run();
      EXPECT_EQ(sculpt.resultCount(), c.steps);
      made = sculpt.takeResultBody();
    }
    // The sculpt and its record are gone; the body is the caller's.
    const std::unique_ptr<KvMdBody> result(made);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(inputs, std::vector<std::string>{"Sculpt"});
    EXPECT_EQ(outputs, std::vector<std::string>{"Sculpt"});
    EXPECT_EQ(inputBodies, count);
    EXPECT_EQ(inputTypes, std::vector<int32_t>(count, kMdSheetBody));
    EXPECT_EQ(inputTotal, count);
    EXPECT_EQ(inputDbMode, c.dbMode);
    EXPECT_EQ(inputValidate, c.validate);
    EXPECT_TRUE(composite);
    EXPECT_EQ(outputCode, c.code);
    EXPECT_EQ(outputProgress, static_cast<int32_t>(c.steps));
    EXPECT_EQ(outputBody, result.get());
    if (c.code != 0) {
      EXPECT_EQ(result, nullptr);
      continue;
    }
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->collectFaces().length(), 6);
  }
}

namespace {

// The recorder on for "Sculpt", each ended record written through the codec into a tree.
class SculptDocument : public Sculpt, public ReplayManager::Listener {
 protected:
  void SetUp() override {
    Sculpt::SetUp();
    kvmdInstallReplayResultComparison();
    codec_ = KvReplay::findCodec(kvMdReplayOperatorCodecs, "Sculpt");
    ASSERT_NE(codec_, nullptr);
    // The operator's own output, which the check of its result writes, is the codec's.
    ReplayManager::instance().addCodecs(kvMdReplayOperatorCodecs);
    saved_ = ReplayManager::instance().settings();
    ReplayManager::instance().setListener(this);
    ReplayManager::Settings settings;
    settings.enabled = true;
    settings.whiteList = {"Sculpt"};
    ReplayManager::instance().configure(settings);
  }
  void TearDown() override {
    ReplayManager::instance().setListener(nullptr);
    ReplayManager::instance().configure(saved_);
    Sculpt::TearDown();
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

TEST_F(SculptDocument, ARecordedSculptReadsBackAndReplaysToTheSameSolid) {
  const double a = 1, b = 2, c = 3;
  const KvGeTolerance tolerance{1e-9, 1e-8};
  std::unique_ptr<KvMdBody> recorded;
  {
    KvMdSculpt sculpt;
    sculpt.setDbMode(true);
    sculpt.setTolerance(tolerance);
    std::vector<std::unique_ptr<KvMdBody>> bodies = boxFaces(a, b, c);
    giveAll(sculpt, bodies);
    ASSERT_EQ(sculpt.run(), KvMdBoolean::kSuccess);
    recorded.reset(sculpt.takeResultBody());
  }
  ASSERT_NE(recorded, nullptr);
  ASSERT_NE(input, nullptr);
  ASSERT_NE(output, nullptr);
  // The replay itself is not recorded.
  ReplayManager::instance().configure(ReplayManager::Settings{});

  std::unique_ptr<KvReplay::Operator> made(codec_->create());
  codec_->readInput(*made, input);
  auto& replay = dynamic_cast<KvMdReplaySculpt&>(*made);
  ASSERT_EQ(replay.bodies().length(), 6);
  for (KvMdBody* body : replay.bodies())
    EXPECT_EQ(body->bodyType(), kMdSheetBody);
  EXPECT_TRUE(replay.dbMode);
  EXPECT_FALSE(replay.validateFlag);
  EXPECT_EQ(replay.tolerance.equalVector, tolerance.equalVector);
  EXPECT_EQ(replay.tolerance.equalPoint, tolerance.equalPoint);
  EXPECT_EQ(replay.resultBody(), nullptr);

  replay.run();
  ASSERT_EQ(replay.code(), 0);
  EXPECT_EQ(replay.total, 6);
  EXPECT_EQ(replay.progress, 6);
  ASSERT_NE(replay.resultBody(), nullptr);
  EXPECT_NE(replay.resultBody(), recorded.get());
  EXPECT_NEAR(bodyVolume(*replay.resultBody()), a * b * c, 1e-9 * a * b * c);
  EXPECT_NEAR(bodyArea(*replay.resultBody()), 2 * (a * b + b * c + c * a), 1e-9 * 22);
  const KvReplay::Verdict verdict = replay.validate();
  EXPECT_TRUE(verdict.ok) << verdict.message.toAnsi();

  KvJsonData::JNode* replayed = codec_->writeOutput(replay, file, false);
  const KvReplay::Verdict same = replay.compareOutput(output, replayed);
  EXPECT_TRUE(same.ok) << same.message.toAnsi();
  EXPECT_TRUE(replay.checkExtra(output).ok);
  // The comparison sees a different solid: the replayed one against a box of other sides.
  KvMdReplaySculpt other;
  other.setOutput(kvmdtest::makeBox(a, b, 2 * c).release(), true, 0, 6);
  EXPECT_FALSE(replay.compareOutput(output, codec_->writeOutput(other, file, false)).ok);
}

TEST_F(Sculpt, ARecordRunsAndValidatesAgain) {
  struct Case {
    const char* name;
    int32_t bodies;  // 6: the box's faces; 2: two overlapping sheets; 0: none
    int32_t code;
    bool ok;
    std::string message;
  };
  const Case cases[] = {{"box faces", 6, 0, true, ""},
                        {"overlapping sheets enclosing nothing", 2, 25, false, "No body in result"},
                        {"nothing to sculpt", 0, 6, false, "No body in result"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::unique_ptr<KvMdBody>> bodies;
    if (c.bodies == 6) bodies = boxFaces(2, 1, 1);
    if (c.bodies == 2) {
      bodies.push_back(makeSquareSheet(0, 0, 2, 2));
      bodies.push_back(makeSquareSheet(1, 1, 2, 2));
    }
    KvArray<KvMdBody*> list;
    for (auto& body : bodies)
      list.pushBack(body.release());
    KvMdReplaySculpt op;
    op.setBodies(list, true);
    op.dbMode = true;
    op.run();
    EXPECT_EQ(op.code(), c.code);
    EXPECT_EQ(op.total, c.bodies);
    EXPECT_EQ(op.progress, c.code == 0 ? c.bodies : std::max(c.bodies - 1, 0));
    // The record keeps its inputs for another run.
    EXPECT_EQ(op.bodies().length(), c.bodies);
    const KvReplay::Verdict verdict = op.validate();
    EXPECT_EQ(verdict.ok, c.ok);
    EXPECT_EQ(verdict.message.toAnsi(), c.message);
    if (c.bodies == 6) {
      ASSERT_NE(op.resultBody(), nullptr);
      EXPECT_NEAR(bodyVolume(*op.resultBody()), 2.0, 2e-9);
    }
  }
}

// A recorded result that is no solid fails validation.
TEST_F(Sculpt, ARecordedSheetIsTheWrongBodyType) {
  KvMdReplaySculpt op;
  op.setOutput(makeSquareSheet(0, 0, 1, 1).release(), true, 0, 1);
  const KvReplay::Verdict verdict = op.validate();
  EXPECT_FALSE(verdict.ok);
  EXPECT_EQ(verdict.message.toAnsi(), std::string("Wrong body type"));
}

}  // namespace kvmdsculpttest
