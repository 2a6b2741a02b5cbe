#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvFakeSystemServices.h"
#include "KvGeMatrix3d.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBoolean.h"
#include "KvMdCheckingServices.h"
#include "KvMdOptionRecords.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvRxRuntime.h"

namespace {

class BooleanSolidsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    kvmdInstallCheckingServices();
  }
  void TearDown() override { kvrxStopRuntime(); }

 private:
  KvFakeSystemServices services_;
};

std::unique_ptr<KvMdBody> bsMoved(std::unique_ptr<KvMdBody> body, double x, double y, double z) {
  body->transformBy(KvGeMatrix3d::translationMatrix(KvGeVector3d(x, y, z)));
  return body;
}

std::unique_ptr<KvMdBody> bsCube(double lo, double size) {
  return bsMoved(kvmdtest::makeBox(size, size, size), lo, lo, lo);
}

// The cylinder of radius 0.5 on x = y = 1 from z = -1 to 3.
std::unique_ptr<KvMdBody> bsRod() { return bsMoved(kvmdtest::makeCylinder(0.5, 4), 1, 1, -1); }

struct BsCase {
  const char* what;
  std::function<std::unique_ptr<KvMdBody>()> a, b;
  int32_t operation;
  double volume, area;
  // Points with the class each must have in the result (0 inside, 1 outside).
  std::vector<std::pair<KvGePoint3d, int32_t>> points;
};

TEST_F(BooleanSolidsTest, KnownSolidsCombineToTheirVolumesAndAreas) {
  const double pi = std::numbers::pi;
  const BsCase cases[] = {
      {"overlapping cubes, union",
       [] { return bsCube(0, 2); },
       [] { return bsCube(1, 2); },
       0,
       15,
       42,
       {{{0.5, 0.5, 0.5}, 0}, {{2.5, 2.5, 2.5}, 0}, {{0.5, 2.5, 0.5}, 1}}},
      {"overlapping cubes, intersection",
       [] { return bsCube(0, 2); },
       [] { return bsCube(1, 2); },
       2,
       1,
       6,
       {{{1.5, 1.5, 1.5}, 0}, {{0.5, 0.5, 0.5}, 1}, {{2.5, 2.5, 2.5}, 1}}},
      {"overlapping cubes, subtraction",
       [] { return bsCube(0, 2); },
       [] { return bsCube(1, 2); },
       1,
       7,
       24,
       {{{0.5, 0.5, 0.5}, 0}, {{1.5, 1.5, 1.5}, 1}, {{2.5, 2.5, 2.5}, 1}}},
      {"cube minus an inner cube",
       [] { return bsCube(0, 3); },
       [] { return bsCube(1, 1); },
       1,
       26,
       60,
       {{{0.5, 0.5, 0.5}, 0}, {{1.5, 1.5, 1.5}, 1}}},
      {"cube minus a rod",
       [] { return bsCube(0, 2); },
       bsRod,
       1,
       8 - 0.5 * pi,
       24 + 1.5 * pi,
       {{{1, 1, 1}, 1}, {{0.2, 0.2, 1}, 0}}},
      {"cube and a rod, union",
       [] { return bsCube(0, 2); },
       bsRod,
       0,
       8 + 0.5 * pi,
       24 + 2 * pi,
       {{{1, 1, 2.5}, 0}, {{0.2, 0.2, 1}, 0}, {{0.2, 0.2, 2.5}, 1}}},
      {"cube and a rod, intersection",
       [] { return bsCube(0, 2); },
       bsRod,
       2,
       0.5 * pi,
       2.5 * pi,
       {{{1, 1, 1}, 0}, {{1, 1, 2.5}, 1}, {{0.2, 0.2, 1}, 1}}},
  };
  for (const BsCase& c : cases) {
    KvMdBooleanSettings settings;
    settings.setOperation(c.operation);
    KvMdBoolean boolean(settings);
    boolean.setInputBody(0, c.a().release(), true);
    boolean.setInputBody(1, c.b().release(), true);
    ASSERT_EQ(int32_t(boolean.run()), 0) << c.what;
    std::unique_ptr<KvMdBody> result(boolean.takeResultBody());
    ASSERT_NE(result, nullptr) << c.what;
    EXPECT_TRUE(kvmdIsBodyValid(result.get(), KvMdValidatorOptions())) << c.what;
    EXPECT_NEAR(kvmdtest::bodyVolume(*result), c.volume, 1e-9 * c.volume) << c.what;
    EXPECT_NEAR(kvmdtest::bodyArea(*result), c.area, 1e-9 * c.area) << c.what;
    for (const auto& [point, expected] : c.points)
      EXPECT_EQ(result->classifyPoint(point, KvGeTolerance{1e-10, 1e-10}), expected)
          << c.what << " at " << point.x << " " << point.y << " " << point.z;
  }
}

TEST_F(BooleanSolidsTest, SeparateAndTouchingCubesKeepWhatTheyShare) {
  const struct {
    const char* what;
    double lo;
    int32_t operation;
    int32_t complexes;
    double volume, area;
  } cases[] = {
      {"disjoint cubes, union", 2.0, 0, 2, 2, 12},
      // Cubes that share a face meet in no volume.
      {"cubes touching face to face, intersection", 1.0, 2, 0, 0, 0},
  };
  for (const auto& c : cases) {
    KvMdBooleanSettings settings;
    settings.setOperation(c.operation);
    KvMdBoolean boolean(settings);
    boolean.setInputBody(0, bsCube(0, 1).release(), true);
    boolean.setInputBody(1, bsMoved(kvmdtest::makeBox(1, 1, 1), c.lo, 0, 0).release(), true);
    ASSERT_EQ(int32_t(boolean.run()), 0) << c.what;
    std::unique_ptr<KvMdBody> result(boolean.takeResultBody());
    ASSERT_NE(result, nullptr) << c.what;
    EXPECT_EQ(result->complexes.length(), c.complexes) << c.what;
    EXPECT_NEAR(kvmdtest::bodyVolume(*result), c.volume, 1e-9) << c.what;
    EXPECT_NEAR(kvmdtest::bodyArea(*result), c.area, 1e-9) << c.what;
  }
}

}  // namespace
