#include "KvMdOptionRecordsJson.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "KvGeJsonSerializer.h"
#include "KvGeSurface.h"
#include "KvJsonData.h"

using KvJsonData::NodeCursor;

const KvJsonEnumName kvmdBodyTypeNames[] = {
    {kMdUnknownBody, "unknownBody"},
    {kMdSolidBody, "solidBody"},
    {kMdSheetBody, "sheetBody"},
    {kMdWireFrameBody, "wireFrameBody"},
    {kMdPointFrameBody, "pointFrameBody"},
    {kMdCompositeBody, "compositeBody"},
    {0, nullptr},
};

namespace {

const KvJsonEnumName kBooleanModeNames[] = {
    {kMdBooleanOnSolids, "onSolids"},
    {kMdBooleanOnRegions, "onRegions"},
    {kMdBooleanOnSheets, "onSheets"},
    {kMdBooleanSplit, "split"},
    {kMdBooleanOnSheetAndSolid, "onSheetAndSolid"},
    {0, nullptr},
};

const KvJsonEnumName kInterpolationNames[] = {
    {kMdSweepRefVec, "RefVec"},
    {kMdSweepRefSurf, "RefSurf"},
    {kMdSweepRmf, "RMF"},
    {0, nullptr},
};

bool present(const NodeCursor& cursor, const char* key) {
  return cursor.peekValue(key, 0) != nullptr;
}

// A key of the wrong type is refused rather than read as the default: it would silently switch a
// check or a mode back on.
void readBool(NodeCursor& cursor, const char* key, bool& out) {
  if (present(cursor, key)) out = cursor.getBool(key);
}

void readByte(NodeCursor& cursor, const char* key, uint8_t& out) {
  if (!present(cursor, key)) return;
  const int32_t value = cursor.getInt(key);
  if (value < 0 || value > 255)
    KvJsonData::throwReaderError(&cursor, "\"%s\": %d does not fit 8 bits", key, value);
  out = uint8_t(value);
}

void readDouble(NodeCursor& cursor, const char* key, double& out) {
  if (present(cursor, key)) out = cursor.getNumber(key);
}

void readTolerance(NodeCursor& cursor, const char* key, KvGeTolerance& out) {
  if (present(cursor, key)) KvGeJsonDeserializer(cursor).readTolerance(key, out);
}

// A name of the table; with acceptNumbers an integral number too. A name outside the table is
// refused here, naming the key, rather than kept as the not-found value for a later run to fail.
void readNamed(NodeCursor& cursor, const char* key, const KvJsonEnumName* table, bool acceptNumbers,
               int32_t& out) {
  const KvJsonData::JValue* value = cursor.peekValue(key, 0);
  if (!value) return;
  if (acceptNumbers && value->type() == KvJsonData::kNumber) {
    out = cursor.getInt(key);
    return;
  }
  const std::string name(cursor.getString(key).toAnsi());
  const uint32_t code = kvEnumValue(name.c_str(), table);
  if (code == kvJsonUnknownEnum)
    KvJsonData::throwReaderError(&cursor, "\"%s\": unknown name \"%s\"", key, name.c_str());
  out = int32_t(code);
}

// Only a value other than the default is written; the reader takes the default for the rest.
void writeIfNot(NodeCursor& cursor, const char* key, bool value, bool otherwise) {
  if (value != otherwise) cursor.addBool(key, value);
}

// The name of the code, or the code itself when the table has none: "?unknown?" would not read
// back.
void writeNamed(NodeCursor& cursor, const char* key, int32_t code, const KvJsonEnumName* table) {
  if (kvEnumName(code, table))
    cursor.addEnum(key, code, table);
  else
    cursor.addInt(key, code);
}

// The distance checks are on (1, the default) or off (false); any other mode a caller set is
// kept as its number rather than folded into a flag.
void writeDistancesMode(NodeCursor& cursor, uint8_t mode) {
  if (mode == 1) return;
  if (mode == 0)
    cursor.addBool("checkDistancesMode", false);
  else
    cursor.addInt("checkDistancesMode", mode);
}

void readDistancesMode(NodeCursor& cursor, uint8_t& out) {
  if (cursor.peekValue("checkDistancesMode", KvJsonData::kBool)) {
    out = cursor.getBool("checkDistancesMode") ? 1 : 0;
    return;
  }
  readByte(cursor, "checkDistancesMode", out);
}

template <class Record, class Write>
void writeObject(NodeCursor& cursor, const char* key, const Record& record, Write write) {
  cursor.addObject(key);
  write(cursor, record);
  cursor.exitNode();
}

// Off: no key. On: the options object when they were given, else true.
template <class Options, class Write>
void writeValidation(NodeCursor& cursor, const char* key, bool flag, bool hasOptions,
                     const Options& options, Write write) {
  if (!flag) return;
  if (!hasOptions) {
    cursor.addBool(key, true);
    return;
  }
  writeObject(cursor, key, options, write);
}

// Absent is off, as a false flag is.
template <class Options, class Read, class Store>
void readValidation(NodeCursor& cursor, const char* key, Read read, Store store) {
  const KvJsonData::JValue* value = cursor.peekValue(key, 0);
  if (!value) {
    store(false, nullptr);
    return;
  }
  if (value->type() == KvJsonData::kBool) {
    store(cursor.getBool(key), nullptr);
    return;
  }
  cursor.enterObject(key);
  Options options;
  read(cursor, options);
  cursor.exitNode();
  store(true, &options);
}

template <class Record, class Read>
void readObject(NodeCursor& cursor, const char* key, Record& record, Read read) {
  if (!present(cursor, key)) return;
  cursor.enterObject(key);
  read(cursor, record);
  cursor.exitNode();
}

}  // namespace

