#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCone.h"
#include "KvGeCurve3d.h"
#include "KvGeCylinder.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEllipCylinder.h"
#include "KvGeExtrusionClassifier.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeNurbTestSupport.h"
#include "KvGeParamInterval.h"
#include "KvGeOffsetSurface.h"
#include "KvGePlane.h"
#include "KvGeRevolvedSurface.h"
#include "KvGeRuled.h"
#include "KvGeSphere.h"
#include "KvGeTolerance.h"
#include "KvGeTorus.h"
#include "KvGeUvBox.h"

namespace kvgeextrusionclassifiertest {

namespace {

using P = KvGePoint3d;
using P2 = KvGePoint2d;
using V = KvGeVector3d;
constexpr double kPi = std::numbers::pi;

using kvgenurbtest::biquadraticPatch;
using kvgenurbtest::knots;

KvGeUvBox boxOf(const KvGeSurface& surface) {
  KvGeUvBox box;
  surface.getEnvelope(box);
  return box;
}

struct Outcome {
  int32_t code = -1;
  V direction;
  P point;
  std::unique_ptr<KvGeCurve3d> profile;
  bool normalSection = false;
};

Outcome classify(const KvGeSurface& surface, const KvGeUvBox& box) {
  Outcome o;
  o.code = kvgeClassifyExtrusion(surface, box, o.direction, o.point, &o.profile, o.normalSection,
                                 KvGeTolerance{1e-10, 1e-9});
  return o;
}

bool parallel(const V& a, const V& b) { return a.cross(b).length() <= 1e-9 * a.length() * b.length(); }

TEST(KvGeExtrusionClassifier, NurbsNets) {
  // Coplanar, rows translated both ways: a plane.
  const P flat[3][3] = {{P(0, 0, 0), P(0, 1, 0), P(0, 2, 0)},
                        {P(1, 0.5, 0), P(1, 1.5, 0), P(1, 2.5, 0)},
                        {P(2, 1, 0), P(2, 2, 0), P(2, 3, 0)}};
  const KvGeNurbSurface plane = biquadraticPatch(flat);
  Outcome o = classify(plane, boxOf(plane));
  EXPECT_EQ(o.code, kvgePlanar);
  EXPECT_TRUE(parallel(o.direction, V(0, 0, 1)));
  EXPECT_TRUE(o.normalSection);

  // Each u row a translate of the first along x; curved in v: swept along u.
  const P swept[3][3] = {{P(0, 0, 0), P(0, 1, 1), P(0, 2, 0)},
                         {P(1, 0, 0), P(1, 1, 1), P(1, 2, 0)},
                         {P(3, 0, 0), P(3, 1, 1), P(3, 2, 0)}};
  const KvGeNurbSurface alongU = biquadraticPatch(swept);
  o = classify(alongU, boxOf(alongU));
  EXPECT_EQ(o.code, kvgeSweptAlongU);
  EXPECT_TRUE(parallel(o.direction, V(1, 0, 0)));
  EXPECT_FALSE(o.normalSection);
  ASSERT_NE(o.profile, nullptr);
  // The profile is the surface at u = 0.
  for (const double v : {0.0, 0.3, 1.0}) {
    const P p = alongU.evalPoint(P2(0.0, v));
    EXPECT_LT(p.distanceTo(o.profile->closestPointTo(p)), 1e-9) << v;
  }

  // The same net transposed: swept along v.
  P transposed[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) transposed[i][j] = swept[j][i];
  const KvGeNurbSurface alongV = biquadraticPatch(transposed);
  o = classify(alongV, boxOf(alongV));
  EXPECT_EQ(o.code, kvgeSweptAlongV);
  EXPECT_TRUE(parallel(o.direction, V(1, 0, 0)));

  // A bent column: nothing.
  const P bent[3][3] = {{P(0, 0, 0), P(0, 1, 1), P(0, 2, 0)},
                        {P(1, 0, 0.5), P(1, 1, 1.5), P(1, 2, 0.5)},
                        {P(3, 0, 0), P(3, 1, 1), P(3, 2, 0)}};
  const KvGeNurbSurface none = biquadraticPatch(bent);
  EXPECT_EQ(classify(none, boxOf(none)).code, kvgeNotExtruded);
}

TEST(KvGeExtrusionClassifier, AnalyticAndOffsetSurfaces) {
  const KvGePlane plane(P(0, 0, 4), V(0, 0, 1));
  KvGeUvBox unit;
  unit.u = KvGeParamInterval(0.0, 1.0);
  unit.v = KvGeParamInterval(0.0, 1.0);
  Outcome o = classify(plane, unit);
  EXPECT_EQ(o.code, kvgePlanar);
  EXPECT_EQ(o.profile, nullptr);
  EXPECT_TRUE(parallel(o.direction, V(0, 0, 1)));
  EXPECT_EQ(o.point, P(0, 0, 4));

  const KvGeCylinder cylinder(2.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), KvGeParamInterval(0.0, 5.0),
                              0.0, 2 * kPi);
  o = classify(cylinder, boxOf(cylinder));
  EXPECT_EQ(o.code, kvgeSweptAlongU);
  EXPECT_TRUE(parallel(o.direction, V(0, 0, 1)));
  ASSERT_NE(o.profile, nullptr);

