// The side surfaces of extruded and revolved contour curves: which surface each curve kind and
// position gives, its parameters, that it carries the swept curve, and that the reported sense
// turns the face's normal the same way for every kind.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCone.h"
#include "KvGeCylinder.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEllipCylinder.h"
#include "KvGeEntityKind.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGeRevolvedSurface.h"
#include "KvGeRevolvedSurfaceImpl.h"
#include "KvGeSphere.h"
#include "KvGeSurface.h"
#include "KvGeTorus.h"
#include "KvMdSideSurfaces.h"

namespace kvmdsidesurfacestest {
namespace {

constexpr double kPi = std::numbers::pi;
const KvGeTolerance kTol{1e-10, 1e-10};

KvResult sideCodeOf(const KvError& e) {
  const auto& previous = e.context()->previous();
  return previous ? previous->resultCode() : e.resultCode();
}

std::string sideTextOf(const KvError& e) { return std::string(e.fullText().toAnsi()); }

double distanceToSurface(const KvGeSurface& surface, const KvGePoint3d& point) {
  return surface.closestPointTo(point).distanceTo(point);
}

// The normal of the face made on the surface with the reported sense, at the surface point
// nearest to point.
KvGeVector3d faceNormalAt(const KvGeSurface& surface, bool sense, const KvGePoint3d& point) {
  KvArray<KvGeVector3d> derivatives;
  KvGeVector3d normal;
  surface.evalPoint(surface.paramOf(point), 1, derivatives, normal);
  return sense ? normal : -normal;
}

// The boundary's tangent at the curve's middle: the curve's own when forward, reversed otherwise.
KvGeVector3d boundaryTangent(const KvGeCurve3d& curve, bool forward, KvGePoint3d& middle) {
  KvGeParamInterval interval;
  curve.getInterval(interval);
  KvArray<KvGeVector3d> derivatives;
  middle = curve.evaluate(0.5 * (interval.lowerBound + interval.upperBound), 1, derivatives);
  return forward ? derivatives[0] : -derivatives[0];
}

// A quadratic NURBS arch in the XZ plane from (1, 0, 0) over (2, 0, 2) to (3, 0, 0).
KvGeNurbCurve3d sideArch(double dx = 0.0) {
  KvArray<KvGePoint3d> points{KvGePoint3d(1 + dx, 0, 0), KvGePoint3d(2 + dx, 0, 2),
                              KvGePoint3d(3 + dx, 0, 0)};
  KvGeKnotSequence knots(KvArray<double>{0, 0, 0, 1, 1, 1}, 1e-9);
  return KvGeNurbCurve3d(2, knots, points, KvArray<double>(), false);
}

struct ExtrusionCase {
  const char* name;
  std::function<std::unique_ptr<KvGeCurve3d>()> curve;
  KvGeVector3d direction;
  bool forward;
  int32_t kind;
};

TEST(KvMdSideSurfaces, ExtrusionPicksTheSurfaceAndTurnsEveryFaceTheSameWay) {
  const KvGePoint3d c(1, 2, 3);
  auto circle = [c] {
    return std::unique_ptr<KvGeCurve3d>(
        new KvGeCircArc3d(c, KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), 2.0, 0, 2 * kPi));
  };
  auto quarter = [c] {
    return std::unique_ptr<KvGeCurve3d>(
        new KvGeCircArc3d(c, KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), 2.0, 0, kPi / 2));
  };
  auto ellipse = [c] {
    return std::unique_ptr<KvGeCurve3d>(
        new KvGeEllipArc3d(c, KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), 3.0, 1.5, 0.25, 2.0));
  };
  auto segment = [] {
    return std::unique_ptr<KvGeCurve3d>(
        new KvGeLineSeg3d(KvGePoint3d(0, 0, 0), KvGePoint3d(4, 1, 0)));
  };
  auto arch = [] { return std::unique_ptr<KvGeCurve3d>(new KvGeNurbCurve3d(sideArch())); };
  const ExtrusionCase cases[] = {
      {"circle along its normal", circle, {0, 0, 2}, true, kCylinder},
      {"circle against its normal", circle, {0, 0, -2}, true, kCylinder},
      {"quarter arc reversed", quarter, {0, 0, 1}, false, kCylinder},
      {"quarter arc against its normal", quarter, {0, 0, -1}, true, kCylinder},
      {"ellipse along its normal", ellipse, {0, 0, 1}, true, kEllipCylinder},
      {"ellipse against its normal", ellipse, {0, 0, -1}, false, kEllipCylinder},
      {"circle along a tilted direction", circle, {0, 1, 1}, true, kNurbSurface},
      {"circle tilted, reversed", circle, {1, 0, 2}, false, kNurbSurface},
      {"segment", segment, {0, 0, 3}, true, kPlane},
      {"segment reversed, slanted direction", segment, {1, 0, 3}, false, kPlane},
      {"NURBS arch", arch, {0, 1, 0}, true, kNurbSurface},
      {"NURBS arch reversed", arch, {0, -1, 0.5}, false, kNurbSurface},
  };
  const double start = -0.5, end = 1.5;
  for (const ExtrusionCase& t : cases) {
    SCOPED_TRACE(t.name);
    const std::unique_ptr<KvGeCurve3d> curve = t.curve();
    bool sense = false;
    std::unique_ptr<KvGeSurface> surface =
        kvmdMakeExtrusionSideSurface(*curve, t.forward, t.direction, start, end, kTol, sense);
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->kind(), t.kind);
    KvArray<KvGePoint3d> samples;
    curve->samplePoints(7, samples);
    for (int32_t i = 0; i < samples.length(); ++i) {
      for (const double h : {start, 0.5 * (start + end), end})
        EXPECT_LT(distanceToSurface(*surface, samples[i] + t.direction * h), 1e-7) << i << " " << h;
    }
    // The face's normal follows the boundary tangent crossed with the extrusion direction.
    KvGePoint3d middle;
    const KvGeVector3d tangent = boundaryTangent(*curve, t.forward, middle);
    const KvGePoint3d onFace = middle + t.direction * (0.5 * (start + end));
    EXPECT_GT(faceNormalAt(*surface, sense, onFace).dotProduct(tangent.cross(t.direction)), 0.0);
  }
}