void kvmdWriteValidatorOptions(NodeCursor& cursor, const KvMdValidatorOptions& options) {
  KvGeJsonSerializer(cursor).writeTolerance("tolerance", options.tolerance);
  writeIfNot(cursor, "stopAtFirstError", options.stopAtFirstError, false);
  writeIfNot(cursor, "checkCoEdgeCurves", options.checkCoEdgeCurves, true);
  writeIfNot(cursor, "checkRegion", options.checkRegion, true);
  writeIfNot(cursor, "checkInverseBody", options.checkInverseBody, false);
  writeIfNot(cursor, "checkSingleOuterShell", options.checkSingleOuterShell, true);
  writeIfNot(cursor, "allowInfinitePlanes", options.allowInfinitePlanes, false);
  writeDistancesMode(cursor, options.checkDistancesMode);
  writeIfNot(cursor, "allowDegenLoops", options.allowDegenLoops, false);
  cursor.addEnum("bodyType", options.bodyType, kvmdBodyTypeNames);
}

void kvmdReadValidatorOptions(NodeCursor& cursor, KvMdValidatorOptions& options) {
  options = KvMdValidatorOptions();
  readTolerance(cursor, "tolerance", options.tolerance);
  readBool(cursor, "stopAtFirstError", options.stopAtFirstError);
  readBool(cursor, "checkCoEdgeCurves", options.checkCoEdgeCurves);
  readBool(cursor, "checkRegion", options.checkRegion);
  readBool(cursor, "checkInverseBody", options.checkInverseBody);
  readBool(cursor, "checkSingleOuterShell", options.checkSingleOuterShell);
  readBool(cursor, "allowInfinitePlanes", options.allowInfinitePlanes);
  readDistancesMode(cursor, options.checkDistancesMode);
  readBool(cursor, "allowDegenLoops", options.allowDegenLoops);
  if (!present(cursor, "bodyType")) cursor.getString("bodyType");  // the error of a missing key
  int32_t bodyType = kMdSolidBody;
  readNamed(cursor, "bodyType", kvmdBodyTypeNames, false, bodyType);
  options.setBodyType(bodyType);
}