  const KvGeEllipCylinder oval(1.0, 2.0, P(1, 2, 3), V(0, 1, 0), V(1, 0, 0),
                               KvGeParamInterval(0.0, 4.0), 0.0, 2 * kPi);
  o = classify(oval, boxOf(oval));
  EXPECT_EQ(o.code, kvgeSweptAlongU);
  EXPECT_TRUE(parallel(o.direction, V(0, 1, 0)));
  EXPECT_EQ(o.point, P(1, 2, 3));
  ASSERT_NE(o.profile, nullptr);
  EXPECT_TRUE(o.normalSection);

  // The offset's profile lies on the offset surface: radius 3.
  const KvGeOffsetSurface offset(&cylinder, 1.0, true);
  o = classify(offset, boxOf(offset));
  EXPECT_EQ(o.code, kvgeSweptAlongU);
  ASSERT_NE(o.profile, nullptr);
  const P onProfile = o.profile->evalPoint(0.5);
  EXPECT_NEAR(std::hypot(onProfile.x, onProfile.y), 3.0, 1e-9);
  // Direction and point are the base cylinder's.
  EXPECT_TRUE(parallel(o.direction, V(0, 0, 1)));
  EXPECT_EQ(o.point, P(0, 0, 0));

  // An offset plane: the point lies on the offset plane.
  const KvGeOffsetSurface lifted(&plane, 2.0, true);
  o = classify(lifted, unit);
  EXPECT_EQ(o.code, kvgePlanar);
  EXPECT_NEAR(std::fabs(o.point.z - 4.0), 2.0, 1e-12);
  EXPECT_EQ(o.profile, nullptr);
  EXPECT_TRUE(parallel(o.direction, V(0, 0, 1)));

