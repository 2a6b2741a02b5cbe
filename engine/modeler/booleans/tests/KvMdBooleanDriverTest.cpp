#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBodyProcessor.h"
#include "KvMdBodyStorage.h"
#include "KvMdBoolean.h"
#include "KvMdBooleanCallbacks.h"
#include "KvMdBooleanImpl.h"
#include "KvMdCheckingServices.h"
#include "KvMdOptionRecords.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"
#include "KvRxRuntime.h"
#include "KvTimelineTracer.h"

namespace {

using Stage = KvMdBooleanImpl::Stage;

class BooleanDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    kvmdInstallCheckingServices();
  }
  void TearDown() override { kvrxStopRuntime(); }

 private:
  KvFakeSystemServices services_;
};

std::string bdText(const KvString& text) { return std::string(text.toAnsi()); }

// Code and message of the error a call throws; -1 and "" when it returns.
std::pair<int32_t, std::string> bdFailureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const KvError& e) {
    const KvResult code =
        e.context()->previous() ? e.context()->previous()->resultCode() : e.resultCode();
    const std::string full = bdText(e.fullText());
    return {int32_t(code), full.substr(0, full.find('\n'))};
  }
  return {-1, ""};
}

// One planar square face in a shell of its own: every edge has one coedge (an open sheet).
std::unique_ptr<KvMdBody> bdSquareSheet(bool withFreeVertex = false) {
  KvMdTopologyFactory f;
  const KvGePoint2d uv[4] = {KvGePoint2d(0, 0), KvGePoint2d(1, 0), KvGePoint2d(1, 1),
                             KvGePoint2d(0, 1)};
  KvMdVertex* v[4];
  for (int i = 0; i < 4; ++i)
    v[i] = f.createVertex(KvGePoint3d(uv[i].x, uv[i].y, 0));
  const KvGeParamInterval unit(0.0, 1.0);
  KvArray<KvMdCoedge*> loop;
  for (int i = 0; i < 4; ++i) {
    const int j = (i + 1) % 4;
    KvMdEdge* e =
        f.createEdge(new KvGeLineSeg3d(v[i]->point, v[j]->point), false, unit, v[i], v[j]);
    loop.pushBack(f.createCoedge(e, 0, new KvGeLineSeg2d(uv[i], uv[j]), false, unit));
  }
  KvMdFace* face = f.createFace(
      new KvGePlane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0)), false,
      KvArray<KvMdLoop*>{f.createLoop(loop)}, false);
  KvMdShell* shell = f.createShell(KvArray<KvMdFace*>{face});
  if (withFreeVertex) {
    KvMdVertex* loose = f.createVertex(KvGePoint3d(5, 5, 5));
    loose->shell = shell;
    shell->freeVertices.pushBack(loose);
  }
  return std::unique_ptr<KvMdBody>(f.createBodyFromComplex(f.createComplexFromShell(shell)));
}

TEST_F(BooleanDriverTest, ErrorTextsCoverTheTableAndFormatOtherCodes) {
  const struct {
    int32_t code;
    const char* text;
  } cases[] = {
      {0, "Success"},
      {1, "Not implemented"},
      {2, "Null input body"},
      {3, "Null output body"},
      {4, "Bad tolerance"},
      {5, "Invalid input"},
      {6, "Invalid input body"},
      {7, "Create seam edges crash"},
      {8, "Invalid subdivided body"},
      {9, "Invalid output body"},
      {10, "Invalid Intersection Graph"},
      {11, "Incorrect intersections in Intersection Graph"},
      {12, "Unknown error"},
      {13, "Find shell components failed"},
      {14, "Filter shell components failed"},
      {15, "Merge shell components failed"},
      {16, "Restore overlaps crash"},
      {17, "Body subdivision crash"},
      {18, "Boolean on solid bodies crash"},
      {19, "Boolean on sheet bodies crash"},
      {20, "Void subtraction crash"},
      {21, "Body join crash"},
      {22, "General Mass Boolean crash"},
      {23, "Boolean split body crash"},
      {24, "Boolean on sheet body and solid body crash"},
      {25, "General Sculpt crash"},
      {26, "Unknown message (code: 26)"},
      {-1, "Unknown message (code: -1)"},
      {std::numeric_limits<int32_t>::min(), "Unknown message (code: -2147483648)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(bdText(KvMdBoolean::errorText(c.code)), c.text) << c.code;
}

TEST_F(BooleanDriverTest, ArgumentChecksReturnTheirCodesBeforeAnyWork) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* what;
    bool input0;
    bool input1;
    double equalPoint;
    int32_t operation;
    int32_t mode;
    int32_t code;
  } cases[] = {
      {"no input 0", false, true, 1e-10, 0, 0, 2},
      {"no input 1", true, false, 1e-10, 1, 3, 2},
      {"negative tolerance", true, true, -1.0, 0, 0, 4},
      {"NaN tolerance", true, true, nan, 0, 3, 4},
      {"infinite tolerance", true, true, inf, 0, 3, 4},
      {"operation 3", true, true, 1e-10, 3, 0, 5},
      {"operation -1", true, true, 1e-10, -1, 3, 5},
      {"mode 7", true, true, 1e-10, 0, 7, 5},
      {"mode -1", true, true, 1e-10, 0, -1, 5},
  };
  for (const auto& c : cases) {
    KvMdBooleanSettings settings;
    settings.setOperation(c.operation).setMode(c.mode);
    settings.tolerance.equalPoint = c.equalPoint;
    KvMdBoolean boolean(settings);
    std::unique_ptr<KvMdBody> a = kvmdtest::makeBox(1, 1, 1);
    std::unique_ptr<KvMdBody> b = kvmdtest::makeBox(2, 2, 2);
    if (c.input0) boolean.setInputBody(0, a.get(), false);
    if (c.input1) boolean.setInputBody(1, b.get(), false);
    EXPECT_EQ(int32_t(boolean.run()), c.code) << c.what;
    // A failed run hands out no half-made result.
    EXPECT_EQ(boolean.takeResultBody(), nullptr) << c.what;
    // The caller's bodies were copied, not touched.
    EXPECT_EQ(a->collectFaces().length(), 6) << c.what;
  }
}

