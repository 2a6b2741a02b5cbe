// Real drawings of the development corpus: every 3D solid, made a modeller body and given its
// missing parameter curves, is intersected with a box whose corner sits at the centre of the
// solid's bounding box. The build must finish without an error and the graph validator must find
// nothing in the graph.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "KvBrBrep.h"
#include "KvDb3dSolid.h"
#include "KvDbDatabase.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvMdBodyProcessor.h"
#include "KvMdIntersectionGraph.h"
#include "KvMdIntersectionGraphBuilder.h"
#include "KvMdIntersectionGraphValidator.h"
#include "KvMdOptionRecords.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvModelerGeometry.h"
#include "MdSolidOps.h"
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

// The box from the centre of the body's bounding box to beyond its far corner.
std::unique_ptr<KvMdBody> boxThroughCentreOf(const KvMdBody& body) {
  const KvGeExtents3d extents = body.getExtents();
  const KvGePoint3d centre = extents.minPoint + (extents.maxPoint - extents.minPoint) * 0.5;
  const KvGeVector3d half = extents.maxPoint - centre;
  const double largest = std::max({half.x, half.y, half.z, 1e-3});
  const auto side = [&](double h) { return 1.5 * std::max(h, 0.5 * largest); };
  auto box = kvmdtest::makeBox(side(half.x), side(half.y), side(half.z));
  box->transformBy(KvGeMatrix3d::translationMatrix(centre - KvGePoint3d(0, 0, 0)));
  return box;
}

TEST_F(MdSolidOpsGraphCorpus, EverySolidCutByABoxThroughItsCentreGivesAGraphThatValidates) {
  const fs::path root = mdsolidopscorpus::corpusRoot();
  if (!fs::is_directory(root)) GTEST_SKIP() << "no development corpus at " << root;
  int32_t solids = 0, built = 0, validated = 0, withElements = 0;
  for (const fs::path& path : mdsolidopscorpus::corpusDrawings(root)) {
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    KvSmartPtr<KvDbDatabase> db;
    std::vector<KvSmartPtr<KvDbEntity>> entities;
    if (!readModelSpace(path, db, entities)) continue;
    entities = solidsOf(entities);
    for (size_t n = 0; n < entities.size(); ++n) {
      const KvModelerGeometryPtr kept = KvDbModelerGeometryImpl::of(entities[n].get())->modeler();
      if (!kept) continue;
      SCOPED_TRACE("solid " + std::to_string(n));
      KvBrBrep brep;
      if (!kept->attachBrep(brep)) continue;
      MdSolidOps::AcisToMdParams toModeller;
      toModeller.brep = &brep;
      toModeller.solid = true;
      KvMdBody* made = nullptr;
      if (MdSolidOps::convertAcisToMdBody(toModeller, made) != eOk || !made) {
        delete made;
        continue;  // the conversion suites judge what does not convert
      }
      const std::unique_ptr<KvMdBody> body(made);
      if (body->collectFaces().isEmpty()) continue;
      ++solids;
      KvMdBodyProcessorSettings repair;
      repair.addOption(KvMdBodyProcessorSettings::restoreCoedgeWithoutCurves)
          .addOption(KvMdBodyProcessorSettings::restoreCoedgeWithoutCurvesByProjection);
      try {
        KvMdBodyProcessor(body.get(), repair).run();
      } catch (const KvError&) {
        // What the repair cannot restore the builder reports below.
      }
      const std::unique_ptr<KvMdBody> box = boxThroughCentreOf(*body);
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
    }
  }
  std::cout << "[ corpus   ] " << solids << " solids, " << built << " graphs built, "
            << withElements << " with elements, " << validated << " validated\n";
  EXPECT_GT(solids, 0);
  EXPECT_EQ(built, solids);
  EXPECT_EQ(validated, solids);
}

}  // namespace
}  // namespace mdsolidopsgraphcorpustest
