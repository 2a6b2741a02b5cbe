#include "KvMdOptionRecordsJson.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

TEST(KvMdOptionRecordsJson, DefaultRecordsWriteOnlyTheKeysTheyAlwaysHave) {
  EXPECT_EQ(dumpOfRecord(KvMdValidatorOptions(), kvmdWriteValidatorOptions),
            "{tolerance:[1e-10,1e-10]~,bodyType:\"solidBody\"}");
  EXPECT_EQ(dumpOfRecord(KvMdGraphValidatorOptions(), kvmdWriteGraphValidatorOptions),
            "{tol3d:[1e-10,1e-10]~,samplesPerCurve:100}");
  EXPECT_EQ(dumpOfRecord(KvMdIntersectionGraphOptions(), kvmdWriteIntersectionGraphOptions), "{}");
  EXPECT_EQ(dumpOfRecord(KvMdBodyProcessorSettings(), kvmdWriteBodyProcessorSettings),
            "{tolerance:[1e-10,1e-10]~}");
  // Validation on without options is true; the three processing records and healing always.
  EXPECT_EQ(dumpOfRecord(KvMdBooleanSettings(), kvmdWriteBooleanSettings),
            "{mode:\"onSolids\",tolerance:[1e-10,1e-10]~,operation:\"union\","
            "preprocessing1:{tolerance:[1e-10,1e-10]~},preprocessing2:{tolerance:[1e-10,1e-10]~},"
            "postprocessing:{tolerance:[1e-10,1e-10]~},validateInput1:true,validateInput2:true,"
            "validateSubdivided:true,validateOutput:true,validateGraph:true,healing:{}}");
}

TEST(KvMdOptionRecordsJson, EachKeyIsWrittenOnlyAwayFromItsDefaultAndReadsBack) {
  struct Case {
    const char* key;
    std::function<void(KvMdValidatorOptions&)> change;
    std::function<bool(const KvMdValidatorOptions&)> changed;
    const char* text;
  };
  const Case cases[] = {
      {"stopAtFirstError", [](auto& o) { o.setStopAtFirstError(true); },
       [](auto& o) { return o.stopAtFirstError; }, "stopAtFirstError:true"},
      {"checkCoEdgeCurves", [](auto& o) { o.setCheckCoEdgeCurves(false); },
       [](auto& o) { return !o.checkCoEdgeCurves; }, "checkCoEdgeCurves:false"},
      {"checkRegion", [](auto& o) { o.setCheckRegion(false); },
       [](auto& o) { return !o.checkRegion; }, "checkRegion:false"},
      {"checkInverseBody", [](auto& o) { o.setCheckInverseBody(true); },
       [](auto& o) { return o.checkInverseBody; }, "checkInverseBody:true"},
      {"checkSingleOuterShell", [](auto& o) { o.setCheckSingleOuterShell(false); },
       [](auto& o) { return !o.checkSingleOuterShell; }, "checkSingleOuterShell:false"},
      {"allowInfinitePlanes", [](auto& o) { o.setAllowInfinitePlanes(true); },
       [](auto& o) { return o.allowInfinitePlanes; }, "allowInfinitePlanes:true"},
      {"checkDistancesMode", [](auto& o) { o.setCheckDistancesMode(0); },
       [](auto& o) { return o.checkDistancesMode == 0; }, "checkDistancesMode:false"},
      {"checkDistancesMode", [](auto& o) { o.setCheckDistancesMode(3); },
       [](auto& o) { return o.checkDistancesMode == 3; }, "checkDistancesMode:3"},
      {"allowDegenLoops", [](auto& o) { o.setAllowDegenLoops(true); },
       [](auto& o) { return o.allowDegenLoops; }, "allowDegenLoops:true"},
      {"bodyType", [](auto& o) { o.setSheetBody(); },
       [](auto& o) { return o.bodyType == kMdSheetBody; }, "bodyType:\"sheetBody\""},
  };
  for (const Case& c : cases) {
    KvMdValidatorOptions o;
    c.change(o);
    const std::string text = dumpOfRecord(o, kvmdWriteValidatorOptions);
    EXPECT_NE(text.find(c.text), std::string::npos) << c.key << ": " << text;
    // One member changed: the defaults' two keys and this one.
    EXPECT_EQ(std::count(text.begin(), text.end(), ':'),
              std::string(c.key) == "bodyType" ? 2 : 3)
        << text;
    KvMdValidatorOptions back;
    back.setCheckRegion(false).setStopAtFirstError(true);  // the reader starts from defaults
    KvJsonData::JFile file;
    KvJsonData::Writer writer(file);
    kvmdWriteValidatorOptions(writer, o);
    KvJsonData::Reader reader(file.root());
    kvmdReadValidatorOptions(reader, back);
    EXPECT_TRUE(c.changed(back)) << c.key;
    EXPECT_EQ(dumpOfRecord(back, kvmdWriteValidatorOptions), text) << c.key;
  }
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
  // The body type goes through the setter: a composite body is validated as a solid.
  KvMdValidatorOptions composite;
  readRecord("{\"bodyType\": \"compositeBody\"}", composite, kvmdReadValidatorOptions);
  EXPECT_EQ(composite.bodyType, kMdSolidBody);
}