TEST_F(BooleanDriverTest, ASecondRunThrowsAndAnUnsupportedNonRegularizedRequestLeavesItRunnable) {
  KvMdBooleanSettings settings;
  settings.setMode(7);
  KvMdBooleanImpl impl(settings);
  EXPECT_EQ(impl.runByMode(false), 5);
  EXPECT_EQ(bdFailureOf([&] { impl.runByMode(false); }),
            std::make_pair(int32_t(eInvalidInput),
                           std::string("Boolean operation can't be called twice")));

  // Which non-regularized requests are refused, before anything is done.
  const struct {
    int32_t mode;
    int32_t operation;
    bool refused;
  } cases[] = {{0, 2, true}, {1, 2, true},  {3, 2, true}, {2, 0, true},
               {4, 1, true}, {2, 2, false}, {4, 2, false}};
  for (const auto& c : cases) {
    KvMdBooleanSettings s;
    s.setMode(c.mode).setOperation(c.operation).setNonRegularized(true);
    KvMdBooleanImpl driver(s);
    // No inputs: a run that is let through stops at once with 2.
    const auto failure = bdFailureOf([&] { EXPECT_EQ(driver.runByMode(false), 2); });
    if (c.refused) {
      EXPECT_EQ(failure.first, int32_t(eInvalidInput)) << c.mode << " " << c.operation;
      EXPECT_EQ(failure.second, "Non-regularized mode is not supported for this type of boolean");
      // Still runnable: the second call is refused for the same reason, not for running twice.
      EXPECT_EQ(bdFailureOf([&] { driver.runByMode(false); }).second, failure.second);
    } else {
      EXPECT_EQ(failure.first, -1) << c.mode << " " << c.operation;
    }
  }
}

TEST_F(BooleanDriverTest, TheTracedScopeCarriesTheRunsNotes) {
  const struct {
    const char* what;
    int32_t mode, operation;
    bool nonRegularized, allowIncomplete;
    std::vector<std::string> notes;
  } cases[] = {
      {"refused mode",
       7,
       1,
       false,
       true,
       {"Boolean", "mode=7, oper=1", "allow incomplete", "retcode=5"}},
      // No inputs: the run stops at its input check.
      {"non-regularized intersection of sheets",
       2,
       2,
       true,
       false,
       {"Boolean", "mode=2, oper=2", "non-regularized", "retcode=2"}},
      // Refused before any work: the scope closes without a code.
      {"non-regularized union",
       0,
       0,
       true,
       true,
       {"Boolean", "mode=0, oper=0", "non-regularized", "allow incomplete"}},
  };
  for (const auto& c : cases) {
    TimelineTracer::Buffer buffer;
    TimelineTracer::Buffer* previous = TimelineTracer::setCurrentThreadBuffer(&buffer);
    KvMdBooleanSettings settings;
    settings.setMode(c.mode).setOperation(c.operation).setAllowIncomplete(c.allowIncomplete);
    settings.setNonRegularized(c.nonRegularized);
    {
      KvMdBooleanImpl impl(settings);
      bdFailureOf([&] { impl.runByMode(false); });
    }
    TimelineTracer::setCurrentThreadBuffer(previous);
    std::vector<std::string> seen;
    for (const auto& record : buffer.records())
      if (record.tag == TimelineTracer::Buffer::kNoteTag ||
          (record.tag & 0xF0000000u) == (TimelineTracer::Buffer::kBeginTag & 0xF0000000u))
        seen.push_back(record.text);
    EXPECT_EQ(seen, c.notes) << c.what;
  }
}

