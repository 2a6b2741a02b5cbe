#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeLine3d.h"
#include "KvGePlane.h"
#include "KvGeReplayHooks.h"
#include "KvJsonData.h"
#include "KvJsonTestDocs.h"
#include "KvMdBodyJsonTestSupport.h"
#include "KvMdCheckingServices.h"
#include "KvMdReplayBB.h"
#include "KvMdReplayCodecs.h"
#include "KvMdReplayExtrusion.h"
#include "KvMdReplayRevolution.h"
#include "KvMdReplaySculpt.h"
#include "KvMdReplaySweep.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"

namespace kvmdreplaysweepcodecstest {

namespace {

const KvReplay::OperatorCodec& codecOf(const char* name) {
  const KvReplay::OperatorCodec* codec = KvReplay::findCodec(kvMdReplayOperatorCodecs, name);
  if (!codec) throw KvError(eNotImplementedYet, "no codec");
  return *codec;
}

std::vector<std::string> keysOf(const KvJsonData::JNode* node) {
  std::vector<std::string> keys;
  for (const KvJsonData::JProperty* p = node->first(); p; p = node->after(p))
    keys.push_back(p->name() ? p->name() : "");
  return keys;
}

// A unit square in the XY plane and a path line along z.
struct Profile {
  std::vector<std::unique_ptr<KvGeCurve3d>> owned;
  KvArray<KvArray<KvGeCurve3d*>> contours;
  KvArray<KvGeCurve3d*> path;
  KvGePlane plane;
  Profile() {
    const KvGePoint3d p[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    KvArray<KvGeCurve3d*> square;
    for (int i = 0; i < 4; ++i) {
      owned.push_back(std::make_unique<KvGeLineSeg3d>(p[i], p[(i + 1) % 4]));
      square.pushBack(owned.back().get());
    }
    contours.pushBack(square);
    owned.push_back(std::make_unique<KvGeLineSeg3d>(KvGePoint3d{0, 0, 0}, KvGePoint3d{0, 0, 5}));
    path.pushBack(owned.back().get());
  }
};

// Every curve's start and end, contour by contour.
std::vector<std::string> curveEnds(const KvArray<KvArray<KvGeCurve3d*>>& contours) {
  std::vector<std::string> out;
  for (const KvArray<KvGeCurve3d*>& contour : contours)
    for (const KvGeCurve3d* curve : contour) {
      KvGePoint3d a, b;
      curve->hasStartPoint(a);
      curve->hasEndPoint(b);
      char text[160];
      std::snprintf(text, sizeof text, "%g %g %g > %g %g %g", a.x, a.y, a.z, b.x, b.y, b.z);
      out.push_back(text);
    }
  return out;
}

class ReplaySweepCodecsTest : public kvmdbodyjsontest::BodyJsonTest {
 protected:
  void SetUp() override {
    BodyJsonTest::SetUp();
    kvmdInstallCheckingServices();
  }
};

TEST_F(ReplaySweepCodecsTest, SweepInputWritesOnlyTheKeysItsSettingsCallFor) {
  struct Case {
    const char* name;
    void (*adjust)(KvMdSweepSettings&);
    std::vector<std::string> keys;
  };
  const std::vector<std::string> head{"surface", "contours", "path"};
  const std::vector<std::string> tail{"tolerance", "validSurfClosed", "nSlice", "nPoint"};
  const auto with = [&](std::vector<std::string> middle) {
    std::vector<std::string> keys = head;
    keys.insert(keys.end(), middle.begin(), middle.end());
    keys.insert(keys.end(), tail.begin(), tail.end());
    return keys;
  };
  const Case cases[] = {
      {"defaults: RMF, neutral scale and twist", [](KvMdSweepSettings&) {}, with({"createSolid"})},
      {"sheet with every flag but solid",
       [](KvMdSweepSettings& s) {
         s.createSolid = false;
         s.isRevolvedSurface = s.isRuledSurface = s.isGeneralizedSweepMode = s.isKeepAngleMode =
             true;
       },
       with({"isRevolvedSurface", "isRuledSurface", "isGeneralizedSweepMode", "isKeepAngleMode"})},
      {"one scaling away from 1 writes both", [](KvMdSweepSettings& s) { s.endScaling = 2.0; },
       with({"createSolid", "startScaling", "endScaling"})},
      {"a scaling within 1e-10 of 1 writes none",
       [](KvMdSweepSettings& s) { s.startScaling = 1.0 + 5e-11; }, with({"createSolid"})},
      {"one twist writes both", [](KvMdSweepSettings& s) { s.startTwist = 0.5; },
       with({"createSolid", "startTwist", "endTwist"})},
      {"reference vector with origins and joint tolerance",
       [](KvMdSweepSettings& s) {
         s.setOriginPath(KvGePoint3d{0, 0, 0});
         s.setOriginContour(KvGePoint3d{1, 0, 0});
         s.interpolation.kind = kMdSweepRefVec;
         s.maxJointTol = 0.25;
       },
       std::vector<std::string>{"surface", "contours", "path", "originPath", "originContour",
                                "InterpolationMethod", "refVector", "createSolid", "maxJointTol",
                                "tolerance", "validSurfClosed", "nSlice", "nPoint"}},
  };
  const KvReplay::OperatorCodec& codec = codecOf("Sweep");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Profile profile;
    KvMdSweepSettings settings;
    c.adjust(settings);
    std::unique_ptr<KvMdReplaySweep> op(
        KvMdReplaySweep::create(profile.plane, profile.contours, profile.path, settings, 3, 4));
    KvJsonData::JFile file;
    KvJsonData::JNode* node = codec.writeInput(*op, file);
    EXPECT_EQ(keysOf(node), c.keys);
  }
}

TEST_F(ReplaySweepCodecsTest, SweepInputReadsBackFieldByField) {
  const KvReplay::OperatorCodec& codec = codecOf("Sweep");
  Profile profile;
  KvGePlane refPlane(KvGePoint3d{0, 0, 2}, KvGeVector3d{0, 1, 0});
  KvGeTolerance sweepTol;
  sweepTol.equalPoint = 1e-8;
  sweepTol.equalVector = 1e-9;
  KvMdSweepSettings settings(sweepTol);
  settings.createSolid = false;
  settings.isKeepAngleMode = true;
  settings.startScaling = 1.5;
  settings.endScaling = 3.0;
  settings.startTwist = 0.25;
  settings.endTwist = -0.5;
  settings.maxJointTol = 0.125;
  settings.setOriginContour(KvGePoint3d{0.5, 0.5, 0});
  settings.interpolation.kind = kMdSweepRefSurf;
  settings.interpolation.refSurface = &refPlane;
  std::unique_ptr<KvMdReplaySweep> op(
      KvMdReplaySweep::create(profile.plane, profile.contours, profile.path, settings, 7, 9));
  KvJsonData::JFile file;
  KvJsonData::JNode* node = codec.writeInput(*op, file);
  EXPECT_EQ(kvJsonTestDocs::dumpOf(node, "InterpolationMethod"), "\"RefSurf\"");

  std::unique_ptr<KvReplay::Operator> made(codec.create());
  codec.readInput(*made, node);
  auto& back = dynamic_cast<KvMdReplaySweep&>(*made);
  const KvMdSweepSettings& s = back.settings;
  EXPECT_EQ(curveEnds(back.contours()), curveEnds(profile.contours));
  EXPECT_EQ(curveEnds({back.path()}), curveEnds({profile.path}));
  ASSERT_NE(back.surface(), nullptr);
  EXPECT_EQ(back.surface()->kind(), kPlane);
  EXPECT_FALSE(s.createSolid);
  EXPECT_TRUE(s.isKeepAngleMode);
  EXPECT_FALSE(s.isRuledSurface);
  EXPECT_EQ(s.startScaling, 1.5);
  EXPECT_EQ(s.endScaling, 3.0);
  EXPECT_EQ(s.startTwist, 0.25);
  EXPECT_EQ(s.endTwist, -0.5);
  EXPECT_EQ(s.maxJointTol, 0.125);
  EXPECT_EQ(s.tolerance.equalPoint, 1e-8);
  EXPECT_EQ(s.tolerance.equalVector, 1e-9);
  EXPECT_EQ(s.originPath(), nullptr);
  ASSERT_NE(s.originContour(), nullptr);
  EXPECT_EQ(s.originContour()->x, 0.5);
  EXPECT_EQ(s.interpolation.kind, kMdSweepRefSurf);
  ASSERT_NE(s.interpolation.refSurface, nullptr);
  EXPECT_NE(s.interpolation.refSurface, &refPlane);
  EXPECT_TRUE(s.interpolation.refSurface->isOn(KvGePoint3d{3, 0, -4}));
  // A recorded sweep carries validSurfClosed false; an input without the key reads true.
  EXPECT_FALSE(back.validSurfClosed);
  EXPECT_EQ(back.nSlice, 7);
  EXPECT_EQ(back.nPoint, 9);

  KvJsonData::JFile again;
  EXPECT_EQ(kvJsonTestDocs::dump(codec.writeInput(back, again)), kvJsonTestDocs::dump(node));

  node->unlink(KvJsonData::findProperty(node, "validSurfClosed", nullptr));
  codec.readInput(back, node);
  EXPECT_TRUE(back.validSurfClosed);
  node->unlink(KvJsonData::findProperty(node, "nSlice", nullptr));
  EXPECT_THROW(codec.readInput(back, node), KvDataReaderError);
}

TEST_F(ReplaySweepCodecsTest, SweepOutputAndExtras) {
  const KvReplay::OperatorCodec& codec = codecOf("Sweep");
  Profile profile;
  std::unique_ptr<KvMdReplaySweep> op(KvMdReplaySweep::create(
      profile.plane, profile.contours, profile.path, KvMdSweepSettings(), 0, 0));
  struct Case {
    int32_t code;
    bool body;
    std::vector<std::string> keys;
  };
  const Case cases[] = {{0, true, {"code", "body", "isolines"}},
                        {0, false, {"code", "isolines"}},
                        {144, true, {"code", "isolines"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    op->setOutput(c.body ? kvmdtest::makeBox(1, 2, 3).release() : nullptr, true, c.code);
    KvArray<KvGeCurve3d*> isolines;
    isolines.pushBack(new KvGeLineSeg3d(KvGePoint3d{0, 0, 0}, KvGePoint3d{2, 0, 0}));
    op->setIsolines(isolines);
    KvJsonData::JFile file;
    KvJsonData::JNode* node = codec.writeOutput(*op, file, false);
    EXPECT_EQ(keysOf(node), c.keys);
    KvMdReplaySweep back;
    codec.readOutput(back, node);
    EXPECT_EQ(back.code(), c.code);
    EXPECT_EQ(back.body() != nullptr, c.body && c.code == 0);
    ASSERT_EQ(back.isolines().length(), 1);
    KvGePoint3d end;
    back.isolines()[0]->hasEndPoint(end);
    EXPECT_EQ(end.x, 2.0);
  }
  KvJsonData::JFile file;
  KvJsonData::JNode* input = codec.writeInput(*op, file);
  op->writeInputExtras(file, input);
  const std::vector<std::string> keys = keysOf(input);
  ASSERT_GE(keys.size(), 2u);
  EXPECT_EQ(keys[0], "surface");
  EXPECT_EQ(keys[1], "_surfprops");
  EXPECT_EQ(kvJsonTestDocs::dumpOf(input, "_surfprops"), "{visible:false}~");
}

TEST_F(ReplaySweepCodecsTest, ProfileInputsWriteTheirNonDefaultKeysAndReadBack) {
  Profile profile;
  struct Case {
    const char* name;
    bool createSolid, createRuled;
    int32_t options;
    std::vector<std::string> extrusionKeys, revolutionKeys;
  };
  const Case cases[] = {
      {"defaults",
       true,
       false,
       0,
       {"surface", "contours", "direction", "depthMin", "depthMax", "tolerance"},
       {"surface", "contours", "axisPoint", "axisVector", "startAngle", "endAngle", "tolerance"}},
      {"sheet, ruled, option 1",
       false,
       true,
       1,
       {"surface", "contours", "direction", "depthMin", "depthMax", "createSolid", "createRuled",
        "tolerance"},
       {"surface", "contours", "axisPoint", "axisVector", "startAngle", "endAngle", "options",
        "tolerance"}},
  };
  KvGeTolerance tol;
  tol.equalPoint = 1e-7;
  tol.equalVector = 1e-8;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<KvMdReplayExtrusion> e(KvMdReplayExtrusion::create(
        profile.plane, profile.contours, {0, 0, 2}, -1.0, 3.0, c.createSolid, c.createRuled, tol));
    KvJsonData::JFile file;
    KvJsonData::JNode* node = codecOf("Extrusion").writeInput(*e, file);
    EXPECT_EQ(keysOf(node), c.extrusionKeys);
    KvMdReplayExtrusion eBack;
    codecOf("Extrusion").readInput(eBack, node);
    EXPECT_EQ(curveEnds(eBack.contours()), curveEnds(profile.contours));
    EXPECT_EQ(eBack.direction.z, 2.0);
    EXPECT_EQ(eBack.depthMin, -1.0);
    EXPECT_EQ(eBack.depthMax, 3.0);
    EXPECT_EQ(eBack.createSolid, c.createSolid);
    EXPECT_EQ(eBack.createRuled, c.createRuled);
    EXPECT_EQ(eBack.tolerance.equalPoint, 1e-7);
    EXPECT_EQ(eBack.tolerance.equalVector, 1e-8);

    std::unique_ptr<KvMdReplayRevolution> r(KvMdReplayRevolution::create(
        profile.plane, profile.contours, {3, 0, 0}, {0, 1, 0}, 0.5, 2.5, c.options, tol));
    node = codecOf("Revolution").writeInput(*r, file);
    EXPECT_EQ(keysOf(node), c.revolutionKeys);
    KvMdReplayRevolution rBack;
    codecOf("Revolution").readInput(rBack, node);
    EXPECT_EQ(curveEnds(rBack.contours()), curveEnds(profile.contours));
    EXPECT_EQ(rBack.axisPoint.x, 3.0);
    EXPECT_EQ(rBack.axisVector.y, 1.0);
    EXPECT_EQ(rBack.startAngle, 0.5);
    EXPECT_EQ(rBack.endAngle, 2.5);
    EXPECT_EQ(rBack.options, c.options);
    EXPECT_EQ(rBack.tolerance.equalPoint, 1e-7);
  }
}

TEST_F(ReplaySweepCodecsTest, ProfileOutputsHoldTheBodyOnlyOnSuccess) {
  Profile profile;
  std::unique_ptr<KvMdReplayExtrusion> e(KvMdReplayExtrusion::create(
      profile.plane, profile.contours, {0, 0, 1}, 0, 1, true, false, KvGeTolerance{}));
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 2, 3);
  for (const int32_t code : {0, 3}) {
    SCOPED_TRACE(code);
    e->setOutput(box.get(), false, code);
    KvJsonData::JFile file;
    KvJsonData::JNode* node = codecOf("Extrusion").writeOutput(*e, file, false);
    const std::vector<std::string> keys =
        code == 0 ? std::vector<std::string>{"code", "body"} : std::vector<std::string>{"code"};
    EXPECT_EQ(keysOf(node), keys);
    KvMdReplayExtrusion back;
    codecOf("Extrusion").readOutput(back, node);
    EXPECT_EQ(back.code(), code);
    ASSERT_EQ(back.body() != nullptr, code == 0);
    if (back.body()) EXPECT_EQ(back.body()->collectFaces().length(), 6);
  }
  // The revolution's row takes the revolution, not another operator.
  KvJsonData::JFile file;
  EXPECT_THROW(codecOf("Revolution").writeInput(*e, file), KvError);
}

TEST_F(ReplaySweepCodecsTest, SculptRecordsRoundTripAndAFailedOneHasNoResult) {
  const KvReplay::OperatorCodec& codec = codecOf("Sculpt");
  KvMdReplaySculpt op;
  KvArray<KvMdBody*> bodies;
  bodies.pushBack(kvmdtest::makeBox(1, 1, 1).release());
  bodies.pushBack(kvmdtest::makeBox(2, 1, 1).release());
  op.setBodies(bodies, true);
  op.tolerance.equalPoint = 1e-6;
  op.tolerance.equalVector = 1e-7;
  op.dbMode = true;
  KvJsonData::JFile file;
  KvJsonData::JNode* input = codec.writeInput(op, file);
  EXPECT_EQ(keysOf(input), (std::vector<std::string>{"tolerance", "dbMode", "bodies"}));
  KvMdReplaySculpt back;
  codec.readInput(back, input);
  EXPECT_TRUE(back.dbMode);
  EXPECT_FALSE(back.validateFlag);
  EXPECT_EQ(back.tolerance.equalPoint, 1e-6);
  ASSERT_EQ(back.bodies().length(), 2);
  EXPECT_EQ(back.bodies()[1]->collectFaces().length(), 6);

  struct Case {
    const char* name;
    bool result;
    std::vector<std::string> keys;
  };
  const Case cases[] = {{"failed", false, {"total", "progress"}},
                        {"made", true, {"total", "progress", "resBody"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    op.total = 2;
    op.setOutput(c.result ? kvmdtest::makeBox(3, 1, 1).release() : nullptr, true, c.result ? 0 : 6,
                 4);
    KvJsonData::JNode* output = codec.writeOutput(op, file, false);
    EXPECT_EQ(keysOf(output), c.keys);
    KvMdReplaySculpt outBack;
    codec.readOutput(outBack, output);
    EXPECT_EQ(outBack.total, 2);
    EXPECT_EQ(outBack.progress, 4);
    EXPECT_EQ(outBack.resultBody() != nullptr, c.result);
  }
}

TEST_F(ReplaySweepCodecsTest, BuilderOutputHoldsTheCodeAndTheBodyOfASuccessfulBuild) {
  KvMdReplayBB op;
  struct Case {
    int32_t code;
    bool body;
    std::vector<std::string> keys;
    bool ok;
    std::string message;
  };
  const Case cases[] = {
      {7, false, {"code"}, false, "Brep builder failed with code 7"},
      {0, false, {"code"}, false, "Brep is null"},
      {0, true, {"code", "body"}, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    op.setOutput(c.body ? kvmdtest::makeBox(1, 1, 1).release() : nullptr, c.code);
    KvJsonData::JFile file;
    // Through the operator: the common builder operator has no output of its own.
    KvJsonData::JNode* node = codecOf("MdBrepBuilder").writeOutput(op, file, false);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(keysOf(node), c.keys);
    const KvReplay::Verdict verdict = op.validate();
    EXPECT_EQ(verdict.ok, c.ok);
    EXPECT_EQ(verdict.message.toAnsi(), c.message);
  }
}

}  // namespace

}  // namespace kvmdreplaysweepcodecstest
