// The boolean driver mode by mode: which callbacks each mode raises and in which order, which
// code an exception in each mode's own combination stage gives, and with which validator
// options each validation of a run is made.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGeMatrix3d.h"
#include "KvMdBodyProcessor.h"
#include "KvMdBodyValidationHook.h"
#include "KvMdBoolean.h"
#include "KvMdBooleanCallbacks.h"
#include "KvMdBooleanImpl.h"
#include "KvMdCheckingServices.h"
#include "KvMdOptionRecords.h"
#include "KvMdSplitBodyInfo.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvRxRuntime.h"

namespace {

using S = KvMdBodyProcessorSettings;
using Stage = KvMdBooleanImpl::Stage;

class BooleanDriverModesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    kvmdInstallCheckingServices();
  }
  void TearDown() override { kvrxStopRuntime(); }

 private:
  KvFakeSystemServices services_;
};

// The unit cube moved by (d, d, d).
std::unique_ptr<KvMdBody> dmCube(double d) {
  std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  if (d != 0.0) box->transformBy(KvGeMatrix3d::translationMatrix(KvGeVector3d(d, d, d)));
  return box;
}

class DmRecordingCallbacks : public KvMdBooleanCallbacks {
 public:
  int32_t beforeBoolean(KvMdBody*, KvMdBody*, int32_t) override {
    log.push_back("beforeBoolean");
    return 0;
  }
  void afterBoolean(KvMdBody* result) override {
    log.push_back(result ? "afterBoolean" : "afterBoolean null");
  }
  void afterIntersectionGraph(KvMdIntersectionGraphInfo* graph) override {
    log.push_back(graph ? "afterIntersectionGraph" : "afterIntersectionGraph null");
  }
  void afterSubdivision(KvMdSplitBodyInfo*, KvMdSplitBodyInfo*) override {
    log.push_back("afterSubdivision");
  }
  void afterBooleanCombine(KvMdBooleanCombineInfo*) override {
    log.push_back("afterBooleanCombine");
  }
  std::vector<std::string> log;
};

struct DmThrowAt {
  Stage stage;
  static void call(void* context, Stage stage) {
    if (stage == static_cast<DmThrowAt*>(context)->stage)
      throw KvError(eGeneralModelingFailure, "stage fails");
  }
};

TEST_F(BooleanDriverModesTest, EachModeRaisesItsCallbacksInOrderAndClosesOnlyASuccess) {
  const std::vector<std::string> closed = {"beforeBoolean", "afterIntersectionGraph",
                                           "afterSubdivision", "afterBooleanCombine",
                                           "afterBoolean"};
  const std::vector<std::string> unopened = {"afterIntersectionGraph", "afterSubdivision",
                                             "afterBooleanCombine"};
  const std::vector<std::string> unclosed = {"beforeBoolean", "afterIntersectionGraph",
                                             "afterSubdivision", "afterBooleanCombine"};
  const struct {
    const char* what;
    int32_t mode;
    int32_t operation;
    bool failOutput;
    std::vector<std::string> log;
  } cases[] = {
      {"solids", kMdBooleanOnSolids, 0, false, closed},
      {"regions", kMdBooleanOnRegions, 0, false, unopened},
      {"sheet assembly", kMdBooleanOnSheets, 0, false, closed},
      {"split", kMdBooleanSplit, 0, false, unopened},
      {"sheet and solid, union", kMdBooleanOnSheetAndSolid, 0, false, closed},
      {"sheet and solid, subtraction", kMdBooleanOnSheetAndSolid, 1, false, closed},
      // A result that fails its validation is not closed with afterBoolean.
      {"solids, bad result", kMdBooleanOnSolids, 0, true, unclosed},
      {"sheet assembly, bad result", kMdBooleanOnSheets, 0, true, unclosed},
      {"sheet and solid, bad result", kMdBooleanOnSheetAndSolid, 0, true, unclosed},
      {"split, bad result", kMdBooleanSplit, 0, true, unopened},
  };
  for (const auto& c : cases) {
    KvMdBooleanSettings settings;
    settings.setMode(c.mode).setOperation(c.operation);
    settings.setValidateInput(0, false, nullptr).setValidateInput(1, false, nullptr);
    settings.setValidateOutput(c.failOutput, nullptr);
    const KvMdBodyValidateFunction previous =
        c.failOutput ? kvmdSetBodyValidateFunction(
                           [](KvMdBody*, const KvMdValidatorOptions&,
                              KvArray<KvMdTopologyValidationError>*) { return false; })
                     : nullptr;
    KvMdBoolean boolean(settings);
    // An empty input 1: no graph is built and nothing is split, in every mode.
    boolean.setInputBody(0, dmCube(0).release(), true);
    boolean.setInputBody(1, new KvMdBody, true);
    DmRecordingCallbacks callbacks;
    boolean.setCallbacks(&callbacks);
    const int32_t code = boolean.run();
    if (c.failOutput) kvmdSetBodyValidateFunction(previous);
    EXPECT_EQ(code, c.failOutput ? 8 : 0) << c.what;
    EXPECT_EQ(callbacks.log, c.log) << c.what;
  }
}

