// What a surface record answers: the library kind it stands for, and the point of the surface
// nearest to a given point.
#include "AcisCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>

#include "AcisFile.h"
#include "AcisRecordGeometry.h"
#include "AcisTopologyBuilder.h"
#include "KvArray.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbSurface.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeSurface.h"
#include "KvGeVector3d.h"

namespace acissurfacequeriestest {

using ACIS::File;
using ACIS::Surface;
using ACIS::TableRecord;
using P = KvGePoint3d;

void set3(double* out, double x, double y, double z) { out[0] = x, out[1] = y, out[2] = z; }

// A cone record about z through the origin, major axis along x of length 1.
TableRecord* cone(File& file, double sine, double cosine, double ratio) {
  TableRecord* r = ACIS::makeRecord(file, "cone-surface");
  set3(r->field(2).numbers, 0, 0, 1);
  set3(r->field(3).numbers, 1, 0, 0);
  r->field(4).numbers[0] = ratio;
  r->field(6).numbers[0] = sine;
  r->field(7).numbers[0] = cosine;
  r->field(8).numbers[0] = 1;
  return r;
}

TableRecord* plane(File& file, const P& root, double nx, double ny, double nz) {
  TableRecord* r = ACIS::makeRecord(file, "plane-surface");
  set3(r->field(1).numbers, root.x, root.y, root.z);
  set3(r->field(2).numbers, nx, ny, nz);
  // Any u direction across the normal.
  set3(r->field(3).numbers, ny == 0 && nz == 0 ? 0 : 1, ny == 0 && nz == 0 ? 1 : 0, 0);
  return r;
}

TableRecord* sphere(File& file, double radius) {
  TableRecord* r = ACIS::makeRecord(file, "sphere-surface");
  set3(r->field(1).numbers, 1, 1, 1);
  r->field(2).numbers[0] = radius;
  set3(r->field(3).numbers, 1, 0, 0);
  set3(r->field(4).numbers, 0, 0, 1);
  return r;
}

// Major radius 5, minor radius 1 (or -1), about z through the origin.
TableRecord* torus(File& file, double minor) {
  TableRecord* r = ACIS::makeRecord(file, "torus-surface");
  set3(r->field(2).numbers, 0, 0, 1);
  r->field(3).numbers[0] = 5;
  r->field(4).numbers[0] = minor;
  set3(r->field(5).numbers, 1, 0, 0);
  return r;
}

TEST(AcisSurfaceQueries, EachRecordAnswersItsLibraryKind) {
  File file;
  file.version = 700;
  const double s30 = 0.5, c30 = std::sqrt(0.75);
  struct Case {
    const char* what;
    TableRecord* surface;
    int32_t kind;
  };
  const Case cases[] = {
      {"plane", plane(file, P(0, 0, 0), 0, 0, 1), 25},
      {"sphere", sphere(file, 2), 29},
      {"torus", torus(file, 1), 31},
      {"spline", ACIS::makeRecord(file, "spline-surface"), 49},
      {"cone of zero cosine", cone(file, 1, 0, 1), 25},
      {"cone of cosine 1e-9", cone(file, 1, 1e-9, 0.5), 25},
      {"circular cone", cone(file, s30, c30, 1), 32},
      {"elliptical cone", cone(file, s30, c30, 0.5), 73},
      {"cone of sine 2e-8", cone(file, 2e-8, 1, 1), 32},
      {"cylinder", cone(file, 0, 1, 1), 30},
      {"cylinder of sine 1e-9", cone(file, 1e-9, -1, 1), 30},
      // Radii 1 and 1 - 1e-9 agree within 1e-8; 1 and 1 - 1e-7 do not.
      {"nearly round cylinder", cone(file, 0, 1, 1 - 1e-9), 30},
      {"barely elliptical cylinder", cone(file, 0, 1, 1 - 1e-7), 74},
      {"elliptical cylinder", cone(file, 0, 1, 0.25), 74},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Surface::geKind(*c.surface), c.kind) << c.what;
  try {
    Surface::geKind(*ACIS::makeRecord(file, "straight-curve"));
    ADD_FAILURE() << "a curve record gave a surface kind";
  } catch (const ACIS::ABException& e) {
    EXPECT_EQ(e.code(), 13);
  }
}

TEST(AcisSurfaceQueries, PointsProjectOntoTheNearestSurfacePoint) {
  File file;
  file.version = 700;
  const double r5 = 1 / std::sqrt(5.0);
  struct Case {
    const char* what;
    TableRecord* surface;
    P point;
    bool projects;
    P want;
  };
  const Case cases[] = {
      {"plane z = 2", plane(file, P(4, -3, 2), 0, 0, 1), P(1, 7, -5), true, P(1, 7, 2)},
      {"plane x = -1", plane(file, P(-1, 0, 0), 1, 0, 0), P(3, 2, 1), true, P(-1, 2, 1)},
      // A file may hold a normal that is not unit: the nearest point is the same.
      {"plane of a longer normal", plane(file, P(0, 0, 1), 0, 0, 2), P(1, 2, 5), true, P(1, 2, 1)},
      {"sphere", sphere(file, 2), P(1, 1, 5), true, P(1, 1, 3)},
      // A negative radius turns the normal only: the point stays on the same side.
      {"inward sphere", sphere(file, -2), P(4, 5, 1), true, P(1 + 1.2, 1 + 1.6, 1)},
      {"sphere centre", sphere(file, 2), P(1, 1, 1), false, P()},
      {"torus", torus(file, 1), P(7, 0, 1), true, P(5 + 2 * r5, 0, r5)},
      {"inward torus", torus(file, -1), P(0, 3, 0), true, P(0, 4, 0)},
      {"torus axis", torus(file, 1), P(0, 0, 4), false, P()},
      {"torus spine", torus(file, 1), P(0, -5, 0), false, P()},
      {"cylinder", cone(file, 0, 1, 1), P(3, 0, 2), true, P(1, 0, 2)},
      // Radii 1 and 0.5: beyond either axis the nearest point is that axis's vertex.
      {"elliptical cylinder on its major axis", cone(file, 0, 1, 0.5), P(4, 0, -2), true,
       P(1, 0, -2)},
      {"elliptical cylinder on its minor axis", cone(file, 0, -1, 0.5), P(0, -3, 1), true,
       P(0, -0.5, 1)},
      {"cone of no height", cone(file, 1, 0, 0.5), P(1, 2, 5), true, P(1, 2, 0)},
      // Radius 1 at z = 0 growing by 0.75 a unit of height, the apex at z = -4/3: the nearest
      // point of a point beyond the base lies on the generator through (1, 0, 0) along
      // (0.6, 0, 0.8), whichever side of the base it is on.
      {"cone beyond its base", cone(file, 0.6, 0.8, 1), P(4, 0, 2), true, P(3.04, 0, 2.72)},
      {"cone towards its apex", cone(file, 0.6, 0.8, 1), P(1, 0, -0.5), true,
       P(1 - 0.6 * 0.4, 0, -0.8 * 0.4)},
      {"cone opening the other way", cone(file, -0.6, 0.8, 1), P(4, 0, -2), true,
       P(3.04, 0, -2.72)},
      {"spline", ACIS::makeRecord(file, "spline-surface"), P(1, 2, 3), false, P()},
  };
  for (const Case& c : cases) {
    P got(-99, -99, -99);
    EXPECT_EQ(Surface::projectPoint(*c.surface, c.point, got), c.projects) << c.what;
    if (c.projects)
      EXPECT_LE((got - c.want).length(), 1e-9) << c.what << " gave " << got.x << " " << got.y
                                               << " " << got.z;
    else
      EXPECT_EQ(got, P(-99, -99, -99)) << c.what;
  }
}

TEST(AcisSurfaceQueries, CylindersFaceOutwardForAPositiveCosineAndInwardOtherwise) {
  File file;
  file.version = 700;
  struct Case {
    const char* what;
    double cosine, ratio;
    double normalX;  // of the unit normal where v = 0, at (1, 0, 0)
  };
  const Case cases[] = {
      {"cylinder", 1, 1, 1},
      {"inward cylinder", -1, 1, -1},
      {"elliptical cylinder", 1, 0.5, 1},
      {"inward elliptical cylinder", -1, 0.5, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::unique_ptr<KvGeSurface> surface =
        ACIS::surfaceOfRecord(*cone(file, 0, c.cosine, c.ratio));
    ASSERT_NE(surface, nullptr);
    KvArray<KvGeVector3d> derivatives;
    KvGeVector3d normal;
    const P at = surface->evalPoint(KvGePoint2d(0, 0), 1, derivatives, normal);
    EXPECT_LE((at - P(1, 0, 0)).length(), 1e-12);
    EXPECT_NEAR(normal.x, c.normalX, 1e-12);
  }
}

ACIS::Interval range(double lower, double upper) {
  ACIS::Interval i;
  i.lower = lower, i.upper = upper;
  i.boundedBelow = i.boundedAbove = true;
  return i;
}

// The analytic records as NURBS surfaces: every point of the patch lies on the record's own
// surface; a cone stops at its apex, where its sections shrink to a point.
TEST(AcisSurfaceQueries, AnalyticRecordsMakeTheirNurbsSurfaces) {
  const ACIS::Interval none;
  struct Case {
    const char* what;
    std::function<TableRecord*(File&)> make;
    ACIS::Interval u, v;
    bool made;
    double uLow, uHigh;  // the patch's u knots at its ends
    int32_t degreeU, degreeV;
    int32_t pole;  // the u pole bits of the cone's patch
  };
  const double cos30 = std::sqrt(0.75);
  const Case cases[] = {
      // Apex at u = 2: the range is stopped there, its upper row collapsed to the apex.
      {"a cone through its apex", [&](File& f) { return cone(f, -0.5, cos30, 1); }, range(-5, 5),
       none, true, -5, 2, 1, 2, KvGe::kPoleAtMax},
      // All of it beyond the apex: nothing is left.
      {"a cone beyond its apex", [&](File& f) { return cone(f, -0.5, cos30, 1); }, range(2, 7),
       none, false, 0, 0, 0, 0, 0},
      {"a cone below its apex", [&](File& f) { return cone(f, -0.5, cos30, 0.5); },
       range(-1, 1.5), none, true, -1, 1.5, 1, 2, KvGe::kNoPoles},
      {"a cone with its apex below", [&](File& f) { return cone(f, 0.5, cos30, 1); },
       range(-6, 1), none, true, -2, 1, 1, 2, KvGe::kPoleAtMin},
      {"a cylinder", [&](File& f) { return cone(f, 0, 1, 1); }, range(-3, 4), none, true, -3, 4, 1,
       2, KvGe::kNoPoles},
      {"an elliptical cylinder", [&](File& f) { return cone(f, 0, -1, 0.5); }, range(0, 4), none,
       true, 0, 4, 1, 2, KvGe::kNoPoles},
      {"a cone of unbounded u", [&](File& f) { return cone(f, -0.5, cos30, 1); }, none, none,
       false, 0, 0, 0, 0, 0},
      {"a cone of no height", [&](File& f) { return cone(f, 1, 1e-9, 0.5); }, range(-1, 1),
       range(0, 2), true, -1, 1, 1, 1, 0},
      {"a cone of no height, unbounded in v", [&](File& f) { return cone(f, 1, 1e-9, 0.5); },
       range(-1, 1), none, false, 0, 0, 0, 0, 0},
      {"a sphere", [&](File& f) { return sphere(f, 2); }, none, none, true, -std::numbers::pi / 2,
       std::numbers::pi / 2, 2, 2, 0},
      {"an inward sphere", [&](File& f) { return sphere(f, -2); }, none, none, true,
       -std::numbers::pi / 2, std::numbers::pi / 2, 2, 2, 0},
      {"a torus", [&](File& f) { return torus(f, 1); }, none, none, true, -std::numbers::pi,
       std::numbers::pi, 2, 2, 0},
      {"a plane", [&](File& f) { return plane(f, P(1, 2, 3), 0, 0, 1); }, range(-1, 2),
       range(0.5, 3), true, -1, 2, 1, 1, 0},
      {"a plane, unbounded in u", [&](File& f) { return plane(f, P(0, 0, 0), 0, 0, 1); }, none,
       range(0, 1), false, 0, 0, 0, 0, 0},
      {"a straight record", [&](File& f) { return ACIS::makeRecord(f, "straight-curve"); },
       range(0, 1), range(0, 1), false, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    File file;
    TableRecord* record = c.make(file);
    KvGeNurbSurface nurbs;
    ASSERT_EQ(ACIS::analyticNurbs(*record, c.u, c.v, nurbs), c.made);
    if (!c.made) continue;
    EXPECT_EQ(nurbs.degreeInU(), c.degreeU);
    EXPECT_EQ(nurbs.degreeInV(), c.degreeV);
    KvGeKnotSequence uKnots, vKnots;
    nurbs.getKnotsInU(uKnots);
    nurbs.getKnotsInV(vKnots);
    EXPECT_NEAR(uKnots[0], c.uLow, 1e-12);
    EXPECT_NEAR(uKnots[uKnots.length() - 1], c.uHigh, 1e-12);
    const std::unique_ptr<KvGeSurface> exact = ACIS::surfaceOfRecord(*record);
    ASSERT_NE(exact, nullptr);
    // How far a point stands off the record's surface. The cones of these records stand about
    // z through the origin with major radius 1 along x and u scale 1: the section at height z
    // is u = z / |cosine| along, of radii r and r times the ratio, r = 1 + sine u g.
    const auto offSurface = [&](const P& point) {
      if (record->recordClass() != ACIS::RecordClass::Surface ||
          std::string(record->schema().typeName) != "cone-surface" ||
          std::fabs(record->field(7).numbers[0]) <= 1e-8)
        return exact->closestPointTo(point).distanceTo(point);
      const double sine = record->field(6).numbers[0], cosine = record->field(7).numbers[0];
      const double ratio = record->field(4).numbers[0];
      const double u = point.z / std::fabs(cosine);
      const double r = 1 + sine * u * (cosine > 0 ? 1 : -1);
      return std::fabs(std::hypot(point.x, point.y / ratio) - std::fabs(r));
    };
    for (int i = 0; i <= 8; ++i)
      for (int j = 0; j <= 8; ++j) {
        const double u = uKnots[0] + (uKnots[uKnots.length() - 1] - uKnots[0]) * i / 8;
        const double v = vKnots[0] + (vKnots[vKnots.length() - 1] - vKnots[0]) * j / 8;
        const P point = nurbs.evalPoint(KvGePoint2d(u, v));
        EXPECT_NEAR(offSurface(point), 0.0, 1e-9)
            << u << " " << v;
        // A plane's patch is linear on the plane's own parameters.
        if (std::string(record->schema().typeName) == "plane-surface")
          EXPECT_LE(point.distanceTo(exact->evalPoint(KvGePoint2d(u, v))), 1e-12) << u << " " << v;
      }
    if (c.degreeU != 1 || c.degreeV != 2) continue;
    int32_t du, dv, propsU, propsV, nu, nv;
    KvArray<P> points;
    KvArray<double> weights;
    KvGeKnotSequence ku, kv;
    nurbs.getDefinition(du, dv, propsU, propsV, nu, nv, points, weights, ku, kv);
    EXPECT_EQ(nu, 2);
    EXPECT_EQ(propsU & (KvGe::kNoPoles | KvGe::kPoleAtMin | KvGe::kPoleAtMax), c.pole);
    // A row at the apex is the apex n times over.
    const P apex(0, 0, -cos30 / -0.5);
    for (int32_t j = 0; j < nv; ++j) {
      if (c.pole == KvGe::kPoleAtMax) EXPECT_TRUE(points[nv + j].isEqualTo(apex));
      if (c.pole == KvGe::kPoleAtMin) EXPECT_TRUE(points[j].isEqualTo(P(0, 0, -cos30 / 0.5)));
    }
  }
}

// A sphere's and a torus's NURBS form turns about the axis forward, and against it when the
// record's v is reversed: the v derivative runs the way the axis turns, or the other way.
TEST(AcisSurfaceQueries, AReversedVTurnsTheNurbsFormAgainstTheAxis) {
  for (const bool reversed : {false, true}) {
    for (const bool isSphere : {true, false}) {
      SCOPED_TRACE(std::string(isSphere ? "sphere" : "torus") + (reversed ? ", reversed" : ""));
      File file;
      TableRecord* record = isSphere ? sphere(file, 2) : torus(file, 1);
      record->field(isSphere ? 5 : 6).logical = reversed;
      KvGeNurbSurface nurbs;
      ASSERT_TRUE(ACIS::analyticNurbs(*record, ACIS::Interval(), ACIS::Interval(), nurbs));
      const P centre = isSphere ? P(1, 1, 1) : P(0, 0, 0);
      const KvGeVector3d axis(0, 0, 1);
      KvGeParamInterval u, v;
      nurbs.getEnvelope(u, v);
      for (const double at : {0.2, 0.45, 0.7}) {
        const KvGePoint2d uv(u.lowerBound + (u.upperBound - u.lowerBound) * 0.4,
                             v.lowerBound + (v.upperBound - v.lowerBound) * at);
        KvArray<KvGeVector3d> d;
        KvGeVector3d normal;
        const P p = nurbs.evalPoint(uv, 1, d, normal);
        ASSERT_EQ(d.length(), 2);
        const double turn = axis.cross(p - centre).dotProduct(d[1]);
        EXPECT_GT(reversed ? -turn : turn, 1e-6) << at;
      }
    }
  }
}

// A cone record's u runs along its generators in units of its u scale, negated when reversed:
// the section at u has its centre |cosine| u s along the axis and radius major + sine u s
// (the sine's sign turned for a negative cosine).
TEST(AcisSurfaceQueries, AConesURunsInUnitsOfItsScale) {
  struct Case {
    const char* what;
    double sine, cosine, ratio, scale;
    bool reversed;
  } cases[] = {
      {"a cylinder of its major radius", 0, 1, 1, 1, false},
      {"a cylinder of twice it", 0, 1, 1, 2, false},
      {"a reversed cylinder", 0, 1, 1, 2, true},
      {"an elliptical cylinder", 0, 1, 0.5, 3, false},
      {"a cone", 0.6, 0.8, 1, 2, false},
      {"a reversed cone", 0.6, 0.8, 1, 0.5, true},
      {"an elliptical cone", 0.6, 0.8, 0.5, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    File file;
    TableRecord* record = cone(file, c.sine, c.cosine, c.ratio);
    record->field(8).numbers[0] = c.scale;
    record->field(9).logical = c.reversed;
    const std::unique_ptr<KvGeSurface> surface = ACIS::surfaceOfRecord(*record);
    ASSERT_NE(surface, nullptr);
    const double s = c.reversed ? -c.scale : c.scale;
    for (const double u : {-0.5, 0.0, 1.0})
      for (const double v : {0.0, 1.0, 2.5}) {
        const double radius = 1 + c.sine * u * s * (c.cosine > 0 ? 1 : -1);
        const P want(radius * std::cos(v), radius * c.ratio * std::sin(v),
                     std::fabs(c.cosine) * u * s);
        EXPECT_LE(surface->evalPoint(KvGePoint2d(u, v)).distanceTo(want), 1e-9)
            << "u " << u << " v " << v;
      }
  }
}

}  // namespace acissurfacequeriestest
