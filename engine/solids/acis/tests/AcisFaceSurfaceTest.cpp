// The library surface of a face: planes bounded to the box their boundary covers, cylinders to
// their boundary's axial range, other surfaces whole; the box estimated once and kept, never
// written, and estimated again after a read.
#include "AcisFaceSurface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "AcisFile.h"
#include "AcisTestFiles.h"
#include "AcisTopologyBuilder.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeSurface.h"
#include "KvGeVector3d.h"
#include "KvArray.h"

namespace acisfacesurfacetest {

using ACIS::File;
using ACIS::TableRecord;
namespace field = ACIS::field;
using P = KvGePoint3d;

constexpr double kPi = std::numbers::pi;

void set3(double* v, double x, double y, double z) { v[0] = x, v[1] = y, v[2] = z; }

TableRecord* circle(File& file, const P& centre, double radius) {
  TableRecord* c = ACIS::makeRecord(file, "ellipse-curve");
  set3(c->field(1).numbers, centre.x, centre.y, centre.z);
  set3(c->field(2).numbers, 0, 0, 1);
  set3(c->field(3).numbers, radius, 0, 0);
  c->field(4).numbers[0] = 1;
  return c;
}

// A loop of one closed edge on a circle in a plane z = const.
TableRecord* circleLoop(File& file, const P& centre, double radius) {
  TableRecord* vertex = ACIS::makeVertexAt(file, P(centre.x + radius, centre.y, centre.z));
  TableRecord* edge = ACIS::makeEdge(file, circle(file, centre, radius), vertex, vertex, false);
  return ACIS::makeLoop(file, {ACIS::makeCoedge(file, edge, false)});
}

TableRecord* straight(File& file, const P& from, const P& to) {
  TableRecord* s = ACIS::makeRecord(file, "straight-curve");
  set3(s->field(1).numbers, from.x, from.y, from.z);
  set3(s->field(2).numbers, to.x - from.x, to.y - from.y, to.z - from.z);
  return s;
}

TableRecord* polygonLoop(File& file, const std::vector<P>& corners) {
  std::vector<TableRecord*> vertices, coedges;
  for (const P& p : corners)
    vertices.push_back(ACIS::makeVertexAt(file, p));
  for (size_t i = 0; i < corners.size(); ++i) {
    const size_t j = (i + 1) % corners.size();
    TableRecord* edge = ACIS::makeEdge(file, straight(file, corners[i], corners[j]), vertices[i],
                                       vertices[j], false);
    coedges.push_back(ACIS::makeCoedge(file, edge, false));
  }
  TableRecord* loop = ACIS::makeLoop(file, coedges);
  return loop;
}

TableRecord* plane(File& file, double ux, double uy, bool reverseV) {
  TableRecord* s = ACIS::makeRecord(file, "plane-surface");
  set3(s->field(2).numbers, 0, 0, 1);
  set3(s->field(3).numbers, ux, uy, 0);
  s->field(4).logical = reverseV;
  return s;
}

struct PlaneCase {
  const char* what;
  std::function<TableRecord*(File&)> loop;
  double ux, uy;
  bool reverseV;
  double uLow, uHigh, vLow, vHigh;
};

// u along x and v = z x u along y unless turned or reversed.
const PlaneCase kPlanes[] = {
    {"circle", [](File& f) { return circleLoop(f, P(1, 1, 0), 2); }, 1, 0, false, -1.01, 3.01,
     -1.01, 3.01},
    {"circle, v reversed", [](File& f) { return circleLoop(f, P(1, 1, 0), 2); }, 1, 0, true, -1.01,
     3.01, -3.01, 1.01},
    // u along y, v = z x y = -x.
    {"triangle of segments, u along y",
     [](File& f) {
       return polygonLoop(f, {P(0, 0, 0), P(4, 0, 0), P(0, 3, 0)});
     },
     0, 1, false, -0.01, 3.01, -4.01, 0.01},
};

TableRecord* firstFace(File& file) {
  for (int32_t i = 0; i < file.recordCount(); ++i)
    if (file.recordAt(i)->isA(ACIS::RecordClass::Face))
      return dynamic_cast<TableRecord*>(file.recordAt(i));
  return nullptr;
}

void expectRange(const KvGeParamInterval& got, double low, double high, const std::string& what) {
  ASSERT_TRUE(got.isBounded()) << what;
  EXPECT_NEAR(got.lowerBound, low, 1e-9) << what;
  EXPECT_NEAR(got.upperBound, high, 1e-9) << what;
}

TEST(AcisFaceSurface, PlaneFacesAreBoundedToTheBoxTheirBoundaryCovers) {
  for (const PlaneCase& c : kPlanes) {
    File file;
    file.version = 700;
    TableRecord* face = ACIS::makeFace(file, c.loop(file), plane(file, c.ux, c.uy, c.reverseV));
    ACIS::Interval u, v;
    ASSERT_TRUE(ACIS::faceParameterBox(*face, u, v)) << c.what;
    EXPECT_NEAR(u.lower, c.uLow, 1e-9) << c.what;
    EXPECT_NEAR(u.upper, c.uHigh, 1e-9) << c.what;
    EXPECT_NEAR(v.lower, c.vLow, 1e-9) << c.what;
    EXPECT_NEAR(v.upper, c.vHigh, 1e-9) << c.what;

    // The surface handed out is the plane over that box, on the record's parameters.
    const std::unique_ptr<KvGeSurface> surface = ACIS::makeFaceGeSurface(*face);
    ASSERT_NE(surface, nullptr) << c.what;
    KvGeParamInterval su, sv;
    surface->getEnvelope(su, sv);
    expectRange(su, c.uLow, c.uHigh, std::string(c.what) + " u");
    expectRange(sv, c.vLow, c.vHigh, std::string(c.what) + " v");
    const double vSign = c.reverseV ? -1 : 1;
    KvGeNurbSurface nurbs;
    ASSERT_TRUE(ACIS::fillFaceGeSurface(*face, nurbs)) << c.what;
    // The plane's own patch through the box's corners, not a fit.
    EXPECT_EQ(nurbs.degreeInU(), 1) << c.what;
    EXPECT_EQ(nurbs.degreeInV(), 1) << c.what;
    EXPECT_EQ(nurbs.numControlPointsInU(), 2) << c.what;
    EXPECT_EQ(nurbs.numControlPointsInV(), 2) << c.what;
    KvGeParamInterval nu, nv;
    nurbs.getEnvelope(nu, nv);
    expectRange(nu, c.uLow, c.uHigh, std::string(c.what) + " NURBS u");
    expectRange(nv, c.vLow, c.vHigh, std::string(c.what) + " NURBS v");
    for (double fu : {0.0, 0.3, 1.0})
      for (double fv : {0.0, 0.6, 1.0}) {
        const double pu = c.uLow + (c.uHigh - c.uLow) * fu, pv = c.vLow + (c.vHigh - c.vLow) * fv;
        // u along (ux, uy), v along z x u = (-uy, ux), turned for reverse_v.
        const P want(pu * c.ux - vSign * pv * c.uy, pu * c.uy + vSign * pv * c.ux, 0);
        EXPECT_NEAR((surface->evalPoint(KvGePoint2d(pu, pv)) - want).length(), 0, 1e-9)
            << c.what << " at " << pu << ", " << pv;
        EXPECT_NEAR((nurbs.evalPoint(KvGePoint2d(pu, pv)) - want).length(), 0, 1e-12)
            << c.what << " NURBS at " << pu << ", " << pv;
        // The normal stays the record's (0, 0, 1) whichever way v runs, so that a face's sense
        // means the same on every plane; a reversed v makes the parameters left-handed.
        KvArray<KvGeVector3d> derivatives;
        KvGeVector3d normal;
        surface->evalPoint(KvGePoint2d(pu, pv), 1, derivatives, normal);
        EXPECT_NEAR((normal - KvGeVector3d(0, 0, 1)).length(), 0, 1e-12) << c.what;
      }
    EXPECT_EQ(surface->isLeftHanded(), c.reverseV) << c.what;
  }
}

TEST(AcisFaceSurface, TheBoxIsKeptUntilAReadWhichEstimatesItAgain) {
  File file;
  file.version = 700;
  TableRecord* loop = circleLoop(file, P(1, 1, 0), 2);
  TableRecord* face = ACIS::makeFace(file, loop, plane(file, 1, 0, false));
  ACIS::Interval u, v;
  ASSERT_TRUE(ACIS::faceParameterBox(*face, u, v));
  // The circle moves to (10, 10): the face keeps the box it has.
  auto* edge = dynamic_cast<TableRecord*>(
      ACIS::linkOf(ACIS::linkOf(loop, field::kLoopCoedge), field::kCoedgeEdge));
  auto* curve = dynamic_cast<TableRecord*>(ACIS::linkOf(edge, field::kEdgeCurve));
  auto* vertex = dynamic_cast<TableRecord*>(ACIS::linkOf(edge, field::kEdgeStart));
  set3(curve->field(1).numbers, 10, 10, 0);
  set3(dynamic_cast<TableRecord*>(ACIS::linkOf(vertex, field::kVertexPoint))->field(0).numbers, 12,
       10, 0);
  ACIS::Interval again, againV;
  ASSERT_TRUE(ACIS::faceParameterBox(*face, again, againV));
  EXPECT_EQ(again.lower, u.lower);
  EXPECT_EQ(againV.upper, v.upper);
  // The write holds no box: what reads back estimates it from the moved circle.
  const std::string text = acistestfiles::write(file, 700);
  File back;
  ASSERT_TRUE(acistestfiles::read(back, text)) << text;
  EXPECT_EQ(acistestfiles::write(back, 700), text);
  TableRecord* readFace = firstFace(back);
  ASSERT_NE(readFace, nullptr);
  ASSERT_TRUE(ACIS::faceParameterBox(*readFace, u, v));
  EXPECT_NEAR(u.lower, 7.99, 1e-9);
  EXPECT_NEAR(u.upper, 12.01, 1e-9);
  EXPECT_NEAR(v.lower, 7.99, 1e-9);
  EXPECT_NEAR(v.upper, 12.01, 1e-9);
}

TEST(AcisFaceSurface, CylinderFacesTakeTheAxialRangeAndSpheresStayWhole) {
  File file;
  file.version = 700;
  // A cylinder of radius 1 about z (u scale 1, so u is the height) between circles at z = -1
  // and z = 3.
  TableRecord* cylinder = ACIS::makeRecord(file, "cone-surface");
  set3(cylinder->field(2).numbers, 0, 0, 1);
  set3(cylinder->field(3).numbers, 1, 0, 0);
  cylinder->field(4).numbers[0] = 1;
  cylinder->field(7).numbers[0] = 1;  // cosine
  cylinder->field(8).numbers[0] = 1;  // u scale
  TableRecord* bottom = circleLoop(file, P(0, 0, -1), 1);
  ACIS::appendLoop(*bottom, *circleLoop(file, P(0, 0, 3), 1));
  TableRecord* face = ACIS::makeFace(file, bottom, cylinder);
  ACIS::Interval u, v;
  ASSERT_TRUE(ACIS::faceParameterBox(*face, u, v));
  EXPECT_NEAR(u.lower, -1.01, 1e-9);
  EXPECT_NEAR(u.upper, 3.01, 1e-9);
  EXPECT_FALSE(v.boundedBelow || v.boundedAbove);
  const std::unique_ptr<KvGeSurface> surface = ACIS::makeFaceGeSurface(*face);
  ASSERT_NE(surface, nullptr);
  KvGeParamInterval su, sv;
  surface->getEnvelope(su, sv);
  expectRange(su, -1.01, 3.01, "cylinder u");
  EXPECT_NEAR(surface->evalPoint(KvGePoint2d(3.01, 0)).z, 3.01, 1e-9);
  EXPECT_NEAR(surface->evalPoint(KvGePoint2d(-1.01, kPi / 2)).z, -1.01, 1e-9);

  // A sphere face has no box; its surface is the whole sphere.
  TableRecord* sphere = ACIS::makeRecord(file, "sphere-surface");
  sphere->field(2).numbers[0] = 2;
  set3(sphere->field(3).numbers, 1, 0, 0);
  set3(sphere->field(4).numbers, 0, 0, 1);
  TableRecord* round = ACIS::makeFace(file, circleLoop(file, P(0, 0, 0), 2), sphere);
  EXPECT_FALSE(ACIS::faceParameterBox(*round, u, v));
  const std::unique_ptr<KvGeSurface> whole = ACIS::makeFaceGeSurface(*round);
  ASSERT_NE(whole, nullptr);
  whole->getEnvelope(su, sv);
  expectRange(su, -kPi / 2, kPi / 2, "sphere u");
  expectRange(sv, -kPi, kPi, "sphere v");

  // A face without surface refuses.
  TableRecord* bare = ACIS::makeRecord(file, "face");
  try {
    ACIS::makeFaceGeSurface(*bare);
    ADD_FAILURE() << "a face without surface gave one";
  } catch (const ACIS::ABException& e) {
    EXPECT_EQ(e.code(), 6);
  }
}

// An ellipse about z at height z: major axis (major, 0, 0), minor radius major x ratio along y.
TableRecord* ellipseLoop(File& file, double z, double major, double ratio) {
  TableRecord* c = ACIS::makeRecord(file, "ellipse-curve");
  set3(c->field(1).numbers, 0, 0, z);
  set3(c->field(2).numbers, 0, 0, 1);
  set3(c->field(3).numbers, major, 0, 0);
  c->field(4).numbers[0] = ratio;
  TableRecord* vertex = ACIS::makeVertexAt(file, P(major, 0, z));
  TableRecord* edge = ACIS::makeEdge(file, c, vertex, vertex, false);
  return ACIS::makeLoop(file, {ACIS::makeCoedge(file, edge, false)});
}

TEST(AcisFaceSurface, EllipticalCylindersAndConesTakeTheAxialRangeOfTheirRims) {
  struct Case {
    const char* what;
    double sine, cosine, scale;
    // The rims: at u = 0 the base ellipse of radii 2 and 1, at u = top the section there.
    double topZ, topMajor;
    double top;
  };
  // On the cone of sine 0.6 and cosine 0.8 with u scale 2, u = 1 lies 0.8 x 2 up the axis,
  // where the radius has grown by 0.6 x 2.
  const Case cases[] = {
      {"elliptical cylinder", 0, 1, 1, 3, 2, 3},
      {"elliptical cone", 0.6, 0.8, 2, 1.6, 3.2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    File file;
    file.version = 700;
    TableRecord* cone = ACIS::makeRecord(file, "cone-surface");
    set3(cone->field(2).numbers, 0, 0, 1);
    set3(cone->field(3).numbers, 2, 0, 0);
    cone->field(4).numbers[0] = 0.5;
    cone->field(6).numbers[0] = c.sine;
    cone->field(7).numbers[0] = c.cosine;
    cone->field(8).numbers[0] = c.scale;
    TableRecord* loops = ellipseLoop(file, 0, 2, 0.5);
    ACIS::appendLoop(*loops, *ellipseLoop(file, c.topZ, c.topMajor, 0.5));
    TableRecord* face = ACIS::makeFace(file, loops, cone);
    ACIS::Interval u, v;
    ASSERT_TRUE(ACIS::faceParameterBox(*face, u, v));
    // The box holds the rims with a small margin.
    EXPECT_LE(u.lower, 0.0);
    EXPECT_GE(u.lower, -0.05 * c.top);
    EXPECT_GE(u.upper, c.top);
    EXPECT_LE(u.upper, 1.05 * c.top);
    EXPECT_FALSE(v.boundedBelow || v.boundedAbove);
    const std::unique_ptr<KvGeSurface> surface = ACIS::makeFaceGeSurface(*face);
    ASSERT_NE(surface, nullptr);
    KvGeParamInterval su, sv;
    surface->getEnvelope(su, sv);
    expectRange(su, u.lower, u.upper, "surface u");
    // The surface meets both rims where the records put them.
    EXPECT_LE((surface->evalPoint(KvGePoint2d(0, 0)) - P(2, 0, 0)).length(), 1e-9);
    EXPECT_LE((surface->evalPoint(KvGePoint2d(0, kPi / 2)) - P(0, 1, 0)).length(), 1e-9);
    EXPECT_LE((surface->evalPoint(KvGePoint2d(c.top, 0)) - P(c.topMajor, 0, c.topZ)).length(), 1e-9);
    EXPECT_LE((surface->evalPoint(KvGePoint2d(c.top, kPi / 2)) - P(0, c.topMajor / 2, c.topZ))
                  .length(),
              1e-9);
    // The face's NURBS form is the cone's own over that u range: straight along the axis, a
    // full turn of its sections across, on the surface's parameters at the quarter turns.
    KvGeNurbSurface nurbs;
    ASSERT_TRUE(ACIS::fillFaceGeSurface(*face, nurbs));
    EXPECT_EQ(nurbs.degreeInU(), 1);
    EXPECT_EQ(nurbs.numControlPointsInU(), 2);
    // Exact sections: four rational quadratic quarters, not a fit.
    EXPECT_EQ(nurbs.degreeInV(), 2);
    EXPECT_TRUE(nurbs.isRationalInV());
    EXPECT_EQ(nurbs.numControlPointsInV(), 9);
    KvGeParamInterval nu, nv;
    nurbs.getEnvelope(nu, nv);
    expectRange(nu, u.lower, u.upper, "NURBS u");
    expectRange(nv, -kPi, kPi, "NURBS v");
    for (const double pu : {u.lower, 0.0, c.top, u.upper})
      for (const double pv : {-kPi, -kPi / 2, 0.0, kPi / 2, kPi})
        EXPECT_LE((nurbs.evalPoint(KvGePoint2d(pu, pv)) - surface->evalPoint(KvGePoint2d(pu, pv)))
                      .length(),
                  1e-9)
            << pu << " " << pv;
  }
}

// A face that runs up to its cone's apex: the box the rims give, with its margin, reaches past
// the apex, where the radius would turn negative; the face's NURBS form, the cone's exact one,
// stops at the apex.
TEST(AcisFaceSurface, AConeFacesNurbsFormStopsAtTheApex) {
  File file;
  file.version = 700;
  // Radii 2 and 1 at u = 0, shrinking by 0.6 x 2 a unit of u: the apex at u = 5 / 3, z = 8 / 3.
  TableRecord* cone = ACIS::makeRecord(file, "cone-surface");
  set3(cone->field(2).numbers, 0, 0, 1);
  set3(cone->field(3).numbers, 2, 0, 0);
  cone->field(4).numbers[0] = 0.5;
  cone->field(6).numbers[0] = -0.6;
  cone->field(7).numbers[0] = 0.8;
  cone->field(8).numbers[0] = 2;
  const double top = 1.66, apex = 5.0 / 3.0;
  TableRecord* loops = ellipseLoop(file, 0, 2, 0.5);
  ACIS::appendLoop(*loops, *ellipseLoop(file, 0.8 * top * 2, 2 - 0.6 * top * 2, 0.5));
  TableRecord* face = ACIS::makeFace(file, loops, cone);
  ACIS::Interval u, v;
  ASSERT_TRUE(ACIS::faceParameterBox(*face, u, v));
  ASSERT_GT(u.upper, apex);
  KvGeNurbSurface nurbs;
  ASSERT_TRUE(ACIS::fillFaceGeSurface(*face, nurbs));
  KvGeParamInterval nu, nv;
  nurbs.getEnvelope(nu, nv);
  expectRange(nu, u.lower, apex, "NURBS u");
  EXPECT_EQ(nurbs.degreeInV(), 2);
  EXPECT_EQ(nurbs.numControlPointsInV(), 9);
  for (const double pv : {-kPi, -1.0, 0.0, 2.0})
    EXPECT_LE((nurbs.evalPoint(KvGePoint2d(apex, pv)) - P(0, 0, 8.0 / 3.0)).length(), 1e-9) << pv;
  const std::unique_ptr<KvGeSurface> surface = ACIS::makeFaceGeSurface(*face);
  ASSERT_NE(surface, nullptr);
  for (const double pu : {u.lower, 0.0, top})
    for (const double pv : {-kPi, -kPi / 2, 0.0, kPi / 2})
      EXPECT_LE(
          (nurbs.evalPoint(KvGePoint2d(pu, pv)) - surface->evalPoint(KvGePoint2d(pu, pv))).length(),
          1e-9)
          << pu << " " << pv;
}

}  // namespace acisfacesurfacetest

namespace acisfacesurfacetest {

// Sphere and torus faces hand out their records' own exact forms, the profile circle revolved a
// full turn, whatever their boundary: rational quadratic both ways, every point on the surface.
TEST(AcisFaceSurface, SphereAndTorusFacesHandOutTheirExactNurbsForms) {
  struct Case {
    const char* what;
    std::function<TableRecord*(File&)> surface;
    std::function<double(const P&)> offSurface;
  };
  const Case cases[] = {
      {"sphere of radius 2 about (1, 1, 1)",
       [](File& f) {
         TableRecord* s = ACIS::makeRecord(f, "sphere-surface");
         set3(s->field(1).numbers, 1, 1, 1);
         s->field(2).numbers[0] = 2;
         set3(s->field(3).numbers, 1, 0, 0);
         set3(s->field(4).numbers, 0, 0, 1);
         return s;
       },
       [](const P& p) { return std::fabs(p.distanceTo(P(1, 1, 1)) - 2); }},
      {"torus of radii 5 and 1 about z",
       [](File& f) {
         TableRecord* t = ACIS::makeRecord(f, "torus-surface");
         set3(t->field(2).numbers, 0, 0, 1);
         t->field(3).numbers[0] = 5;
         t->field(4).numbers[0] = 1;
         set3(t->field(5).numbers, 1, 0, 0);
         return t;
       },
       [](const P& p) { return std::fabs(std::hypot(std::hypot(p.x, p.y) - 5, p.z) - 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    File file;
    file.version = 700;
    TableRecord* face = ACIS::makeFace(file, circleLoop(file, P(0, 0, 1), 1), c.surface(file));
    KvGeNurbSurface nurbs;
    ASSERT_TRUE(ACIS::fillFaceGeSurface(*face, nurbs));
    EXPECT_EQ(nurbs.degreeInU(), 2);
    EXPECT_EQ(nurbs.degreeInV(), 2);
    EXPECT_TRUE(nurbs.isRationalInU());
    EXPECT_TRUE(nurbs.isRationalInV());
    EXPECT_EQ(nurbs.numControlPointsInV(), 9);
    KvGeParamInterval nu, nv;
    nurbs.getEnvelope(nu, nv);
    ASSERT_TRUE(nu.isBounded() && nv.isBounded());
    for (int i = 0; i <= 12; ++i)
      for (int j = 0; j <= 12; ++j) {
        const double pu = nu.lowerBound + (nu.upperBound - nu.lowerBound) * i / 12;
        const double pv = nv.lowerBound + (nv.upperBound - nv.lowerBound) * j / 12;
        EXPECT_LE(c.offSurface(nurbs.evalPoint(KvGePoint2d(pu, pv))), 1e-9) << pu << " " << pv;
      }
  }
}

}  // namespace acisfacesurfacetest
