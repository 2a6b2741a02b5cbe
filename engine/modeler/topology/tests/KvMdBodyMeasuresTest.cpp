#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "KvGeCylinder.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBodyStorage.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"

namespace {

constexpr double kMeasurePi = std::numbers::pi;

void expectRelative(double actual, double expected, const char* what) {
  EXPECT_LE(std::fabs(actual - expected), 1e-9 * std::fabs(expected))
      << what << ": " << actual << " against " << expected;
}

TEST(KvMdBodyMeasuresTest, BoxAreaAndVolumeMatchClosedForms) {
  struct Case {
    double a, b, c;
  };
  for (const Case& k : {Case{1, 1, 1}, Case{2, 3, 4}, Case{0.5, 7, 0.01}, Case{100, 0.2, 3}}) {
    const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(k.a, k.b, k.c);
    expectRelative(kvmdtest::bodyArea(*box), 2 * (k.a * k.b + k.b * k.c + k.c * k.a), "area");
    expectRelative(kvmdtest::bodyVolume(*box), k.a * k.b * k.c, "volume");
  }
}

TEST(KvMdBodyMeasuresTest, CylinderAreaAndVolumeMatchClosedForms) {
  struct Case {
    double r, h;
  };
  for (const Case& k : {Case{1, 1}, Case{2, 5}, Case{0.25, 10}, Case{30, 0.5}}) {
    const std::unique_ptr<KvMdBody> cylinder = kvmdtest::makeCylinder(k.r, k.h);
    expectRelative(kvmdtest::bodyArea(*cylinder), 2 * kMeasurePi * k.r * (k.r + k.h), "area");
    expectRelative(kvmdtest::bodyVolume(*cylinder), kMeasurePi * k.r * k.r * k.h, "volume");
  }
}

// The measures see the faces' orientation: a face turned over changes the volume, so they can
// tell a body whose faces point inwards.
TEST(KvMdBodyMeasuresTest, ReversedFacesChangeTheVolume) {
  const std::unique_ptr<KvMdBody> cylinder = kvmdtest::makeCylinder(1, 2);
  KvMdFace* side = cylinder->storage->faces[2];
  side->reversed = !side->reversed;
  EXPECT_GT(std::fabs(kvmdtest::bodyVolume(*cylinder) - kMeasurePi * 2), 1.0);
  expectRelative(kvmdtest::bodyArea(*cylinder), 2 * kMeasurePi * 3, "area kept");
}

TEST(KvMdBodyMeasuresTest, MovedAndMirroredBodiesKeepTheirMeasures) {
  const KvGeMatrix3d move = KvGeMatrix3d::translationMatrix(KvGeVector3d(3, -2, 7));
  const KvGeMatrix3d mirror =
      KvGeMatrix3d::mirrorMatrix(KvGePlane(KvGePoint3d(1, 0, 0), KvGeVector3d(1, 0, 0)));
  for (const KvGeMatrix3d* m : {&move, &mirror}) {
    const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(2, 3, 4);
    box->transformBy(*m);
    expectRelative(kvmdtest::bodyVolume(*box), 24, "box volume");
    expectRelative(kvmdtest::bodyArea(*box), 52, "box area");
  }
  const std::unique_ptr<KvMdBody> cylinder = kvmdtest::makeCylinder(2, 3);
  cylinder->transformBy(move);
  expectRelative(kvmdtest::bodyVolume(*cylinder), kMeasurePi * 12, "cylinder volume");
}

}  // namespace