TEST_F(BooleanDriverModesTest, AnExceptionInAModesOwnCombinationGivesThatModesCode) {
  const struct {
    const char* what;
    int32_t mode;
    int32_t operation;
    Stage stage;
    int32_t code;
  } cases[] = {
      {"combining regions", kMdBooleanOnRegions, 0, Stage::kCombineSheets, 19},
      {"assembling sheets", kMdBooleanOnSheets, 0, Stage::kAssemble, 19},
      {"union of a sheet and a solid", kMdBooleanOnSheetAndSolid, 0, Stage::kAssemble, 24},
      {"subtraction of a solid from a sheet", kMdBooleanOnSheetAndSolid, 1, Stage::kAssemble, 15},
      {"filtering for a sheet and a solid", kMdBooleanOnSheetAndSolid, 2, Stage::kFilterComponents,
       14},
      {"transitions for a sheet and a solid", kMdBooleanOnSheetAndSolid, 1, Stage::kTransitionData,
       15},
      // The seam pass has no catch of its own: the common stage's code.
      {"seam edges", kMdBooleanOnSolids, 0, Stage::kSeamEdges, 17},
      {"finalising regions", kMdBooleanOnRegions, 0, Stage::kFinalisation, 9},
      {"finalising sheets", kMdBooleanOnSheets, 0, Stage::kFinalisation, 9},
      {"finalising a sheet and a solid", kMdBooleanOnSheetAndSolid, 0, Stage::kFinalisation, 9},
  };
  for (const auto& c : cases) {
    KvMdBooleanSettings settings;
    settings.setMode(c.mode).setOperation(c.operation);
    settings.setValidateInput(0, false, nullptr).setValidateInput(1, false, nullptr);
    // Step 5 asks for the seam pass (which the probe fails before it does anything).
    settings.preprocessing(0).addOption(S::fixImportedBody);
    KvMdBooleanImpl impl(settings);
    impl.setInputBody(0, dmCube(0).release(), true);
    impl.setInputBody(1, new KvMdBody, true);
    DmRecordingCallbacks callbacks;
    impl.setCallbacks(&callbacks);
    DmThrowAt probe{c.stage};
    impl.setStageProbe(&DmThrowAt::call, &probe);
    EXPECT_EQ(impl.runByMode(false), c.code) << c.what;
    // A failed run is never closed and hands out no result.
    EXPECT_TRUE(callbacks.log.empty() || callbacks.log.back() != "afterBoolean") << c.what;
    EXPECT_EQ(impl.takeResultBody(), nullptr) << c.what;
  }
}

TEST_F(BooleanDriverModesTest, TheSeamPassRunsForStepFiveExceptInTheRegionMode) {
  struct Seen {
    static void call(void* context, Stage stage) {
      if (stage == Stage::kSeamEdges) ++*static_cast<int*>(context);
    }
  };
  const struct {
    int32_t mode;
    bool first, second;
    int passes;
  } cases[] = {
      {kMdBooleanOnSolids, true, false, 1},        {kMdBooleanOnSolids, true, true, 2},
      {kMdBooleanOnSolids, false, false, 0},       {kMdBooleanOnRegions, true, true, 0},
      {kMdBooleanOnSheets, false, true, 1},        {kMdBooleanSplit, true, true, 2},
      {kMdBooleanOnSheetAndSolid, true, false, 1},
  };
  for (const auto& c : cases) {
    KvMdBooleanSettings settings;
    settings.setMode(c.mode);
    settings.setValidateInput(0, false, nullptr).setValidateInput(1, false, nullptr);
    if (c.first) settings.preprocessing(0).addOption(S::fixImportedBody);
    if (c.second) settings.preprocessing(1).addOption(S::fixImportedBody);
    KvMdBooleanImpl impl(settings);
    impl.setInputBody(0, dmCube(0).release(), true);
    impl.setInputBody(1, new KvMdBody, true);
    int passes = 0;
    impl.setStageProbe(&Seen::call, &passes);
    impl.runByMode(false);
    EXPECT_EQ(passes, c.passes) << "mode " << c.mode << " " << c.first << c.second;
  }
}

