// Real drawings of the development corpus: every 3D solid, made a modeller body, and a box whose
// corner sits at the centre of the solid's bounding box are split along their intersection
// graph, and the shell-component stages of a boolean of two solids keep the faces of a union, a
// subtraction and an intersection. The kept faces of both bodies bound the result: on a grid
// over both operands, a point lies inside them exactly when the operation's rule says so from
// the unsplit operands (union: in either; intersection: in both; subtraction: in the first and
// not the second), points within the tolerance of an operand's boundary excepted. A run that
// stops before the component stages (the graph, the subdivision or the pairing of coincident
// faces fails) is counted and named: those stages have suites of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KvDb3dSolid.h"
#include "KvDbDatabase.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvMdBodyProcessor.h"
#include "KvMdBooleanBodyModifier.h"
#include "KvMdBooleanImpl.h"
#include "KvMdIntersectionGraph.h"
#include "KvMdIntersectionGraphBuilder.h"
#include "KvMdOptionRecords.h"
#include "KvMdPointContainmentHook.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyCopier.h"
#include "MdSolidOpsCorpusFixture.h"

namespace mdsolidopsbooleanstagescorpustest {
namespace {

namespace fs = std::filesystem;

constexpr KvGeTolerance kTolerance{1e-10, 1e-6};
constexpr int32_t kGrid = 10;

class MdSolidOpsBooleanStagesCorpus : public mdsolidopscorpus::CorpusFixture {};

// The solid as a modeller body repaired as imported bodies are, as a boolean's preprocessing
// repairs it; null when it does not convert. What the repair cannot mend the graph builder meets
// in the run. Without the repair, band faces are not known as seamless and no inner point can
// be found on them.
std::unique_ptr<KvMdBody> repairedSolidOf(KvDbEntity* entity) {
  std::unique_ptr<KvMdBody> body = mdsolidopscorpus::modellerBodyOf(entity, true);
  if (body) mdsolidopscorpus::repairImportedBody(*body, kTolerance);
  return body;
}

// What became of one run of the stages.
struct StagesRun {
  // The split stopped before the component stages: the graph, the subdivision or the pairing
  // of coincident faces failed.
  std::string splitFailure;
  // A component stage failed.
  std::string componentFailure;
};

// Both operands split and paired, then the component stages of a boolean of two solids up to
// the transition data; afterwards each body holds only its kept faces.
StagesRun keepFacesOf(KvMdBody* solid, KvMdBody* box, int32_t operation) {
  StagesRun outcome;
  KvMdBooleanImpl boolean(KvMdBooleanSettings().setTolerance(kTolerance));
  KvMdIntersectionGraph graph;
  KvMdIntersectionGraphBuilder builder;
  builder.setTolerance(kTolerance);
  builder.addTopology(0, solid);
  builder.addTopology(1, box);
  KvMdBooleanBodyModifier modifiers[2] = {KvMdBooleanBodyModifier(nullptr),
                                          KvMdBooleanBodyModifier(nullptr)};
  KvMdBody* bodies[2] = {solid, box};
  const char* stage = "graph";
  bool split = false;
  try {
    builder.setGraph(&graph);
    builder.run();
    for (int32_t i = 0; i < 2; ++i) {
      bodies[i]->bodyTypeCache = 1;
      modifiers[i].setInput(i, bodies[i], &graph, &modifiers[1 - i], &boolean);
    }
    stage = "subdivide";
    for (KvMdBooleanBodyModifier& m : modifiers)
      if (const int32_t code = m.subdivide(&graph, kTolerance)) {
        outcome.splitFailure = "subdivision returns " + std::to_string(code);
        return outcome;
      }
    stage = "restoreOverlaps";
    if (const int32_t code = modifiers[0].restoreOverlaps(&graph, kTolerance)) {
      outcome.splitFailure = "restoreOverlaps returns " + std::to_string(code);
      return outcome;
    }
    split = true;
    stage = "findShellComponents";
    for (KvMdBooleanBodyModifier& m : modifiers)
      m.findShellComponents();
    stage = "filterShellComponents";
    for (KvMdBooleanBodyModifier& m : modifiers)
      m.filterShellComponents(operation);
    stage = "prepareTransitionCoedges";
    for (KvMdBooleanBodyModifier& m : modifiers)
      m.prepareTransitionCoedges();
    stage = "prepareTransitionData";
    for (KvMdBooleanBodyModifier& m : modifiers)
      m.prepareTransitionData();
  } catch (const KvError& e) {
    (split ? outcome.componentFailure : outcome.splitFailure) =
        std::string(stage) + " raises " + std::string(e.fullText().toAnsi());
  }
  return outcome;
}

TEST_F(MdSolidOpsBooleanStagesCorpus, TheKeptFacesBoundEachOperationsResult) {
  const fs::path root = mdsolidopscorpus::corpusRoot();
  if (!fs::is_directory(root)) GTEST_SKIP() << "no development corpus at " << root;
  int32_t solids = 0, runs = 0, agreed = 0, disagreed = 0, excepted = 0;
  std::map<std::string, int32_t> splitStops;
  forEachModelSpaceEntity(root, [&](const std::string& name, size_t n, KvDbEntity* entity) {
    if (!entity->isKindOf(KvDb3dSolid::staticClass())) return;
    const std::unique_ptr<KvMdBody> solid = repairedSolidOf(entity);
    if (!solid) return;
    SCOPED_TRACE(name + " solid " + std::to_string(n));
    ++solids;
    const std::unique_ptr<KvMdBody> box = mdsolidopscorpus::boxThroughCentreOf(*solid);
    // The operands as they are, for the rule; grid points at cell centres over both.
    KvGeExtents3d extents = solid->getExtents();
    extents.includeExtents(box->getExtents());
    const KvGeVector3d step = (extents.maxPoint - extents.minPoint) * (1.0 / kGrid);
    std::vector<KvGePoint3d> points;
    std::vector<char> inSolid, inBox;
    for (int32_t i = 0; i < kGrid; ++i)
      for (int32_t j = 0; j < kGrid; ++j)
        for (int32_t k = 0; k < kGrid; ++k) {
          const KvGePoint3d p(extents.minPoint.x + (i + 0.5) * step.x,
                              extents.minPoint.y + (j + 0.5) * step.y,
                              extents.minPoint.z + (k + 0.5) * step.z);
          const int32_t a = solid->classifyPoint(p, kTolerance);
          const int32_t b = box->classifyPoint(p, kTolerance);
          if (a == kMdOnBoundary || b == kMdOnBoundary) {
            excepted += 3;
            continue;
          }
          points.push_back(p);
          inSolid.push_back(a == kMdInside);
          inBox.push_back(b == kMdInside);
        }
    for (int32_t operation = 0; operation < 3; ++operation) {
      SCOPED_TRACE("operation " + std::to_string(operation));
      const std::unique_ptr<KvMdBody> split[2] = {
          std::unique_ptr<KvMdBody>(kvmdCopyBody(solid.get(), true)),
          std::unique_ptr<KvMdBody>(kvmdCopyBody(box.get(), true))};
      const StagesRun outcome = keepFacesOf(split[0].get(), split[1].get(), operation);
      if (!outcome.splitFailure.empty()) {
        // The split's own suites judge these; the component stages never saw the bodies.
        ++splitStops[outcome.splitFailure];
        continue;
      }
      if (!outcome.componentFailure.empty()) {
        ADD_FAILURE() << outcome.componentFailure;
        continue;
      }
      ++runs;
      KvArray<KvMdFace*> kept = split[0]->collectFaces();
      kept.appendArray(split[1]->collectFaces());
      int32_t wrong = 0;
      for (size_t p = 0; p < points.size(); ++p) {
        const int32_t answer = kvmdClassifyPointAgainstFaces(kept, points[p], kTolerance);
        if (answer == kMdOnBoundary) {
          ++excepted;
          continue;
        }
        if ((answer == kMdInside) ==
            mdsolidopscorpus::expectedInside(operation, inSolid[p], inBox[p])) {
          ++agreed;
          continue;
        }
        ++disagreed;
        if (++wrong <= 3)
          ADD_FAILURE() << "at " << points[p].x << " " << points[p].y << " " << points[p].z
                        << " the kept faces say " << answer << ", the operands "
                        << int(inSolid[p]) << " " << int(inBox[p]);
      }
    }
  });
  std::cout << "[ corpus   ] " << solids << " solids, " << runs << " of " << 3 * solids
            << " runs reached and passed the component stages; grid points: " << agreed
            << " agree, " << disagreed << " disagree, " << excepted
            << " within the tolerance of a boundary\n";
  for (const auto& [reason, count] : splitStops)
    std::cout << "[ corpus   ] " << count << " runs stop before the component stages: " << reason
              << "\n";
  EXPECT_GT(solids, 0);
  EXPECT_GT(runs, 0);
  EXPECT_EQ(disagreed, 0);
}

}  // namespace
}  // namespace mdsolidopsbooleanstagescorpustest
