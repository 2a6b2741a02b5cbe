#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvFakeSystemServices.h"
#include "KvGeMatrix3d.h"
#include "KvMdArxMergerCallbacks.h"
#include "KvMdAttribs.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBodyProcessor.h"
#include "KvMdBodyProcessorSettings.h"
#include "KvMdBoolean.h"
#include "KvMdCheckingServices.h"
#include "KvMdOptionRecords.h"
#include "KvMdSeamSteps.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvRxRuntime.h"

namespace {

class SeamlessOperandsTest : public ::testing::Test {
 protected:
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

 private:
  KvFakeSystemServices services_;
};

std::unique_ptr<KvMdBody> soBox(double a, double b, double c, double x, double y, double z) {
  auto box = kvmdtest::makeBox(a, b, c);
  box->transformBy(KvGeMatrix3d::translationMatrix(KvGeVector3d(x, y, z)));
  return box;
}

// The boolean as a boolean of two modeller geometries runs it: each operand repaired as an
// imported body, which gives a seamless face the seams the cut needs and marks them, and the
// result merged with those seams removed again. Unprepared, the operands go in as they are and
// a seamless face meets the other operand without any seam.
std::unique_ptr<KvMdBody> soCombine(std::unique_ptr<KvMdBody> a, std::unique_ptr<KvMdBody> b,
                                    int32_t operation, int32_t& code, bool prepared = true) {
  using S = KvMdBodyProcessorSettings;
  KvMdBooleanSettings settings;
  settings.setOperation(operation);
  if (prepared) {
    S prepare;
    prepare.addOptions(KvArray<int32_t>{S::fixImportedBody, S::markCreatedSeamEdges});
    settings.setPreprocessing(0, prepare);
    settings.setPreprocessing(1, prepare);
  }
  S post;
  post.addOptions(KvArray<int32_t>{S::mergeSameUnderlyingGeometry, S::mergeOnlySameTyped,
                                   S::removeAddedSeamEdges, S::restoreVertexLoops});
  settings.setPostprocessing(post);
  KvMdArxMergerCallbacks callbacks;
  KvMdBoolean boolean(settings);
  boolean.setInputBody(0, a.release(), true);
  boolean.setInputBody(1, b.release(), true);
  boolean.setCallbacks(&callbacks);
  code = int32_t(boolean.run());
  return std::unique_ptr<KvMdBody>(boolean.takeResultBody());
}

int32_t soSeamMarks(const KvMdBody& body) {
  int32_t marked = 0;
  for (const KvMdEdge* edge : body.collectEdges())
    if (kvmdHasAttribOfClass(edge->attribs, KvMdAuxillarySeamEdgeAttrib::staticClass())) ++marked;
  return marked;
}

// A seamless face on a closed surface takes part in a boolean through the seams the preparation
// imprints on it: the result is the one its seamed twin gives. The imprinted face's loop starts
// up the new seam on the envelope's lower line and closed a whole turn below the envelope, where
// the surface intersections found none of it: the cut was lost and the operand came back whole,
// reported as a success. Put in as it is, with no seam at all, the face lost the cut the same
// way where the traced intersection runs over the surface's own seam. Results keep seamless
// faces once the marked seams are gone, which the face measures cannot take; seams imprinted on
// the result again let them measure it.
TEST_F(SeamlessOperandsTest, SeamlessFacesCombineAsTheirSeamedTwins) {
  const double pi = std::numbers::pi;
  // The box's part of the cylinder: the segment beyond x = 0.5 of the unit disc, 1 high.
  const double cylinderCut = pi / 3 - std::sqrt(3.0) / 4;
  const struct {
    const char* what;
    std::function<std::unique_ptr<KvMdBody>()> seamless, seamed, other;
    double volume, otherVolume;
    std::vector<KvGePoint3d> points;
    // Union, subtraction and intersection volumes where they are known in closed form; the
    // torus rows rest on the seamed twin and on volume(a or b) + volume(a and b) = a + b.
    std::vector<double> known;
  } cases[] = {
      {"cylinder",
       [] { return kvmdtest::makeSeamlessCylinder(1, 2); },
       [] { return kvmdtest::makeCylinder(1, 2); },
       [] { return soBox(2, 2, 1, 0.5, -1, 0.5); },
       2 * pi,
       4,
       {{0.8, 0, 1}, {-0.5, 0, 1}, {0.8, 0, 0.25}, {2, 0, 1}, {2, 0, 0.25}, {0.6, 0.9, 1}},
       {2 * pi + 4 - cylinderCut, 2 * pi - cylinderCut, cylinderCut}},
      {"torus",
       [] { return kvmdtest::makeSeamlessTorus(3, 1); },
       [] { return kvmdtest::makeTorus(3, 1); },
       [] { return soBox(2, 2, 4, 2.5, -1, -2); },
       6 * pi * pi,
       16,
       {{3.5, 0, 0}, {-3, 0, 0}, {0, 3, 0}, {3, 0, 1.5}, {4.2, 0.5, 0}, {0, 0, 0}, {2.6, 0, 0}},
       {}},
  };
  const KvGeTolerance tol{1e-10, 1e-10};
  // Each operand prepared, then as it is.
  for (size_t row = 0; row < 2 * std::size(cases); ++row) {
    const auto& c = cases[row / 2];
    const bool prepared = row % 2 == 0;
    double volumes[3] = {0, 0, 0};
    for (int32_t operation = 0; operation < 3; ++operation) {
      const std::string what = std::string(c.what) + (prepared ? " prepared" : " as it is") +
                               " operation " + std::to_string(operation);
      int32_t code = -1;
      std::unique_ptr<KvMdBody> result =
          soCombine(c.seamless(), c.other(), operation, code, prepared);
      ASSERT_EQ(code, 0) << what;
      ASSERT_NE(result, nullptr) << what;
      EXPECT_TRUE(kvmdIsBodyValid(result.get(), KvMdValidatorOptions())) << what;
      EXPECT_EQ(soSeamMarks(*result), 0) << what;
      // Where each point lies follows from where it lies in the operands.
      const auto seamedOperand = c.seamed();
      const auto otherOperand = c.other();
      for (const KvGePoint3d& point : c.points) {
        const bool inA = seamedOperand->classifyPoint(point, tol) == 0;
        const bool inB = otherOperand->classifyPoint(point, tol) == 0;
        const bool inside = operation == 0 ? inA || inB : operation == 1 ? inA && !inB : inA && inB;
        EXPECT_EQ(result->classifyPoint(point, tol), inside ? 0 : 1)
            << what << " at " << point.x << " " << point.y << " " << point.z;
      }
      KvMdBodyProcessorSettings reseam;
      reseam.addOption(KvMdBodyProcessorSettings::createSeamEdges);
      ASSERT_EQ(KvMdBodyProcessor(result.get(), reseam).run(), eOk) << what;
      int32_t twinCode = -1;
      const std::unique_ptr<KvMdBody> twin = soCombine(c.seamed(), c.other(), operation, twinCode);
      ASSERT_EQ(twinCode, 0) << what;
      volumes[operation] = kvmdtest::bodyVolume(*result);
      const double twinVolume = kvmdtest::bodyVolume(*twin);
      const double twinArea = kvmdtest::bodyArea(*twin);
      EXPECT_NEAR(volumes[operation], twinVolume, 1e-9 * twinVolume) << what;
      EXPECT_NEAR(kvmdtest::bodyArea(*result), twinArea, 1e-9 * twinArea) << what;
      if (!c.known.empty())
        EXPECT_NEAR(volumes[operation], c.known[size_t(operation)],
                    1e-9 * c.known[size_t(operation)])
            << what;
    }
    EXPECT_NEAR(volumes[0] + volumes[2], c.volume + c.otherVolume, 1e-9 * c.volume)
        << c.what << prepared;
    EXPECT_NEAR(volumes[1] + volumes[2], c.volume, 1e-9 * c.volume) << c.what << prepared;
    EXPECT_GT(volumes[2], 0.0) << c.what << prepared;
  }
}

}  // namespace