TEST(KvMdSideSurfaces, FullCircleGivesACylinderOverItsAnglesAndTheExactHeight) {
  const KvGePoint3d c(1, 2, 3);
  const KvGeCircArc3d circle(c, KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), 2.0, 0, 2 * kPi);
  const KvGeCircArc3d quarter(c, KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), 2.0, 0, kPi / 2);
  struct Row {
    const KvGeCircArc3d* arc;
    KvGeVector3d direction;
    double angle;
    KvGeVector3d reference;
    bool sense;
  };
  const Row rows[] = {
      {&circle, {0, 0, 1}, 2 * kPi, {1, 0, 0}, true},
      {&circle, {0, 0, -1}, 2 * kPi, {1, 0, 0}, false},
      // Against the normal the reference axis starts at the arc's end point.
      {&quarter, {0, 0, 1}, kPi / 2, {1, 0, 0}, true},
      {&quarter, {0, 0, -1}, kPi / 2, {0, 1, 0}, false},
  };
  for (const Row& r : rows) {
    bool sense = !r.sense;
    const auto surface =
        kvmdMakeExtrusionSideSurface(*r.arc, true, r.direction, -0.25, 4.0, kTol, sense);
    ASSERT_EQ(surface->kind(), kCylinder);
    const auto& cylinder = static_cast<const KvGeCylinder&>(*surface);
    double a0 = 0, a1 = 0;
    cylinder.getAngles(a0, a1);
    EXPECT_EQ(a0, 0.0);
    EXPECT_NEAR(a1, r.angle, 1e-15);
    KvGeParamInterval height;
    cylinder.getHeight(height);
    EXPECT_EQ(height.lowerBound, -0.25);
    EXPECT_EQ(height.upperBound, 4.0);
    EXPECT_DOUBLE_EQ(cylinder.radius(), 2.0);
    EXPECT_TRUE(cylinder.refAxis().equalsComponentwise(r.reference, 1e-12));
    EXPECT_EQ(sense, r.sense);
  }
}

