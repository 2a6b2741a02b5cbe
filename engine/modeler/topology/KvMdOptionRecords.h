#ifndef KV_MD_OPTION_RECORDS_H
#define KV_MD_OPTION_RECORDS_H

// The knobs of the modeller's operations as plain copyable values with their defaults: the
// topology validator's, the intersection-graph validator's, graph building's, the boolean's and
// the sweep's. The records check no values; what a member switches is up to the operation that
// reads it.

#include <cstdint>

#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeVector3d.h"
#include "KvMdBodyProcessorSettings.h"

class KvGeSurface;

// Body type codes as the validator expects them.
enum KvMdBodyTypeCode : int32_t {
  kMdUnknownBody = 0,
  kMdSolidBody = 1,
  kMdSheetBody = 2,
  kMdWireFrameBody = 3,
  kMdPointFrameBody = 4,
  kMdCompositeBody = 5,
};

struct KvMdValidatorOptions {
  KvMdValidatorOptions() { init(); }
  // The defaults: both tolerance halves the default tolerance's equal-point value.
  void init();

  KvMdValidatorOptions& setTolerance(const KvGeTolerance& value);
  KvMdValidatorOptions& setCheckShellConnectivity(bool value);
  KvMdValidatorOptions& setCheckLoopOrientation(bool value);
  KvMdValidatorOptions& setAllowLoopsCommonVertex(bool value);
  KvMdValidatorOptions& setStopAtFirstError(bool value);
  KvMdValidatorOptions& setCheckCoEdgeCurves(bool value);
  KvMdValidatorOptions& setCheckRegion(bool value);
  KvMdValidatorOptions& setCheckInverseBody(bool value);
  KvMdValidatorOptions& setCheckSingleOuterShell(bool value);
  KvMdValidatorOptions& setAllowInfinitePlanes(bool value);
  KvMdValidatorOptions& setAllowOpenShells(bool value);
  KvMdValidatorOptions& setCheckDistancesMode(uint8_t value);
  KvMdValidatorOptions& setAllowDegenLoops(bool value);
  KvMdValidatorOptions& setCheckWithinStorage(bool value);
  // Unknown (0) and composite (5) bodies are validated as solids.
  KvMdValidatorOptions& setBodyType(int32_t code);
  KvMdValidatorOptions& setSolidBody() { return setBodyType(kMdSolidBody); }
  KvMdValidatorOptions& setSheetBody() { return setBodyType(kMdSheetBody); }
  // Faces with wires or points beside them, as a non-regularized intersection leaves them where
  // the bodies overlap and where they merely touch. setBodyType takes such a body for a solid,
  // which it never is: here the shells with faces are checked as a sheet's and the others as
  // wires and points.
  KvMdValidatorOptions& setMixedBody() {
    bodyType = kMdCompositeBody;
    return *this;
  }

  KvGeTolerance tolerance;
  bool checkShellConnectivity;
  bool checkLoopOrientation;
  bool allowLoopsCommonVertex;
  bool stopAtFirstError;
  bool checkCoEdgeCurves;
  bool checkRegion;
  bool checkInverseBody;
  bool checkSingleOuterShell;
  bool allowInfinitePlanes;
  bool allowOpenShells;
  uint8_t checkDistancesMode;
  bool allowDegenLoops;
  bool checkWithinStorage;
  int32_t bodyType;
};

class KvMdGraphValidatorOptions {
 public:
  KvMdGraphValidatorOptions() = default;
  KvMdGraphValidatorOptions(const KvMdGraphValidatorOptions& other) = default;
  KvMdGraphValidatorOptions& operator=(const KvMdGraphValidatorOptions& other) = default;
  void assign(const KvMdGraphValidatorOptions& other);

  KvMdGraphValidatorOptions& setTol3d(const KvGeTolerance& value);
  KvMdGraphValidatorOptions& setSamplesPerCurve(int32_t value);
  KvMdGraphValidatorOptions& setStopAtFirstError(bool value);
  KvMdGraphValidatorOptions& setTopoVsTopoMode(bool value);
  KvMdGraphValidatorOptions& setLinearizedCheckAtPoints(bool value);
  KvMdGraphValidatorOptions& setCheckDistancesMode(uint8_t value);
  KvMdGraphValidatorOptions& setCheckMissedFaceIntersections(bool value);
  KvMdGraphValidatorOptions& setCheckEdgeEdgeIntersectionCurves(bool value);
  KvMdGraphValidatorOptions& setCheckIntersectionCurveRepresentationsIn3d(bool value);
  KvMdGraphValidatorOptions& setCheckEdgeIntersectionPoints(bool value);
  KvMdGraphValidatorOptions& setCheckIsolatedIntersectionPoints(bool value);