void kvmdWriteGraphValidatorOptions(NodeCursor& cursor, const KvMdGraphValidatorOptions& options) {
  KvGeJsonSerializer(cursor).writeTolerance("tol3d", options.tol3d);
  cursor.addInt("samplesPerCurve", options.samplesPerCurve);
  writeIfNot(cursor, "stopAtFirstError", options.stopAtFirstError, false);
  writeIfNot(cursor, "topoVsTopoMode", options.topoVsTopoMode, false);
  writeIfNot(cursor, "linearizedCheckAtPoints", options.linearizedCheckAtPoints, false);
  writeDistancesMode(cursor, options.checkDistancesMode);
  writeIfNot(cursor, "checkEdgeEdgeIntersectionCurves", options.checkEdgeEdgeIntersectionCurves,
             true);
  writeIfNot(cursor, "checkIntersectionCurveRepresentationsIn3d",
             options.checkIntersectionCurveRepresentationsIn3d, true);
  writeIfNot(cursor, "checkEdgeIntersectionPoints", options.checkEdgeIntersectionPoints, true);
  writeIfNot(cursor, "checkIsolatedIntersectionPoints", options.checkIsolatedIntersectionPoints,
             true);
}

void kvmdReadGraphValidatorOptions(NodeCursor& cursor, KvMdGraphValidatorOptions& options) {
  options = KvMdGraphValidatorOptions();
  readTolerance(cursor, "tol3d", options.tol3d);
  // Every curve is sampled this often: a corrupt count must not make a validation run forever.
  // A negative count samples nothing and is kept as it stands.
  options.samplesPerCurve = std::min(cursor.getInt("samplesPerCurve"), kvmdMostSamplesPerCurve);
  readBool(cursor, "stopAtFirstError", options.stopAtFirstError);
  readBool(cursor, "topoVsTopoMode", options.topoVsTopoMode);
  readBool(cursor, "linearizedCheckAtPoints", options.linearizedCheckAtPoints);
  readDistancesMode(cursor, options.checkDistancesMode);
  readBool(cursor, "checkEdgeEdgeIntersectionCurves", options.checkEdgeEdgeIntersectionCurves);
  readBool(cursor, "checkIntersectionCurveRepresentationsIn3d",
           options.checkIntersectionCurveRepresentationsIn3d);
  readBool(cursor, "checkEdgeIntersectionPoints", options.checkEdgeIntersectionPoints);
  readBool(cursor, "checkIsolatedIntersectionPoints", options.checkIsolatedIntersectionPoints);
}

void kvmdWriteIntersectionGraphOptions(NodeCursor& cursor,
                                       const KvMdIntersectionGraphOptions& options) {
  writeIfNot(cursor, "removeIntersectionCurvesWithoutAttachedEnds",
             options.removeIntersectionCurvesWithoutAttachedEnds, true);
  writeIfNot(cursor, "mergeSameFaceEdgeIntersectionPoints",
             options.mergeSameFaceEdgeIntersectionPoints, false);
  writeIfNot(cursor, "mergeIntersectionCurves", options.mergeIntersectionCurves, false);
}

void kvmdReadIntersectionGraphOptions(NodeCursor& cursor, KvMdIntersectionGraphOptions& options) {
  options = KvMdIntersectionGraphOptions();
  readBool(cursor, "removeIntersectionCurvesWithoutAttachedEnds",
           options.removeIntersectionCurvesWithoutAttachedEnds);
  readBool(cursor, "mergeSameFaceEdgeIntersectionPoints",
           options.mergeSameFaceEdgeIntersectionPoints);
  readBool(cursor, "mergeIntersectionCurves", options.mergeIntersectionCurves);
}

void kvmdWriteBodyProcessorSettings(NodeCursor& cursor, const KvMdBodyProcessorSettings& settings) {
  KvGeJsonSerializer(cursor).writeTolerance("tolerance", settings.tolerance);
  if (settings.stopAtFirstError) cursor.addBool("stopAtFirstError", true);
  if (settings.options.isEmpty()) return;
  cursor.addArray("options");
  for (int32_t code : settings.options) {
    // A code without a name (outside the table) still round-trips as its number.
    if (const char* name = kvmdBodyProcessorOptionName(code))
      cursor.addString(nullptr, KvString(name, kvCodePageUtf8));
    else
      cursor.addInt(nullptr, code);
  }
  cursor.exitNode();
}