// Each member away from its default is written under its own key, with its name where it has
// one, and read back from that key: the record read writes the same text again.
TEST(KvMdOptionRecordsJson, EveryKeyAndNameIsWrittenAndReadBack) {
  struct Case {
    const char* needle;
    std::function<std::string(std::string&)> dumps;  // the text written and, into the
                                                      // argument, the text of the record read
  };
  const auto validator = [](std::function<void(KvMdValidatorOptions&)> change) {
    return [change](std::string& back) {
      KvMdValidatorOptions o;
      change(o);
      back = roundTripDump(o, kvmdWriteValidatorOptions, kvmdReadValidatorOptions);
      return dumpOfRecord(o, kvmdWriteValidatorOptions);
    };
  };
  const auto graph = [](std::function<void(KvMdGraphValidatorOptions&)> change) {
    return [change](std::string& back) {
      KvMdGraphValidatorOptions o;
      change(o);
      back = roundTripDump(o, kvmdWriteGraphValidatorOptions, kvmdReadGraphValidatorOptions);
      return dumpOfRecord(o, kvmdWriteGraphValidatorOptions);
    };
  };
  const auto healing = [](std::function<void(KvMdIntersectionGraphOptions&)> change) {
    return [change](std::string& back) {
      KvMdIntersectionGraphOptions o;
      change(o);
      back = roundTripDump(o, kvmdWriteIntersectionGraphOptions, kvmdReadIntersectionGraphOptions);
      return dumpOfRecord(o, kvmdWriteIntersectionGraphOptions);
    };
  };
  const auto boolean = [](std::function<void(KvMdBooleanSettings&)> change) {
    return [change](std::string& back) {
      KvMdBooleanSettings o;
      change(o);
      back = roundTripDump(o, kvmdWriteBooleanSettings, kvmdReadBooleanSettings);
      return dumpOfRecord(o, kvmdWriteBooleanSettings);
    };
  };
  const auto sweep = [](std::function<void(KvMdSweepSettings&)> change) {
    return [change](std::string& back) {
      KvMdSweepSettings o;
      change(o);
      std::unique_ptr<KvGeSurface> surface;
      back = roundTripDump(o, kvmdWriteSweepSettings,
                           [&surface](KvJsonData::NodeCursor& c, KvMdSweepSettings& r) {
                             kvmdReadSweepSettings(c, r, surface);
                           });
      return dumpOfRecord(o, kvmdWriteSweepSettings);
    };
  };
  // A needle with a leading "!" is a key that must be absent: a validation switched off.
  const KvMdValidatorOptions sheet = KvMdValidatorOptions().setSheetBody();
  const Case cases[] = {
      {"bodyType:\"wireFrameBody\"", validator([](auto& o) { o.setBodyType(3); })},
      {"bodyType:\"pointFrameBody\"", validator([](auto& o) { o.setBodyType(4); })},
      {"tolerance:[0.002,0.001]", validator([](auto& o) { o.setTolerance({1e-3, 2e-3}); })},
      {"stopAtFirstError:true", graph([](auto& o) { o.setStopAtFirstError(true); })},
      {"linearizedCheckAtPoints:true", graph([](auto& o) { o.setLinearizedCheckAtPoints(true); })},
      {"checkDistancesMode:2", graph([](auto& o) { o.setCheckDistancesMode(2); })},
      {"checkEdgeEdgeIntersectionCurves:false",
       graph([](auto& o) { o.setCheckEdgeEdgeIntersectionCurves(false); })},
      {"checkIntersectionCurveRepresentationsIn3d:false",
       graph([](auto& o) { o.setCheckIntersectionCurveRepresentationsIn3d(false); })},
      {"checkIsolatedIntersectionPoints:false",
       graph([](auto& o) { o.setCheckIsolatedIntersectionPoints(false); })},
      {"mergeSameFaceEdgeIntersectionPoints:true",
       healing([](auto& o) { o.setMergeSameFaceEdgeIntersectionPoints(true); })},
      {"nonRegularized:true", boolean([](auto& o) { o.setNonRegularized(true); })},
      {"mode:\"onRegions\"", boolean([](auto& o) { o.setMode(kMdBooleanOnRegions); })},
      {"mode:\"onSheets\"", boolean([](auto& o) { o.setMode(kMdBooleanOnSheets); })},
      {"mode:\"split\"", boolean([](auto& o) { o.setMode(kMdBooleanSplit); })},
      {"tolerance:[0.25,0.5]", boolean([](auto& o) { o.setTolerance({0.5, 0.25}); })},
      {"!validateInput1", boolean([](auto& o) { o.setValidateInput(0, false, nullptr); })},
      {"validateSubdivided:{tolerance:[1e-10,1e-10]~,bodyType:\"sheetBody\"}",
       boolean([&sheet](auto& o) { o.setValidateSubdivided(true, &sheet); })},
      {"validateOutput:{tolerance:[1e-10,1e-10]~,bodyType:\"sheetBody\"}",
       boolean([&sheet](auto& o) { o.setValidateOutput(true, &sheet); })},
      {"!validateGraph", boolean([](auto& o) { o.setValidateGraph(false, nullptr); })},
      {"preprocessing2:{tolerance:[1e-10,1e-10]~,options:[\"fixShells\"]}",
       boolean([](auto& o) { o.preprocessing(1).addOption(1); })},
      {"healing:{mergeSameFaceEdgeIntersectionPoints:true}", boolean([](auto& o) {
         o.setHealing(KvMdIntersectionGraphOptions().setMergeSameFaceEdgeIntersectionPoints(true));
       })},
      {"InterpolationMethod:\"RMF\"", sweep([](auto&) {})},
      {"InterpolationMethod:\"RefVec\"", sweep([](auto& o) {
         o.setInterpolation(KvMdSweepInterpolation().setKind(kMdSweepRefVec));
       })},
      {"refVector:[0,0,1]", sweep([](auto& o) {
         o.setInterpolation(KvMdSweepInterpolation().setRefVector(KvGeVector3d(0, 0, 1)));
       })},
      {"isRevolvedSurface:true", sweep([](auto& o) { o.setIsRevolvedSurface(true); })},
      {"isRuledSurface:true", sweep([](auto& o) { o.setIsRuledSurface(true); })},
      {"isGeneralizedSweepMode:true", sweep([](auto& o) { o.setIsGeneralizedSweepMode(true); })},
      {"startScaling:2.5", sweep([](auto& o) { o.setStartScaling(2.5); })},
      {"endScaling:3.5", sweep([](auto& o) { o.setEndScaling(3.5); })},
      {"endTwist:0.25", sweep([](auto& o) { o.setEndTwist(0.25); })},
      {"originContour:[4,5,6]", sweep([](auto& o) { o.setOriginContour(KvGePoint3d(4, 5, 6)); })},
  };
  for (const Case& c : cases) {
    std::string back;
    const std::string text = c.dumps(back);
    if (c.needle[0] == '!')
      EXPECT_EQ(text.find(c.needle + 1), std::string::npos) << c.needle << " in " << text;
    else
      EXPECT_NE(text.find(c.needle), std::string::npos) << c.needle << " in " << text;
    EXPECT_EQ(back, text) << c.needle;
  }
  // The two body types the validator never keeps are still written by name.
  KvMdValidatorOptions unknown;
  unknown.bodyType = kMdUnknownBody;
  EXPECT_NE(dumpOfRecord(unknown, kvmdWriteValidatorOptions).find("bodyType:\"unknownBody\""),
            std::string::npos);
  KvMdValidatorOptions read;
  read.setSheetBody();
  readRecord("{\"bodyType\": \"unknownBody\"}", read, kvmdReadValidatorOptions);
  EXPECT_EQ(read.bodyType, kMdSolidBody);
}

