#include "KvMdOptionRecords.h"

#include "KvError.h"

// Topology validator.

void KvMdValidatorOptions::init() {
  tolerance = {kvgeDefaultTolerance.equalPoint, kvgeDefaultTolerance.equalPoint};
  checkShellConnectivity = true;
  checkLoopOrientation = true;
  allowLoopsCommonVertex = false;
  stopAtFirstError = false;
  checkCoEdgeCurves = true;
  checkRegion = true;
  checkInverseBody = false;
  checkSingleOuterShell = true;
  allowInfinitePlanes = false;
  allowOpenShells = false;
  checkDistancesMode = 1;
  allowDegenLoops = false;
  checkWithinStorage = true;
  bodyType = kMdSolidBody;
}

#define KV_MD_SETTER(Record, Setter, member, Type) \
  Record& Record::Setter(Type value) {             \
    member = value;                                \
    return *this;                                  \
  }

KV_MD_SETTER(KvMdValidatorOptions, setTolerance, tolerance, const KvGeTolerance&)
KV_MD_SETTER(KvMdValidatorOptions, setCheckShellConnectivity, checkShellConnectivity, bool)
KV_MD_SETTER(KvMdValidatorOptions, setCheckLoopOrientation, checkLoopOrientation, bool)
KV_MD_SETTER(KvMdValidatorOptions, setAllowLoopsCommonVertex, allowLoopsCommonVertex, bool)
KV_MD_SETTER(KvMdValidatorOptions, setStopAtFirstError, stopAtFirstError, bool)
KV_MD_SETTER(KvMdValidatorOptions, setCheckCoEdgeCurves, checkCoEdgeCurves, bool)
KV_MD_SETTER(KvMdValidatorOptions, setCheckRegion, checkRegion, bool)
KV_MD_SETTER(KvMdValidatorOptions, setCheckInverseBody, checkInverseBody, bool)
KV_MD_SETTER(KvMdValidatorOptions, setCheckSingleOuterShell, checkSingleOuterShell, bool)
KV_MD_SETTER(KvMdValidatorOptions, setAllowInfinitePlanes, allowInfinitePlanes, bool)
KV_MD_SETTER(KvMdValidatorOptions, setAllowOpenShells, allowOpenShells, bool)
KV_MD_SETTER(KvMdValidatorOptions, setCheckDistancesMode, checkDistancesMode, uint8_t)
KV_MD_SETTER(KvMdValidatorOptions, setAllowDegenLoops, allowDegenLoops, bool)
KV_MD_SETTER(KvMdValidatorOptions, setCheckWithinStorage, checkWithinStorage, bool)

KvMdValidatorOptions& KvMdValidatorOptions::setBodyType(int32_t code) {
  bodyType = code == kMdUnknownBody || code == kMdCompositeBody ? kMdSolidBody : code;
  return *this;
}

// Intersection-graph validator.

void KvMdGraphValidatorOptions::assign(const KvMdGraphValidatorOptions& other) {
  if (&other != this) *this = other;
}

KV_MD_SETTER(KvMdGraphValidatorOptions, setTol3d, tol3d, const KvGeTolerance&)
KV_MD_SETTER(KvMdGraphValidatorOptions, setSamplesPerCurve, samplesPerCurve, int32_t)
KV_MD_SETTER(KvMdGraphValidatorOptions, setStopAtFirstError, stopAtFirstError, bool)
KV_MD_SETTER(KvMdGraphValidatorOptions, setTopoVsTopoMode, topoVsTopoMode, bool)
KV_MD_SETTER(KvMdGraphValidatorOptions, setLinearizedCheckAtPoints, linearizedCheckAtPoints, bool)
KV_MD_SETTER(KvMdGraphValidatorOptions, setCheckDistancesMode, checkDistancesMode, uint8_t)
KV_MD_SETTER(KvMdGraphValidatorOptions, setCheckMissedFaceIntersections,
             checkMissedFaceIntersections, bool)
KV_MD_SETTER(KvMdGraphValidatorOptions, setCheckEdgeEdgeIntersectionCurves,
             checkEdgeEdgeIntersectionCurves, bool)
KV_MD_SETTER(KvMdGraphValidatorOptions, setCheckIntersectionCurveRepresentationsIn3d,
             checkIntersectionCurveRepresentationsIn3d, bool)