void kvmdReadBodyProcessorSettings(NodeCursor& cursor, KvMdBodyProcessorSettings& settings) {
  settings.reset();
  readTolerance(cursor, "tolerance", settings.tolerance);
  readBool(cursor, "stopAtFirstError", settings.stopAtFirstError);
  const int32_t n = cursor.enterArrayIfPresent("options");
  if (n < 0) return;
  KvArray<int32_t> codes;
  const KvJsonData::JNode* array = cursor.current();
  int32_t i = 0;
  for (const KvJsonData::JProperty* p = array->first(); p && i < n; p = array->after(p), ++i) {
    const KvJsonData::JValue& value = p->value();
    int32_t code = KvMdBodyProcessorSettings::dummy;
    if (value.type() == KvJsonData::kString) {
      const std::string name(KvString(value.string()).toAnsi());
      code = kvmdBodyProcessorOptionCode(name.c_str());
      // Run as nothing, a misspelt step would leave the body unrepaired without a word.
      if (code < 0)
        KvJsonData::throwReaderError(&cursor, "\"options\": unknown step name \"%s\"",
                                     name.c_str());
    } else if (value.type() == KvJsonData::kNumber) {
      const double number = value.number();
      if (!(number >= -2147483648.0 && number <= 2147483647.0 && number == std::trunc(number)))
        KvJsonData::throwReaderError(&cursor, "\"options\": step code %g is not an integer",
                                     number);
      code = int32_t(number);
    }
    codes.append(code);
  }
  cursor.exitNode();
  settings.options = codes;
}

void kvmdWriteBooleanSettings(NodeCursor& cursor, const KvMdBooleanSettings& settings) {
  writeNamed(cursor, "mode", settings.mode, kBooleanModeNames);
  writeIfNot(cursor, "nonRegularized", settings.nonRegularized, false);
  KvGeJsonSerializer(cursor).writeTolerance("tolerance", settings.tolerance);
  writeIfNot(cursor, "allowIncomplete", settings.allowIncomplete, false);
  writeNamed(cursor, "operation", settings.operation, kvReplayBooleanOperationNames);
  const char* preprocessingKeys[2] = {"preprocessing1", "preprocessing2"};
  for (int32_t i = 0; i < 2; ++i)
    writeObject(cursor, preprocessingKeys[i], settings.preprocessingSettings[i],
                kvmdWriteBodyProcessorSettings);
  writeObject(cursor, "postprocessing", settings.postprocessingSettings,
              kvmdWriteBodyProcessorSettings);
  const char* inputKeys[2] = {"validateInput1", "validateInput2"};
  for (int32_t i = 0; i < 2; ++i)
    writeValidation(cursor, inputKeys[i], settings.validateInput[i], settings.hasInputOptions[i],
                    settings.inputOptions[i], kvmdWriteValidatorOptions);
  writeValidation(cursor, "validateSubdivided", settings.validateSubdivided,
                  settings.hasSubdividedOptions, settings.subdividedOptions,
                  kvmdWriteValidatorOptions);
  writeValidation(cursor, "validateOutput", settings.validateOutput, settings.hasOutputOptions,
                  settings.outputOptions, kvmdWriteValidatorOptions);
  writeValidation(cursor, "validateGraph", settings.validateGraph, settings.hasGraphOptions,
                  settings.graphOptions, kvmdWriteGraphValidatorOptions);
  writeObject(cursor, "healing", settings.healing, kvmdWriteIntersectionGraphOptions);
}

void kvmdReadBooleanSettings(NodeCursor& cursor, KvMdBooleanSettings& settings) {
  settings = KvMdBooleanSettings();
  // A mode the table does not name may still be one of a later version: its number is taken.
  readNamed(cursor, "mode", kBooleanModeNames, true, settings.mode);
  readBool(cursor, "nonRegularized", settings.nonRegularized);
  readTolerance(cursor, "tolerance", settings.tolerance);
  readBool(cursor, "allowIncomplete", settings.allowIncomplete);
  readNamed(cursor, "operation", kvReplayBooleanOperationNames, true, settings.operation);
  readObject(cursor, "preprocessing1", settings.preprocessingSettings[0],
             kvmdReadBodyProcessorSettings);
  readObject(cursor, "preprocessing2", settings.preprocessingSettings[1],
             kvmdReadBodyProcessorSettings);
  cursor.enterObject("postprocessing");
  kvmdReadBodyProcessorSettings(cursor, settings.postprocessingSettings);
  cursor.exitNode();
  readValidation<KvMdValidatorOptions>(
      cursor, "validateSubdivided", kvmdReadValidatorOptions,
      [&](bool flag, const KvMdValidatorOptions* o) { settings.setValidateSubdivided(flag, o); });
  readValidation<KvMdValidatorOptions>(
      cursor, "validateOutput", kvmdReadValidatorOptions,
      [&](bool flag, const KvMdValidatorOptions* o) { settings.setValidateOutput(flag, o); });
  const char* inputKeys[2] = {"validateInput1", "validateInput2"};
  for (int32_t i = 0; i < 2; ++i)
    readValidation<KvMdValidatorOptions>(
        cursor, inputKeys[i], kvmdReadValidatorOptions,
        [&](bool flag, const KvMdValidatorOptions* o) { settings.setValidateInput(i, flag, o); });
  readValidation<KvMdGraphValidatorOptions>(
      cursor, "validateGraph", kvmdReadGraphValidatorOptions,
      [&](bool flag, const KvMdGraphValidatorOptions* o) { settings.setValidateGraph(flag, o); });
  // Anything but an object leaves the defaults.
  if (cursor.peekValue("healing", KvJsonData::kObject))
    readObject(cursor, "healing", settings.healing, kvmdReadIntersectionGraphOptions);
}

