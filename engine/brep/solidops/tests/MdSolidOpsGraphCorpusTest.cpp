// Real drawings of the development corpus: every 3D solid, made a modeller body and given its
// missing parameter curves, is intersected with a box whose corner sits at the centre of the
// solid's bounding box. The build must finish without an error and the graph validator must find
// nothing in the graph; both bodies are then subdivided along the graph the way a boolean splits
// them, and each split body must validate.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "KvDb3dSolid.h"
#include "KvDbDatabase.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvMdBodyProcessor.h"
#include "KvMdBooleanBodyModifier.h"
#include "KvMdIntersectionGraph.h"
#include "KvMdIntersectionGraphBuilder.h"
#include "KvMdIntersectionGraphValidator.h"
#include "KvMdOptionRecords.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyValidationError.h"
#include "MdSolidOpsCorpusFixture.h"

namespace mdsolidopsgraphcorpustest {
namespace {

namespace fs = std::filesystem;

class MdSolidOpsGraphCorpus : public mdsolidopscorpus::CorpusFixture {
 protected:
  static std::vector<KvSmartPtr<KvDbEntity>> solidsOf(
      const std::vector<KvSmartPtr<KvDbEntity>>& entities) {
    std::vector<KvSmartPtr<KvDbEntity>> solids;
    for (const KvSmartPtr<KvDbEntity>& e : entities)
      if (e->isKindOf(KvDb3dSolid::staticClass())) solids.push_back(e);
    return solids;
  }
};

// What the validator finds in a split body, one finding a line; empty when it is sound. The
// graph's tolerance is the one the split used.
std::string splitFindings(KvMdBody* body) {
  KvMdValidatorOptions options;
  options.setCheckWithinStorage(false).setTolerance(KvGeTolerance{1e-10, 1e-6});
  if (body->bodyType() == 1) options.setSolidBody();
  KvArray<KvMdTopologyValidationError> errors;
  if (body->validate(options, &errors)) return "";
  std::string text;
  for (const KvMdTopologyValidationError& error : errors)
    text += std::string(error.codeText().toAnsi()) + ": " +
            std::string(error.topologyText().toAnsi()) + "\n";
  return text.empty() ? "invalid without a record" : text;
}

// The kinds of finding in a validator's text: each line up to its colon.
struct FindingKinds {
  std::set<std::string> kinds;
  bool isSubsetOf(const FindingKinds& other) const {
    return std::includes(other.kinds.begin(), other.kinds.end(), kinds.begin(), kinds.end());
  }
};
FindingKinds findingKinds(const std::string& findings) {
  FindingKinds result;
  size_t at = 0;
  while (at < findings.size()) {
    const size_t end = std::min(findings.find('\n', at), findings.size());
    const std::string line = findings.substr(at, end - at);
    result.kinds.insert(line.substr(0, line.find(':')));
    at = end + 1;
  }
  return result;
}

TEST_F(MdSolidOpsGraphCorpus, EverySolidCutByABoxThroughItsCentreGivesAGraphThatValidates) {
  const fs::path root = mdsolidopscorpus::corpusRoot();
  if (!fs::is_directory(root)) GTEST_SKIP() << "no development corpus at " << root;
  int32_t solids = 0, built = 0, validated = 0, withElements = 0, subdivided = 0, splitFaces = 0,
          faultedInputs = 0;
  for (const fs::path& path : mdsolidopscorpus::corpusDrawings(root)) {
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    KvSmartPtr<KvDbDatabase> db;
    std::vector<KvSmartPtr<KvDbEntity>> entities;
    if (!readModelSpace(path, db, entities)) continue;
    entities = solidsOf(entities);
    for (size_t n = 0; n < entities.size(); ++n) {
      SCOPED_TRACE("solid " + std::to_string(n));
      const std::unique_ptr<KvMdBody> body =
          mdsolidopscorpus::modellerBodyOf(entities[n].get(), true);
      if (!body) continue;
      ++solids;
      // What the repair cannot restore the builder reports below.
      mdsolidopscorpus::restoreMissingParameterCurves(*body);
      const std::unique_ptr<KvMdBody> box = mdsolidopscorpus::boxThroughCentreOf(*body);
      KvMdIntersectionGraph graph;
      KvMdIntersectionGraphBuilder builder;
      builder.setTolerance(KvGeTolerance{1e-10, 1e-6});
      builder.addTopology(0, body.get());
      builder.addTopology(1, box.get());
      try {
        builder.setGraph(&graph);
        builder.run();
      } catch (const KvError& e) {
        ADD_FAILURE() << "the build raises " << e.fullText().toAnsi();
        continue;
      }
      ++built;
      withElements += graph.allElements().length() > 0;
      KvMdGraphValidatorOptions options;
      options.setTol3d(KvGeTolerance{1e-10, 1e-6});
      KvMdIntersectionGraphValidator validator(options);
      validator.setGraph(&graph, KvArray<KvMdTopology*>{body.get()},
                         KvArray<KvMdTopology*>{box.get()});
      try {
        if (validator.run()) ++validated;
      } catch (const KvError& e) {
        ADD_FAILURE() << "the validator raises " << e.fullText().toAnsi();
        continue;
      }
      for (const KvMdGraphValidationError& error : validator.errors())
        ADD_FAILURE() << error.message.toAnsi();
      if (!validator.errors().isEmpty()) continue;

      // Both inputs split along the graph, the way a boolean splits them.
      KvMdBooleanBodyModifier modifiers[2] = {KvMdBooleanBodyModifier(nullptr),
                                              KvMdBooleanBodyModifier(nullptr)};
      KvMdBody* inputs[2] = {body.get(), box.get()};
      for (int32_t i = 0; i < 2; ++i)
        modifiers[i].setInput(i, inputs[i], &graph, &modifiers[1 - i], nullptr);
      // An input the validator already faults (conversions of the drawings' solids are not
      // all sound) must come out with no kind of finding it did not have before.
      std::string before[2];
      for (int32_t i = 0; i < 2; ++i)
        before[i] = splitFindings(inputs[i]);
      bool sound = true;
      for (int32_t i = 0; i < 2 && sound; ++i) {
        SCOPED_TRACE(i == 0 ? "the solid" : "the box");
        try {
          const int32_t code = modifiers[i].subdivide(&graph, KvGeTolerance{1e-10, 1e-6});
          EXPECT_EQ(code, 0);
          const std::string after = splitFindings(inputs[i]);
          if (before[i].empty())
            EXPECT_EQ(after, "");
          else
            EXPECT_TRUE(findingKinds(after).isSubsetOf(findingKinds(before[i])))
                << "before:\n" << before[i] << "after:\n" << after;
          sound = code == 0 && (before[i].empty()
                                    ? after.empty()
                                    : findingKinds(after).isSubsetOf(findingKinds(before[i])));
        } catch (const KvError& e) {
          ADD_FAILURE() << "the subdivision raises " << e.fullText().toAnsi();
          sound = false;
        }
      }
      faultedInputs += !before[0].empty() || !before[1].empty();
      subdivided += sound;
      splitFaces += modifiers[0].m_facePieces.size() + modifiers[1].m_facePieces.size();
    }
  }
  std::cout << "[ corpus   ] " << solids << " solids, " << built << " graphs built, "
            << withElements << " with elements, " << validated << " validated, " << subdivided
            << " subdivided soundly (" << splitFaces << " faces split; " << faultedInputs
            << " with inputs the validator faults before the split)\n";
  EXPECT_GT(solids, 0);
  EXPECT_EQ(built, solids);
  EXPECT_EQ(validated, solids);
  EXPECT_EQ(subdivided, solids);
}

}  // namespace
}  // namespace mdsolidopsgraphcorpustest