TEST(KvMdOptionRecordsJson, BadNamesTypesAndMissingKeysAreReaderErrorsNamingTheKey) {
  struct Case {
    const char* literal;
    std::function<void(KvJsonData::NodeCursor&)> read;
    const char* key;
  };
  const auto validator = [](KvJsonData::NodeCursor& c) {
    KvMdValidatorOptions o;
    kvmdReadValidatorOptions(c, o);
  };
  const auto graph = [](KvJsonData::NodeCursor& c) {
    KvMdGraphValidatorOptions o;
    kvmdReadGraphValidatorOptions(c, o);
  };
  const auto processor = [](KvJsonData::NodeCursor& c) {
    KvMdBodyProcessorSettings o;
    kvmdReadBodyProcessorSettings(c, o);
  };
  const auto boolean = [](KvJsonData::NodeCursor& c) {
    KvMdBooleanSettings o;
    kvmdReadBooleanSettings(c, o);
  };
  const char* post = ", \"postprocessing\": {}";
  const std::string sideways = std::string("{\"mode\": \"sideways\"") + post + "}";
  const std::string xor_ = std::string("{\"operation\": \"xor\"") + post + "}";
  const Case cases[] = {
      {"{\"bodyType\": \"cloudBody\"}", validator, "bodyType"},
      {"{\"bodyType\": 2}", validator, "bodyType"},
      {"{}", validator, "bodyType"},
      {"{\"bodyType\": \"solidBody\", \"checkRegion\": 1}", validator, "checkRegion"},
      {"{\"bodyType\": \"solidBody\", \"checkDistancesMode\": 300}", validator,
       "checkDistancesMode"},
      {"{\"bodyType\": \"solidBody\", \"checkDistancesMode\": 1.5}", validator, "1.5"},
      {"{}", graph, "samplesPerCurve"},
      {"{\"samplesPerCurve\": \"many\"}", graph, "samplesPerCurve"},
      {"{\"options\": [\"fixShells\", \"noSuchStep\"]}", processor, "options"},
      {"{\"options\": [2.5]}", processor, "options"},
      {sideways.c_str(), boolean, "mode"},
      {xor_.c_str(), boolean, "operation"},
      {"{}", boolean, "postprocessing"},
  };
  for (const Case& c : cases) {
    KvJsonData::JFile file;
    kvJsonTestDocs::fill(file, c.literal);
    KvJsonData::Reader reader(file.root());
    try {
      c.read(reader);
      ADD_FAILURE() << c.literal << " was read";
    } catch (const KvDataReaderError& e) {
      EXPECT_NE(e.message().find(c.key), std::string::npos) << c.literal << ": " << e.message();
    }
  }
  KvMdSweepSettings w;
  EXPECT_THROW(readRecord("{\"InterpolationMethod\": \"Spline\"}", w,
                          [](KvJsonData::NodeCursor& c, KvMdSweepSettings& r) {
                            std::unique_ptr<KvGeSurface> surface;
                            kvmdReadSweepSettings(c, r, surface);
                          }),
               KvDataReaderError);
}

