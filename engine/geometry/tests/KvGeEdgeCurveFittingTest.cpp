#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCurveOnSurface.h"
#include "KvGeCurveTestSupport.h"
#include "KvGeCylinder.h"
#include "KvGeEdgeCurveClassification.h"
#include "KvGeEdgeCurveData.h"
#include "KvGeEdgeCurveFitting.h"
#include "KvGeEdgeVertex.h"
#include "KvGeEllipArc3d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbCurve2d.h"
#include "KvGePlane.h"
#include "KvGeSphere.h"
#include "KvGeTolerance.h"

namespace {

using FitP = KvGePoint3d;
using FitV = KvGeVector3d;
using FitP2 = KvGePoint2d;
using FitType = KvGeEdgeCurveType;
using FitFlags = KvGeEdgeCurveFlags;
constexpr double kFitPi = std::numbers::pi;

KvGeEdgeVertexData fitVertex(const FitP& p) {
  KvGeEdgeVertexData v;
  v.init();
  v.setPoint(p);
  v.setClassification(KvGeEdgeVertexData::kExact, 0.0);
  return v;
}

FitP fitExactPoint(const KvGeEdgeCurveData& r, double t) {
  KvGeVector3d out[1];
  r.evaluate(t, 0, out);
  return FitP::kOrigin + out[0];
}

// The floor z = 0 (parameters x, y) and the wall y = 0 (parameters x, z) meeting along the x
// axis; the edge's curves run from x = 0 to x = 1.
struct FitPlanes {
  KvGePlane floor{FitP(0, 0, 0), FitV(1, 0, 0), FitV(0, 1, 0)};
  KvGePlane wall{FitP(0, 0, 0), FitV(1, 0, 0), FitV(0, 0, 1)};
  KvGeLineSeg3d axis{FitP(0, 0, 0), FitP(1, 0, 0)};
  KvGeLineSeg2d onFloor{FitP2(0, 0), FitP2(1, 0)};
  KvGeLineSeg2d onWall{FitP2(0, 0), FitP2(1, 0)};
  KvGeCurve3dOwner owner3d;
  KvGeCurve2dOwner ownerUv;

