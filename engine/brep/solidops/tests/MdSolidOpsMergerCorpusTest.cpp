// Real drawings of the development corpus: every 3D solid, made a modeller body and given its
// missing parameter curves, is cleaned by the topology merger with its faces and edges merged and
// its seams kept. A body that validated before still validates, its volume and area stay, and a
// second merge finds nothing left to do. A body the validator faults keeps its findings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "KvDb3dSolid.h"
#include "KvDbDatabase.h"
#include "KvError.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBodyProcessor.h"
#include "KvMdOptionRecords.h"
#include "KvMdTopology.h"
#include "KvMdTopologyMerger.h"
#include "KvMdTopologyValidationError.h"
#include "MdSolidOpsCorpusFixture.h"

namespace mdsolidopsmergercorpustest {
namespace {

namespace fs = std::filesystem;

class MdSolidOpsMergerCorpus : public mdsolidopscorpus::CorpusFixture {};

struct Shape {
  int32_t faces = 0, edges = 0, vertices = 0;
  bool operator==(const Shape&) const = default;
};

Shape shapeOf(KvMdBody& body) {
  return {body.collectFaces().length(), body.collectEdges().length(),
          body.collectVertices().length()};
}

// Raises nothing: what the validator cannot decide counts as not valid.
bool validates(KvMdBody& body, std::string& findings) {
  KvMdValidatorOptions options;
  options.setSolidBody();
  KvArray<KvMdTopologyValidationError> errors;
  try {
    const bool verdict = body.validate(options, &errors);
    for (int32_t e = 0; e < errors.length(); ++e)
      findings += " " + std::to_string(errors[e].code);
    return verdict;
  } catch (const KvError& e) {
    findings += std::string(" raised ") + e.fullText().toAnsi();
    return false;
  }
}

// Empty when the merge ran; the error's text otherwise.
std::string mergeOnce(KvMdBody& body) {
  KvMdTopologyMerger merger;
  merger.setBody(&body);
  try {
    merger.run();
  } catch (const KvError& e) {
    return e.fullText().toAnsi();
  }
  return {};
}

bool sameMeasure(double before, double after) {
  return std::fabs(after - before) <= 1e-9 * std::max(1.0, std::fabs(before));
}

TEST_F(MdSolidOpsMergerCorpus, EverySolidKeepsItsValidityVolumeAndAreaAndASecondMergeDoesNothing) {
  const fs::path root = mdsolidopscorpus::corpusRoot();
  if (!fs::is_directory(root)) GTEST_SKIP() << "no development corpus at " << root;
  int32_t solids = 0, merged = 0, validBefore = 0, validAfter = 0, changed = 0, stable = 0;
  forEachModelSpaceEntity(root, [&](const std::string&, size_t n, KvDbEntity* entity) {
    if (!entity->isKindOf(KvDb3dSolid::staticClass())) return;
    SCOPED_TRACE("solid " + std::to_string(n));
    const std::unique_ptr<KvMdBody> body = mdsolidopscorpus::modellerBodyOf(entity, true);
    if (!body) return;
    ++solids;
    // The conversion suites judge what the repair cannot restore.
    if (!mdsolidopscorpus::restoreMissingParameterCurves(*body)) return;
    std::string findings;
    const bool wasValid = validates(*body, findings);
    const std::string findingsBefore = findings;
    validBefore += wasValid;
    const double volume = kvmdtest::bodyVolume(*body);
    const double area = kvmdtest::bodyArea(*body);
    const Shape before = shapeOf(*body);

    const std::string first = mergeOnce(*body);
    EXPECT_EQ(first, "") << "the first merge raises";
    if (!first.empty()) return;
    const Shape once = shapeOf(*body);
    changed += !(once == before);
    findings.clear();
    const bool isValid = validates(*body, findings);
    // A body the validator faults keeps exactly its findings: the merge adds and hides none.
    if (wasValid)
      EXPECT_TRUE(isValid) << "no longer valid after the merge:" << findings;
    else
      EXPECT_EQ(findings, findingsBefore) << "the merge changes what the validator finds";
    validAfter += wasValid && isValid;
    // Measures of faulted bodies may not be numbers; those that are must stay.
    if (std::isfinite(volume)) EXPECT_PRED2(sameMeasure, volume, kvmdtest::bodyVolume(*body));
    if (std::isfinite(area)) EXPECT_PRED2(sameMeasure, area, kvmdtest::bodyArea(*body));

    const std::string second = mergeOnce(*body);
    EXPECT_EQ(second, "") << "the second merge raises";
    const bool still = second.empty() && shapeOf(*body) == once;
    EXPECT_TRUE(still) << "the second merge changes the body: " << once.faces << " faces, "
                       << once.edges << " edges before it, " << shapeOf(*body).faces << ", "
                       << shapeOf(*body).edges << " after";
    stable += still;
    ++merged;
  });
  std::cout << "[ corpus   ] " << solids << " solids, " << validBefore
            << " valid before the merge, " << validAfter << " of them valid after, " << merged
            << " merged, " << changed << " changed by it, " << stable
            << " unchanged by a second merge\n";
  EXPECT_GT(solids, 0);
  EXPECT_EQ(validAfter, validBefore);
  EXPECT_EQ(stable, merged);
}

}  // namespace
}  // namespace mdsolidopsmergercorpustest
