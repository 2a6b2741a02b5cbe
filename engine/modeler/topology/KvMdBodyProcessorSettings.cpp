#include "KvMdBodyProcessorSettings.h"

#include <cstring>

namespace {

// Indexed by the option code.
constexpr const char* kOptionNames[] = {
    "fixLoops",
    "fixShells",
    "fixDupeVertices",
    "fixEdgeDomains",
    "fixBadRevolutionFaceDomain",
    "fixImportedBody",
    "restoreAllCoedgeCurves",
    "restoreCoedgeWithoutCurves",
    "restoreCoedgeWithoutCurvesByProjection",
    "restoreFaceOrientations",
    "restoreLoopOrientations",
    "removeVertexLoops",
    "reverseBody",
    "calcTolerance",
    "calcToleranceAndReprojectBadEdges",
    "splitNonManifoldEdges",
    "mergeSameUnderlyingGeometry",
    "breakPeriodicFaces",
    "breakPeriodicEdges",
    "createSeamEdges",
    "createSeamEdgesForNurbs",
    "validateSeamEdges",
    "markCreatedSeamEdges",
    "restoreVertexLoops",
    "mergeMultifacesBySurfacePointer",
    "mergeMultifacesBySurfaceComparison",
    "mergeOnlySameTyped",
    "removeAllSeamEdges",
    "removeAddedSeamEdges",
    "refineBody",
    "fuseEqualVertices",
    "fuseEqualEdges",
    "mergeSeamsWithinFace",
    "extractSolidFromSheet",
    "removeSolidInnerShells",
    "internalValidate",
    "forbidRefineBoundaryEdges",
    "healInaccurateVerticesEdges",
    "dummy",
};
constexpr int32_t kOptionCount = int32_t(sizeof kOptionNames / sizeof kOptionNames[0]);
static_assert(kOptionCount == KvMdBodyProcessorSettings::dummy + 1);

}  // namespace

void KvMdBodyProcessorSettings::reset() {
  options.clear();
  tolerance = kvgeDefaultTolerance;
  stopAtFirstError = false;
}

KvMdBodyProcessorSettings& KvMdBodyProcessorSettings::addOption(int32_t code) {
  options.append(code);
  return *this;
}

KvMdBodyProcessorSettings& KvMdBodyProcessorSettings::addOptions(const KvArray<int32_t>& codes) {
  const KvArray<int32_t> added = codes;  // the list may be this record's own
  for (int32_t code : added)
    options.append(code);
  return *this;
}

bool KvMdBodyProcessorSettings::hasOption(int32_t code) const {
  for (int32_t listed : options)
    if (listed == code) return true;
  return false;
}

const char* kvmdBodyProcessorOptionName(int32_t code) {
  return code >= 0 && code < kOptionCount ? kOptionNames[code] : nullptr;
}

int32_t kvmdBodyProcessorOptionCode(const char* name) {
  if (!name) return -1;
  for (int32_t code = 0; code < kOptionCount; ++code)
    if (std::strcmp(kOptionNames[code], name) == 0) return code;
  return -1;
}
