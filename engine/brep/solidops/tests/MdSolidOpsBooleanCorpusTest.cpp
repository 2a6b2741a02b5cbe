// Real drawings of the development corpus: every 3D solid, made a modeller body and repaired as
// imported bodies are, is united with, subtracted by and intersected with a box whose corner
// sits at the centre of the solid's bounding box, through the boolean as the solid operations
// run it. Each result must validate, and on a grid over both operands a point lies inside the
// result exactly when the operation's rule says so from the operands (union: in either;
// intersection: in both; subtraction: in the first and not the second), points within the
// tolerance of a boundary excepted.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KvDb3dSolid.h"
#include "KvDbDatabase.h"
#include "KvError.h"
#include "KvMdArxMergerCallbacks.h"
#include "KvMdBodyProcessor.h"
#include "KvMdBoolean.h"
#include "KvMdOptionRecords.h"
#include "KvMdTopology.h"
#include "KvMdTopologyCopier.h"
#include "KvMdTopologyValidationError.h"
#include "MdSolidOpsCorpusFixture.h"

namespace mdsolidopsbooleancorpustest {
namespace {

namespace fs = std::filesystem;
using S = KvMdBodyProcessorSettings;

// The tolerance the solid operations give the modeller.
constexpr KvGeTolerance kTolerance{1e-10, 1e-6};
constexpr int32_t kGrid = 10;
const char* const kOperationNames[] = {"union", "subtraction", "intersection"};

class MdSolidOpsBooleanCorpus : public mdsolidopscorpus::CorpusFixture {};

// The solid as a modeller body after the repair of imported bodies; null when it does not
// convert or the repair fails (the import suites judge those). The boolean repeats the repair
// on its inputs, which leaves a repaired body as it is, and raises its own tolerance as the
// repair says.
std::unique_ptr<KvMdBody> importedSolidOf(KvDbEntity* entity) {
  std::unique_ptr<KvMdBody> body = mdsolidopscorpus::modellerBodyOf(entity, true);
  if (!body || !mdsolidopscorpus::repairImportedBody(*body, kTolerance)) return nullptr;
  return body;
}

// The boolean's steps as the solid operations fill them: each input repaired as an imported body
// with its seams marked, the result's seams removed and its faces merged. Unlike the solid
// operations the run keeps its own validations of the inputs, the graph, the split bodies and
// the result, so a stage that goes wrong answers with its own code.
KvMdBooleanSettings solidOperationsSettings(int32_t operation) {
  KvMdBooleanSettings settings;
  settings.setOperation(operation).setMode(kMdBooleanOnSolids).setTolerance(kTolerance);
  KvMdBodyProcessorSettings pre;
  pre.setTolerance(kTolerance);
  pre.addOption(S::fixImportedBody).addOption(S::markCreatedSeamEdges);
  KvMdBodyProcessorSettings post;
  post.setTolerance(kTolerance);
  post.addOption(S::mergeSameUnderlyingGeometry)
      .addOption(S::mergeOnlySameTyped)
      .addOption(S::removeAddedSeamEdges)
      .addOption(S::restoreVertexLoops);
  settings.setPreprocessing(0, pre).setPreprocessing(1, pre).setPostprocessing(post);
  return settings;
}

// The number of validation errors of a result as a solid, -1 when the validator raises. An empty
// result is a sound answer (solids that share no volume); the grid tells whether it is right.
int32_t validationErrors(KvMdBody& body, const KvGeTolerance& tol, std::string& first) {
  if (body.complexes.isEmpty()) return 0;
  KvMdValidatorOptions options;
  options.setTolerance(tol).setSolidBody();
  KvArray<KvMdTopologyValidationError> errors;
  try {
    body.validate(options, &errors);
  } catch (const KvError& e) {
    first = std::string("the validator raises ") + e.fullText().toAnsi();
    return -1;
  }
  if (!errors.isEmpty()) first = errors[0].text().toAnsi();
  return int32_t(errors.length());
}

// One run: the boolean's code, the result's validation errors and the grid points on which the
// result disagrees with the rule.
struct CorpusRun {
  int32_t code = -1;
  int32_t errors = -1;
  int32_t agreed = 0;
  int32_t disagreed = 0;
  int32_t excepted = 0;
  std::string firstError;
  std::string firstDisagreement;
  bool passed() const { return code == 0 && errors == 0 && disagreed == 0; }
};

CorpusRun runOperation(const KvMdBody& solid, const KvMdBody& box, int32_t operation) {
  CorpusRun run;
  KvMdArxMergerCallbacks callbacks;
  KvMdBoolean boolean(solidOperationsSettings(operation));
  boolean.setInputBody(0, kvmdCopyBody(&solid, true), true);
  boolean.setInputBody(1, kvmdCopyBody(&box, true), true);
  boolean.setCallbacks(&callbacks);
  run.code = int32_t(boolean.run());
  if (run.code != 0) return run;
  const std::unique_ptr<KvMdBody> result(boolean.takeResultBody());
  if (!result) {
    run.firstError = "a successful run hands out no body";
    return run;
  }
  const KvGeTolerance used = boolean.tolerance();
  run.errors = validationErrors(*result, used, run.firstError);

  KvGeExtents3d extents = solid.getExtents();
  extents.includeExtents(box.getExtents());
  const KvGeVector3d step = (extents.maxPoint - extents.minPoint) * (1.0 / kGrid);
  for (int32_t i = 0; i < kGrid; ++i)
    for (int32_t j = 0; j < kGrid; ++j)
      for (int32_t k = 0; k < kGrid; ++k) {
        const KvGePoint3d p(extents.minPoint.x + (i + 0.5) * step.x,
                            extents.minPoint.y + (j + 0.5) * step.y,
                            extents.minPoint.z + (k + 0.5) * step.z);
        const int32_t a = solid.classifyPoint(p, used);
        const int32_t b = box.classifyPoint(p, used);
        if (a == kMdOnBoundary || b == kMdOnBoundary) {
          ++run.excepted;
          continue;
        }
        // Off both operands' boundaries the result has none either: "on" there disagrees.
        const int32_t r = result->classifyPoint(p, used);
        const bool inside =
            mdsolidopscorpus::expectedInside(operation, a == kMdInside, b == kMdInside);
        if (r != kMdOnBoundary && (r == kMdInside) == inside) {
          ++run.agreed;
          continue;
        }
        if (run.disagreed++ == 0)
          run.firstDisagreement = "at " + std::to_string(p.x) + " " + std::to_string(p.y) + " " +
                                  std::to_string(p.z) + " the result says " + std::to_string(r) +
                                  ", the operands " + std::to_string(a) + " " + std::to_string(b);
      }
  return run;
}

TEST_F(MdSolidOpsBooleanCorpus, EachSolidCombinesWithABoxThroughItsCentre) {
  const fs::path root = mdsolidopscorpus::corpusRoot();
  if (!fs::is_directory(root)) GTEST_SKIP() << "no development corpus at " << root;
  int32_t solids = 0, runs = 0, valid = 0, agreedRuns = 0, passed = 0;
  int32_t agreed = 0, disagreed = 0, excepted = 0;
  std::map<int32_t, int32_t> codes;
  forEachModelSpaceEntity(root, [&](const std::string& name, size_t n, KvDbEntity* entity) {
    if (!entity->isKindOf(KvDb3dSolid::staticClass())) return;
    const std::unique_ptr<KvMdBody> solid = importedSolidOf(entity);
    if (!solid) return;
    ++solids;
    const std::unique_ptr<KvMdBody> box = mdsolidopscorpus::boxThroughCentreOf(*solid);
    for (int32_t operation = 0; operation < 3; ++operation) {
      const CorpusRun run = runOperation(*solid, *box, operation);
      const std::string label =
          name + " solid " + std::to_string(n) + " " + kOperationNames[operation];
      ++runs;
      ++codes[run.code];
      valid += run.code == 0 && run.errors == 0;
      agreedRuns += run.code == 0 && run.disagreed == 0;
      passed += run.passed();
      agreed += run.agreed;
      disagreed += run.disagreed;
      excepted += run.excepted;
      EXPECT_EQ(run.code, 0) << label << ": " << KvMdBoolean::errorText(run.code).toAnsi();
      if (run.code == 0) {
        EXPECT_EQ(run.errors, 0) << label << ": " << run.firstError;
        EXPECT_EQ(run.disagreed, 0) << label << ": " << run.firstDisagreement;
      }
      std::cout << "[ corpus   ] " << label << ": code " << run.code << ", valid "
                << (run.code == 0 ? std::to_string(run.errors == 0) : std::string("-"))
                << ", grid: " << run.agreed << " agree, " << run.disagreed << " disagree, "
                << run.excepted << " excepted";
      if (!run.firstError.empty()) std::cout << "; " << run.firstError;
      if (!run.firstDisagreement.empty()) std::cout << "; " << run.firstDisagreement;
      std::cout << "\n";
    }
  });
  std::cout << "[ corpus   ] " << solids << " solids, " << runs << " runs: " << valid << " valid, "
            << agreedRuns << " agree on the grid, " << passed << " pass; grid points " << agreed
            << " agree, " << disagreed << " disagree, " << excepted << " excepted\n";
  for (const auto& [code, count] : codes)
    std::cout << "[ corpus   ] code " << code << " (" << KvMdBoolean::errorText(code).toAnsi()
              << "): " << count << " runs\n";
  EXPECT_GT(solids, 0);
}

}  // namespace
}  // namespace mdsolidopsbooleancorpustest