  bool getStopAtFirstError() const { return stopAtFirstError; }
  bool getTopoVsTopoMode() const { return topoVsTopoMode; }
  bool getLinearizedCheckAtPoints() const { return linearizedCheckAtPoints; }
  bool getCheckMissedFaceIntersections() const { return checkMissedFaceIntersections; }
  bool getCheckEdgeEdgeIntersectionCurves() const { return checkEdgeEdgeIntersectionCurves; }
  bool getCheckIntersectionCurveRepresentationsIn3d() const {
    return checkIntersectionCurveRepresentationsIn3d;
  }
  bool getCheckEdgeIntersectionPoints() const { return checkEdgeIntersectionPoints; }
  bool getCheckIsolatedIntersectionPoints() const { return checkIsolatedIntersectionPoints; }

  KvGeTolerance tol3d = kvgeDefaultTolerance;
  int32_t samplesPerCurve = 100;
  bool stopAtFirstError = false;
  bool topoVsTopoMode = false;
  bool linearizedCheckAtPoints = false;
  uint8_t checkDistancesMode = 1;
  bool checkMissedFaceIntersections = false;
  bool checkEdgeEdgeIntersectionCurves = true;
  bool checkIntersectionCurveRepresentationsIn3d = true;
  bool checkEdgeIntersectionPoints = true;
  bool checkIsolatedIntersectionPoints = true;
};

// Graph building's clean-up choices, the boolean's "healing".
class KvMdIntersectionGraphOptions {
 public:
  KvMdIntersectionGraphOptions() = default;
  void assign(const KvMdIntersectionGraphOptions& other);
  KvMdIntersectionGraphOptions& setRemoveIntersectionCurvesWithoutAttachedEnds(bool value);
  KvMdIntersectionGraphOptions& setMergeSameFaceEdgeIntersectionPoints(bool value);
  KvMdIntersectionGraphOptions& setMergeIntersectionCurves(bool value);

  bool removeIntersectionCurvesWithoutAttachedEnds = true;
  bool mergeSameFaceEdgeIntersectionPoints = false;
  bool mergeIntersectionCurves = false;
};

enum KvMdBooleanMode : int32_t {
  kMdBooleanOnSolids = 0,
  kMdBooleanOnRegions = 1,
  kMdBooleanOnSheets = 2,
  kMdBooleanSplit = 3,
  kMdBooleanOnSheetAndSolid = 4,
};

class KvMdBooleanSettings {
 public:
  KvMdBooleanSettings() = default;
  KvMdBooleanSettings(const KvMdBooleanSettings& other) = default;
  KvMdBooleanSettings& operator=(const KvMdBooleanSettings& other) = default;
  void copy(const KvMdBooleanSettings& other) { *this = other; }

  KvMdBooleanSettings& setOperation(int32_t code);
  KvMdBooleanSettings& setNonRegularized(bool value);
  KvMdBooleanSettings& setAllowIncomplete(bool value);
  KvMdBooleanSettings& setMode(int32_t code);
  KvMdBooleanSettings& setTolerance(const KvGeTolerance& value);

  // The flag always; with the flag set, also whether options were given and, when given, a
  // copy of them. A clear flag leaves the stored options and their has-flag as they were.
  KvMdBooleanSettings& setValidateInput(int32_t index, bool flag,
                                        const KvMdValidatorOptions* options);
  KvMdBooleanSettings& setValidateSubdivided(bool flag, const KvMdValidatorOptions* options);
  KvMdBooleanSettings& setValidateOutput(bool flag, const KvMdValidatorOptions* options);
  KvMdBooleanSettings& setValidateGraph(bool flag, const KvMdGraphValidatorOptions* options);

  // True and a copy only when the validation and its options are both set.
  bool getInputValidatorOptions(int32_t index, KvMdValidatorOptions& out) const;
  bool getSubdividedValidatorOptions(KvMdValidatorOptions& out) const;
  bool getOutputValidatorOptions(KvMdValidatorOptions& out) const;
  bool getGraphValidatorOptions(KvMdGraphValidatorOptions& out) const;

  bool getValidateInput(int32_t index) const;
  bool getValidateSubdivided() const { return validateSubdivided; }
  bool getValidateOutput() const { return validateOutput; }
  bool getValidateGraph() const { return validateGraph; }