// --- The validator options of each validation, seen by a recording validator.

struct DmValidation {
  KvGeTolerance tolerance;
  int32_t bodyType;
  bool checkShellConnectivity;
  bool checkLoopOrientation;
  bool allowLoopsCommonVertex;
  bool allowOpenShells;
  bool checkWithinStorage;
  bool stopAtFirstError;
};

std::vector<DmValidation>& dmValidations() {
  static std::vector<DmValidation> seen;
  return seen;
}

bool dmRecordValidation(KvMdBody*, const KvMdValidatorOptions& o,
                        KvArray<KvMdTopologyValidationError>*) {
  dmValidations().push_back({o.tolerance, o.bodyType, o.checkShellConnectivity,
                             o.checkLoopOrientation, o.allowLoopsCommonVertex, o.allowOpenShells,
                             o.checkWithinStorage, o.stopAtFirstError});
  return true;
}

KvResult dmStepDoesNothing(KvMdBodyProcessor&) { return eOk; }

TEST_F(BooleanDriverModesTest, EachValidationGetsTheOptionsItsSettingsCallFor) {
  // Refinement and the multiface merges are replaced by steps that change nothing, so only
  // their codes count.
  const KvMdBodyProcessorStep refine = kvmdSetBodyProcessorStep(S::refineBody, &dmStepDoesNothing);
  const KvMdBodyProcessorStep pointer =
      kvmdSetBodyProcessorStep(S::mergeMultifacesBySurfacePointer, &dmStepDoesNothing);
  const KvMdBodyProcessorStep comparison =
      kvmdSetBodyProcessorStep(S::mergeMultifacesBySurfaceComparison, &dmStepDoesNothing);

  const double base = 1e-8;
  const double widened = base * 1.05;
  // One row per validation of a run, in the order they are made: input 0, input 1, subdivided
  // input 0, subdivided input 1, result.
  struct Expect {
    double equalPoint;
    bool strictShells;  // shell connectivity and loop orientation checked, shared vertices not
    bool withinStorage;
  };
  const struct {
    const char* what;
    bool refine0, refine1;
    int32_t postStep;
    bool givenOutputOptions;
    std::vector<Expect> seen;
    bool emptySecond = false;
  } cases[] = {
      {"defaults",
       false,
       false,
       -1,
       false,
       {{base, true, true},
        {base, true, true},
        {base, true, false},
        {base, true, false},
        {base, true, true}}},
      {"input 0 refined",
       true,
       false,
       -1,
       false,
       {{widened, false, true},
        {base, true, true},
        {widened, false, false},
        {base, true, false},
        {widened, false, true}}},
      // The result follows input 0's preprocessing only.
      {"input 1 refined",
       false,
       true,
       -1,
       false,
       {{base, true, true},
        {widened, false, true},
        {base, true, false},
        {widened, false, false},
        {base, true, true}}},
      {"multifaces merged by pointer",
       false,
       false,
       S::mergeMultifacesBySurfacePointer,
       false,
       {{base, false, true},
        {base, false, true},
        {base, false, false},
        {base, false, false},
        {base, false, true}}},
      {"multifaces merged by comparison",
       false,
       false,
       S::mergeMultifacesBySurfaceComparison,
       false,
       {{base, false, true},
        {base, false, true},
        {base, false, false},
        {base, false, false},
        {base, false, true}}},
      // Given options keep their tolerance; the shell switches are still the settings'.
      {"given result options, input 0 refined",
       true,
       false,
       -1,
       true,
       {{widened, false, true},
        {base, true, true},
        {widened, false, false},
        {base, true, false},
        {0.25, false, true}}},
      // An input without complexes is not validated, and nothing is split.
      {"second input empty",
       false,
       true,
       -1,
       false,
       {{base, true, true}, {base, true, true}},
       true},
  };
  const KvMdBodyValidateFunction previous = kvmdSetBodyValidateFunction(&dmRecordValidation);
  for (const auto& c : cases) {
    KvMdBooleanSettings settings;
    settings.setMode(kMdBooleanSplit).setTolerance(KvGeTolerance{1e-9, base});
    for (int32_t i = 0; i < 2; ++i)
      settings.preprocessing(i).setTolerance(KvGeTolerance{1e-9, base});
    if (c.refine0) settings.preprocessing(0).addOption(S::refineBody);
    if (c.refine1) settings.preprocessing(1).addOption(S::refineBody);
    if (c.postStep >= 0) settings.postprocessing().addOption(c.postStep);
    KvMdValidatorOptions given;
    given.setTolerance(KvGeTolerance{0.5, 0.25}).setStopAtFirstError(true);
    if (c.givenOutputOptions) settings.setValidateOutput(true, &given);
    dmValidations().clear();
    KvMdBooleanImpl impl(settings);
    impl.setInputBody(0, dmCube(0).release(), true);
    impl.setInputBody(1, c.emptySecond ? new KvMdBody : dmCube(0.5).release(), true);
    ASSERT_EQ(impl.runByMode(false), 0) << c.what;
    const std::vector<DmValidation>& seen = dmValidations();
    ASSERT_EQ(seen.size(), c.seen.size()) << c.what;
    for (size_t k = 0; k < seen.size(); ++k) {
      const Expect& e = c.seen[k];
      EXPECT_DOUBLE_EQ(seen[k].tolerance.equalPoint, e.equalPoint) << c.what << " #" << k;
      EXPECT_EQ(seen[k].checkShellConnectivity, e.strictShells) << c.what << " #" << k;
      EXPECT_EQ(seen[k].checkLoopOrientation, e.strictShells) << c.what << " #" << k;
      EXPECT_EQ(seen[k].allowLoopsCommonVertex, !e.strictShells) << c.what << " #" << k;
      EXPECT_EQ(seen[k].checkWithinStorage, e.withinStorage) << c.what << " #" << k;
      const bool usesGiven = c.givenOutputOptions && k + 1 == seen.size();
      EXPECT_EQ(seen[k].stopAtFirstError, usesGiven) << c.what << " #" << k;
      if (!usesGiven) {
        EXPECT_DOUBLE_EQ(seen[k].tolerance.equalVector, 1e-9) << c.what << " #" << k;
        // Split mode leaves the bodies' own type: two closed solids.
        EXPECT_EQ(seen[k].bodyType, int32_t(kMdSolidBody)) << c.what << " #" << k;
        EXPECT_FALSE(seen[k].allowOpenShells) << c.what << " #" << k;
      }
    }
  }
  kvmdSetBodyValidateFunction(previous);
  kvmdSetBodyProcessorStep(S::refineBody, refine);
  kvmdSetBodyProcessorStep(S::mergeMultifacesBySurfacePointer, pointer);
  kvmdSetBodyProcessorStep(S::mergeMultifacesBySurfaceComparison, comparison);
}