KV_MD_SETTER(KvMdGraphValidatorOptions, setCheckEdgeIntersectionPoints, checkEdgeIntersectionPoints,
             bool)
KV_MD_SETTER(KvMdGraphValidatorOptions, setCheckIsolatedIntersectionPoints,
             checkIsolatedIntersectionPoints, bool)

// Graph building.

void KvMdIntersectionGraphOptions::assign(const KvMdIntersectionGraphOptions& other) {
  if (&other != this) *this = other;
}

KV_MD_SETTER(KvMdIntersectionGraphOptions, setRemoveIntersectionCurvesWithoutAttachedEnds,
             removeIntersectionCurvesWithoutAttachedEnds, bool)
KV_MD_SETTER(KvMdIntersectionGraphOptions, setMergeSameFaceEdgeIntersectionPoints,
             mergeSameFaceEdgeIntersectionPoints, bool)
KV_MD_SETTER(KvMdIntersectionGraphOptions, setMergeIntersectionCurves, mergeIntersectionCurves,
             bool)

// Boolean.

KV_MD_SETTER(KvMdBooleanSettings, setOperation, operation, int32_t)
KV_MD_SETTER(KvMdBooleanSettings, setNonRegularized, nonRegularized, bool)
KV_MD_SETTER(KvMdBooleanSettings, setAllowIncomplete, allowIncomplete, bool)
KV_MD_SETTER(KvMdBooleanSettings, setMode, mode, int32_t)
KV_MD_SETTER(KvMdBooleanSettings, setTolerance, tolerance, const KvGeTolerance&)

namespace {

// Two inputs: any other index is refused like an array bound.
int32_t inputSlot(int32_t index) {
  if (index != 0 && index != 1) throw KvError_InvalidIndex();
  return index;
}

template <class Options>
void storeValidation(bool flag, const Options* given, bool& validate, bool& hasOptions,
                     Options& options) {
  validate = flag;
  if (!flag) return;
  hasOptions = given != nullptr;
  if (given) options = *given;
}

template <class Options>
bool giveValidation(bool validate, bool hasOptions, const Options& options, Options& out) {
  if (!validate || !hasOptions) return false;
  out = options;
  return true;
}

}  // namespace

KvMdBooleanSettings& KvMdBooleanSettings::setValidateInput(int32_t index, bool flag,
                                                           const KvMdValidatorOptions* options) {
  const int32_t i = inputSlot(index);
  storeValidation(flag, options, validateInput[i], hasInputOptions[i], inputOptions[i]);
  return *this;
}

KvMdBooleanSettings& KvMdBooleanSettings::setValidateSubdivided(
    bool flag, const KvMdValidatorOptions* options) {
  storeValidation(flag, options, validateSubdivided, hasSubdividedOptions, subdividedOptions);
  return *this;
}

KvMdBooleanSettings& KvMdBooleanSettings::setValidateOutput(bool flag,
                                                            const KvMdValidatorOptions* options) {
  storeValidation(flag, options, validateOutput, hasOutputOptions, outputOptions);
  return *this;
}

KvMdBooleanSettings& KvMdBooleanSettings::setValidateGraph(
    bool flag, const KvMdGraphValidatorOptions* options) {
  storeValidation(flag, options, validateGraph, hasGraphOptions, graphOptions);
  return *this;
}

bool KvMdBooleanSettings::getInputValidatorOptions(int32_t index, KvMdValidatorOptions& out) const {
  const int32_t i = inputSlot(index);
  return giveValidation(validateInput[i], hasInputOptions[i], inputOptions[i], out);
}

bool KvMdBooleanSettings::getSubdividedValidatorOptions(KvMdValidatorOptions& out) const {
  return giveValidation(validateSubdivided, hasSubdividedOptions, subdividedOptions, out);
}

bool KvMdBooleanSettings::getOutputValidatorOptions(KvMdValidatorOptions& out) const {
  return giveValidation(validateOutput, hasOutputOptions, outputOptions, out);
}

bool KvMdBooleanSettings::getGraphValidatorOptions(KvMdGraphValidatorOptions& out) const {
  return giveValidation(validateGraph, hasGraphOptions, graphOptions, out);
}

bool KvMdBooleanSettings::getValidateInput(int32_t index) const {
  return validateInput[inputSlot(index)];
}

