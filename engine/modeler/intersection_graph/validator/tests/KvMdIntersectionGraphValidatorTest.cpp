#include <gtest/gtest.h>

#include <string>

#include "KvError.h"
#include "KvMdIntersectionGraph.h"
#include "KvMdIntersectionGraphValidator.h"

namespace {

TEST(KvMdIntersectionGraphValidator, AnEmptyGraphValidatesWithEveryFamilyOn) {
  KvMdGraphValidatorOptions options;
  options.setLinearizedCheckAtPoints(true).setCheckMissedFaceIntersections(true);
  KvMdIntersectionGraph graph;
  KvMdIntersectionGraphValidator validator(options);
  validator.setGraph(&graph, KvArray<KvMdTopology*>(), KvArray<KvMdTopology*>());
  EXPECT_TRUE(validator.run());
  EXPECT_TRUE(validator.errors().isEmpty());
}

TEST(KvMdIntersectionGraphValidator, RunWithoutAGraphIsRefused) {
  KvMdIntersectionGraphValidator validator{KvMdGraphValidatorOptions()};
  try {
    validator.run();
    FAIL() << "a run without a graph went ahead";
  } catch (const KvError& e) {
    const std::string text(e.fullText().toAnsi());
    EXPECT_NE(text.find("Graph validator: no graph set"), std::string::npos) << text;
  }
}

}  // namespace
