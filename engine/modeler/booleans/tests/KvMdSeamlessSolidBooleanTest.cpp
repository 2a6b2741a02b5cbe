// Solids whose side faces wrap around their axis without a seam edge, as imported bodies hold
// them, combined through the boolean as the solid operations run it: the seam the run imprints
// first must not move the face out of the range its surface is intersected in.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#include "KvFakeSystemServices.h"
#include "KvGeMatrix3d.h"
#include "KvMdArxMergerCallbacks.h"
#include "KvMdAttribs.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBodyProcessorSettings.h"
#include "KvMdBoolean.h"
#include "KvMdCheckingServices.h"
#include "KvMdOptionRecords.h"
#include "KvMdSeamSteps.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvRxRuntime.h"

namespace {

using SeamlessSteps = KvMdBodyProcessorSettings;

class KvMdSeamlessSolidBooleanTest : public ::testing::Test {
 protected:
  // The added-seam marker needs the runtime and its class.
  void SetUp() override {
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    KvMdAttrib::registerClass();
    KvMdAuxillarySeamEdgeAttrib::registerClass();
    kvmdInstallCheckingServices();
    kvmdInstallBooleanProcessorSteps();
  }
  void TearDown() override {
    KvMdAuxillarySeamEdgeAttrib::unregisterClass();
    KvMdAttrib::unregisterClass();
    kvrxStopRuntime();
  }
  KvFakeSystemServices services_;
};

// Imported bodies repaired and their seams marked before, the marked seams removed and the
// faces merged after.
KvMdBooleanSettings importedSolidsSettings(int32_t operation, const KvGeTolerance& tol) {
  KvMdBooleanSettings settings;
  settings.setOperation(operation).setTolerance(tol);
  SeamlessSteps before;
  before.setTolerance(tol);
  before.addOption(SeamlessSteps::fixImportedBody).addOption(SeamlessSteps::markCreatedSeamEdges);
  SeamlessSteps after;
  after.setTolerance(tol);
  after.addOption(SeamlessSteps::mergeSameUnderlyingGeometry)
      .addOption(SeamlessSteps::mergeOnlySameTyped)
      .addOption(SeamlessSteps::removeAddedSeamEdges)
      .addOption(SeamlessSteps::restoreVertexLoops);
  settings.setPreprocessing(0, before).setPreprocessing(1, before).setPostprocessing(after);
  return settings;
}

TEST_F(KvMdSeamlessSolidBooleanTest, ASeamlessCylinderCombinesWithABoxFromItsAxis) {
  const double pi = std::numbers::pi;
  const KvGeTolerance tol{1e-10, 1e-6};
  // The cylinder of radius 1 on the z axis from 0 to 8; the box [0, 3] x [0, 3] x [4, 10] has
  // its corner on the axis, so it takes a quarter of the cylinder's upper half.
  const struct {
    const char* what;
    int32_t operation;
    double volume;
    std::vector<std::pair<KvGePoint3d, int32_t>> points;
  } cases[] = {
      {"union",
       0,
       7 * pi + 54,
       {{{0.4, 0.4, 6}, 0}, {{-0.5, -0.5, 2}, 0}, {{2, 2, 9}, 0}, {{-0.5, 0.5, 9}, 1}}},
      {"subtraction", 1, 7 * pi, {{{0.4, 0.4, 6}, 1}, {{-0.5, 0.5, 6}, 0}, {{0.4, 0.4, 2}, 0}}},
      {"intersection", 2, pi, {{{0.4, 0.4, 6}, 0}, {{-0.5, 0.5, 6}, 1}, {{2, 2, 9}, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto box = kvmdtest::makeBox(3, 3, 6);
    box->transformBy(KvGeMatrix3d::translationMatrix(KvGeVector3d(0, 0, 4)));
    KvMdArxMergerCallbacks callbacks;
    KvMdBoolean boolean(importedSolidsSettings(c.operation, tol));
    boolean.setInputBody(0, kvmdtest::makeSeamlessCylinder(1, 8).release(), true);
    boolean.setInputBody(1, box.release(), true);
    boolean.setCallbacks(&callbacks);
    ASSERT_EQ(int32_t(boolean.run()), 0);
    const std::unique_ptr<KvMdBody> result(boolean.takeResultBody());
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(kvmdIsBodyValid(result.get(), KvMdValidatorOptions().setTolerance(tol)));
    EXPECT_NEAR(kvmdtest::bodyVolume(*result), c.volume, 1e-9 * c.volume);
    for (const auto& [point, expected] : c.points)
      EXPECT_EQ(result->classifyPoint(point, tol), expected)
          << "at " << point.x << " " << point.y << " " << point.z;
  }
}

}  // namespace