  KvGeEdgeCurveData exactEdge() {
    KvGeEdgeCurveData r;
    r.setCurve3d(&axis, 0.0, 1.0);
    r.setFaceLink(0, KvGeEdgeFaceLink{&floor, &onFloor, 0.0, 1.0, false});
    r.setFaceLink(1, KvGeEdgeFaceLink{&wall, &onWall, 0.0, 1.0, false});
    r.setClassification(FitType::kExact, 0, 0.0);
    return r;
  }
};

TEST(KvGeEdgeCurveFitting, ExactEdgeIsTrimmedAndExtendedToItsVertices) {
  FitPlanes f;
  KvGeEdgeCurveData r = f.exactEdge();
  const KvGeEdgeVertexData start = fitVertex(FitP(0.2, 0, 0));
  const KvGeEdgeVertexData end = fitVertex(FitP(1.5, 0, 0));
  ASSERT_TRUE(
      kvgeFitEdgeCurveToVertices(r, 1e-6, nullptr, false, &start, &end, &f.owner3d, &f.ownerUv));
  EXPECT_LT(fitExactPoint(r, r.lower).distanceTo(start.point), 1e-9);
  EXPECT_LT(fitExactPoint(r, r.upper).distanceTo(end.point), 1e-9);
  // The segment ended at x = 1: the new 3D curve is the caller's, and so are both UV curves.
  ASSERT_EQ(f.owner3d.size(), 1u);
  EXPECT_EQ(r.curve3d, f.owner3d[0].get());
  EXPECT_LT(r.curve3d->evalPoint(r.upper).distanceTo(end.point), 1e-9);
  ASSERT_EQ(f.ownerUv.size(), 2u);
  const KvGeSurface* surfaces[2] = {&f.floor, &f.wall};
  for (int k = 0; k < 2; ++k) {
    const KvGeEdgeFaceLink& link = r.links[k];
    EXPECT_TRUE(link.uvCurve == f.ownerUv[0].get() || link.uvCurve == f.ownerUv[1].get());
    EXPECT_LT(surfaces[k]->evalPoint(link.uvCurve->evalPoint(link.lower)).distanceTo(start.point),
              1e-9);
    EXPECT_LT(surfaces[k]->evalPoint(link.uvCurve->evalPoint(link.upper)).distanceTo(end.point),
              1e-9);
    KvGeParamInterval own;
    link.uvCurve->getInterval(own);
    EXPECT_LE(own.lowerBound, link.lower + 1e-12);
    EXPECT_GE(own.upperBound, link.upper - 1e-12);
  }
  KvGeParamInterval covered;
  r.curve3d->getInterval(covered);
  EXPECT_GE(covered.upperBound, r.upper - 1e-12);
}

// Vertices that need nothing, or that would move an end too far, leave the record as it was.
TEST(KvGeEdgeCurveFitting, EdgesThatNeedOrAllowNoFittingStayUnchanged) {
  struct Case {
    const char* name;
    FitP start, end;
    int32_t type;
    double tolerance, x;
    bool result;
  };
  const Case cases[] = {
      {"vertices within half the tolerance", FitP(0, 0, 4e-7), FitP(1, 0, 0), FitType::kExact, 0.0,
       1e-6, true},
      {"start would pass the middle", FitP(0.8, 0, 0), FitP(1.5, 0, 0), FitType::kExact, 0.0, 1e-6,
       true},
      {"tolerant beyond the fitting tolerance", FitP(0.2, 0, 0), FitP(1.5, 0, 0),
       FitType::kTolerant, 1e-3, 1e-6, false},
      {"unknown type", FitP(0.2, 0, 0), FitP(1.5, 0, 0), FitType::kUnknown, 0.0, 1e-6, false},
      {"fitting tolerance below 1e-11", FitP(0.2, 0, 0), FitP(1.5, 0, 0), FitType::kExact, 0.0,
       1e-12, false},
      {"vertex far beyond any drawing", FitP(0.2, 0, 0), FitP(1e300, 0, 0), FitType::kExact, 0.0,
       1e-6, false},
      {"vertex not a number", FitP(std::nan(""), 0, 0), FitP(1.5, 0, 0), FitType::kExact, 0.0, 1e-6,
       false},
      {"fitting tolerance not a number", FitP(0.2, 0, 0), FitP(1.5, 0, 0), FitType::kExact, 0.0,
       std::nan(""), false},
  };
  for (const Case& c : cases) {
    FitPlanes f;
    KvGeEdgeCurveData r = f.exactEdge();
    r.setClassification(c.type, 0, c.tolerance);
    const KvGeEdgeVertexData start = fitVertex(c.start);
    const KvGeEdgeVertexData end = fitVertex(c.end);
    EXPECT_EQ(
        kvgeFitEdgeCurveToVertices(r, c.x, nullptr, false, &start, &end, &f.owner3d, &f.ownerUv),
        c.result)
        << c.name;
    EXPECT_EQ(r.curve3d, &f.axis) << c.name;
    EXPECT_EQ(r.lower, 0.0) << c.name;
    EXPECT_EQ(r.upper, 1.0) << c.name;
    EXPECT_EQ(r.links[0].uvCurve, &f.onFloor) << c.name;
    EXPECT_EQ(r.links[1].upper, 1.0) << c.name;
    EXPECT_TRUE(f.owner3d.empty() && f.ownerUv.empty()) << c.name;
  }
  // A tolerant edge within the fitting tolerance keeps its curves even for a new domain.
  {
    FitPlanes f;
    KvGeEdgeCurveData r = f.exactEdge();
    r.setClassification(FitType::kTolerant, 0, 1e-7);
    const KvGeRange domain{0.1, 0.9};
    EXPECT_TRUE(kvgeFitEdgeCurveToVertices(r, 1e-6, &domain, false, nullptr, nullptr, &f.owner3d,
                                           &f.ownerUv));
    EXPECT_EQ(r.curve3d, &f.axis);
    EXPECT_EQ(r.lower, 0.0);
    EXPECT_EQ(r.upper, 1.0);
    EXPECT_TRUE(f.owner3d.empty() && f.ownerUv.empty());
  }
  // An exact edge whose ends must move has nowhere to keep its new curves without both owners.
  for (const int missing : {0, 1}) {
    FitPlanes f;
    KvGeEdgeCurveData r = f.exactEdge();
    const KvGeEdgeVertexData start = fitVertex(FitP(0.2, 0, 0));
    const KvGeEdgeVertexData end = fitVertex(FitP(1.5, 0, 0));
    EXPECT_FALSE(kvgeFitEdgeCurveToVertices(r, 1e-6, nullptr, false, &start, &end,
                                            missing == 0 ? nullptr : &f.owner3d,
                                            missing == 1 ? nullptr : &f.ownerUv))
        << missing;
    EXPECT_EQ(r.curve3d, &f.axis) << missing;
    EXPECT_EQ(r.upper, 1.0) << missing;
  }
}

TEST(KvGeEdgeCurveFitting, OnSurfaceEdgeGetsANewCurveThroughItsVertices) {
  FitPlanes f;
  KvGeEdgeCurveData r;
  r.setCurve3d(&f.axis, 0.0, 1.0);
  r.setFaceLink(0, KvGeEdgeFaceLink{&f.floor, &f.onFloor, 0.0, 1.0, false});
  r.setClassification(FitType::kOnSurface, FitFlags::kClosed | FitFlags::kSingularityAtEnd, 1e-7);
  const KvGeEdgeVertexData start = fitVertex(FitP(0, 0, 0));
  const KvGeEdgeVertexData end = fitVertex(FitP(1.5, 0, 0));
  ASSERT_TRUE(
      kvgeFitEdgeCurveToVertices(r, 1e-6, nullptr, true, &start, &end, &f.owner3d, &f.ownerUv));
  ASSERT_EQ(f.owner3d.size(), 1u);
  EXPECT_EQ(r.curve3d, f.owner3d[0].get());
  EXPECT_NE(r.curve3d, &f.axis);
  EXPECT_LT(r.curve3d->evalPoint(r.lower).distanceTo(start.point), 1e-9);
  EXPECT_LT(r.curve3d->evalPoint(r.upper).distanceTo(end.point), 1e-9);
  EXPECT_LT(r.curve3d->evalPoint(0.5 * (r.lower + r.upper)).distanceTo(FitP(0.75, 0, 0)), 1e-9);
  EXPECT_EQ(r.tolerance, 1e-6);
  // The option keeps only the closed flag.
  EXPECT_EQ(r.flags, FitFlags::kClosed);
  EXPECT_EQ(r.type, FitType::kOnSurface);
}

// The floor against the unit sphere: the equator. The edge's curves run over angles 0 to 1; the
// vertices stand at angles -0.1 and 1.2.
TEST(KvGeEdgeCurveFitting, IntersectionEdgeIsTracedAnewBetweenItsVertices) {
  const KvGePlane floor(FitP(0, 0, 0), FitV(1, 0, 0), FitV(0, 1, 0));
  const KvGeSphere sphere(1.0, FitP(0, 0, 0), FitV(0, 0, 1), FitV(1, 0, 0), -kFitPi / 2, kFitPi / 2,
                          -kFitPi, kFitPi);
  // The sphere's parameters as this test uses them: (latitude, longitude).
  ASSERT_LT(sphere.evalPoint(FitP2(0, 1)).distanceTo(FitP(std::cos(1.0), std::sin(1.0), 0)), 1e-12);
  KvGeCircArc3d equator(FitP(0, 0, 0), FitV(0, 0, 1), FitV(1, 0, 0), 1.0, 0.0, 1.0);
  KvGeCircArc2d onFloor(FitP2(0, 0), 1.0, 0.0, 1.0);
  KvGeLineSeg2d onSphere(FitP2(0, 0), FitP2(0, 1));
  KvGeEdgeCurveData r;
  r.setCurve3d(&equator, 0.0, 1.0);
  r.setFaceLink(0, KvGeEdgeFaceLink{const_cast<KvGePlane*>(&floor), &onFloor, 0.0, 1.0, false});
  r.setFaceLink(1, KvGeEdgeFaceLink{const_cast<KvGeSphere*>(&sphere), &onSphere, 0.0, 1.0, false});
  // N0 x N1 against the direction of the equator means a reversed intersection.
  const KvGeSurfaceFrame f0 = kvgeSurfaceFrameAt(floor, FitP2(1, 0));
  const KvGeSurfaceFrame f1 = kvgeSurfaceFrameAt(sphere, FitP2(0, 0));
  const bool reverse = f0.normal.cross(f1.normal).dotProduct(FitV(0, 1, 0)) < 0;
  r.setClassification(FitType::kIntersection, reverse ? FitFlags::kIntersectReverse : 0, 1e-9);

  const double angles[2] = {-0.1, 1.2};
  KvGeEdgeVertexData vertices[2];
  for (int e = 0; e < 2; ++e) {
    const double a = angles[e];
    vertices[e] = fitVertex(FitP(std::cos(a), std::sin(a), 0));
    vertices[e].addSurfaceParam({&floor, true, FitP2(std::cos(a), std::sin(a))});
    vertices[e].addSurfaceParam({&sphere, true, FitP2(0, a)});
  }
  KvGeCurve3dOwner owner3d;
  KvGeCurve2dOwner ownerUv;
  const double x = 1e-6;
  ASSERT_TRUE(kvgeFitEdgeCurveToVertices(r, x, nullptr, false, &vertices[0], &vertices[1], &owner3d,
                                         &ownerUv));
  ASSERT_EQ(owner3d.size(), 1u);
  ASSERT_EQ(ownerUv.size(), 2u);
  EXPECT_EQ(r.curve3d, owner3d[0].get());
  EXPECT_EQ(r.links[0].uvCurve, ownerUv[0].get());
  EXPECT_EQ(r.links[1].uvCurve, ownerUv[1].get());
  EXPECT_EQ(r.tolerance, x);
  EXPECT_EQ(r.type, FitType::kIntersection);
  EXPECT_LT(r.curve3d->evalPoint(r.lower).distanceTo(vertices[0].point), 10 * x);
  EXPECT_LT(r.curve3d->evalPoint(r.upper).distanceTo(vertices[1].point), 10 * x);
  const KvGeSurface* surfaces[2] = {&floor, &sphere};
  for (int i = 0; i <= 20; ++i) {
    const double t = r.lower + (r.upper - r.lower) * i / 20;
    const FitP p = r.curve3d->evalPoint(t);
    // On the equator, between the two vertex angles.
    EXPECT_NEAR(p.z, 0.0, 10 * x) << t;
    EXPECT_NEAR(std::hypot(p.x, p.y), 1.0, 10 * x) << t;
    const double a = std::atan2(p.y, p.x);
    EXPECT_GE(a, -0.1 - 10 * x);
    EXPECT_LE(a, 1.2 + 10 * x);
    for (int k = 0; k < 2; ++k) {
      EXPECT_FALSE(r.links[k].reversed);
      EXPECT_EQ(r.links[k].lower, r.lower);
      EXPECT_LT(surfaces[k]->evalPoint(r.links[k].uvCurve->evalPoint(t)).distanceTo(p), 10 * x)
          << k << " " << t;
    }
  }
}

TEST(KvGeEdgeCurveFitting, IntersectionEdgeWithoutOwnersIsNotFitted) {
  FitPlanes f;
  KvGeEdgeCurveData r = f.exactEdge();
  r.setClassification(FitType::kIntersection, 0, 1e-9);
  const KvGeEdgeVertexData start = fitVertex(FitP(0.2, 0, 0));
  EXPECT_FALSE(
      kvgeFitEdgeCurveToVertices(r, 1e-6, nullptr, false, &start, nullptr, nullptr, nullptr));
  EXPECT_EQ(r.curve3d, &f.axis);
}

// A closed intersection edge, an ellipse that a plane cuts from a cylinder, running round the
// cylinder's closed direction and over its seam from one vertex back to it: the fitting traces it
// anew as one loop through the vertex.
TEST(KvGeEdgeCurveFitting, ClosedIntersectionEdgeIsTracedRoundItsClosedDirection) {
  const KvGeCylinder cylinder(2.0, FitP(0, 0, 0), FitV(0, 0, 1), FitV(1, 0, 0),
                              KvGeParamInterval(-3.0, 3.0), 0.0, 2 * kFitPi);
  // z = -x / 2: the ellipse (2 cos a, 2 sin a, -cos a).
  const KvGePlane oblique(FitP(0, 0, 0), FitV(0, 1, 0), FitV(2, 0, -1));
  auto loop = [](double a) { return FitP(2 * std::cos(a), 2 * std::sin(a), -std::cos(a)); };
  const double start = 1.0;
  KvGeEllipArc3d ellipse(FitP(0, 0, 0), FitV(2, 0, -1), FitV(0, 1, 0), std::sqrt(5.0), 2.0,
                               start, start + 2 * kFitPi);
  ASSERT_LT(ellipse.evalPoint(start + 0.4).distanceTo(loop(start + 0.4)), 1e-12);
  const KvGeTolerance projection{1e-9, 1e-9};
  std::unique_ptr<KvGeNurbCurve2d> onCylinder(
      kvgeCurveToParamCurve(&ellipse, &cylinder, projection));
  std::unique_ptr<KvGeNurbCurve2d> onPlane(kvgeCurveToParamCurve(&ellipse, &oblique, projection));
  ASSERT_TRUE(onCylinder && onPlane);
  KvGeParamInterval cylinderRange, planeRange;
  onCylinder->getInterval(cylinderRange);
  onPlane->getInterval(planeRange);
  KvGeEdgeCurveData r;
  r.setCurve3d(&ellipse, start, start + 2 * kFitPi);
  r.setFaceLink(0, KvGeEdgeFaceLink{const_cast<KvGeCylinder*>(&cylinder), onCylinder.get(),
                                    cylinderRange.lowerBound, cylinderRange.upperBound, false});
  r.setFaceLink(1, KvGeEdgeFaceLink{const_cast<KvGePlane*>(&oblique), onPlane.get(),
                                    planeRange.lowerBound, planeRange.upperBound, false});
  const FitP p = loop(start);
  const KvGeSurfaceFrame f0 = kvgeSurfaceFrameAt(cylinder, cylinder.paramOf(p));
  const KvGeSurfaceFrame f1 = kvgeSurfaceFrameAt(oblique, oblique.paramOf(p));
  const FitV along = FitV(-2 * std::sin(start), 2 * std::cos(start), std::sin(start));
  const bool reverse = f0.normal.cross(f1.normal).dotProduct(along) < 0;
  // The stored tolerance is wider than the fitting's, so the loop is traced anew although its
  // ends already meet the vertex.
  r.setClassification(FitType::kIntersection,
                      FitFlags::kClosed | (reverse ? FitFlags::kIntersectReverse : 0), 1e-4);
  KvGeEdgeVertexData vertex = fitVertex(p);
  vertex.addSurfaceParam({&cylinder, true, cylinder.paramOf(p)});
  vertex.addSurfaceParam({&oblique, true, oblique.paramOf(p)});
  KvGeCurve3dOwner owner3d;
  KvGeCurve2dOwner ownerUv;
  const double x = 1e-6;
  ASSERT_TRUE(
      kvgeFitEdgeCurveToVertices(r, x, nullptr, false, &vertex, &vertex, &owner3d, &ownerUv));
  ASSERT_EQ(owner3d.size(), 1u);
  ASSERT_EQ(ownerUv.size(), 2u);
  EXPECT_EQ(r.curve3d, owner3d[0].get());
  EXPECT_EQ(r.tolerance, x);
  EXPECT_LT(r.curve3d->evalPoint(r.lower).distanceTo(p), 10 * x);
  EXPECT_LT(r.curve3d->evalPoint(r.upper).distanceTo(p), 10 * x);
  // Round the whole ellipse: the traced parameter is arc length, and every angle is passed.
  double perimeter = 0.0;
  for (int i = 0; i < 20000; ++i) {
    const double a = 2 * kFitPi * i / 20000, b = 2 * kFitPi * (i + 1) / 20000;
    perimeter += loop(a).distanceTo(loop(b));
  }
  EXPECT_NEAR(r.upper - r.lower, perimeter, 1e-4);
  const KvGeSurface* surfaces[2] = {&cylinder, &oblique};
  std::vector<bool> passed(36, false);
  for (int i = 0; i <= 400; ++i) {
    const double t = r.lower + (r.upper - r.lower) * i / 400;
    const FitP q = r.curve3d->evalPoint(t);
    EXPECT_NEAR(std::hypot(q.x, q.y), 2.0, 10 * x) << t;
    EXPECT_NEAR(q.z, -q.x / 2, 10 * x) << t;
    const double a = std::atan2(q.y, q.x);
    passed[size_t(std::floor((a + kFitPi) / (2 * kFitPi) * 36)) % 36] = true;
    for (int k = 0; k < 2; ++k) {
      EXPECT_FALSE(r.links[k].reversed);
      EXPECT_LT(surfaces[k]->evalPoint(r.links[k].uvCurve->evalPoint(t)).distanceTo(q), 10 * x)
          << k << " " << t;
    }
  }
  for (size_t i = 0; i < passed.size(); ++i) EXPECT_TRUE(passed[i]) << "sector " << i;
}

}  // namespace