TEST_F(BooleanDriverTest, IncompleteSheetsAreOpenSheetsWithoutLooseElements) {
  const struct {
    const char* what;
    std::function<std::unique_ptr<KvMdBody>()> make;
    bool incomplete;
  } cases[] = {
      {"open square", [] { return bdSquareSheet(); }, true},
      {"closed box", [] { return kvmdtest::makeBox(1, 2, 3); }, false},
      {"square with a free vertex", [] { return bdSquareSheet(true); }, false},
      {"empty body", [] { return std::make_unique<KvMdBody>(); }, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kvmdIsIncompleteSheet(c.make().get()), c.incomplete) << c.what;
  EXPECT_FALSE(kvmdIsIncompleteSheet(nullptr));
}

TEST_F(BooleanDriverTest, BeforeARunTheResultSlotHandsBackInputZero) {
  KvMdBoolean boolean{KvMdBooleanSettings()};
  KvMdBody* body = kvmdtest::makeBox(1, 1, 1).release();
  boolean.setInputBody(0, body, true);
  std::unique_ptr<KvMdBody> back(boolean.takeResultBody());
  EXPECT_EQ(back.get(), body);
  EXPECT_EQ(boolean.takeResultBody(), nullptr);
}

TEST_F(BooleanDriverTest, TopologyIdsAreDenseAndSharedByPieces) {
  KvMdBooleanImpl impl{KvMdBooleanSettings()};
  int a = 0, b = 0, piece = 0, late = 0;
  EXPECT_EQ(impl.topologyId(nullptr), -1);
  EXPECT_EQ(impl.topologyId(&a), 0);
  EXPECT_EQ(impl.topologyId(&b), 1);
  EXPECT_EQ(impl.topologyId(&a), 0);
  impl.inheritTopologyId(&piece, &b);
  EXPECT_EQ(impl.topologyId(&piece), 1);
  // A null piece or original changes nothing.
  impl.inheritTopologyId(nullptr, &a);
  impl.inheritTopologyId(&late, nullptr);
  EXPECT_EQ(impl.topologyId(&late), 3);
}

// --- Runs through the stages, on a box and an empty body (the graph stays empty, so nothing
// is split: split mode goes straight from the graph to finalisation).

// What the callbacks saw, in order.
class BdRecordingCallbacks : public KvMdBooleanCallbacks {
 public:
  int32_t beforeBoolean(KvMdBody*, KvMdBody*, int32_t operation) override {
    log.push_back("beforeBoolean " + std::to_string(operation));
    if (throwIn == "beforeBoolean") throw KvError(eInvalidInput, "fake");
    return beforeAnswer;
  }
  void afterBoolean(KvMdBody* result) override {
    log.push_back(std::string("afterBoolean ") + (result ? "body" : "null"));
  }
  void afterIntersectionGraph(KvMdIntersectionGraphInfo* graph) override {
    log.push_back(std::string("afterIntersectionGraph ") + (graph ? "graph" : "null"));
    if (throwIn == "afterIntersectionGraph") throw KvError(eInvalidInput, "fake");
  }
  void afterSubdivision(KvMdSplitBodyInfo* a, KvMdSplitBodyInfo* b) override {
    log.push_back(std::string("afterSubdivision ") + std::to_string(a ? a->bodyIndex() : -1) +
                  std::to_string(b ? b->bodyIndex() : -1));
  }
  void afterBooleanCombine(KvMdBooleanCombineInfo* info) override {
    log.push_back(std::string("afterBooleanCombine ") +
                  (info && info->inputBody(0) ? "body" : "null"));
    if (throwIn == "afterBooleanCombine") throw KvError(eInvalidInput, "fake");
  }

  std::vector<std::string> log;
  int32_t beforeAnswer = 0;
  std::string throwIn;
};

struct BdProbe {
  Stage stage;
  std::vector<Stage> seen;
  static void call(void* context, Stage stage) {
    auto* probe = static_cast<BdProbe*>(context);
    probe->seen.push_back(stage);
    if (stage == probe->stage) throw KvError(eGeneralModelingFailure, "stage fails");
  }
};

// Installs a processor step for a code for the life of the object, then puts back the one it
// replaced.
class BdStepOverride {
 public:
  BdStepOverride(int32_t code, KvMdBodyProcessorStep step)
      : code_(code), previous_(kvmdSetBodyProcessorStep(code, step)) {}
  ~BdStepOverride() { kvmdSetBodyProcessorStep(code_, previous_); }

 private:
  int32_t code_;
  KvMdBodyProcessorStep previous_;
};

// What the fake steps below set or answer, per test.
struct BdFakeStep {
  static inline double tolerance = 0.0;
  static inline KvResult answer = eOk;
  static inline int32_t calls = 0;
  static KvResult setTolerance(KvMdBodyProcessor& p) {
    ++calls;
    p.settings.tolerance.equalPoint = tolerance;
    return eOk;
  }
  static KvResult answerOnly(KvMdBodyProcessor&) {
    ++calls;
    return answer;
  }
};

TEST_F(BooleanDriverTest, SplitModeWithAnEmptyInputGoesFromTheGraphToFinalisation) {
  for (const bool keep : {false, true}) {
    KvMdBooleanSettings settings;
    settings.setMode(kMdBooleanSplit);
    KvMdBooleanImpl impl(settings);
    impl.setInputBody(0, kvmdtest::makeBox(1, 2, 3).release(), true);
    impl.setInputBody(1, new KvMdBody, true);
    BdRecordingCallbacks callbacks;
    impl.setCallbacks(&callbacks);
    BdProbe probe{Stage::kCheckInputs};
    probe.stage = Stage(-1);
    impl.setStageProbe(&BdProbe::call, &probe);
    EXPECT_EQ(impl.runByMode(keep), 0);
    // Split mode raises neither beforeBoolean nor afterBoolean; the graph is reported although
    // it was not built.
    const std::vector<std::string> expected = {"afterIntersectionGraph graph",
                                               "afterSubdivision 01", "afterBooleanCombine body"};
    EXPECT_EQ(callbacks.log, expected);
    const std::vector<Stage> stages = {Stage::kCheckInputs, Stage::kPreprocess, Stage::kPreprocess,
                                       Stage::kGraph, Stage::kFinalisation};
    EXPECT_EQ(probe.seen, stages);
    // After finalisation there is no graph, and input 1 is gone unless kept.
    EXPECT_EQ(impl.intersectionGraph(), nullptr);
    EXPECT_EQ(impl.inputBody(1) != nullptr, keep);
    std::unique_ptr<KvMdBody> result(impl.takeResultBody());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->collectFaces().length(), 6);
    EXPECT_TRUE(kvmdIsBodyValid(result.get(), KvMdValidatorOptions()));
  }
}