TEST(KvMdSideSurfaces, ASegmentExtrudedAlongItselfIsASingularPoint) {
  const KvGeLineSeg3d segment(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 1, 0));
  for (const KvGeVector3d& direction : {KvGeVector3d(2, 2, 0), KvGeVector3d(-1, -1, 0)}) {
    for (const bool forward : {true, false}) {
      bool sense = false;
      try {
        kvmdMakeExtrusionSideSurface(segment, forward, direction, 0.0, 1.0, kTol, sense);
        ADD_FAILURE() << "no error";
      } catch (const KvError& e) {
        EXPECT_EQ(sideCodeOf(e), eSingularPoint);
        EXPECT_NE(sideTextOf(e).find("Extrusion along a curve tangent line is impossible"),
                  std::string::npos);
      }
    }
  }
}

TEST(KvMdSideSurfaces, NurbsSurfacesThatCannotBeBuiltRaise144) {
  const KvGeCircArc3d circle(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), 1.0);
  const KvGeNurbCurve3d arch = sideArch();
  const KvGePoint3d origin(0, 0, 0);
  const KvGeVector3d z(0, 0, 1);
  struct Row {
    const char* text;
    std::function<void(bool&)> make;
  };
  const Row rows[] = {
      // A direction too long for finite control points.
      {"Failed creating extrusion surface",
       [&](bool& sense) {
         kvmdMakeExtrusionSideSurface(circle, true, KvGeVector3d(1e301, 0, 1), 0.0, 1.0, kTol,
                                      sense);
       }},
      // No turn, and more than a whole one.
      {"Failed creating revolution surface",
       [&](bool& sense) {
         kvmdMakeRevolutionSideSurface(arch, true, origin, z, 1.0, 1.0, kTol, sense);
       }},
      {"Failed creating revolution surface",
       [&](bool& sense) {
         kvmdMakeRevolutionSideSurface(arch, true, origin, z, 0.0, 7.0, kTol, sense);
       }},
  };
  for (const Row& r : rows) {
    bool sense = false;
    try {
      r.make(sense);
      ADD_FAILURE() << "no error: " << r.text;
    } catch (const KvError& e) {
      EXPECT_EQ(sideCodeOf(e), eGeneralModelingFailure) << r.text;
      EXPECT_NE(sideTextOf(e).find(r.text), std::string::npos) << sideTextOf(e);
    }
  }
}

TEST(KvMdSideSurfaces, RuledSurfaceJoinsTheTwoMovedCopies) {
  const KvGeCircArc3d arc(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), 1.0,
                          0.0, 1.5);
  const KvGeLineSeg3d segment(KvGePoint3d(0, 0, 0), KvGePoint3d(2, 0, 0));
  const KvGeNurbCurve3d arch = sideArch();
  const KvGeCurve3d* curves[] = {&arc, &segment, &arch};
  const KvGeVector3d directions[] = {{0, 0, 1}, {0.5, 1, 1}, {0, -2, 0}};
  for (int32_t i = 0; i < 3; ++i) {
    for (const bool forward : {true, false}) {
      SCOPED_TRACE(testing::Message() << i << " forward " << forward);
      const KvGeVector3d& d = directions[i];
      bool sense = false;
      const auto surface = kvmdMakeRuledSideSurface(*curves[i], forward, d, 1.0, 3.0, kTol, sense);
      ASSERT_TRUE(surface);
      KvArray<KvGePoint3d> samples;
      curves[i]->samplePoints(5, samples);
      for (int32_t k = 0; k < samples.length(); ++k) {
        EXPECT_LT(distanceToSurface(*surface, samples[k] + d * 1.0), 1e-7);
        EXPECT_LT(distanceToSurface(*surface, samples[k] + d * 3.0), 1e-7);
        EXPECT_LT(distanceToSurface(*surface, samples[k] + d * 2.0), 1e-7);
      }
      KvGePoint3d middle;
      const KvGeVector3d tangent = boundaryTangent(*curves[i], forward, middle);
      EXPECT_GT(faceNormalAt(*surface, sense, middle + d * 2.0).dotProduct(tangent.cross(d)), 0.0);
    }
  }
}