TEST_F(BooleanDriverModesTest, IncompleteInputsAreValidatedWithUnpairedCoedgesAllowed) {
  const KvMdBodyValidateFunction previous = kvmdSetBodyValidateFunction(&dmRecordValidation);
  // A square sheet through the cube, open along its four edges, minus the cube.
  const struct {
    bool allowIncomplete;
    int32_t code;
    std::vector<bool> open;  // input 0, input 1, subdivided 0, subdivided 1, result
  } cases[] = {
      {true, 0, {true, false, true, false, true}},
      // Taken for a solid, the open sheet cannot be merged into a closed result.
      {false, 15, {false, false, false, false}},
  };
  for (const auto& c : cases) {
    KvMdBooleanSettings settings;
    settings.setMode(kMdBooleanOnSolids).setOperation(1).setAllowIncomplete(c.allowIncomplete);
    dmValidations().clear();
    KvMdBooleanImpl impl(settings);
    impl.setInputBody(0, kvmdtest::makeSquareSheet(-1, -1, 3, 3, 0.5).release(), true);
    impl.setInputBody(1, dmCube(0).release(), true);
    EXPECT_EQ(impl.runByMode(false), c.code) << c.allowIncomplete;
    std::vector<bool> open;
    for (const DmValidation& v : dmValidations())
      open.push_back(v.allowOpenShells);
    EXPECT_EQ(open, c.open) << c.allowIncomplete;
  }
  kvmdSetBodyValidateFunction(previous);
}

}  // namespace