TEST_F(BooleanDriverTest, AStageThatThrowsGivesItsOwnCode) {
  const struct {
    int32_t mode;
    int32_t operation;
    bool emptyInput1;
    Stage stage;
    int32_t code;
  } cases[] = {
      {kMdBooleanSplit, 0, true, Stage::kCheckInputs, 5},
      {kMdBooleanSplit, 0, true, Stage::kPreprocess, 6},
      {kMdBooleanOnSolids, 0, true, Stage::kGraph, 10},
      {kMdBooleanSplit, 0, false, Stage::kSubdivision, 17},
      {kMdBooleanSplit, 0, false, Stage::kOverlaps, 16},
      {kMdBooleanOnSolids, 0, true, Stage::kFindComponents, 13},
      {kMdBooleanOnSolids, 0, false, Stage::kFilterComponents, 14},
      {kMdBooleanOnSolids, 0, false, Stage::kTransitionData, 15},
      {kMdBooleanOnSolids, 0, false, Stage::kMerge, 15},
      {kMdBooleanOnSolids, 0, false, Stage::kFinalisation, 9},
      {kMdBooleanOnSheetAndSolid, 1, false, Stage::kFindComponents, 13},
      {kMdBooleanSplit, 0, true, Stage::kFinalisation, 9},
  };
  for (const auto& c : cases) {
    KvMdBooleanSettings settings;
    settings.setMode(c.mode).setOperation(c.operation);
    KvMdBooleanImpl impl(settings);
    std::unique_ptr<KvMdBody> other = kvmdtest::makeBox(1, 1, 1);
    // A second box overlapping the first: the graph has curves and the bodies get split.
    other->transformBy(KvGeMatrix3d::translationMatrix(KvGeVector3d(0.5, 0.5, 0.5)));
    impl.setInputBody(0, kvmdtest::makeBox(1, 1, 1).release(), true);
    impl.setInputBody(1, c.emptyInput1 ? new KvMdBody : other.release(), true);
    BdProbe probe{c.stage};
    impl.setStageProbe(&BdProbe::call, &probe);
    EXPECT_EQ(impl.runByMode(false), c.code) << int(c.stage) << " in mode " << c.mode;
    EXPECT_EQ(probe.seen.back(), c.stage);
    EXPECT_EQ(impl.takeResultBody(), nullptr);
  }
}

TEST_F(BooleanDriverTest, ACallbackThatThrowsOutsideTheStagesGivesTheModesCode) {
  const struct {
    int32_t mode;
    const char* throwIn;
    int32_t code;
  } cases[] = {
      {kMdBooleanOnSolids, "beforeBoolean", 18},
      {kMdBooleanOnSheets, "beforeBoolean", 19},
      {kMdBooleanOnSheetAndSolid, "beforeBoolean", 24},
      // Inside the common stage: its own code.
      {kMdBooleanSplit, "afterIntersectionGraph", 17},
      // Inside finalisation.
      {kMdBooleanSplit, "afterBooleanCombine", 9},
  };
  for (const auto& c : cases) {
    KvMdBooleanSettings settings;
    settings.setMode(c.mode);
    KvMdBoolean boolean(settings);
    boolean.setInputBody(0, kvmdtest::makeBox(1, 1, 1).release(), true);
    boolean.setInputBody(1, new KvMdBody, true);
    BdRecordingCallbacks callbacks;
    callbacks.throwIn = c.throwIn;
    boolean.setCallbacks(&callbacks);
    EXPECT_EQ(int32_t(boolean.run()), c.code) << c.mode << " " << c.throwIn;
    EXPECT_EQ(boolean.takeResultBody(), nullptr);
  }
}