struct RevolutionCase {
  const char* name;
  std::function<std::unique_ptr<KvGeCurve3d>()> curve;
  bool forward;
  int32_t kind;
};

template <class T, class... A>
std::function<std::unique_ptr<KvGeCurve3d>()> make(A... args) {
  return [=] { return std::unique_ptr<KvGeCurve3d>(new T(args...)); };
}

TEST(KvMdSideSurfaces, RevolutionPicksTheSurfaceAndTurnsEveryFaceTheSameWay) {
  using P = KvGePoint3d;
  using V = KvGeVector3d;
  const V minusY(0, -1, 0);
  const RevolutionCase cases[] = {
      {"segment along the axis", make<KvGeLineSeg3d>(P(2, 0, 0), P(2, 0, 5)), true, kCylinder},
      {"segment down the axis", make<KvGeLineSeg3d>(P(2, 0, 5), P(2, 0, 0)), true, kCylinder},
      {"segment along the axis, reversed", make<KvGeLineSeg3d>(P(2, 0, 0), P(2, 0, 5)), false,
       kCylinder},
      {"segment across the axis", make<KvGeLineSeg3d>(P(1, 0, 1), P(3, 0, 1)), true, kPlane},
      {"segment across the axis inwards", make<KvGeLineSeg3d>(P(3, 0, 1), P(1, 0, 1)), true,
       kPlane},
      {"segment across, reversed", make<KvGeLineSeg3d>(P(1, 0, 1), P(3, 0, 1)), false, kPlane},
      {"slanted segment", make<KvGeLineSeg3d>(P(1, 0, 0), P(3, 0, 2)), true, kCone},
      {"slanted segment closing in", make<KvGeLineSeg3d>(P(3, 0, 0), P(1, 0, 2)), true, kCone},
      {"slanted segment reversed", make<KvGeLineSeg3d>(P(1, 0, 0), P(3, 0, 2)), false, kCone},
      {"slanted segment ending on the axis", make<KvGeLineSeg3d>(P(2, 0, 2), P(0, 0, 0)), true,
       kCone},
      {"arc centred on the axis",
       make<KvGeCircArc3d>(P(0, 0, 1), minusY, V(1, 0, 0), 2.0, -kPi / 2, kPi / 2), true, kSphere},
      {"arc centred on the axis, reversed",
       make<KvGeCircArc3d>(P(0, 0, 1), minusY, V(1, 0, 0), 2.0, -kPi / 2, kPi / 2), false, kSphere},
      {"arc the other way round",
       make<KvGeCircArc3d>(P(0, 0, 1), V(0, 1, 0), V(1, 0, 0), 2.0, -kPi / 2, kPi / 2), true,
       kSphere},
      {"arc off the axis", make<KvGeCircArc3d>(P(5, 0, 0), minusY, V(1, 0, 0), 1.0, 0.5, 2.5), true,
       kTorus},
      {"arc off the axis the other way",
       make<KvGeCircArc3d>(P(5, 0, 0), V(0, 1, 0), V(1, 0, 0), 1.0, 0.5, 2.5), true, kTorus},
      {"circle off the axis",
       make<KvGeCircArc3d>(P(5, 0, 0), minusY, V(1, 0, 0), 1.0, 0.0, 2 * kPi), false, kTorus},
      {"NURBS arch", [] { return std::unique_ptr<KvGeCurve3d>(new KvGeNurbCurve3d(sideArch())); },
       true, kNurbSurface},
      {"NURBS arch reversed",
       [] { return std::unique_ptr<KvGeCurve3d>(new KvGeNurbCurve3d(sideArch())); }, false,
       kNurbSurface},
  };
  // The axis direction need not be unit.
  const KvGePoint3d axisPoint(0, 0, 0);
  const KvGeVector3d axis(0, 0, 3);
  const double a0 = 0.25, a1 = 2.0;
  for (const RevolutionCase& t : cases) {
    SCOPED_TRACE(t.name);
    const std::unique_ptr<KvGeCurve3d> curve = t.curve();
    bool sense = false;
    const auto surface =
        kvmdMakeRevolutionSideSurface(*curve, t.forward, axisPoint, axis, a0, a1, kTol, sense);
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->kind(), t.kind);
    KvArray<KvGePoint3d> samples;
    curve->samplePoints(7, samples);
    for (int32_t i = 0; i < samples.length(); ++i) {
      for (const double angle : {a0, 0.5 * (a0 + a1), a1}) {
        KvGePoint3d turned = samples[i];
        turned.rotateAbout(angle, axis, axisPoint);
        EXPECT_LT(distanceToSurface(*surface, turned), 1e-7) << i << " " << angle;
      }
    }
    // The face's normal follows the turning velocity crossed with the boundary tangent.
    KvGePoint3d middle;
    KvGeVector3d tangent = boundaryTangent(*curve, t.forward, middle);
    const double mid = 0.5 * (a0 + a1);
    middle.rotateAbout(mid, axis, axisPoint);
    tangent.turnBy(mid, axis);
    const KvGeVector3d velocity = axis.cross(middle - axisPoint);
    EXPECT_GT(faceNormalAt(*surface, sense, middle).dotProduct(velocity.cross(tangent)), 0.0);
  }
}

