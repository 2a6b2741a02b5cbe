// What the boolean driver hands the intersection-graph validator, seen by a recording fake in
// its place: the options each mode and setting calls for, whether it is asked at all, and the
// code a graph it rejects gives.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGeMatrix3d.h"
#include "KvMdBodyProcessor.h"
#include "KvMdBoolean.h"
#include "KvMdBooleanImpl.h"
#include "KvMdCheckingServices.h"
#include "KvMdIntersectionGraph.h"
#include "KvMdOptionRecords.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvRxRuntime.h"

namespace {

using S = KvMdBodyProcessorSettings;

class BooleanGraphValidationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    kvmdInstallCheckingServices();
  }
  void TearDown() override { kvrxStopRuntime(); }

 private:
  KvFakeSystemServices services_;
};

// Records every hand-over and answers with the verdict it was given.
struct GvRecordingValidator {
  bool verdict = true;
  bool raise = false;  // throws instead of answering
  std::vector<KvMdGraphValidatorOptions> options;
  std::vector<const KvMdIntersectionGraph*> graphs;

  static bool call(void* context, KvMdIntersectionGraph* graph,
                   const KvMdGraphValidatorOptions& options) {
    auto* self = static_cast<GvRecordingValidator*>(context);
    self->options.push_back(options);
    self->graphs.push_back(graph);
    if (self->raise) throw KvError(eGeneralModelingFailure, "graph check failed");
    return self->verdict;
  }
};

std::unique_ptr<KvMdBody> gvCube(double d) {
  std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  if (d != 0.0) box->transformBy(KvGeMatrix3d::translationMatrix(KvGeVector3d(d, d, d)));
  return box;
}

// Two inputs that meet, as each mode takes them.
void gvSetInputs(KvMdBooleanImpl& impl, int32_t mode, bool emptySecond) {
  switch (mode) {
    case kMdBooleanOnRegions:
    case kMdBooleanOnSheets:
      impl.setInputBody(0, kvmdtest::makeSquareSheet(0, 0, 2, 2).release(), true);
      impl.setInputBody(1, kvmdtest::makeSquareSheet(1, 1, 2, 2).release(), true);
      break;
    case kMdBooleanOnSheetAndSolid:
      impl.setInputBody(0, kvmdtest::makeSquareSheet(-1, -1, 3, 3, 0.5).release(), true);
      impl.setInputBody(1, gvCube(0).release(), true);
      break;
    default:
      impl.setInputBody(0, gvCube(0).release(), true);
      impl.setInputBody(1, gvCube(0.5).release(), true);
      break;
  }
  if (emptySecond) impl.setInputBody(1, new KvMdBody, true);
}

KvResult gvStepDoesNothing(KvMdBodyProcessor&) { return eOk; }

