#include <gtest/gtest.h>

#include <memory>

#include "KvArray.h"
#include "KvGeTolerance.h"
#include "KvMdBodyProcessor.h"
#include "KvMdBodyProcessorSettings.h"
#include "KvMdCheckingServices.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"

namespace {

class KvMdShellStepsReviewTest : public ::testing::Test {
 protected:
  void SetUp() override { kvmdInstallCheckingServices(); }
};

// An error raised inside the repair sequence gives 144 at once, and the tolerance of a large
// body is then not raised; the same body intact gets ten times the equal-point tolerance.
TEST_F(KvMdShellStepsReviewTest, ARepairOfImportedBodiesThatRaisesGives144AndKeepsTheTolerance) {
  struct Case {
    const char* name;
    bool broken;  // one face without its surface
    KvResult result;
    double factor;
  };
  const Case cases[] = {
      {"intact", false, eOk, 10.0},
      {"a face without surface", true, eGeneralModelingFailure, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto body = kvmdtest::makeBox(3600, 4800, 8000);
    KvMdFace* face = body->collectFaces()[0];
    KvGeSurface* surface = face->surface;
    if (c.broken) face->surface = nullptr;
    KvMdBodyProcessorSettings settings;
    settings.addOption(KvMdBodyProcessorSettings::fixImportedBody);
    const KvGeTolerance before{1e-9, 1e-7};
    settings.setTolerance(before);
    KvMdBodyProcessor processor(body.get(), settings);
    EXPECT_EQ(processor.run(), c.result);
    EXPECT_DOUBLE_EQ(processor.settings.tolerance.equalPoint, before.equalPoint * c.factor);
    EXPECT_DOUBLE_EQ(processor.settings.tolerance.equalVector, before.equalVector);
    face->surface = surface;
  }
}

}  // namespace