TEST_F(BooleanDriverTest, PreprocessingChecksTheInputAndMayRaiseTheTolerance) {
  using S = KvMdBodyProcessorSettings;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* what;
    int32_t step;
    double set;
    int32_t code;
    double equalPoint;
  } cases[] = {
      {"refinement to 1.5", S::refineBody, 1.5, 4, 0},
      {"refinement to exactly 1", S::refineBody, 1.0, 0, 1.0},
      {"refinement to NaN", S::refineBody, nan, 4, 0},
      {"refinement lowering", S::refineBody, 1e-12, 0, 1e-12},
      {"imported body raising", S::fixImportedBody, 1e-3, 0, 1e-3},
      {"imported body never lowers", S::fixImportedBody, 1e-12, 0, 1e-10},
      {"imported body to NaN", S::fixImportedBody, nan, 4, 0},
      {"imported body to infinity", S::fixImportedBody, std::numeric_limits<double>::infinity(), 4,
       0},
      {"refinement to infinity", S::refineBody, std::numeric_limits<double>::infinity(), 4, 0},
      {"refinement below zero", S::refineBody, -1e-3, 4, 0},
  };
  const BdStepOverride seams(S::createSeamEdges, &BdFakeStep::answerOnly);
  BdFakeStep::answer = eOk;
  for (const auto& c : cases) {
    const BdStepOverride step(c.step, &BdFakeStep::setTolerance);
    BdFakeStep::tolerance = c.set;
    KvMdBooleanSettings settings;
    settings.setMode(kMdBooleanSplit);
    settings.preprocessing(0).addOption(c.step);
    KvMdBoolean boolean(settings);
    boolean.setInputBody(0, kvmdtest::makeBox(1, 1, 1).release(), true);
    boolean.setInputBody(1, new KvMdBody, true);
    EXPECT_EQ(int32_t(boolean.run()), c.code) << c.what;
    if (c.code == 0) EXPECT_EQ(boolean.tolerance().equalPoint, c.equalPoint) << c.what;
  }
}

TEST_F(BooleanDriverTest, ValidationSwitchesDecideOverLooseElementsAndBadResults) {
  const struct {
    const char* what;
    std::function<std::unique_ptr<KvMdBody>()> make;
    bool validateInput;
    bool validateOutput;
    int32_t code;
  } cases[] = {
      {"free vertex, input validated", [] { return bdSquareSheet(true); }, true, false, 6},
      {"free vertex, not validated", [] { return bdSquareSheet(true); }, false, false, 0},
      {"box, both validated", [] { return kvmdtest::makeBox(1, 1, 1); }, true, true, 0},
      // A failed result validation reports 8, as a failed subdivided body does.
      {"turned face, output validated",
       [] {
         std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
         KvMdFace* face = box->collectFaces()[0];
         face->reversed = !face->reversed;
         return box;
       },
       false, true, 8},
  };
  for (const auto& c : cases) {
    KvMdBooleanSettings settings;
    settings.setMode(kMdBooleanSplit);
    settings.setValidateInput(0, c.validateInput, nullptr);
    settings.setValidateOutput(c.validateOutput, nullptr);
    KvMdBoolean boolean(settings);
    boolean.setInputBody(0, c.make().release(), true);
    boolean.setInputBody(1, new KvMdBody, true);
    EXPECT_EQ(int32_t(boolean.run()), c.code) << c.what;
  }
}

TEST_F(BooleanDriverTest, AnEmptyInputIsNotProcessedAndAFailedCleanUpIsNoResult) {
  using S = KvMdBodyProcessorSettings;
  const BdStepOverride step(S::fixLoops, &BdFakeStep::answerOnly);
  const struct {
    KvResult postprocessing;
    int32_t code;
    int32_t calls;
  } cases[] = {{eOk, 0, 2}, {eInvalidFix, 9, 2}, {eGeneralModelingFailure, 9, 2}};
  for (const auto& c : cases) {
    KvMdBooleanSettings settings;
    settings.setMode(kMdBooleanSplit);
    settings.preprocessing(0).addOption(S::fixLoops);
    settings.preprocessing(1).addOption(S::fixLoops);
    settings.postprocessing().addOption(S::fixLoops);
    BdFakeStep::calls = 0;
    BdFakeStep::answer = eOk;
    KvMdBooleanImpl impl(settings);
    impl.setInputBody(0, kvmdtest::makeBox(1, 1, 1).release(), true);
    impl.setInputBody(1, new KvMdBody, true);
    // The fake answers eOk for input 0's preprocessing and the given code for the clean-up.
    struct Switch {
      KvResult answer;
      static void call(void* context, Stage stage) {
        if (stage == Stage::kFinalisation)
          BdFakeStep::answer = static_cast<Switch*>(context)->answer;
      }
    } flip{c.postprocessing};
    impl.setStageProbe(&Switch::call, &flip);
    EXPECT_EQ(impl.runByMode(false), c.code) << int(c.postprocessing);
    // Input 0's preprocessing and the clean-up ran; the empty input 1 was left alone.
    EXPECT_EQ(BdFakeStep::calls, c.calls);
    std::unique_ptr<KvMdBody> result(impl.takeResultBody());
    EXPECT_EQ(result != nullptr, c.code == 0);
  }
}

TEST_F(BooleanDriverTest, ASeamPassThatMakesTheBodyUnusableReleasesIt) {
  using S = KvMdBodyProcessorSettings;
  // The import fix settles on a sound tolerance; the seam pass still runs on the settings'.
  const BdStepOverride imported(S::fixImportedBody, &BdFakeStep::setTolerance);
  BdFakeStep::tolerance = 1e-10;
  for (const int32_t input : {0, 1}) {
    KvMdBooleanSettings settings;
    settings.setMode(kMdBooleanSplit);
    settings.preprocessing(input).addOption(S::fixImportedBody);
    // The seam's split boolean refuses an unbounded tolerance: the half-made seam pass leaves
    // the body unusable.
    const double huge = std::numeric_limits<double>::infinity();
    settings.preprocessing(input).tolerance = KvGeTolerance{huge, huge};
    KvMdBooleanImpl impl(settings);
    impl.setInputBody(input, kvmdtest::makeSeamlessCylinder(1, 2).release(), true);
    impl.setInputBody(1 - input, kvmdtest::makeBox(2, 2, 2).release(), true);
    EXPECT_EQ(impl.runByMode(false), 7);
    // The unusable body is gone (the sanitizer would report it leaked otherwise).
    EXPECT_EQ(impl.inputBody(input), nullptr);
    EXPECT_NE(impl.inputBody(1 - input), nullptr);
  }
}

