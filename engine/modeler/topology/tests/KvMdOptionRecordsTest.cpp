#include "KvMdOptionRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeSurface.h"
#include "KvMdBodyProcessorSettings.h"

namespace kvmdoptionrecordstest {
namespace {

bool sameVector(const KvGeVector3d& v, double x, double y, double z) {
  return v.x == x && v.y == y && v.z == z;
}

bool sameTolerance(const KvGeTolerance& a, const KvGeTolerance& b) {
  return a.equalVector == b.equalVector && a.equalPoint == b.equalPoint;
}

TEST(KvMdOptionRecords, ValidatorOptionsStartAtTheirDefaults) {
  KvMdValidatorOptions o;
  EXPECT_TRUE(sameTolerance(o.tolerance, {1e-10, 1e-10}));
  // The defaults in member order: true, true, false, false, true, true, false, true, false,
  // false, then the distance mode, then false, true and the body type.
  const std::vector<bool> flags = {
      o.checkShellConnectivity, o.checkLoopOrientation,  o.allowLoopsCommonVertex,
      o.stopAtFirstError,       o.checkCoEdgeCurves,     o.checkRegion,
      o.checkInverseBody,       o.checkSingleOuterShell, o.allowInfinitePlanes,
      o.allowOpenShells,        o.allowDegenLoops,       o.checkWithinStorage};
  EXPECT_EQ(flags, (std::vector<bool>{true, true, false, false, true, true, false, true, false,
                                      false, false, true}));
  EXPECT_EQ(o.checkDistancesMode, 1);
  EXPECT_EQ(o.bodyType, kMdSolidBody);
  o.setStopAtFirstError(true).setAllowOpenShells(true).setCheckDistancesMode(7);
  o.init();
  EXPECT_FALSE(o.stopAtFirstError);
  EXPECT_FALSE(o.allowOpenShells);
  EXPECT_EQ(o.checkDistancesMode, 1);
}

TEST(KvMdOptionRecords, EachValidatorSetterChangesItsMemberAlone) {
  using Setter = std::function<KvMdValidatorOptions&(KvMdValidatorOptions&, bool)>;
  using Getter = std::function<bool(const KvMdValidatorOptions&)>;
  struct Row {
    const char* name;
    Setter set;
    Getter get;
  };
#define KV_ROW(member, setter)                                                                   \
  Row {                                                                                          \
#member,                                                                                     \
        [](KvMdValidatorOptions & o,                                                             \
           bool v) -> KvMdValidatorOptions& { return o.setter(v); },                             \
                                                                  [](const KvMdValidatorOptions& \
                                                                         o) { return o.member; } \
  }
  const std::vector<Row> rows = {
      KV_ROW(checkShellConnectivity, setCheckShellConnectivity),
      KV_ROW(checkLoopOrientation, setCheckLoopOrientation),
      KV_ROW(allowLoopsCommonVertex, setAllowLoopsCommonVertex),
      KV_ROW(stopAtFirstError, setStopAtFirstError),
      KV_ROW(checkCoEdgeCurves, setCheckCoEdgeCurves),
      KV_ROW(checkRegion, setCheckRegion),
      KV_ROW(checkInverseBody, setCheckInverseBody),
      KV_ROW(checkSingleOuterShell, setCheckSingleOuterShell),
      KV_ROW(allowInfinitePlanes, setAllowInfinitePlanes),
      KV_ROW(allowOpenShells, setAllowOpenShells),
      KV_ROW(allowDegenLoops, setAllowDegenLoops),
      KV_ROW(checkWithinStorage, setCheckWithinStorage),
  };
#undef KV_ROW
  for (const Row& r : rows) {
    KvMdValidatorOptions o;
    const bool before = r.get(o);
    EXPECT_EQ(&r.set(o, !before), &o) << r.name << ": setters chain";
    EXPECT_EQ(r.get(o), !before) << r.name;
    for (const Row& other : rows) {
      if (&other == &r) continue;
      EXPECT_EQ(other.get(o), other.get(KvMdValidatorOptions()))
          << r.name << " moved " << other.name;
    }
  }
}

TEST(KvMdOptionRecords, BodyTypeMapsUnknownAndCompositeToSolid) {
  const int32_t expected[] = {1, 1, 2, 3, 4, 1, 6, -1};
  const int32_t given[] = {0, 1, 2, 3, 4, 5, 6, -1};
  for (size_t i = 0; i < sizeof given / sizeof given[0]; ++i) {
    KvMdValidatorOptions o;
    o.setSheetBody();
    EXPECT_EQ(o.setBodyType(given[i]).bodyType, expected[i]) << given[i];
  }
  KvMdValidatorOptions o;
  EXPECT_EQ(o.setSheetBody().bodyType, 2);
  EXPECT_EQ(o.setSolidBody().bodyType, 1);
}

TEST(KvMdOptionRecords, GraphValidatorAndHealingDefaultsAndCopies) {
  KvMdGraphValidatorOptions g;
  EXPECT_TRUE(sameTolerance(g.tol3d, kvgeDefaultTolerance));
  EXPECT_EQ(g.samplesPerCurve, 100);
  EXPECT_EQ(g.checkDistancesMode, 1);
  EXPECT_FALSE(g.getStopAtFirstError());
  EXPECT_FALSE(g.getTopoVsTopoMode());
  EXPECT_FALSE(g.getLinearizedCheckAtPoints());
  EXPECT_FALSE(g.getCheckMissedFaceIntersections());
  EXPECT_TRUE(g.getCheckEdgeEdgeIntersectionCurves());
  EXPECT_TRUE(g.getCheckIntersectionCurveRepresentationsIn3d());
  EXPECT_TRUE(g.getCheckEdgeIntersectionPoints());
  EXPECT_TRUE(g.getCheckIsolatedIntersectionPoints());
  g.setTol3d({1e-3, 1e-4}).setSamplesPerCurve(7).setCheckMissedFaceIntersections(true);
  g.setCheckIsolatedIntersectionPoints(false);
  KvMdGraphValidatorOptions copy;
  copy.assign(g);
  copy.assign(copy);
  EXPECT_TRUE(sameTolerance(copy.tol3d, {1e-3, 1e-4}));
  EXPECT_EQ(copy.samplesPerCurve, 7);
  EXPECT_TRUE(copy.getCheckMissedFaceIntersections());
  EXPECT_FALSE(copy.getCheckIsolatedIntersectionPoints());

  KvMdIntersectionGraphOptions h;
  EXPECT_TRUE(h.removeIntersectionCurvesWithoutAttachedEnds);
  EXPECT_FALSE(h.mergeSameFaceEdgeIntersectionPoints);
  EXPECT_FALSE(h.mergeIntersectionCurves);
  h.setRemoveIntersectionCurvesWithoutAttachedEnds(false).setMergeIntersectionCurves(true);
  KvMdIntersectionGraphOptions h2;
  h2.assign(h);
  EXPECT_FALSE(h2.removeIntersectionCurvesWithoutAttachedEnds);
  EXPECT_FALSE(h2.mergeSameFaceEdgeIntersectionPoints);
  EXPECT_TRUE(h2.mergeIntersectionCurves);
}

TEST(KvMdOptionRecords, BooleanSettingsDefaults) {
  const KvMdBooleanSettings s;
  EXPECT_EQ(s.mode, kMdBooleanOnSolids);
  EXPECT_FALSE(s.nonRegularized);
  EXPECT_TRUE(sameTolerance(s.tolerance, kvgeDefaultTolerance));
  EXPECT_FALSE(s.allowIncomplete);
  EXPECT_EQ(s.operation, 0);
  EXPECT_TRUE(s.getValidateInput(0));
  EXPECT_TRUE(s.getValidateInput(1));
  EXPECT_TRUE(s.getValidateSubdivided());
  EXPECT_TRUE(s.getValidateOutput());
  EXPECT_TRUE(s.getValidateGraph());
  KvMdValidatorOptions v;
  KvMdGraphValidatorOptions g;
  EXPECT_FALSE(s.getInputValidatorOptions(0, v));
  EXPECT_FALSE(s.getSubdividedValidatorOptions(v));
  EXPECT_FALSE(s.getOutputValidatorOptions(v));
  EXPECT_FALSE(s.getGraphValidatorOptions(g));
  EXPECT_TRUE(s.preprocessing(0).options.isEmpty());
  EXPECT_TRUE(s.postprocessing().options.isEmpty());
  EXPECT_TRUE(s.healing.removeIntersectionCurvesWithoutAttachedEnds);
  EXPECT_THROW(s.getValidateInput(2), KvError);
}

TEST(KvMdOptionRecords, ValidationOptionsAreHandedOutOnlyWithBothFlags) {
  KvMdBooleanSettings s;
  KvMdValidatorOptions given;
  given.setSheetBody().setStopAtFirstError(true);
  KvMdValidatorOptions out;

  s.setValidateOutput(true, &given);
  ASSERT_TRUE(s.getOutputValidatorOptions(out));
  EXPECT_EQ(out.bodyType, kMdSheetBody);
  EXPECT_TRUE(out.stopAtFirstError);

  // The flag alone clears the options' presence.
  s.setValidateOutput(true, nullptr);
  EXPECT_FALSE(s.hasOutputOptions);
  EXPECT_FALSE(s.getOutputValidatorOptions(out));

  // A clear flag leaves the stored options and their presence alone.
  s.setValidateOutput(true, &given);
  KvMdValidatorOptions other;
  s.setValidateOutput(false, &other);
  EXPECT_TRUE(s.hasOutputOptions);
  EXPECT_EQ(s.outputOptions.bodyType, kMdSheetBody);
  EXPECT_FALSE(s.getOutputValidatorOptions(out));
  EXPECT_FALSE(s.getValidateOutput());

  // The same rules for each input, the subdivided bodies and the graph.
  s.setValidateInput(1, true, &given);
  KvMdValidatorOptions in;
  EXPECT_FALSE(s.getInputValidatorOptions(0, in));
  ASSERT_TRUE(s.getInputValidatorOptions(1, in));
  EXPECT_EQ(in.bodyType, kMdSheetBody);
  s.setValidateSubdivided(false, &given);
  EXPECT_FALSE(s.hasSubdividedOptions);
  EXPECT_FALSE(s.getSubdividedValidatorOptions(in));
  KvMdGraphValidatorOptions graph;
  graph.setSamplesPerCurve(3);
  s.setValidateGraph(true, &graph);
  KvMdGraphValidatorOptions graphOut;
  ASSERT_TRUE(s.getGraphValidatorOptions(graphOut));
  EXPECT_EQ(graphOut.samplesPerCurve, 3);
}

TEST(KvMdOptionRecords, BooleanSettingsCopyEveryMember) {
  KvMdBooleanSettings s;
  s.setOperation(2).setNonRegularized(true).setAllowIncomplete(true).setMode(kMdBooleanSplit);
  s.setTolerance({1e-5, 1e-6});
  KvMdValidatorOptions v;
  v.setCheckRegion(false);
  s.setValidateInput(0, true, &v);
  KvMdIntersectionGraphOptions h;
  h.setMergeSameFaceEdgeIntersectionPoints(true);
  s.setHealing(h);
  KvMdBodyProcessorSettings pre;
  pre.addOption(5).addOption(22);
  pre.stopAtFirstError = true;
  s.setPreprocessing(1, pre);
  KvMdBodyProcessorSettings post;
  post.addOption(16).addOption(26).addOption(28).addOption(23);
  s.setPostprocessing(post);

  KvMdBooleanSettings copy;
  copy.copy(s);
  KvMdBooleanSettings assigned;
  assigned = s;
  const KvMdBooleanSettings& itself = assigned;
  assigned = itself;
  for (const KvMdBooleanSettings* c : {&copy, &assigned}) {
    EXPECT_EQ(c->operation, 2);
    EXPECT_TRUE(c->nonRegularized);
    EXPECT_TRUE(c->allowIncomplete);
    EXPECT_EQ(c->mode, kMdBooleanSplit);
    EXPECT_TRUE(sameTolerance(c->tolerance, {1e-5, 1e-6}));
    KvMdValidatorOptions in;
    ASSERT_TRUE(c->getInputValidatorOptions(0, in));
    EXPECT_FALSE(in.checkRegion);
    EXPECT_TRUE(c->healing.mergeSameFaceEdgeIntersectionPoints);
    EXPECT_TRUE(c->preprocessing(1).hasOption(22));
    EXPECT_TRUE(c->preprocessing(1).stopAtFirstError);
    EXPECT_TRUE(c->preprocessing(0).options.isEmpty());
    ASSERT_EQ(c->postprocessing().options.length(), 4);
    EXPECT_EQ(c->postprocessing().options[3], 23);
  }
  // The option list is shared until one side changes it.
  copy.postprocessing().addOption(12);
  EXPECT_EQ(s.postprocessing().options.length(), 4);
}

TEST(KvMdOptionRecords, ProcessorSettingsListAndFindOptions) {
  KvMdBodyProcessorSettings p;
  EXPECT_TRUE(p.options.isEmpty());
  EXPECT_TRUE(sameTolerance(p.tolerance, kvgeDefaultTolerance));
  EXPECT_FALSE(p.stopAtFirstError);
  KvArray<int32_t> codes;
  codes.append(3);
  codes.append(3);
  p.addOption(16).addOptions(codes);
  p.addOptions(p.options);
  ASSERT_EQ(p.options.length(), 6);
  EXPECT_EQ(p.options[5], 3);
  EXPECT_TRUE(p.hasOption(16));
  EXPECT_FALSE(p.hasOption(7));
  p.setTolerance({1e-3, 1e-2});
  p.stopAtFirstError = true;
  p.reset();
  EXPECT_TRUE(p.options.isEmpty());
  EXPECT_TRUE(sameTolerance(p.tolerance, kvgeDefaultTolerance));
  EXPECT_FALSE(p.stopAtFirstError);
  // Names and codes: the ends and a few between, and what has no name.
  const std::pair<int32_t, const char*> names[] = {{0, "fixLoops"},
                                                   {7, "restoreCoedgeWithoutCurves"},
                                                   {22, "markCreatedSeamEdges"},
                                                   {37, "healInaccurateVerticesEdges"},
                                                   {38, "dummy"}};
  for (const auto& [code, name] : names) {
    ASSERT_TRUE(kvmdBodyProcessorOptionName(code));
    EXPECT_STREQ(kvmdBodyProcessorOptionName(code), name);
    EXPECT_EQ(kvmdBodyProcessorOptionCode(name), code);
  }
  EXPECT_EQ(kvmdBodyProcessorOptionName(39), nullptr);
  EXPECT_EQ(kvmdBodyProcessorOptionName(-1), nullptr);
  EXPECT_EQ(kvmdBodyProcessorOptionCode("FixLoops"), -1);
  for (int32_t code = 0; code <= 38; ++code)
    EXPECT_EQ(kvmdBodyProcessorOptionCode(kvmdBodyProcessorOptionName(code)), code);
}

TEST(KvMdOptionRecords, SweepSettingsOwnTheirOrigins) {
  KvMdSweepSettings s({1e-4, 1e-5});
  EXPECT_EQ(s.originPath(), nullptr);
  EXPECT_EQ(s.originContour(), nullptr);
  EXPECT_TRUE(s.createSolid);
  EXPECT_FALSE(s.isRevolvedSurface || s.isRuledSurface || s.isGeneralizedSweepMode ||
               s.isKeepAngleMode);
  EXPECT_EQ(s.interpolation.kind, kMdSweepRmf);
  EXPECT_TRUE(sameVector(s.interpolation.refVector, 1, 0, 0));
  EXPECT_EQ(s.interpolation.refSurface, nullptr);
  EXPECT_TRUE(sameTolerance(s.tolerance, {1e-4, 1e-5}));
  EXPECT_EQ(s.startScaling, 1.0);
  EXPECT_EQ(s.endScaling, 1.0);
  EXPECT_EQ(s.startTwist, 0.0);
  EXPECT_EQ(s.endTwist, 0.0);
  EXPECT_EQ(s.maxJointTol, -1.0);

  // A default record copied keeps no shared point.
  KvMdSweepSettings empty;
  KvMdSweepSettings fromEmpty;
  fromEmpty.setOriginPath(KvGePoint3d(9, 9, 9));
  fromEmpty = empty;
  EXPECT_EQ(fromEmpty.originPath(), nullptr);

  const KvGePoint3d path(1, 2, 3);
  s.setOriginPath(path);
  s.setOriginContour(KvGePoint3d(4, 5, 6));
  EXPECT_NE(s.originPath(), &path);
  s.setOriginPath(s.originPath());  // its own point
  ASSERT_TRUE(s.originPath());
  EXPECT_TRUE(s.originPath()->isEqualTo(path));
  KvMdSweepInterpolation interpolation;
  const auto* surface = reinterpret_cast<const KvGeSurface*>(&interpolation);  // never read
  interpolation.setKind(kMdSweepRefVec).setRefVector(KvGeVector3d(0, 0, 1)).setRefSurface(surface);
  s.setInterpolation(interpolation);
  s.setCreateSolid(false).setIsRevolvedSurface(true).setIsRuledSurface(true);
  s.setIsGeneralizedSweepMode(true).setIsKeepAngleMode(true);
  s.setStartScaling(2).setEndScaling(3).setStartTwist(0.25).setEndTwist(0.5).setMaxJointTol(1e-2);

  KvMdSweepSettings copy;
  copy = s;
  KvMdSweepSettings constructed(s);
  for (const KvMdSweepSettings* c : {&copy, &constructed}) {
    ASSERT_TRUE(c->originPath() && c->originContour());
    EXPECT_NE(c->originPath(), s.originPath());
    EXPECT_NE(c->originContour(), s.originContour());
    EXPECT_TRUE(c->originContour()->isEqualTo(KvGePoint3d(4, 5, 6)));
    EXPECT_FALSE(c->createSolid);
    EXPECT_TRUE(c->isRevolvedSurface && c->isRuledSurface && c->isGeneralizedSweepMode &&
                c->isKeepAngleMode);
    EXPECT_EQ(c->interpolation.kind, kMdSweepRefVec);
    EXPECT_TRUE(sameVector(c->interpolation.refVector, 0, 0, 1));
    EXPECT_EQ(c->interpolation.refSurface, surface);
    EXPECT_TRUE(sameTolerance(c->tolerance, {1e-4, 1e-5}));
    EXPECT_EQ(c->startScaling, 2.0);
    EXPECT_EQ(c->endScaling, 3.0);
    EXPECT_EQ(c->startTwist, 0.25);
    EXPECT_EQ(c->endTwist, 0.5);
    EXPECT_EQ(c->maxJointTol, 1e-2);
  }
  // Clearing one record's origin leaves the copy's.
  s.setOriginPath(nullptr);
  EXPECT_EQ(s.originPath(), nullptr);
  ASSERT_TRUE(copy.originPath());
  EXPECT_TRUE(copy.originPath()->isEqualTo(path));
  const KvMdSweepSettings& same = copy;
  copy = same;
  EXPECT_TRUE(copy.originPath()->isEqualTo(path));
}

}  // namespace
}  // namespace kvmdoptionrecordstest