TEST(KvMdSideSurfaces, SegmentReachingAcrossTheAxisCannotRevolve) {
  const KvGeLineSeg3d segments[] = {
      KvGeLineSeg3d(KvGePoint3d(-1, 0, 0), KvGePoint3d(3, 0, 2)),
      KvGeLineSeg3d(KvGePoint3d(2, 0, 3), KvGePoint3d(-0.5, 0, 0)),
  };
  for (const KvGeLineSeg3d& segment : segments) {
    bool sense = false;
    try {
      kvmdMakeRevolutionSideSurface(segment, true, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), 0,
                                    kPi, kTol, sense);
      ADD_FAILURE() << "no error";
    } catch (const KvError& e) {
      EXPECT_EQ(sideCodeOf(e), eGeneralModelingFailure);
      EXPECT_NE(sideTextOf(e).find("Segment intersects axis, cannot create revolved surface"),
                std::string::npos);
    }
  }
}

TEST(KvMdSideSurfaces, RevolvedPrimitivesCarryTheirMeasures) {
  const KvGePoint3d p(0, 0, 0);
  const KvGeVector3d z(0, 0, 1);
  bool sense = false;
  // Cylinder: radius from the axis, height the endpoints' axial span.
  {
    const KvGeLineSeg3d segment(KvGePoint3d(0, 2, 4), KvGePoint3d(0, 2, 1));
    const auto s = kvmdMakeRevolutionSideSurface(segment, true, p, z, 0.0, kPi, kTol, sense);
    ASSERT_EQ(s->kind(), kCylinder);
    const auto& cylinder = static_cast<const KvGeCylinder&>(*s);
    EXPECT_DOUBLE_EQ(cylinder.radius(), 2.0);
    KvGeParamInterval height;
    cylinder.getHeight(height);
    EXPECT_DOUBLE_EQ(height.lowerBound, 1.0);
    EXPECT_DOUBLE_EQ(height.upperBound, 4.0);
    EXPECT_TRUE(cylinder.refAxis().equalsComponentwise(KvGeVector3d(0, 1, 0), 1e-12));
    EXPECT_FALSE(sense);
  }
  // Cone ending on the axis: base at the far end's foot with its radius.
  {
    const KvGeLineSeg3d segment(KvGePoint3d(3, 0, 1), KvGePoint3d(0, 0, 4));
    const auto s = kvmdMakeRevolutionSideSurface(segment, true, p, z, 0.0, kPi, kTol, sense);
    ASSERT_EQ(s->kind(), kCone);
    const auto& cone = static_cast<const KvGeCone&>(*s);
    EXPECT_DOUBLE_EQ(cone.baseRadius(), 3.0);
    EXPECT_TRUE(cone.baseCenter().isEqualTo(KvGePoint3d(0, 0, 1)));
    EXPECT_LT(cone.apex().distanceTo(KvGePoint3d(0, 0, 4)), 1e-9);
    EXPECT_NEAR(cone.halfAngle(), kPi / 4, 1e-12);
  }
  // Sphere: an arc centred on the axis, or 1e-11 off it, keeps a centre on the axis.
  for (const double off : {0.0, 1e-11}) {
    const KvGeCircArc3d arc(KvGePoint3d(off, 0, 1), KvGeVector3d(0, -1, 0), KvGeVector3d(1, 0, 0),
                            2.0, -kPi / 2, kPi / 4);
    const auto s = kvmdMakeRevolutionSideSurface(arc, true, p, z, 0.0, 2 * kPi, kTol, sense);
    ASSERT_EQ(s->kind(), kSphere) << off;
    const auto& sphere = static_cast<const KvGeSphere&>(*s);
    EXPECT_DOUBLE_EQ(sphere.radius(), 2.0);
    EXPECT_LE(sphere.center().distanceTo(KvGePoint3d(0, 0, 1)), 1e-11);
    double g0 = 0, g1 = 0;
    sphere.getAnglesInU(g0, g1);
    EXPECT_NEAR(g0, -kPi / 2, 1e-9);
    EXPECT_NEAR(g1, kPi / 4, 1e-9);
    EXPECT_TRUE(sense);
  }
  // Torus: an arc 1e-9 off the axis is no longer centred on it.
  {
    const KvGeCircArc3d arc(KvGePoint3d(1e-9, 0, 1), KvGeVector3d(0, -1, 0), KvGeVector3d(1, 0, 0),
                            2.0, -kPi / 2, kPi / 4);
    const auto s = kvmdMakeRevolutionSideSurface(arc, true, p, z, 0.0, 2 * kPi, kTol, sense);
    EXPECT_EQ(s->kind(), kTorus);
  }
}