namespace {

// An exact vertex of an intersection edge must know its (u,v) on both surfaces of the edge.
TEST(KvGeEdgeCurveFitting, AnExactVertexWithoutTheParametersOfASurfaceIsRefused) {
  FitPlanes f;
  KvGeEdgeCurveData r = f.exactEdge();
  r.setClassification(FitType::kIntersection, 0, 1e-9);
  KvGeEdgeVertexData start = fitVertex(FitP(0.2, 0, 0));
  start.addSurfaceParam({&f.floor, true, FitP2(0.2, 0)});
  start.addSurfaceParam({&f.wall, false, FitP2(0.2, 0)});
  KvGeEdgeVertexData end = fitVertex(FitP(1, 0, 0));
  end.addSurfaceParam({&f.floor, true, FitP2(1, 0)});
  end.addSurfaceParam({&f.wall, true, FitP2(1, 0)});
  const auto fit = [&] {
    kvgeFitEdgeCurveToVertices(r, 1e-6, nullptr, false, &start, &end, &f.owner3d, &f.ownerUv);
  };
  EXPECT_EQ(kvgecurvetest::codeBehindMessage(fit), eInvalidInput);
  EXPECT_EQ(kvgecurvetest::messageOf(fit), "EdgeCurve: bad vertex");
  EXPECT_TRUE(f.owner3d.empty() && f.ownerUv.empty());
}

}  // namespace