// A unit square on z = 0 with a slit from its corner (0, 0) to its centre: the slit's edge has
// both coedges in the face's one loop, and the centre vertex ends only that edge.
std::unique_ptr<KvMdBody> bdSquareWithSlit() {
  KvMdTopologyFactory f;
  const KvGePoint2d uv[5] = {KvGePoint2d(0, 0), KvGePoint2d(1, 0), KvGePoint2d(1, 1),
                             KvGePoint2d(0, 1), KvGePoint2d(0.5, 0.5)};
  KvMdVertex* v[5];
  for (int i = 0; i < 5; ++i)
    v[i] = f.createVertex(KvGePoint3d(uv[i].x, uv[i].y, 0));
  const KvGeParamInterval unit(0.0, 1.0);
  KvArray<KvMdCoedge*> loop;
  for (int i = 0; i < 4; ++i) {
    const int j = (i + 1) % 4;
    KvMdEdge* e =
        f.createEdge(new KvGeLineSeg3d(v[i]->point, v[j]->point), false, unit, v[i], v[j]);
    loop.pushBack(f.createCoedge(e, 0, new KvGeLineSeg2d(uv[i], uv[j]), false, unit));
  }
  KvMdEdge* slit =
      f.createEdge(new KvGeLineSeg3d(v[0]->point, v[4]->point), false, unit, v[0], v[4]);
  loop.pushBack(f.createCoedge(slit, 0, new KvGeLineSeg2d(uv[0], uv[4]), false, unit));
  loop.pushBack(f.createCoedge(slit, 1, new KvGeLineSeg2d(uv[0], uv[4]), true, unit));
  KvMdFace* face = f.createFace(
      new KvGePlane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0)), false,
      KvArray<KvMdLoop*>{f.createLoop(loop)}, false);
  return std::unique_ptr<KvMdBody>(
      f.createBodyFromComplex(f.createComplexFromShell(f.createShell(KvArray<KvMdFace*>{face}))));
}

// A unit square on z = 0 with a second loop that is only a slit from (0.25, 0.25) to
// (0.75, 0.75), run there and back: nothing is left of that loop once the slit is gone.
std::unique_ptr<KvMdBody> bdSquareWithSlitLoop() {
  KvMdTopologyFactory f;
  const KvGePoint2d uv[6] = {KvGePoint2d(0, 0), KvGePoint2d(1, 0),       KvGePoint2d(1, 1),
                             KvGePoint2d(0, 1), KvGePoint2d(0.25, 0.25), KvGePoint2d(0.75, 0.75)};
  KvMdVertex* v[6];
  for (int i = 0; i < 6; ++i)
    v[i] = f.createVertex(KvGePoint3d(uv[i].x, uv[i].y, 0));
  const KvGeParamInterval unit(0.0, 1.0);
  KvArray<KvMdCoedge*> outer;
  for (int i = 0; i < 4; ++i) {
    const int j = (i + 1) % 4;
    KvMdEdge* e =
        f.createEdge(new KvGeLineSeg3d(v[i]->point, v[j]->point), false, unit, v[i], v[j]);
    outer.pushBack(f.createCoedge(e, 0, new KvGeLineSeg2d(uv[i], uv[j]), false, unit));
  }
  KvMdEdge* slit =
      f.createEdge(new KvGeLineSeg3d(v[4]->point, v[5]->point), false, unit, v[4], v[5]);
  KvArray<KvMdCoedge*> inner{f.createCoedge(slit, 0, new KvGeLineSeg2d(uv[4], uv[5]), false, unit),
                             f.createCoedge(slit, 1, new KvGeLineSeg2d(uv[4], uv[5]), true, unit)};
  KvMdFace* face = f.createFace(
      new KvGePlane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0)), false,
      KvArray<KvMdLoop*>{f.createLoop(outer), f.createLoop(inner)}, false);
  return std::unique_ptr<KvMdBody>(
      f.createBodyFromComplex(f.createComplexFromShell(f.createShell(KvArray<KvMdFace*>{face}))));
}

int32_t bdLoopCount(const KvMdBody& body) {
  int32_t loops = 0;
  for (const KvMdFace* face : body.collectFaces())
    loops += face->loops.length();
  return loops;
}