  const KvGeSphere sphere;
  EXPECT_EQ(classify(sphere, boxOf(sphere)).code, kvgeNotExtruded);
  const KvGeCone cone;
  EXPECT_EQ(classify(cone, boxOf(cone)).code, kvgeNotExtruded);
  const KvGeTorus torus;
  EXPECT_EQ(classify(torus, boxOf(torus)).code, kvgeNotExtruded);
}

TEST(KvGeExtrusionClassifier, RevolvedSurfaces) {
  const KvGeLineSeg3d radial(P(1, 0, 2), P(3, 0, 2));
  const KvGeLineSeg3d axial(P(2, 0, 0), P(2, 0, 3));
  const KvGeLineSeg3d slanted(P(1, 0, 0), P(2, 0, 3));
  const KvGeCircArc3d arc(P(3, 0, 0), V(0, -1, 0), V(1, 0, 0), 1.0, 0.0, kPi);
  // A NURBS that is the axial segment: recognised as the line it is.
  KvArray<P> column;
  for (const P p : {P(2, 0, 0), P(2, 0, 1), P(2, 0, 3)}) column.append(p);
  const KvGeNurbCurve3d axialNurbs(2, knots({0, 0, 0, 1, 1, 1}), column, KvArray<double>());
  const struct {
    const KvGeCurve3d* profile;
    int32_t code;
  } cases[] = {{&radial, kvgePlanar},
               {&axial, kvgeSweptAlongU},
               {&axialNurbs, kvgeSweptAlongU},
               {&slanted, kvgeNotExtruded},
               {&arc, kvgeNotExtruded}};
  for (const auto& c : cases) {
    KvGeRevolvedSurface surface(*c.profile, P(5, 5, 5), V(0, 1, 0), V(1, 0, 0));
    surface.setAngles(0.0, kPi);
    const Outcome o = classify(surface, boxOf(surface));
    EXPECT_EQ(o.code, c.code);
    if (c.code != kvgeNotExtruded) {
      EXPECT_TRUE(parallel(o.direction, V(0, 1, 0)));
      EXPECT_EQ(o.point, P(5, 5, 5));
    }
    // The profile of a sweep is the surface at the lower u.
    EXPECT_EQ(o.profile != nullptr, c.code == kvgeSweptAlongU);
    if (o.profile) {
      KvGeParamInterval v;
      o.profile->getInterval(v);
      const P p = surface.evalPoint(P2(boxOf(surface).u.lowerBound, v.lowerBound));
      EXPECT_LT(p.distanceTo(o.profile->closestPointTo(p)), 1e-9);
    }
  }
}

TEST(KvGeExtrusionClassifier, RuledSurfaces) {
  const KvGeCircArc3d c0(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 2.0, 0.0, kPi);
  const KvGeCircArc3d c1(P(0, 0, 4), V(0, 0, 1), V(1, 0, 0), 2.0, 0.0, kPi);
  const KvGeCircArc3d wider(P(0, 0, 4), V(0, 0, 1), V(1, 0, 0), 2.5, 0.0, kPi);
  const KvGeEllipArc3d e0(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 2.0, 1.0, 0.0, kPi);
  const KvGeEllipArc3d e1(P(0, 0, 4), V(1, 0, 0), V(0, 1, 0), 2.0, 1.0, 0.0, kPi);
  const KvGeEllipArc3d oblique(P(1, 0, 4), V(1, 0, 0), V(0, 1, 0), 2.0, 1.0, 0.0, kPi);
  const KvGeLineSeg3d l0(P(0, 0, 0), P(4, 0, 0));
  const KvGeLineSeg3d l1(P(0, 3, 1), P(4, 3, 1));
  const KvGeLineSeg3d against(P(4, 3, 1), P(0, 3, 1));
  const KvGeCircArc3d shorter(P(0, 0, 4), V(0, 0, 1), V(1, 0, 0), 2.0, 0.0, kPi / 2);
  KvArray<P> wave;
  for (const P p : {P(0, 0, 0), P(1, 2, 0), P(2, -1, 0), P(3, 0, 0)}) wave.append(p);
  const KvGeNurbCurve3d n0(3, knots({0, 0, 0, 0, 1, 1, 1, 1}), wave, KvArray<double>());
  KvGeNurbCurve3d n1(n0);
  n1.transformBy(KvGeMatrix3d::translationMatrix(V(0.5, 0, 2)));
  // NURBS rails that are the two parallel lines: recognised as lines, so planar.
  KvArray<P> row0, row1;
  for (const P p : {P(0, 0, 0), P(1, 0, 0), P(4, 0, 0)}) row0.append(p);
  for (const P p : {P(0, 3, 1), P(1, 3, 1), P(4, 3, 1)}) row1.append(p);
  const KvGeNurbCurve3d s0(2, knots({0, 0, 0, 1, 1, 1}), row0, KvArray<double>());
  const KvGeNurbCurve3d s1(2, knots({0, 0, 0, 1, 1, 1}), row1, KvArray<double>());
  const KvGeCircArc3d c2(P(1, 2, 0), V(0, 0, 1), V(1, 0, 0), 2.0, 0.0, kPi);
  const KvGeCircArc3d c3(P(1, 2, 4), V(0, 0, 1), V(1, 0, 0), 2.0, 0.0, kPi);
  const struct {
    const char* name;
    const KvGeCurve3d *a, *b;
    int32_t code;
    V direction;
    bool normalSection;
  } cases[] = {
      {"equal coaxial circles", &c0, &c1, kvgeSweptAlongV, V(0, 0, 1), true},
      {"equal coaxial circles off the origin", &c2, &c3, kvgeSweptAlongV, V(0, 0, 1), true},
      {"straight NURBS rails", &s0, &s1, kvgePlanar, V(0, -1, 3), true},
      {"circles of two radii", &c0, &wider, kvgeNotExtruded, V(), true},
      {"equal coaxial ellipses", &e0, &e1, kvgeSweptAlongV, V(0, 0, 1), true},
      {"ellipses offset obliquely", &e0, &oblique, kvgeNotExtruded, V(), true},
      {"circle and ellipse", &c0, &e1, kvgeNotExtruded, V(), true},
      {"parallel lines", &l0, &l1, kvgePlanar, V(0, -1, 3), true},
      {"lines running opposite ways", &l0, &against, kvgeNotExtruded, V(), true},
      {"circles ending at other angles", &c0, &shorter, kvgeNotExtruded, V(), true},
      {"line and circle", &l0, &c1, kvgeNotExtruded, V(), true},
      {"translated NURBS", &n0, &n1, kvgeSweptAlongV, V(0.5, 0, 2), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvGeRuled ruled(*c.a, *c.b);
    const Outcome o = classify(ruled, boxOf(ruled));
    EXPECT_EQ(o.code, c.code);
    if (c.code == kvgeNotExtruded) continue;
    EXPECT_TRUE(parallel(o.direction, c.direction));
    EXPECT_NEAR(o.direction.length(), 1.0, 1e-12);
    EXPECT_EQ(o.normalSection, c.normalSection);
    if (c.code == kvgeSweptAlongV) {
      ASSERT_NE(o.profile, nullptr);
      EXPECT_TRUE(o.profile->isEqualTo(*c.a));
    }
    // The point: rail 0's centre for arcs, its middle point for other curves, its base point for
    // lines.
    P expected = c.a->evalPoint(0.5);
    if (c.a->kind() == kCircArc3d) expected = static_cast<const KvGeCircArc3d*>(c.a)->center();
    if (c.a->kind() == kEllipArc3d) expected = static_cast<const KvGeEllipArc3d*>(c.a)->center();
    if (c.code == kvgePlanar) expected = P(0, 0, 0);
    EXPECT_LT(o.point.distanceTo(expected), 1e-9);
  }
}

KvResult gRaisedByClassifier = eOk;
void recordGeometryError(KvResult code) { gRaisedByClassifier = code; }

TEST(KvGeExtrusionClassifier, StraightRailsOnOneLineRaiseTheGeometryError) {
  const KvGeLineSeg3d l0(P(0, 0, 0), P(4, 0, 0));
  const KvGeLineSeg3d l1(P(1, 0, 0), P(5, 0, 0));
  const KvGeRuled ruled(l0, l1);
  gRaisedByClassifier = eOk;
  const KvGeErrorHandlerFunc previous = kvgeSetErrorHandler(&recordGeometryError);
  const Outcome o = classify(ruled, boxOf(ruled));
  kvgeSetErrorHandler(previous);
  EXPECT_EQ(gRaisedByClassifier, eInvalidInput);
  EXPECT_EQ(o.code, kvgePlanar);
}

TEST(KvGeExtrusionClassifier, AxisFrames) {
  P origin;
  V axis, reference;
  bool found = false;
  EXPECT_FALSE(kvgeSurfaceAxisFrame(KvGePlane(), origin, axis, reference, found));
  EXPECT_FALSE(found);
  const KvGeSphere sphere(2.0, P(1, 2, 3), V(0, 0, 1), V(1, 0, 0), -kPi / 2, kPi / 2, 0, kPi);
  EXPECT_TRUE(kvgeSurfaceAxisFrame(sphere, origin, axis, reference, found));
  EXPECT_TRUE(found);
  EXPECT_EQ(origin, P(1, 2, 3));
  EXPECT_TRUE(parallel(axis, V(0, 0, 1)));
  EXPECT_TRUE(parallel(reference, V(1, 0, 0)));
  const KvGeCylinder cylinder(2.0, P(1, 1, 1), V(0, 1, 0), V(1, 0, 0), KvGeParamInterval(0.0, 5.0),
                              0.0, 2 * kPi);
  const KvGeTorus torus(3.0, 1.0, P(2, 0, 0), V(1, 0, 0), V(0, 0, 1), -kPi, kPi, -kPi, kPi);
  const KvGeCone cone(0.8, 0.6, P(0, 0, 7), 2.0, V(0, 0, -1), V(0, 1, 0),
                      KvGeParamInterval(0.0, 1.0), 0.0, 2 * kPi);
  const struct {
    const KvGeSurface* surface;
    P origin;
    V axis, reference;
  } frames[] = {{&cylinder, P(1, 1, 1), V(0, 1, 0), V(1, 0, 0)},
                {&torus, P(2, 0, 0), V(1, 0, 0), V(0, 0, 1)},
                {&cone, P(0, 0, 7), V(0, 0, -1), V(0, 1, 0)}};
  for (const auto& f : frames) {
    found = false;
    ASSERT_TRUE(kvgeSurfaceAxisFrame(*f.surface, origin, axis, reference, found));
    EXPECT_TRUE(found);
    EXPECT_LT(origin.distanceTo(f.origin), 1e-12);
    EXPECT_TRUE(parallel(axis, f.axis) && axis.dotProduct(f.axis) > 0.0);
    EXPECT_TRUE(parallel(reference, f.reference) && reference.dotProduct(f.reference) > 0.0);
  }
  // A revolved profile on the negative side of the axis reverses the reference.
  for (const double side : {1.0, -1.0}) {
    const KvGeLineSeg3d profile(P(2 * side, 0, 0), P(3 * side, 0, 1));
    const KvGeRevolvedSurface surface(profile, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0));
    found = false;
    EXPECT_TRUE(kvgeSurfaceAxisFrame(surface, origin, axis, reference, found));
    EXPECT_TRUE(found);
    EXPECT_EQ(reference.x, side);
  }
}

}  // namespace

}  // namespace kvgeextrusionclassifiertest
