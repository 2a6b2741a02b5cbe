#ifndef KV_MD_BODY_PROCESSOR_SETTINGS_H
#define KV_MD_BODY_PROCESSOR_SETTINGS_H

// The record a caller fills to have a body repaired: the option codes to run in order, the
// tolerance handed to the steps and whether the run stops at the first failing step. Copies
// share the option list until one of them changes it.

#include <cstdint>

#include "KvArray.h"
#include "KvGeTolerance.h"

class KvMdBodyProcessorSettings {
 public:
  // The codes and, in the option name table, the names they are written under.
  enum Option : int32_t {
    fixLoops = 0,
    fixShells = 1,
    fixDupeVertices = 2,
    fixEdgeDomains = 3,
    fixBadRevolutionFaceDomain = 4,
    fixImportedBody = 5,
    restoreAllCoedgeCurves = 6,
    restoreCoedgeWithoutCurves = 7,
    restoreCoedgeWithoutCurvesByProjection = 8,
    restoreFaceOrientations = 9,
    restoreLoopOrientations = 10,
    removeVertexLoops = 11,
    reverseBody = 12,
    calcTolerance = 13,
    calcToleranceAndReprojectBadEdges = 14,
    splitNonManifoldEdges = 15,
    mergeSameUnderlyingGeometry = 16,
    breakPeriodicFaces = 17,
    breakPeriodicEdges = 18,
    createSeamEdges = 19,
    createSeamEdgesForNurbs = 20,
    validateSeamEdges = 21,
    markCreatedSeamEdges = 22,
    restoreVertexLoops = 23,
    mergeMultifacesBySurfacePointer = 24,
    mergeMultifacesBySurfaceComparison = 25,
    mergeOnlySameTyped = 26,
    removeAllSeamEdges = 27,
    removeAddedSeamEdges = 28,
    refineBody = 29,
    fuseEqualVertices = 30,
    fuseEqualEdges = 31,
    mergeSeamsWithinFace = 32,
    extractSolidFromSheet = 33,
    removeSolidInnerShells = 34,
    internalValidate = 35,
    forbidRefineBoundaryEdges = 36,
    healInaccurateVerticesEdges = 37,
    dummy = 38,
  };

  KvMdBodyProcessorSettings() = default;

  // Empties the options, restores the default tolerance and clears the stop flag.
  void reset();
  KvMdBodyProcessorSettings& addOption(int32_t code);
  KvMdBodyProcessorSettings& addOptions(const KvArray<int32_t>& codes);
  void setTolerance(const KvGeTolerance& value) { tolerance = value; }
  bool hasOption(int32_t code) const;

  KvArray<int32_t> options;
  KvGeTolerance tolerance = kvgeDefaultTolerance;
  bool stopAtFirstError = false;
};

// The name an option code is written under; null for a code outside 0 to 38.
const char* kvmdBodyProcessorOptionName(int32_t code);
// The code of the name, -1 when no option has it.
int32_t kvmdBodyProcessorOptionCode(const char* name);

#endif  // KV_MD_BODY_PROCESSOR_SETTINGS_H