TEST_F(BooleanGraphValidationTest, TheValidatorGetsTheOptionsEachModeAndSettingCallFor) {
  // Refinement is replaced by a step that changes nothing, so only its code counts.
  const KvMdBodyProcessorStep refine = kvmdSetBodyProcessorStep(S::refineBody, &gvStepDoesNothing);

  const double base = 1e-8;
  const double widened = base * 1.05;
  KvMdGraphValidatorOptions given;
  given.setTol3d(KvGeTolerance{0.5, 0.25})
      .setSamplesPerCurve(7)
      .setStopAtFirstError(true)
      .setTopoVsTopoMode(true)
      .setCheckEdgeEdgeIntersectionCurves(false)
      .setCheckEdgeIntersectionPoints(true)
      .setCheckIntersectionCurveRepresentationsIn3d(false)
      .setCheckIsolatedIntersectionPoints(true);

  struct Handed {
    double equalPoint;
    bool checks;  // the four intersection checks, all on or all off
  };
  const struct {
    const char* what;
    int32_t mode;
    bool refine0, refine1;
    bool validateGraph;
    bool giveOptions;
    bool emptySecond;
    std::optional<Handed> handed;  // none: the validator is not asked
  } cases[] = {
      {"solids", kMdBooleanOnSolids, false, false, true, false, false, Handed{base, true}},
      {"regions", kMdBooleanOnRegions, false, false, true, false, false, Handed{base, true}},
      {"sheets", kMdBooleanOnSheets, false, false, true, false, false, Handed{base, true}},
      {"split", kMdBooleanSplit, false, false, true, false, false, Handed{base, true}},
      {"sheet and solid", kMdBooleanOnSheetAndSolid, false, false, true, false, false,
       Handed{base, true}},
      // Refining input 0 widens the tolerance and switches the intersection checks off.
      {"solids, input 0 refined", kMdBooleanOnSolids, true, false, true, false, false,
       Handed{widened, false}},
      {"split, input 0 refined", kMdBooleanSplit, true, false, true, false, false,
       Handed{widened, false}},
      {"sheets, input 0 refined", kMdBooleanOnSheets, true, false, true, false, false,
       Handed{widened, false}},
      // Only input 0's preprocessing counts.
      {"solids, input 1 refined", kMdBooleanOnSolids, false, true, true, false, false,
       Handed{base, true}},
      {"solids, both refined", kMdBooleanOnSolids, true, true, true, false, false,
       Handed{widened, false}},
      // Given options go over unchanged, refinement or not.
      {"solids, given options", kMdBooleanOnSolids, false, false, true, true, false, std::nullopt},
      {"split, given options, input 0 refined", kMdBooleanSplit, true, false, true, true, false,
       std::nullopt},
      {"solids, validation off", kMdBooleanOnSolids, false, false, false, false, false,
       std::nullopt},
      {"solids, validation off with options", kMdBooleanOnSolids, false, false, false, true, false,
       std::nullopt},
      // No graph is built for an empty input, so there is nothing to validate.
      {"solids, second input empty", kMdBooleanOnSolids, false, false, true, false, true,
       std::nullopt},
  };
  for (const auto& c : cases) {
    KvMdBooleanSettings settings;
    settings.setMode(c.mode).setTolerance(KvGeTolerance{1e-9, base});
    for (int32_t i = 0; i < 2; ++i)
      settings.preprocessing(i).setTolerance(KvGeTolerance{1e-9, base});
    if (c.refine0) settings.preprocessing(0).addOption(S::refineBody);
    if (c.refine1) settings.preprocessing(1).addOption(S::refineBody);
    settings.setValidateGraph(c.validateGraph, c.giveOptions ? &given : nullptr);
    KvMdBooleanImpl impl(settings);
    gvSetInputs(impl, c.mode, c.emptySecond);
    GvRecordingValidator fake;
    impl.setGraphValidation(&GvRecordingValidator::call, &fake);
    impl.runByMode(false);

    const bool asked = c.validateGraph && !c.emptySecond;
    ASSERT_EQ(fake.options.size(), asked ? 1u : 0u) << c.what;
    if (!asked) continue;
    EXPECT_NE(fake.graphs[0], nullptr) << c.what;
    const KvMdGraphValidatorOptions& o = fake.options[0];
    const KvMdGraphValidatorOptions defaults;
    if (c.giveOptions) {
      EXPECT_EQ(o.tol3d.equalVector, 0.5) << c.what;
      EXPECT_EQ(o.tol3d.equalPoint, 0.25) << c.what;
      EXPECT_EQ(o.samplesPerCurve, 7) << c.what;
      EXPECT_TRUE(o.stopAtFirstError) << c.what;
      EXPECT_TRUE(o.topoVsTopoMode) << c.what;
      EXPECT_FALSE(o.checkEdgeEdgeIntersectionCurves) << c.what;
      EXPECT_TRUE(o.checkEdgeIntersectionPoints) << c.what;
      EXPECT_FALSE(o.checkIntersectionCurveRepresentationsIn3d) << c.what;
      EXPECT_TRUE(o.checkIsolatedIntersectionPoints) << c.what;
      continue;
    }
    ASSERT_TRUE(c.handed.has_value()) << c.what;
    EXPECT_DOUBLE_EQ(o.tol3d.equalPoint, c.handed->equalPoint) << c.what;
    EXPECT_DOUBLE_EQ(o.tol3d.equalVector, 1e-9) << c.what;
    EXPECT_EQ(o.samplesPerCurve, 25) << c.what;
    EXPECT_FALSE(o.stopAtFirstError) << c.what;
    EXPECT_EQ(o.checkEdgeEdgeIntersectionCurves, c.handed->checks) << c.what;
    EXPECT_EQ(o.checkEdgeIntersectionPoints, c.handed->checks) << c.what;
    EXPECT_EQ(o.checkIntersectionCurveRepresentationsIn3d, c.handed->checks) << c.what;
    EXPECT_EQ(o.checkIsolatedIntersectionPoints, c.handed->checks) << c.what;
    // Everything else keeps the defaults.
    EXPECT_EQ(o.topoVsTopoMode, defaults.topoVsTopoMode) << c.what;
    EXPECT_EQ(o.linearizedCheckAtPoints, defaults.linearizedCheckAtPoints) << c.what;
    EXPECT_EQ(o.checkDistancesMode, defaults.checkDistancesMode) << c.what;
    EXPECT_EQ(o.checkMissedFaceIntersections, defaults.checkMissedFaceIntersections) << c.what;
  }
  kvmdSetBodyProcessorStep(S::refineBody, refine);
}

TEST_F(BooleanGraphValidationTest, ARejectedGraphGivesItsCodeInEveryMode) {
  const struct {
    const char* what;
    int32_t mode;
    bool verdict;
    bool raise = false;
  } cases[] = {
      {"solids", kMdBooleanOnSolids, false},
      {"regions", kMdBooleanOnRegions, false},
      {"sheets", kMdBooleanOnSheets, false},
      {"split", kMdBooleanSplit, false},
      {"sheet and solid", kMdBooleanOnSheetAndSolid, false},
      // A validator that throws fails the graph as a rejection does.
      {"solids, validator throws", kMdBooleanOnSolids, true, true},
      {"split, validator throws", kMdBooleanSplit, true, true},
      // The same runs with the graph accepted get past the graph.
      {"solids, accepted", kMdBooleanOnSolids, true},
      {"split, accepted", kMdBooleanSplit, true},
      {"sheet and solid, accepted", kMdBooleanOnSheetAndSolid, true},
  };
  for (const auto& c : cases) {
    KvMdBooleanSettings settings;
    settings.setMode(c.mode);
    KvMdBooleanImpl impl(settings);
    gvSetInputs(impl, c.mode, false);
    GvRecordingValidator fake;
    fake.verdict = c.verdict;
    fake.raise = c.raise;
    impl.setGraphValidation(&GvRecordingValidator::call, &fake);
    const int32_t code = impl.runByMode(false);
    EXPECT_EQ(fake.options.size(), 1u) << c.what;
    if (c.verdict && !c.raise) {
      EXPECT_EQ(code, int32_t(KvMdBoolean::kSuccess)) << c.what;
    } else {
      EXPECT_EQ(code, int32_t(KvMdBoolean::kInvalidIntersectionGraph)) << c.what;
      EXPECT_EQ(code, 10) << c.what;
      // A failed run keeps input 0 with the driver, which releases it.
      EXPECT_EQ(impl.takeResultBody(), nullptr) << c.what;
    }
  }
}

}  // namespace