TEST(KvMdOptionRecordsJson, GraphOptionsRoundTripAndSampleCountsAreBounded) {
  KvMdGraphValidatorOptions g;
  g.setTol3d({1e-3, 1e-4}).setSamplesPerCurve(12).setTopoVsTopoMode(true);
  g.setCheckEdgeIntersectionPoints(false).setCheckMissedFaceIntersections(true);
  const std::string text = dumpOfRecord(g, kvmdWriteGraphValidatorOptions);
  EXPECT_EQ(text,
            "{tol3d:[0.0001,0.001]~,samplesPerCurve:12,topoVsTopoMode:true,"
            "checkEdgeIntersectionPoints:false}");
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
  EXPECT_FALSE(back.checkMissedFaceIntersections) << "it has no key";

  const struct {
    const char* literal;
    int32_t samples;
  } counts[] = {
      {"{\"samplesPerCurve\": 0}", 0},
      {"{\"samplesPerCurve\": 10000}", 10000},
      {"{\"samplesPerCurve\": 10001}", kvmdMostSamplesPerCurve},
      {"{\"samplesPerCurve\": 1000000000}", kvmdMostSamplesPerCurve},
      // Negative asks for no samples at all; taken as 0 it would ask for one.
      {"{\"samplesPerCurve\": -5}", -5},
  };
  for (const auto& c : counts) {
    KvMdGraphValidatorOptions o;
    readRecord(c.literal, o, kvmdReadGraphValidatorOptions);
    EXPECT_EQ(o.samplesPerCurve, c.samples) << c.literal;
  }

  KvMdIntersectionGraphOptions h;
  h.setRemoveIntersectionCurvesWithoutAttachedEnds(false).setMergeIntersectionCurves(true);
  EXPECT_EQ(dumpOfRecord(h, kvmdWriteIntersectionGraphOptions),
            "{removeIntersectionCurvesWithoutAttachedEnds:false,mergeIntersectionCurves:true}");
}