TEST_F(BooleanDriverTest, RefinedInputsLoseTheSeamsOfFacesThatAreNotPeriodic) {
  using S = KvMdBodyProcessorSettings;
  const BdStepOverride refine(S::refineBody, &BdFakeStep::answerOnly);
  BdFakeStep::answer = eOk;
  const struct {
    const char* what;
    std::function<std::unique_ptr<KvMdBody>()> make;
    bool refined;
    int32_t edges, vertices, coedges, loops;
  } cases[] = {
      {"slit in a square", [] { return bdSquareWithSlit(); }, true, 4, 4, 4, 1},
      {"slit kept without refinement", [] { return bdSquareWithSlit(); }, false, 5, 5, 6, 1},
      // The loop that was only the slit is dropped with it.
      {"slit loop in a square", [] { return bdSquareWithSlitLoop(); }, true, 4, 4, 4, 1},
      {"slit loop kept without refinement", [] { return bdSquareWithSlitLoop(); }, false, 5, 6, 6,
       2},
      // The cylinder's side face is periodic: its seam stays.
      {"cylinder", [] { return kvmdtest::makeCylinder(1, 2); }, true, 3, 2, 6, 3},
  };
  for (const auto& c : cases) {
    KvMdBooleanSettings settings;
    settings.setMode(kMdBooleanSplit);
    if (c.refined) settings.preprocessing(0).addOption(S::refineBody);
    settings.setValidateInput(0, false, nullptr);
    settings.setValidateOutput(false, nullptr);
    KvMdBoolean boolean(settings);
    boolean.setInputBody(0, c.make().release(), true);
    boolean.setInputBody(1, new KvMdBody, true);
    ASSERT_EQ(int32_t(boolean.run()), 0) << c.what;
    std::unique_ptr<KvMdBody> result(boolean.takeResultBody());
    ASSERT_NE(result, nullptr) << c.what;
    EXPECT_EQ(result->collectEdges().length(), c.edges) << c.what;
    EXPECT_EQ(result->collectVertices().length(), c.vertices) << c.what;
    EXPECT_EQ(result->collectCoedges().length(), c.coedges) << c.what;
    EXPECT_EQ(bdLoopCount(*result), c.loops) << c.what;
    // What is gone is gone from the storage too.
    EXPECT_EQ(result->storage->edges.length(), c.edges) << c.what;
  }
}

// Squares on planes z = const, each in a shell of its own, all in one complex.
std::unique_ptr<KvMdBody> bdSquares(const std::vector<std::pair<double, double>>& squares) {
  KvMdTopologyFactory f;
  KvArray<KvMdShell*> shells;
  for (const auto& [lo, z] : squares) {
    const double hi = lo + 3.0;
    const KvGePoint2d uv[4] = {KvGePoint2d(lo, lo), KvGePoint2d(hi, lo), KvGePoint2d(hi, hi),
                               KvGePoint2d(lo, hi)};
    KvMdVertex* v[4];
    for (int i = 0; i < 4; ++i)
      v[i] = f.createVertex(KvGePoint3d(uv[i].x, uv[i].y, z));
    KvArray<KvMdCoedge*> loop;
    for (int i = 0; i < 4; ++i) {
      const int j = (i + 1) % 4;
      KvMdEdge* e = f.createEdge(new KvGeLineSeg3d(v[i]->point, v[j]->point), false,
                                 KvGeParamInterval(0.0, 1.0), v[i], v[j]);
      loop.pushBack(f.createCoedge(e, 0, new KvGeLineSeg2d(uv[i], uv[j]), false,
                                   KvGeParamInterval(0.0, 1.0)));
    }
    KvMdFace* face = f.createFace(
        new KvGePlane(KvGePoint3d(0, 0, z), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0)), false,
        KvArray<KvMdLoop*>{f.createLoop(loop)}, false);
    shells.pushBack(f.createShell(KvArray<KvMdFace*>{face}));
  }
  return std::unique_ptr<KvMdBody>(f.createBodyFromComplex(f.createComplex(shells)));
}

TEST_F(BooleanDriverTest, AnOpenSheetIsAcceptedOnlyWhereCurvesTouchEachOfItsShells) {
  // Each square is 3 wide from (lo, lo); the box is [0, 1]^3.
  const struct {
    const char* what;
    std::vector<std::pair<double, double>> squares;
    bool allowIncomplete;
    bool accepted;
  } cases[] = {
      {"square through the box", {{-1.0, 0.5}}, true, true},
      {"square far from the box", {{-1.0, 5.0}}, true, false},
      {"second square untouched", {{-1.0, 0.5}, {-1.0, 5.0}}, true, false},
      // Without the switch the open sheet is no incomplete input and no rule applies.
      {"far square, incomplete inputs not allowed", {{-1.0, 5.0}}, false, true},
  };
  for (const auto& c : cases) {
    KvMdBooleanSettings settings;
    settings.setMode(kMdBooleanOnSolids).setAllowIncomplete(c.allowIncomplete);
    settings.setValidateInput(0, false, nullptr);
    KvMdBooleanImpl impl(settings);
    impl.setInputBody(0, bdSquares(c.squares).release(), true);
    impl.setInputBody(1, kvmdtest::makeBox(1, 1, 1).release(), true);
    BdProbe probe{Stage(-1)};
    impl.setStageProbe(&BdProbe::call, &probe);
    const int32_t code = impl.runByMode(false);
    // Accepted: the graph stage ended well and the run went on past it.
    const bool pastGraph = probe.seen.back() != Stage::kGraph;
    EXPECT_EQ(pastGraph, c.accepted) << c.what << ": code " << code;
    if (!c.accepted) EXPECT_EQ(code, 5) << c.what;
  }
}

