#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "KvGeCylinder.h"
#include "KvGeLineSeg2d.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvGeSphere.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBodyStorage.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"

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

// A face of the sphere of radius r about the origin, latitude u from -pi/2 to pi/2 and longitude
// v from -pi to pi, with one loop whose coedges run straight in (u, v) along the given latitude
// and meridian segments. Where one segment ends at a pole and the next starts elsewhere on it,
// the loop passes through the pole; where the last ends a turn away from the first's start, the
// loop runs once around the sphere.
struct UvSegment {
  double u0, v0, u1, v1;
};

std::unique_ptr<KvMdBody> sphereFace(double r, const std::vector<UvSegment>& loop) {
  KvMdTopologyFactory factory;
  auto* surface =
      new KvGeSphere(r, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                     -kMeasurePi / 2, kMeasurePi / 2, -kMeasurePi, kMeasurePi);
  std::vector<KvMdVertex*> vertices;
  auto vertexAt = [&](double u, double v) {
    const KvGePoint3d point = surface->evalPoint(KvGePoint2d(u, v));
    for (KvMdVertex* vertex : vertices)
      if (vertex->point.distanceTo(point) < 1e-9 * r) return vertex;
    vertices.push_back(factory.createVertex(point));
    return vertices.back();
  };
  KvArray<KvMdCoedge*> coedges;
  for (const UvSegment& s : loop) {
    const bool alongV = s.u0 == s.u1;  // a latitude circle's arc
    const double from = alongV ? s.v0 : s.u0, to = alongV ? s.v1 : s.u1;
    const bool forwards = from < to;
    KvMdVertex* start = vertexAt(forwards ? s.u0 : s.u1, forwards ? s.v0 : s.v1);
    KvMdVertex* end = vertexAt(forwards ? s.u1 : s.u0, forwards ? s.v1 : s.v0);
    const KvGeParamInterval range(std::min(from, to), std::max(from, to));
    KvMdEdge* edge = factory.createEdge(surface->makeIsoCurve(alongV, alongV ? s.u0 : s.v0, range),
                                        false, range, start, end);
    coedges.pushBack(factory.createCoedge(
        edge, forwards ? 0 : 1, new KvGeLineSeg2d(KvGePoint2d(s.u0, s.v0), KvGePoint2d(s.u1, s.v1)),
        false, KvGeParamInterval(0.0, 1.0)));
  }
  KvArray<KvMdLoop*> loops;
  if (!loop.empty()) loops.pushBack(factory.createLoop(coedges));
  KvMdFace* face = factory.createFace(surface, false, loops, loop.empty());
  return std::unique_ptr<KvMdBody>(factory.createBodyFromComplex(
      factory.createComplexFromShell(factory.createShell(KvArray<KvMdFace*>{face}))));
}

// A sphere face's parameter region is bounded by its loops and by the pole lines and box sides
// the loops leave open: a face reaching a pole, one whose loop only cuts a hole, and the whole
// sphere measure their part of the sphere. About the centre x . n is r, so the flux is r times
// the area.
TEST(KvMdBodyMeasuresTest, SphereFacesMeasureTheirPartOfTheSphere) {
  const double r = 10, pi = kMeasurePi, halfPi = pi / 2;
  const double a = -0.3, b = 0.4, c = 0.2, d = 1.1;  // a patch's latitudes and longitudes
  const double patch = r * r * (d - c) * (std::sin(b) - std::sin(a));
  const double whole = 4 * pi * r * r;
  struct Case {
    const char* what;
    std::vector<UvSegment> loop;
    double area;
  };
  const Case cases[] = {
      {"whole sphere, no loop", {}, whole},
      {"northern half, the equator eastwards", {{0, -pi, 0, pi}}, whole / 2},
      {"southern half, the equator westwards", {{0, pi, 0, -pi}}, whole / 2},
      {"cap above latitude 0.5", {{0.5, -pi, 0.5, pi}}, whole / 2 * (1 - std::sin(0.5))},
      {"cap above latitude -0.3, past the equator",
       {{a, -pi, a, pi}},
       whole / 2 * (1 - std::sin(a))},
      {"patch", {{a, c, a, d}, {a, d, b, d}, {b, d, b, c}, {b, c, a, c}}, patch},
      {"sphere less the patch",
       {{a, c, b, c}, {b, c, b, d}, {b, d, a, d}, {a, d, a, c}},
       whole - patch},
      {"lune through both poles",
       {{halfPi, c, -halfPi, c}, {-halfPi, d, halfPi, d}},
       2 * r * r * (d - c)},
      {"northern half along a seam to the pole",
       {{0, -pi, 0, pi}, {0, pi, halfPi, pi}, {halfPi, -pi, 0, -pi}},
       whole / 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const std::unique_ptr<KvMdBody> body = sphereFace(r, k.loop);
    const kvmdtest::FaceMeasure m = kvmdtest::measureFace(*body->storage->faces[0]);
    expectRelative(m.area, k.area, "area");
    expectRelative(m.fluxOfPosition, r * k.area, "flux");
  }
}

// The whole sphere away from the origin, where x . n is no longer constant.
TEST(KvMdBodyMeasuresTest, SphereAreaAndVolumeMatchClosedForms) {
  struct Case {
    double r;
    KvGePoint3d centre;
  };
  for (const Case& k : {Case{1, {0, 0, 0}}, Case{10, {12, 0, 0}}, Case{0.5, {-3, 7, 2}}}) {
    const std::unique_ptr<KvMdBody> sphere = kvmdtest::makeSphere(k.r, k.centre);
    expectRelative(kvmdtest::bodyArea(*sphere), 4 * kMeasurePi * k.r * k.r, "area");
    expectRelative(kvmdtest::bodyVolume(*sphere), 4.0 / 3.0 * kMeasurePi * k.r * k.r * k.r,
                   "volume");
  }
}

}  // namespace
