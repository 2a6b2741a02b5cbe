#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "KvArray.h"
#include "KvMdGraphValidationReport.h"
#include "KvMdIntersectionGraph.h"
#include "KvMdIntersectionGraphValidator.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"

namespace {

TEST(KvMdGraphValidationReportTest, ListsEveryMessageOnALineOfItsOwnUnderTheHeading) {
  const std::unique_ptr<KvMdBody> a = kvmdtest::makeBox(1, 1, 1);
  const std::unique_ptr<KvMdBody> b = kvmdtest::makeBox(1, 1, 1);
  KvMdIntersectionGraph graph;
  graph.setCurrentTopologies(a->collectFaces()[0], b->collectFaces()[0], false);
  // Two overlaps of one face pair, neither registered under it, the second with the first's id.
  graph.createSurface();
  graph.createSurface()->elemId = 0;
  graph.clearCurrentTopologies();
  graph.rebuildLiveLists();
  KvMdIntersectionGraphValidator validator{KvMdGraphValidatorOptions()};
  validator.setGraph(&graph);
  ASSERT_FALSE(validator.run());
  ASSERT_EQ(validator.errors().length(), 2);
  EXPECT_EQ(std::string(kvmdGraphValidationReport(validator.errors()).toAnsi()),
            "Intersection Graph validation errors found:\n"
            "s: IDs not monotonous 0 >= 0\n"
            "intersectionsOf and parametric representations are inconsistent by quantity "
            "(2 != 0)\n");
  EXPECT_TRUE(kvmdGraphValidationReport(KvArray<KvMdGraphValidationError>()).isEmpty());
}

}  // namespace