TEST_F(BooleanDriverTest, OnlyTheSolidModeLetsBeforeBooleanSkipTheSplit) {
  const struct {
    int32_t mode;
    bool asked;
    bool splits;
  } cases[] = {
      {kMdBooleanOnSolids, true, false},       {kMdBooleanOnRegions, false, true},
      {kMdBooleanOnSheets, true, true},        {kMdBooleanSplit, false, true},
      {kMdBooleanOnSheetAndSolid, true, true},
  };
  for (const auto& c : cases) {
    KvMdBooleanSettings settings;
    settings.setMode(c.mode).setOperation(2);
    settings.setValidateInput(0, false, nullptr).setValidateInput(1, false, nullptr);
    KvMdBooleanImpl impl(settings);
    std::unique_ptr<KvMdBody> other = kvmdtest::makeBox(1, 1, 1);
    other->transformBy(KvGeMatrix3d::translationMatrix(KvGeVector3d(0.5, 0.5, 0.5)));
    impl.setInputBody(0, kvmdtest::makeBox(1, 1, 1).release(), true);
    impl.setInputBody(1, other.release(), true);
    BdRecordingCallbacks callbacks;
    callbacks.beforeAnswer = 1;
    impl.setCallbacks(&callbacks);
    BdProbe probe{Stage(-1)};
    impl.setStageProbe(&BdProbe::call, &probe);
    impl.runByMode(false);
    ASSERT_FALSE(callbacks.log.empty()) << c.mode;
    EXPECT_EQ(callbacks.log.front() == "beforeBoolean 2", c.asked) << c.mode;
    const bool split =
        std::find(probe.seen.begin(), probe.seen.end(), Stage::kSubdivision) != probe.seen.end();
    EXPECT_EQ(split, c.splits) << c.mode;
    // The graph is reported whether or not it was built.
    const std::string graphReport = "afterIntersectionGraph graph";
    EXPECT_NE(std::find(callbacks.log.begin(), callbacks.log.end(), graphReport),
              callbacks.log.end())
        << c.mode;
  }
}

TEST_F(BooleanDriverTest, SplitModeCutsInputZeroAlongTheOtherBody) {
  const struct {
    const char* what;
    double lo, size;
    int32_t faces;
  } cases[] = {
      // Three faces of [0, 2]^3 are each cut in two by the corner of [1, 3]^3.
      {"overlapping cubes", 1.0, 2.0, 9},
      {"disjoint cubes", 5.0, 1.0, 6},
  };
  for (const auto& c : cases) {
    KvMdBooleanSettings settings;
    settings.setMode(kMdBooleanSplit);
    KvMdBooleanImpl impl(settings);
    std::unique_ptr<KvMdBody> other = kvmdtest::makeBox(c.size, c.size, c.size);
    other->transformBy(KvGeMatrix3d::translationMatrix(KvGeVector3d(c.lo, c.lo, c.lo)));
    // Input 0 is the caller's: the driver works on a copy of it.
    const std::unique_ptr<KvMdBody> mine = kvmdtest::makeBox(2, 2, 2);
    impl.setInputBody(0, mine.get(), false);
    impl.setInputBody(1, other.release(), true);
    BdRecordingCallbacks callbacks;
    impl.setCallbacks(&callbacks);
    ASSERT_EQ(impl.runByMode(false), 0) << c.what;
    EXPECT_EQ(mine->collectFaces().length(), 6) << c.what;
    const std::vector<std::string> expected = {"afterIntersectionGraph graph",
                                               "afterSubdivision 01", "afterBooleanCombine body"};
    EXPECT_EQ(callbacks.log, expected) << c.what;
    EXPECT_EQ(impl.inputBody(1), nullptr) << c.what;
    std::unique_ptr<KvMdBody> result(impl.takeResultBody());
    ASSERT_NE(result, nullptr) << c.what;
    EXPECT_EQ(result->collectFaces().length(), c.faces) << c.what;
    EXPECT_TRUE(kvmdIsBodyValid(result.get(), KvMdValidatorOptions())) << c.what;
    EXPECT_NEAR(kvmdtest::bodyVolume(*result), 8.0, 1e-9) << c.what;
    EXPECT_NEAR(kvmdtest::bodyArea(*result), 24.0, 1e-9) << c.what;
  }
}

TEST_F(BooleanDriverTest, TheSolidModeOpensAndClosesWithItsCallbacks) {
  KvMdBooleanSettings settings;
  settings.setOperation(0);
  KvMdBoolean boolean(settings);
  std::unique_ptr<KvMdBody> other = kvmdtest::makeBox(1, 1, 1);
  other->transformBy(KvGeMatrix3d::translationMatrix(KvGeVector3d(0.5, 0.5, 0.5)));
  boolean.setInputBody(0, kvmdtest::makeBox(1, 1, 1).release(), true);
  boolean.setInputBody(1, other.release(), true);
  BdRecordingCallbacks callbacks;
  boolean.setCallbacks(&callbacks);
  ASSERT_EQ(int32_t(boolean.run()), 0);
  const std::vector<std::string> expected = {"beforeBoolean 0", "afterIntersectionGraph graph",
                                             "afterSubdivision 01", "afterBooleanCombine body",
                                             "afterBoolean body"};
  EXPECT_EQ(callbacks.log, expected);
  std::unique_ptr<KvMdBody> result(boolean.takeResultBody());
  ASSERT_NE(result, nullptr);
  EXPECT_NEAR(kvmdtest::bodyVolume(*result), 2.0 - 0.125, 1e-9);
}

}  // namespace