KvMdBooleanSettings& KvMdBooleanSettings::setHealing(const KvMdIntersectionGraphOptions& options) {
  healing.assign(options);
  return *this;
}

KvMdBooleanSettings& KvMdBooleanSettings::setPreprocessing(
    int32_t index, const KvMdBodyProcessorSettings& settings) {
  preprocessingSettings[inputSlot(index)] = settings;
  return *this;
}

KvMdBooleanSettings& KvMdBooleanSettings::setPostprocessing(
    const KvMdBodyProcessorSettings& settings) {
  postprocessingSettings = settings;
  return *this;
}

KvMdBodyProcessorSettings& KvMdBooleanSettings::preprocessing(int32_t index) {
  return preprocessingSettings[inputSlot(index)];
}

const KvMdBodyProcessorSettings& KvMdBooleanSettings::preprocessing(int32_t index) const {
  return preprocessingSettings[inputSlot(index)];
}

// Sweep.

KV_MD_SETTER(KvMdSweepInterpolation, setKind, kind, int32_t)
KV_MD_SETTER(KvMdSweepInterpolation, setRefVector, refVector, const KvGeVector3d&)
KV_MD_SETTER(KvMdSweepInterpolation, setRefSurface, refSurface, const KvGeSurface*)

KvMdSweepSettings::KvMdSweepSettings(const KvGeTolerance& tol) : tolerance(tol) {}

KvMdSweepSettings::KvMdSweepSettings(const KvMdSweepSettings& other) : tolerance(other.tolerance) {
  *this = other;
}

KvMdSweepSettings& KvMdSweepSettings::operator=(const KvMdSweepSettings& other) {
  if (&other == this) return *this;
  setOriginPath(other.originPath_);
  setOriginContour(other.originContour_);
  createSolid = other.createSolid;
  isRevolvedSurface = other.isRevolvedSurface;
  isRuledSurface = other.isRuledSurface;
  isGeneralizedSweepMode = other.isGeneralizedSweepMode;
  isKeepAngleMode = other.isKeepAngleMode;
  interpolation = other.interpolation;
  tolerance = other.tolerance;
  startScaling = other.startScaling;
  endScaling = other.endScaling;
  startTwist = other.startTwist;
  endTwist = other.endTwist;
  maxJointTol = other.maxJointTol;
  return *this;
}

KvMdSweepSettings::~KvMdSweepSettings() {
  setOriginPath(nullptr);
  setOriginContour(nullptr);
}

namespace {
void replacePoint(KvGePoint3d*& owned, const KvGePoint3d* point) {
  // The new copy first: the point given may be the one owned.
  KvGePoint3d* copy = point ? new KvGePoint3d(*point) : nullptr;
  delete owned;
  owned = copy;
}
}  // namespace

void KvMdSweepSettings::setOriginPath(const KvGePoint3d* point) {
  replacePoint(originPath_, point);
}

void KvMdSweepSettings::setOriginContour(const KvGePoint3d* point) {
  replacePoint(originContour_, point);
}

KV_MD_SETTER(KvMdSweepSettings, setCreateSolid, createSolid, bool)
KV_MD_SETTER(KvMdSweepSettings, setIsRevolvedSurface, isRevolvedSurface, bool)
KV_MD_SETTER(KvMdSweepSettings, setIsRuledSurface, isRuledSurface, bool)
KV_MD_SETTER(KvMdSweepSettings, setIsGeneralizedSweepMode, isGeneralizedSweepMode, bool)
KV_MD_SETTER(KvMdSweepSettings, setIsKeepAngleMode, isKeepAngleMode, bool)
KV_MD_SETTER(KvMdSweepSettings, setInterpolation, interpolation, const KvMdSweepInterpolation&)
KV_MD_SETTER(KvMdSweepSettings, setTolerance, tolerance, const KvGeTolerance&)
KV_MD_SETTER(KvMdSweepSettings, setStartScaling, startScaling, double)
KV_MD_SETTER(KvMdSweepSettings, setEndScaling, endScaling, double)
KV_MD_SETTER(KvMdSweepSettings, setStartTwist, startTwist, double)
KV_MD_SETTER(KvMdSweepSettings, setEndTwist, endTwist, double)
KV_MD_SETTER(KvMdSweepSettings, setMaxJointTol, maxJointTol, double)

#undef KV_MD_SETTER