TEST(KvMdSideSurfaces, FullCircleReachingTheAxisTakesTheWholeTube) {
  struct Row {
    double centreX;
    double radius;
    double t0, t1;
  };
  const Row rows[] = {
      {5.0, 1.0, 0.0, 2 * kPi},  // wholly off the axis: the angles of its end points
      {1.0, 1.0, -kPi, kPi},     // touching the axis
      // Crossing it: the whole tube, which the torus keeps where it exists (cos t = -R / r).
      {1.0, 2.0, -std::acos(-0.5), std::acos(-0.5)},
  };
  for (const Row& r : rows) {
    const KvGeCircArc3d circle(KvGePoint3d(r.centreX, 0, 0), KvGeVector3d(0, -1, 0),
                               KvGeVector3d(1, 0, 0), r.radius, 0.0, 2 * kPi);
    bool sense = false;
    const auto s = kvmdMakeRevolutionSideSurface(circle, true, KvGePoint3d(0, 0, 0),
                                                 KvGeVector3d(0, 0, 1), 0.0, 2 * kPi, kTol, sense);
    ASSERT_EQ(s->kind(), kTorus) << r.centreX << " " << r.radius;
    const auto& torus = static_cast<const KvGeTorus&>(*s);
    EXPECT_DOUBLE_EQ(torus.majorRadius(), r.centreX);
    EXPECT_DOUBLE_EQ(torus.minorRadius(), r.radius);
    double t0 = 0, t1 = 0;
    torus.getAnglesInU(t0, t1);
    EXPECT_NEAR(t0, r.t0, 1e-12) << r.centreX << " " << r.radius;
    EXPECT_NEAR(t1, r.t1, 1e-12) << r.centreX << " " << r.radius;
  }
}