void kvmdWriteSweepSettings(NodeCursor& cursor, const KvMdSweepSettings& settings) {
  KvGeJsonSerializer geometry(cursor);
  if (settings.originPath()) geometry.writePoint3d("originPath", *settings.originPath());
  if (settings.originContour()) geometry.writePoint3d("originContour", *settings.originContour());
  cursor.addBool("createSolid", settings.createSolid);
  cursor.addBool("isRevolvedSurface", settings.isRevolvedSurface);
  cursor.addBool("isRuledSurface", settings.isRuledSurface);
  cursor.addBool("isGeneralizedSweepMode", settings.isGeneralizedSweepMode);
  cursor.addBool("isKeepAngleMode", settings.isKeepAngleMode);
  cursor.addEnum("InterpolationMethod", settings.interpolation.kind, kInterpolationNames);
  geometry.writeVector3d("refVector", settings.interpolation.refVector);
  if (settings.interpolation.refSurface)
    geometry.writeSurface("refSurface", *settings.interpolation.refSurface);
  geometry.writeTolerance("tolerance", settings.tolerance);
  cursor.addNumber("startScaling", settings.startScaling);
  cursor.addNumber("endScaling", settings.endScaling);
  cursor.addNumber("startTwist", settings.startTwist);
  cursor.addNumber("endTwist", settings.endTwist);
  cursor.addNumber("maxJointTol", settings.maxJointTol);
}

void kvmdReadSweepSettings(NodeCursor& cursor, KvMdSweepSettings& settings,
                           std::unique_ptr<KvGeSurface>& refSurface) {
  KvGeJsonDeserializer geometry(cursor);
  KvGePoint3d point;
  if (present(cursor, "originPath")) {
    geometry.readPoint3d("originPath", point);
    settings.setOriginPath(point);
  }
  if (present(cursor, "originContour")) {
    geometry.readPoint3d("originContour", point);
    settings.setOriginContour(point);
  }
  readBool(cursor, "createSolid", settings.createSolid);
  readBool(cursor, "isRevolvedSurface", settings.isRevolvedSurface);
  readBool(cursor, "isRuledSurface", settings.isRuledSurface);
  readBool(cursor, "isGeneralizedSweepMode", settings.isGeneralizedSweepMode);
  readBool(cursor, "isKeepAngleMode", settings.isKeepAngleMode);
  readNamed(cursor, "InterpolationMethod", kInterpolationNames, false, settings.interpolation.kind);
  if (present(cursor, "refVector"))
    geometry.readVector3d("refVector", settings.interpolation.refVector);
  if (present(cursor, "refSurface")) {
    refSurface = geometry.readSurface("refSurface");
    settings.interpolation.refSurface = refSurface.get();
  }
  readTolerance(cursor, "tolerance", settings.tolerance);
  readDouble(cursor, "startScaling", settings.startScaling);
  readDouble(cursor, "endScaling", settings.endScaling);
  readDouble(cursor, "startTwist", settings.startTwist);
  readDouble(cursor, "endTwist", settings.endTwist);
  readDouble(cursor, "maxJointTol", settings.maxJointTol);
}
