#include "KvMdOptionRecordsJson.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "KvGePlane.h"
#include "KvGeSurface.h"
#include "KvJsonData.h"
#include "KvJsonTestDocs.h"

namespace kvmdoptionrecordsjsontest {
namespace {

template <class Record, class Write>
std::string dumpOfRecord(const Record& record, Write write) {
  KvJsonData::JFile file;
  KvJsonData::Writer writer(file);
  write(writer, record);
  return kvJsonTestDocs::dump(file.root());
}

template <class Record, class Read>
void readRecord(const char* literal, Record& record, Read read) {
  KvJsonData::JFile file;
  kvJsonTestDocs::fill(file, literal);
  KvJsonData::Reader reader(file.root());
  read(reader, record);
}

template <class Record, class Write, class Read>
std::string roundTripDump(const Record& record, Write write, Read read) {
  KvJsonData::JFile file;
  KvJsonData::Writer writer(file);
  write(writer, record);
  Record back;
  KvJsonData::Reader reader(file.root());
  read(reader, back);
  return dumpOfRecord(back, write);
}

TEST(KvMdOptionRecordsJson, ValidatorOptionsWriteTheirKeysAndBodyTypeByName) {
  KvMdValidatorOptions o;
  o.setSheetBody().setStopAtFirstError(true).setCheckDistancesMode(3).setAllowOpenShells(true);
  EXPECT_EQ(dumpOfRecord(o, kvmdWriteValidatorOptions),
            "{tolerance:[1e-10,1e-10]~,stopAtFirstError:true,"
            "checkCoEdgeCurves:true,checkRegion:true,checkInverseBody:false,"
            "checkSingleOuterShell:true,allowInfinitePlanes:false,checkDistancesMode:3,"
            "allowDegenLoops:false,bodyType:\"sheetBody\"}");
  KvMdValidatorOptions back;
  readRecord("{\"bodyType\": \"wireFrameBody\", \"checkRegion\": false, \"tolerance\": 1e-6}", back,
             kvmdReadValidatorOptions);
  EXPECT_EQ(back.bodyType, kMdWireFrameBody);
  EXPECT_FALSE(back.checkRegion);
  EXPECT_EQ(back.tolerance.equalPoint, 1e-6);
  EXPECT_TRUE(back.checkCoEdgeCurves) << "absent keys keep their members";
  // Members without a key do not travel.
  KvMdValidatorOptions keyless;
  keyless.setAllowOpenShells(true).setCheckWithinStorage(false);
  KvMdValidatorOptions read;
  KvJsonData::JFile file;
  KvJsonData::Writer writer(file);
  kvmdWriteValidatorOptions(writer, keyless);
  KvJsonData::Reader reader(file.root());
  kvmdReadValidatorOptions(reader, read);
  EXPECT_FALSE(read.allowOpenShells);
  EXPECT_TRUE(read.checkWithinStorage);
}

TEST(KvMdOptionRecordsJson, BadNamesAndTypesAreReaderErrors) {
  const char* bad[] = {
      "{\"bodyType\": \"cloudBody\"}", "{\"bodyType\": 2}",
      "{\"checkRegion\": 1}",          "{\"checkDistancesMode\": 300}",
      "{\"checkDistancesMode\": 1.5}",
  };
  for (const char* literal : bad) {
    KvMdValidatorOptions o;
    EXPECT_THROW(readRecord(literal, o, kvmdReadValidatorOptions), KvDataReaderError) << literal;
  }
  KvMdBooleanSettings s;
  EXPECT_THROW(readRecord("{\"mode\": \"sideways\"}", s, kvmdReadBooleanSettings),
               KvDataReaderError);
  KvMdSweepSettings w;
  EXPECT_THROW(readRecord("{\"InterpolationMethod\": \"Spline\"}", w,
                          [](KvJsonData::NodeCursor& c, KvMdSweepSettings& r) {
                            std::unique_ptr<KvGeSurface> surface;
                            kvmdReadSweepSettings(c, r, surface);
                          }),
               KvDataReaderError);
}

TEST(KvMdOptionRecordsJson, GraphOptionsAndHealingRoundTrip) {
  KvMdGraphValidatorOptions g;
  g.setTol3d({1e-3, 1e-4}).setSamplesPerCurve(12).setTopoVsTopoMode(true);
  g.setCheckEdgeIntersectionPoints(false).setCheckMissedFaceIntersections(true);
  const std::string text = dumpOfRecord(g, kvmdWriteGraphValidatorOptions);
  EXPECT_NE(text.find("samplesPerCurve:12,stopAtFirstError:false,topoVsTopoMode:true"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("checkMissedFaceIntersections"), std::string::npos) << "it has no key";
  KvMdGraphValidatorOptions back;
  KvJsonData::JFile file;
  KvJsonData::Writer writer(file);
  kvmdWriteGraphValidatorOptions(writer, g);
  KvJsonData::Reader reader(file.root());
  kvmdReadGraphValidatorOptions(reader, back);
  EXPECT_EQ(back.tol3d.equalVector, 1e-3);
  EXPECT_EQ(back.tol3d.equalPoint, 1e-4);
  EXPECT_EQ(back.samplesPerCurve, 12);
  EXPECT_TRUE(back.topoVsTopoMode);
  EXPECT_FALSE(back.checkEdgeIntersectionPoints);
  EXPECT_FALSE(back.checkMissedFaceIntersections);

  KvMdIntersectionGraphOptions h;
  h.setRemoveIntersectionCurvesWithoutAttachedEnds(false).setMergeIntersectionCurves(true);
  EXPECT_EQ(dumpOfRecord(h, kvmdWriteIntersectionGraphOptions),
            "{removeIntersectionCurvesWithoutAttachedEnds:false,"
            "mergeSameFaceEdgeIntersectionPoints:false,mergeIntersectionCurves:true}");
}

TEST(KvMdOptionRecordsJson, ProcessorSettingsWriteOptionsByName) {
  KvMdBodyProcessorSettings p;
  EXPECT_EQ(dumpOfRecord(p, kvmdWriteBodyProcessorSettings), "{tolerance:[1e-10,1e-10]~}");
  p.addOption(16).addOption(26).addOption(77);
  p.stopAtFirstError = true;
  EXPECT_EQ(dumpOfRecord(p, kvmdWriteBodyProcessorSettings),
            "{tolerance:[1e-10,1e-10]~,stopAtFirstError:true,"
            "options:[\"mergeSameUnderlyingGeometry\",\"mergeOnlySameTyped\",77]}");
  KvMdBodyProcessorSettings back;
  readRecord("{\"options\": [\"fixShells\", 7, \"noSuchOption\", true, 2.5, {\"a\": 1}]}", back,
             kvmdReadBodyProcessorSettings);
  ASSERT_EQ(back.options.length(), 6);
  const int32_t expected[] = {1, 7, 38, 38, 38, 38};
  for (int32_t i = 0; i < 6; ++i)
    EXPECT_EQ(back.options[i], expected[i]) << i;
  EXPECT_FALSE(back.stopAtFirstError);
}

TEST(KvMdOptionRecordsJson, BooleanSettingsKeysHoldFlagsOrOptions) {
  KvMdBooleanSettings s;
  s.setMode(kMdBooleanOnSheetAndSolid).setOperation(2).setAllowIncomplete(true);
  KvMdValidatorOptions v;
  v.setSheetBody();
  s.setValidateInput(1, true, &v);
  s.setValidateOutput(false, nullptr);
  KvMdGraphValidatorOptions g;
  g.setSamplesPerCurve(5);
  s.setValidateGraph(true, &g);
  s.preprocessing(0).addOption(5).addOption(22);
  s.postprocessing().addOption(12);
  KvMdIntersectionGraphOptions h;
  h.setMergeIntersectionCurves(true);
  s.setHealing(h);
  const std::string text = dumpOfRecord(s, kvmdWriteBooleanSettings);
  EXPECT_EQ(text.substr(0, 26), "{mode:\"onSheetAndSolid\",no") << text;
  EXPECT_NE(text.find("validateInput1:true,validateInput2:{"), std::string::npos) << text;
  EXPECT_NE(text.find("bodyType:\"sheetBody\"}"), std::string::npos) << text;
  EXPECT_NE(text.find("validateSubdivided:true,validateOutput:false,validateGraph:{"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("preprocessing1:{tolerance:"), std::string::npos) << text;
  EXPECT_NE(text.find("\"fixImportedBody\",\"markCreatedSeamEdges\""), std::string::npos);
  EXPECT_NE(text.find("postprocessing:{tolerance:[1e-10,1e-10]~,"
                      "options:[\"reverseBody\"]}"),
            std::string::npos)
      << text;

  KvJsonData::JFile file;
  KvJsonData::Writer writer(file);
  kvmdWriteBooleanSettings(writer, s);
  KvMdBooleanSettings back;
  KvJsonData::Reader reader(file.root());
  kvmdReadBooleanSettings(reader, back);
  EXPECT_EQ(back.mode, kMdBooleanOnSheetAndSolid);
  EXPECT_EQ(back.operation, 2);
  EXPECT_TRUE(back.allowIncomplete);
  KvMdValidatorOptions in;
  EXPECT_FALSE(back.getInputValidatorOptions(0, in));
  ASSERT_TRUE(back.getInputValidatorOptions(1, in));
  EXPECT_EQ(in.bodyType, kMdSheetBody);
  EXPECT_FALSE(back.getValidateOutput());
  KvMdGraphValidatorOptions graph;
  ASSERT_TRUE(back.getGraphValidatorOptions(graph));
  EXPECT_EQ(graph.samplesPerCurve, 5);
  EXPECT_TRUE(back.preprocessing(0).hasOption(22));
  EXPECT_TRUE(back.postprocessing().hasOption(12));
  EXPECT_TRUE(back.healing.mergeIntersectionCurves);
  EXPECT_EQ(dumpOfRecord(back, kvmdWriteBooleanSettings), text);

  // A plain mode number is taken as it stands.
  KvMdBooleanSettings numbered;
  readRecord("{\"mode\": 3}", numbered, kvmdReadBooleanSettings);
  EXPECT_EQ(numbered.mode, kMdBooleanSplit);
  readRecord("{\"mode\": 9}", numbered, kvmdReadBooleanSettings);
  EXPECT_EQ(numbered.mode, 9);
}

TEST(KvMdOptionRecordsJson, SweepSettingsRoundTripWithOriginsAndSurface) {
  KvMdSweepSettings s({1e-6, 1e-7});
  EXPECT_EQ(dumpOfRecord(s, kvmdWriteSweepSettings).find("originPath"), std::string::npos);
  s.setOriginPath(KvGePoint3d(1, 2, 3));
  s.setOriginContour(KvGePoint3d(-1, 0, 0.5));
  s.setCreateSolid(false).setIsKeepAngleMode(true).setStartTwist(0.75).setMaxJointTol(0.01);
  const KvGePlane plane(KvGePoint3d(0, 0, 2), KvGeVector3d(0, 0, 1));
  KvMdSweepInterpolation interpolation;
  interpolation.setKind(kMdSweepRefSurf).setRefVector(KvGeVector3d(0, 1, 0));
  interpolation.setRefSurface(&plane);
  s.setInterpolation(interpolation);
  const std::string text = dumpOfRecord(s, kvmdWriteSweepSettings);
  EXPECT_NE(text.find("InterpolationMethod:\"RefSurf\""), std::string::npos) << text;
  EXPECT_NE(text.find("refSurface:{"), std::string::npos) << text;

  KvJsonData::JFile file;
  KvJsonData::Writer writer(file);
  kvmdWriteSweepSettings(writer, s);
  KvMdSweepSettings back;
  std::unique_ptr<KvGeSurface> surface;
  KvJsonData::Reader reader(file.root());
  kvmdReadSweepSettings(reader, back, surface);
  ASSERT_TRUE(back.originPath() && back.originContour());
  EXPECT_TRUE(back.originPath()->isEqualTo(KvGePoint3d(1, 2, 3)));
  EXPECT_TRUE(back.originContour()->isEqualTo(KvGePoint3d(-1, 0, 0.5)));
  EXPECT_FALSE(back.createSolid);
  EXPECT_TRUE(back.isKeepAngleMode);
  EXPECT_EQ(back.startTwist, 0.75);
  EXPECT_EQ(back.maxJointTol, 0.01);
  EXPECT_EQ(back.tolerance.equalPoint, 1e-7);
  EXPECT_EQ(back.interpolation.kind, kMdSweepRefSurf);
  EXPECT_EQ(back.interpolation.refVector.y, 1.0);
  ASSERT_TRUE(surface);
  EXPECT_EQ(back.interpolation.refSurface, surface.get());
  // The surface read is the plane: a point on it stays on it.
  EXPECT_TRUE(surface->isOn(KvGePoint3d(5, -3, 2)));
  EXPECT_FALSE(surface->isOn(KvGePoint3d(5, -3, 2.5)));
  EXPECT_EQ(dumpOfRecord(back, kvmdWriteSweepSettings), text);
}

}  // namespace
}  // namespace kvmdoptionrecordsjsontest