TEST(KvMdSideSurfaces, AnIntervalRevolvesOnlyThatPartOfTheCurve) {
  const KvGeVector3d minusY(0, -1, 0), x(1, 0, 0);
  // Both arcs run (cos t, 0, sin t) about their centres: the tube or latitude angle is t.
  const KvGeCircArc3d offAxis(KvGePoint3d(5, 0, 0), minusY, x, 1.0, 0.0, kPi);
  const KvGeCircArc3d onAxis(KvGePoint3d(0, 0, 1), minusY, x, 2.0, -kPi / 2, kPi / 2);
  const KvGeParamInterval part(0.5, 1.0), lowPart(-0.5, 0.25);
  struct Row {
    const KvGeCircArc3d* arc;
    const KvGeParamInterval* interval;
    int32_t kind;
    double a0, a1;
  };
  const Row rows[] = {
      {&offAxis, &part, kTorus, 0.5, 1.0},
      {&offAxis, nullptr, kTorus, 0.0, kPi},
      {&onAxis, &lowPart, kSphere, -0.5, 0.25},
      {&onAxis, nullptr, kSphere, -kPi / 2, kPi / 2},
  };
  for (const Row& r : rows) {
    bool sense = false;
    const auto s = kvmdMakeRevolutionSideSurface(*r.arc, true, KvGePoint3d(0, 0, 0),
                                                 KvGeVector3d(0, 0, 1), 0.0, kPi, kTol, sense,
                                                 r.interval);
    ASSERT_EQ(s->kind(), r.kind) << r.a0;
    double a0 = 0, a1 = 0;
    if (r.kind == kTorus)
      static_cast<const KvGeTorus&>(*s).getAnglesInU(a0, a1);
    else
      static_cast<const KvGeSphere&>(*s).getAnglesInU(a0, a1);
    EXPECT_NEAR(a0, r.a0, 1e-12);
    EXPECT_NEAR(a1, r.a1, 1e-12);
    EXPECT_TRUE(sense);
  }
  // Any other kind is cut to the interval before it is turned.
  const KvGeEllipArc3d ellipse(KvGePoint3d(4, 0, 0), x, KvGeVector3d(0, 0, 1), 2.0, 1.0, 0.0,
                               2 * kPi);
  const KvGeParamInterval quarter(0.0, kPi / 2);
  bool sense = false;
  const auto s = kvmdMakeRevolutionSideSurface(ellipse, true, KvGePoint3d(0, 0, 0),
                                               KvGeVector3d(0, 0, 1), 0.0, kPi, kTol, sense,
                                               &quarter);
  ASSERT_EQ(s->kind(), kNurbSurface);
  for (const double t : {0.0, 0.7, kPi / 2, kPi}) {
    KvGePoint3d turned = ellipse.evalPoint(t);
    turned.rotateAbout(1.0, KvGeVector3d(0, 0, 1), KvGePoint3d(0, 0, 0));
    if (t <= kPi / 2)
      EXPECT_LT(distanceToSurface(*s, turned), 1e-7) << t;
    else
      EXPECT_GT(distanceToSurface(*s, turned), 0.5) << t;
  }
}

TEST(KvMdSideSurfaces, EllipseOfEqualRadiiRevolvesAsItsCircle) {
  const KvGePoint3d centre(4, 0, 1);
  const KvGeVector3d normal(0, -1, 0), major(1, 0, 0), minor = normal.cross(major);
  const KvGeEllipArc3d ellipse(centre, major, minor, 1.5, 1.5, 0.3, 2.9);
  const KvGeCircArc3d circle(centre, normal, major, 1.5, 0.3, 2.9);
  bool senseE = false, senseC = true;
  const auto e = kvmdMakeRevolutionSideSurface(ellipse, false, KvGePoint3d(0, 0, 0),
                                               KvGeVector3d(0, 0, 1), 0.1, 1.0, kTol, senseE);
  const auto c = kvmdMakeRevolutionSideSurface(circle, false, KvGePoint3d(0, 0, 0),
                                               KvGeVector3d(0, 0, 1), 0.1, 1.0, kTol, senseC);
  ASSERT_EQ(e->kind(), kTorus);
  EXPECT_TRUE(e->isEqualTo(*c));
  EXPECT_EQ(senseE, senseC);
}