  KvMdBooleanSettings& setHealing(const KvMdIntersectionGraphOptions& options);
  KvMdBooleanSettings& setPreprocessing(int32_t index, const KvMdBodyProcessorSettings& settings);
  KvMdBooleanSettings& setPostprocessing(const KvMdBodyProcessorSettings& settings);
  KvMdBodyProcessorSettings& preprocessing(int32_t index);
  const KvMdBodyProcessorSettings& preprocessing(int32_t index) const;
  KvMdBodyProcessorSettings& postprocessing() { return postprocessingSettings; }
  const KvMdBodyProcessorSettings& postprocessing() const { return postprocessingSettings; }

  int32_t mode = kMdBooleanOnSolids;
  bool nonRegularized = false;
  KvGeTolerance tolerance = kvgeDefaultTolerance;
  bool allowIncomplete = false;
  int32_t operation = 0;
  bool validateInput[2] = {true, true};
  bool hasInputOptions[2] = {false, false};
  KvMdValidatorOptions inputOptions[2];
  bool validateSubdivided = true;
  bool hasSubdividedOptions = false;
  KvMdValidatorOptions subdividedOptions;
  bool validateOutput = true;
  bool hasOutputOptions = false;
  KvMdValidatorOptions outputOptions;
  bool validateGraph = true;
  bool hasGraphOptions = false;
  KvMdGraphValidatorOptions graphOptions;
  KvMdBodyProcessorSettings preprocessingSettings[2];
  KvMdBodyProcessorSettings postprocessingSettings;
  KvMdIntersectionGraphOptions healing;
};

enum KvMdSweepInterpolationKind : int32_t {
  kMdSweepRefVec = 0,
  kMdSweepRefSurf = 1,
  kMdSweepRmf = 2,
};

// How the profile turns along the path: a rotation-minimising frame, or one held to a reference
// vector or surface. The surface is the caller's.
struct KvMdSweepInterpolation {
  KvMdSweepInterpolation& setKind(int32_t value);
  KvMdSweepInterpolation& setRefVector(const KvGeVector3d& value);
  KvMdSweepInterpolation& setRefSurface(const KvGeSurface* value);

  int32_t kind = kMdSweepRmf;
  KvGeVector3d refVector{1.0, 0.0, 0.0};
  const KvGeSurface* refSurface = nullptr;
};

class KvMdSweepSettings {
  // Owned; set only through the setters.
  KvGePoint3d* originPath_ = nullptr;
  KvGePoint3d* originContour_ = nullptr;

 public:
  explicit KvMdSweepSettings(const KvGeTolerance& tolerance = kvgeDefaultTolerance);
  // Copies hold origins of their own.
  KvMdSweepSettings(const KvMdSweepSettings& other);
  KvMdSweepSettings& operator=(const KvMdSweepSettings& other);
  ~KvMdSweepSettings();

  // Each replaces the owned point by a copy of the given one, or by none.
  void setOriginPath(const KvGePoint3d* point);
  void setOriginPath(const KvGePoint3d& point) { setOriginPath(&point); }
  void setOriginContour(const KvGePoint3d* point);
  void setOriginContour(const KvGePoint3d& point) { setOriginContour(&point); }
  const KvGePoint3d* originPath() const { return originPath_; }
  const KvGePoint3d* originContour() const { return originContour_; }

  KvMdSweepSettings& setCreateSolid(bool value);
  KvMdSweepSettings& setIsRevolvedSurface(bool value);
  KvMdSweepSettings& setIsRuledSurface(bool value);
  KvMdSweepSettings& setIsGeneralizedSweepMode(bool value);
  KvMdSweepSettings& setIsKeepAngleMode(bool value);
  KvMdSweepSettings& setInterpolation(const KvMdSweepInterpolation& value);
  KvMdSweepSettings& setTolerance(const KvGeTolerance& value);
  KvMdSweepSettings& setStartScaling(double value);
  KvMdSweepSettings& setEndScaling(double value);
  KvMdSweepSettings& setStartTwist(double value);
  KvMdSweepSettings& setEndTwist(double value);
  KvMdSweepSettings& setMaxJointTol(double value);

  bool createSolid = true;
  bool isRevolvedSurface = false;
  bool isRuledSurface = false;
  bool isGeneralizedSweepMode = false;
  bool isKeepAngleMode = false;
  KvMdSweepInterpolation interpolation;
  KvGeTolerance tolerance;
  double startScaling = 1.0;
  double endScaling = 1.0;
  double startTwist = 0.0;
  double endTwist = 0.0;
  // Negative: not set.
  double maxJointTol = -1.0;
};

#endif  // KV_MD_OPTION_RECORDS_H
