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

// The parametric measure knows nothing of cylinders: on the cylinder's side face it must give
// what the closed form gives, moved or not.
TEST(KvMdBodyMeasuresTest, ParametricMeasureOfACylinderFaceAgreesWithItsClosedForm) {
  const KvGeMatrix3d move = KvGeMatrix3d::translationMatrix(KvGeVector3d(3, -2, 7));
  for (const KvGeMatrix3d* m : {static_cast<const KvGeMatrix3d*>(nullptr), &move}) {
    const std::unique_ptr<KvMdBody> cylinder = kvmdtest::makeCylinder(1.5, 4);
    if (m) cylinder->transformBy(*m);
    const KvMdFace& side = *cylinder->storage->faces[2];
    const kvmdtest::FaceMeasure closed = kvmdtest::measureFace(side);
    const kvmdtest::FaceMeasure parametric = kvmdtest::parametricFaceMeasure(side);
    expectRelative(parametric.area, closed.area, "side area");
    expectRelative(parametric.fluxOfPosition, closed.fluxOfPosition, "side flux");
  }
}

// The barrel's profile is the arc of radius R about a centre at distance c from the axis and
// height h/2: at angle t from the bulge, radius c + R cos t and height h/2 + R sin t. Its volume
// and side area follow by integrating discs and rings over t.
TEST(KvMdBodyMeasuresTest, BarrelAreaAndVolumeMatchIntegralsAlongTheProfile) {
  struct Case {
    double r, h, bulge;
    int turns;
  };
  for (const Case& k : {Case{1, 2, 0.3, 0}, Case{2, 1, 0.45, 1}, Case{0.5, 4, 0.1, -2}}) {
    const double d = (k.h * k.h / 4 - k.bulge * k.bulge) / (2 * k.bulge);
    const double radius = d + k.bulge, centre = k.r - d;
    const double half = std::asin(k.h / (2 * radius));
    const double volume = kvmdtest::integrate(-half, half, [&](double t) {
      const double rt = centre + radius * std::cos(t);
      return kMeasurePi * rt * rt * radius * std::cos(t);
    });
    const double side = kvmdtest::integrate(-half, half, [&](double t) {
      return 2 * kMeasurePi * (centre + radius * std::cos(t)) * radius;
    });
    const std::unique_ptr<KvMdBody> barrel = kvmdtest::makeBarrel(k.r, k.h, k.bulge, k.turns);
    expectRelative(kvmdtest::bodyVolume(*barrel), volume, "barrel volume");
    expectRelative(kvmdtest::bodyArea(*barrel), side + 2 * kMeasurePi * k.r * k.r, "barrel area");
  }
}

}  // namespace