TEST(KvMdSideSurfaces, RevolvedSurfaceHoldsTheProfileInTheAxisFrame) {
  const KvGePoint3d p(1, 0, 0);
  const KvGeVector3d axis(0, 0, 2);
  const KvGeNurbCurve3d arch = sideArch(1.0);
  for (const bool forward : {true, false}) {
    bool sense = !forward;
    const auto s =
        kvmdMakeRevolvedSideSurface(arch, forward, p, axis, 0.5, 2.5, kTol, sense, false);
    ASSERT_EQ(s->kind(), KvGeRevolvedSurfaceImpl::kKind);
    EXPECT_EQ(sense, forward);
    const auto& revolved = static_cast<const KvGeRevolvedSurface&>(*s);
    double a0 = 0, a1 = 0;
    revolved.getAngles(a0, a1);
    EXPECT_EQ(a0, 0.5);
    EXPECT_EQ(a1, 2.5);
    KvArray<KvGePoint3d> samples;
    arch.samplePoints(5, samples);
    for (int32_t i = 0; i < samples.length(); ++i) {
      for (const double angle : {0.5, 1.5, 2.5}) {
        KvGePoint3d turned = samples[i];
        turned.rotateAbout(angle, axis, p);
        EXPECT_LT(distanceToSurface(*s, turned), 1e-7);
      }
    }
  }
}

TEST(KvMdSideSurfaces, StrictRevolvedSegmentsAcceptSmallTilts) {
  // Tilted by 1e-5 from perpendicular and from parallel to the axis: the strict tests take the
  // plane and the cylinder, the tolerance alone does not.
  const KvGeLineSeg3d flat(KvGePoint3d(1, 0, 0), KvGePoint3d(3, 0, 2e-5));
  const KvGeLineSeg3d upright(KvGePoint3d(2, 0, 0), KvGePoint3d(2 + 2e-5, 0, 2));
  struct Row {
    const KvGeLineSeg3d* segment;
    bool strict;
    int32_t kind;
  };
  const Row rows[] = {
      {&flat, true, kPlane},
      {&flat, false, KvGeRevolvedSurfaceImpl::kKind},
      {&upright, true, kCylinder},
      {&upright, false, KvGeRevolvedSurfaceImpl::kKind},
  };
  for (const Row& r : rows) {
    bool sense = false;
    const auto s =
        kvmdMakeRevolvedSideSurface(*r.segment, true, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                                    0.0, kPi, kTol, sense, r.strict);
    EXPECT_EQ(s->kind(), r.kind) << r.strict;
    bool direct = false;
    const auto plane =
        kvmdMakeRevolutionPlane(*r.segment, true, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), 0.0,
                                kPi, kTol, direct, r.strict);
    EXPECT_EQ(plane != nullptr, r.kind == kPlane);
  }
}

TEST(KvMdSideSurfaces, RotationArcFollowsThePoint) {
  const KvGePoint3d axisPoint(1, 0, 0);
  const KvGeVector3d axis(0, 0, 2);
  const KvGePoint3d point(4, 0, 5);
  KvGeCircArc3d arc;
  kvmdMakeRotationArc(arc, point, axis, axisPoint, 0.0, 0.0, true);
  EXPECT_TRUE(arc.center().isEqualTo(KvGePoint3d(1, 0, 5)));
  EXPECT_DOUBLE_EQ(arc.radius(), 3.0);
  EXPECT_NEAR(arc.endAngle() - arc.startAngle(), 2 * kPi, 1e-12);
  KvGePoint3d start;
  EXPECT_TRUE(arc.pointAtStart(start).isEqualTo(point));

  kvmdMakeRotationArc(arc, point, axis, axisPoint, 0.5, 2.0, false);
  KvGePoint3d end, expected = point;
  expected.rotateAbout(1.5, axis, axisPoint);
  EXPECT_TRUE(arc.pointAtStart(start).isEqualTo(point, KvGeTolerance{1e-9, 1e-9}));
  EXPECT_TRUE(arc.pointAtEnd(end).isEqualTo(expected, KvGeTolerance{1e-9, 1e-9}));
  EXPECT_NEAR(arc.radius(), 3.0, 1e-9);
  EXPECT_NEAR(arc.endAngle() - arc.startAngle(), 1.5, 1e-9);
}

}  // namespace
}  // namespace kvmdsidesurfacestest