TEST(KvMdOptionRecordsJson, ProcessorSettingsWriteStepsByName) {
  KvMdBodyProcessorSettings p;
  p.addOption(16).addOption(26).addOption(77);
  p.stopAtFirstError = true;
  EXPECT_EQ(dumpOfRecord(p, kvmdWriteBodyProcessorSettings),
            "{tolerance:[1e-10,1e-10]~,stopAtFirstError:true,"
            "options:[\"mergeSameUnderlyingGeometry\",\"mergeOnlySameTyped\",77]}");
  KvMdBodyProcessorSettings back;
  back.addOption(3);  // the reader starts with no steps
  readRecord("{\"options\": [\"fixShells\", 7, true, {\"a\": 1}, \"dummy\", 77]}", back,
             kvmdReadBodyProcessorSettings);
  const std::vector<int32_t> expected = {1, 7, 38, 38, 38, 77};
  EXPECT_EQ(std::vector<int32_t>(back.options.begin(), back.options.end()), expected);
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
  EXPECT_EQ(text,
            "{mode:\"onSheetAndSolid\",tolerance:[1e-10,1e-10]~,allowIncomplete:true,"
            "operation:\"intersection\",preprocessing1:{tolerance:[1e-10,1e-10]~,"
            "options:[\"fixImportedBody\",\"markCreatedSeamEdges\"]},"
            "preprocessing2:{tolerance:[1e-10,1e-10]~},"
            "postprocessing:{tolerance:[1e-10,1e-10]~,options:[\"reverseBody\"]},"
            "validateInput1:true,validateInput2:{tolerance:[1e-10,1e-10]~,"
            "bodyType:\"sheetBody\"},validateSubdivided:true,"
            "validateGraph:{tol3d:[1e-10,1e-10]~,samplesPerCurve:5},"
            "healing:{mergeIntersectionCurves:true}}");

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
  EXPECT_TRUE(back.getValidateInput(0));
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

  const struct {
    const char* literal;
    int32_t mode;
    int32_t operation;
    bool validateOutput;
    bool merge;
  } cases[] = {
      // A plain number is taken as it stands; absent and false both switch validation off; a
      // "healing" that is not an object keeps the defaults.
      {"{\"mode\": 3, \"operation\": 1, \"validateOutput\": false, \"postprocessing\": {}}", 3, 1,
       false, false},
      {"{\"mode\": 9, \"postprocessing\": {}, \"healing\": true}", 9, 0, false, false},
      {"{\"validateOutput\": true, \"postprocessing\": {}, \"healing\": "
       "{\"mergeIntersectionCurves\": true}}",
       0, 0, true, true},
  };
  for (const auto& c : cases) {
    KvMdBooleanSettings read;
    readRecord(c.literal, read, kvmdReadBooleanSettings);
    EXPECT_EQ(read.mode, c.mode) << c.literal;
    EXPECT_EQ(read.operation, c.operation) << c.literal;
    EXPECT_EQ(read.getValidateOutput(), c.validateOutput) << c.literal;
    EXPECT_FALSE(read.getValidateInput(0)) << c.literal;
    EXPECT_EQ(read.healing.mergeIntersectionCurves, c.merge) << c.literal;
  }
  // Codes without a name travel as numbers.
  KvMdBooleanSettings odd;
  odd.setMode(9).setOperation(7);
  const std::string oddText = dumpOfRecord(odd, kvmdWriteBooleanSettings);
  EXPECT_EQ(oddText.substr(0, 8), "{mode:9,") << oddText;
  EXPECT_NE(oddText.find("operation:7,"), std::string::npos) << oddText;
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
