// The five side-face builders: each surface carries the contour curve at the path's start and
// the transported contour at its end, the rails join the sections' ends along the path, and the
// special shapes (bounded planes, NURBS sections, laid-on lines) come out as the face needs them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEntityKind.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGeRevolvedSurfaceImpl.h"
#include "KvGeRuledImpl.h"
#include "KvGeSurface.h"
#include "KvGeSweptSurfaceBuilder.h"
#include "KvGeSweptSurfaceSettings.h"
#include "KvMdOptionRecords.h"
#include "KvMdSweepUtilities.h"
#include "SweepFaceBuilders.h"

namespace kvmdsweepfacebuilderstest {
namespace {

constexpr double kPi = std::numbers::pi;
const KvGeTolerance kTol{1e-10, 1e-10};
// The NURBS sweeps interpolate their frames; their curves are held to this.
constexpr double kNear = 1e-6;
constexpr int kSamples = 9;

using CurveMaker = std::function<std::unique_ptr<KvGeCurve3d>()>;

KvResult codeOf(const KvError& e) {
  const auto& previous = e.context()->previous();
  return previous ? previous->resultCode() : e.resultCode();
}

std::string textOf(const KvError& e) { return std::string(e.fullText().toAnsi()); }

std::unique_ptr<KvGeCurve3d> line(const KvGePoint3d& a, const KvGePoint3d& b) {
  return std::make_unique<KvGeLineSeg3d>(a, b);
}

// The arc of radius r about the z axis from angle a0 to a1.
std::unique_ptr<KvGeCurve3d> zArc(double r, double a0, double a1) {
  return std::make_unique<KvGeCircArc3d>(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                                         KvGeVector3d(1, 0, 0), r, a0, a1);
}

// The ellipse of radii 3 (x) and 2 (y) about the origin from angle 0 to a1.
std::unique_ptr<KvGeCurve3d> xyEllipse(double a1) {
  return std::make_unique<KvGeEllipArc3d>(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0),
                                          KvGeVector3d(0, 1, 0), 3.0, 2.0, 0.0, a1);
}

// The exact quarter circle of radius 3 about the z axis, from (3, 0, 0) to (0, 3, 0).
std::unique_ptr<KvGeCurve3d> nurbsQuarter() {
  KvArray<KvGePoint3d> points{KvGePoint3d(3, 0, 0), KvGePoint3d(3, 3, 0), KvGePoint3d(0, 3, 0)};
  KvArray<double> weights{1.0, std::sqrt(0.5), 1.0};
  KvGeKnotSequence knots(KvArray<double>{0, 0, 0, 1, 1, 1}, 1e-9);
  return std::make_unique<KvGeNurbCurve3d>(2, knots, points, weights, false);
}

// A quadratic arch in the plane y = 0 from (1, 0, 0) over (1.5, 0, 1) to (2, 0, 0).
std::unique_ptr<KvGeCurve3d> nurbsArch() {
  KvArray<KvGePoint3d> points{KvGePoint3d(1, 0, 0), KvGePoint3d(1.5, 0, 1), KvGePoint3d(2, 0, 0)};
  KvGeKnotSequence knots(KvArray<double>{0, 0, 0, 1, 1, 1}, 1e-9);
  return std::make_unique<KvGeNurbCurve3d>(2, knots, points, KvArray<double>(), false);
}

// Where the contour must arrive at the path's end, computed from the two curves alone.
using Transport = std::function<void(KvGeCurve3d&)>;
Transport moveBy(const KvGeVector3d& v) {
  return [v](KvGeCurve3d& c) { c.moveBy(v); };
}
Transport turnAboutZ(double angle) {
  return [angle](KvGeCurve3d& c) { c.rotateAbout(angle, KvGeVector3d(0, 0, 1)); };
}

KvGePoint3d sampleAt(const KvGeCurve3d& curve, int i) {
  return curve.pointAtFraction(double(i) / (kSamples - 1));
}

// The largest distance of the curve's samples from the other curve.
double deviation(const KvGeCurve3d& curve, const KvGeCurve3d& from) {
  double worst = 0.0;
  for (int i = 0; i < kSamples; ++i)
    worst = std::fmax(worst, from.distanceTo(sampleAt(curve, i)));
  return worst;
}

double offSurface(const KvGeCurve3d& curve, const KvGeSurface& surface) {
  double worst = 0.0;
  for (int i = 0; i < kSamples; ++i) {
    const KvGePoint3d p = sampleAt(curve, i);
    worst = std::fmax(worst, surface.closestPointTo(p).distanceTo(p));
  }
  return worst;
}

enum class Kind { kRuled, kExtrusion, kRevolution, kNurbs, kGeneralized };

std::unique_ptr<SweepSideFaceBuilder> makeBuilder(Kind kind, const KvGeCurve3d* path,
                                                  const KvGeCurve3d* contour, double endScale) {
  switch (kind) {
    case Kind::kRuled:
      return std::make_unique<SweepRuledFaceBuilder>(path, contour, &kTol);
    case Kind::kExtrusion:
      return std::make_unique<SweepExtrusionFaceBuilder>(path, contour, &kTol);
    case Kind::kRevolution:
      return std::make_unique<SweepRevolutionFaceBuilder>(path, contour, false, &kTol);
    case Kind::kNurbs:
      return std::make_unique<SweepNurbsFaceBuilder>(path, contour, 1.0, endScale, 0.0, 0.0, &kTol,
                                                     KvMdSweepInterpolation());
    case Kind::kGeneralized:
      return std::make_unique<GeneralizedSweepFaceBuilder>(path, contour, &kTol);
  }
  return nullptr;
}

struct CarryCase {
  const char* name;
  Kind kind;
  CurveMaker path;
  CurveMaker contour;
  double endScale;
  // Applied to a copy of the contour; then scaled by endScale about the path's end.
  Transport transport;
  double tol;
};

TEST(SweepFaceBuilders, SurfaceCarriesContourAtStartAndTransportedContourAtEnd) {
  const CarryCase cases[] = {
      {"extrusion of a quarter circle", Kind::kExtrusion,
       [] {
         return line({0, 0, 0}, {0, 0, 5});
       },
       [] { return zArc(1, 0, kPi / 2); }, 1.0, moveBy({0, 0, 5}), kTol.equalPoint * 10},
      {"extrusion of an arch across", Kind::kExtrusion,
       [] {
         return line({0, 0, 0}, {0, 4, 1});
       },
       nurbsArch, 1.0, moveBy({0, 4, 1}), kNear},
      {"ruled arch along a line", Kind::kRuled,
       [] {
         return line({0, 0, 0}, {0, 4, 1});
       },
       nurbsArch, 1.0, moveBy({0, 4, 1}), kNear},
      {"ruled line along an ellipse", Kind::kRuled, [] { return xyEllipse(kPi / 2); },
       [] {
         return line({3, 0, 0}, {3, 0, 1});
       },
       1.0, moveBy({-3, 2, 0}), kNear},
      {"ruled line along a NURBS quarter", Kind::kRuled, nurbsQuarter,
       [] {
         return line({3, 0, 0}, {3, 0, 1});
       },
       1.0, moveBy({-3, 3, 0}), kNear},
      {"revolution of a vertical line", Kind::kRevolution, [] { return zArc(3, 0, 2); },
       [] {
         return line({3, 0, -1}, {3, 0, 1});
       },
       1.0, turnAboutZ(2), kNear},
      // A whole turn: the rails are full circles from the contour's ends back to them.
      {"revolution of a vertical line over a full turn", Kind::kRevolution,
       [] { return zArc(3, 0, 2 * kPi); },
       [] {
         return line({3, 0, -1}, {3, 0, 1});
       },
       1.0, turnAboutZ(2 * kPi), kNear},
      {"revolution of a tube circle", Kind::kRevolution, [] { return zArc(3, 0, kPi / 2); },
       [] {
         return std::make_unique<KvGeCircArc3d>(KvGePoint3d(3, 0, 0), KvGeVector3d(0, 1, 0),
                                                KvGeVector3d(1, 0, 0), 1.0, 0.0, kPi);
       },
       1.0, turnAboutZ(kPi / 2), kNear},
      {"NURBS sweep of a circle along a line", Kind::kNurbs,
       [] {
         return line({0, 0, 0}, {0, 0, 5});
       },
       [] { return zArc(1, 0, 2 * kPi); }, 1.0, moveBy({0, 0, 5}), kNear},
      {"NURBS sweep of a tube circle along an arc", Kind::kNurbs,
       [] { return zArc(3, 0, kPi / 2); },
       [] {
         return std::make_unique<KvGeCircArc3d>(KvGePoint3d(3, 0, 0), KvGeVector3d(0, 1, 0),
                                                KvGeVector3d(1, 0, 0), 1.0, 0.0, 2 * kPi);
       },
       1.0, turnAboutZ(kPi / 2), 1e-4},
      {"NURBS sweep scaled 1 to 2", Kind::kNurbs,
       [] {
         return line({0, 0, 0}, {0, 0, 5});
       },
       [] { return zArc(1, 0, 2 * kPi); }, 2.0, moveBy({0, 0, 5}), kNear},
      {"generalized line along an arc", Kind::kGeneralized, [] { return zArc(3, 0, kPi / 2); },
       [] {
         return line({3, 0, 0}, {3, 0, 1});
       },
       1.0, moveBy({-3, 3, 0}), kNear},
      {"generalized arch along a line", Kind::kGeneralized,
       [] {
         return line({0, 0, 0}, {0, 4, 1});
       },
       nurbsArch, 1.0, moveBy({0, 4, 1}), kNear},
  };
  for (const CarryCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = c.path();
    const auto contour = c.contour();
    auto builder = makeBuilder(c.kind, path.get(), contour.get(), c.endScale);
    ASSERT_TRUE(builder->run());
    const KvGeSurface& surface = *builder->m_surface;
    const KvGeCurve3d& start = *builder->m_sectionCurves[0];
    const KvGeCurve3d& end = *builder->m_sectionCurves[1];

    auto expectedEnd = contour->copyCurve();
    c.transport(*expectedEnd);
    if (c.endScale != 1.0)
      expectedEnd->scaleAroundPoint(c.endScale, kvmdCurveEndPoint(*path, true));
    EXPECT_LE(deviation(start, *contour), c.tol);
    EXPECT_LE(deviation(*contour, start), c.tol);
    EXPECT_LE(deviation(end, *expectedEnd), c.tol);
    EXPECT_LE(deviation(*expectedEnd, end), c.tol);
    EXPECT_LE(offSurface(start, surface), c.tol);
    EXPECT_LE(offSurface(end, surface), c.tol);

    // Each rail runs from one end of the start section to the same end of the end section,
    // on the surface.
    for (int k = 0; k < 2; ++k) {
      SCOPED_TRACE(k);
      const KvGeCurve3d& rail = *builder->m_railCurves[k];
      EXPECT_LE(kvmdCurveEndPoint(rail, false).distanceTo(kvmdCurveEndPoint(start, k == 1)), c.tol);
      EXPECT_LE(kvmdCurveEndPoint(rail, true).distanceTo(kvmdCurveEndPoint(end, k == 1)), c.tol);
      EXPECT_LE(offSurface(rail, surface), c.tol);
    }
  }
}

}  // namespace
}  // namespace kvmdsweepfacebuilderstest

namespace kvmdsweepfacebuilderstest {
namespace {

KvGeParamInterval rangeOf(const KvGeCurve3d& c) {
  KvGeParamInterval i;
  c.getInterval(i);
  return i;
}

KvGePoint2d lowerCorner(const KvGeSurface& s) {
  KvGeParamInterval u, v;
  s.getEnvelope(u, v);
  EXPECT_TRUE(u.boundedBelow && u.boundedAbove && v.boundedBelow && v.boundedAbove);
  return KvGePoint2d(u.lowerBound, v.lowerBound);
}

KvGePoint2d upperCorner(const KvGeSurface& s) {
  KvGeParamInterval u, v;
  s.getEnvelope(u, v);
  return KvGePoint2d(u.upperBound, v.upperBound);
}

TEST(SweepFaceBuilders, SidePlanesAreBoundedAboutTheirCentre) {
  const struct {
    const char* name;
    Kind kind;
    CurveMaker path;
    CurveMaker contour;
    KvGePoint3d centre;
    double halfSize;
  } cases[] = {
      // 5 x (path length 5 + contour length 1) about the path's start.
      {"line along a line", Kind::kExtrusion,
       [] {
         return line({0, 0, 0}, {0, 0, 5});
       },
       [] {
         return line({1, 0, 0}, {2, 0, 0});
       },
       KvGePoint3d(0, 0, 0), 30.0},
      // 10 x (radius 3 + contour length 1) about the arc's centre.
      {"radial line about an arc", Kind::kRevolution, [] { return zArc(3, 0, kPi / 2); },
       [] {
         return line({3, 0, 0}, {4, 0, 0});
       },
       KvGePoint3d(0, 0, 0), 40.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = c.path();
    const auto contour = c.contour();
    auto builder = makeBuilder(c.kind, path.get(), contour.get(), 1.0);
    ASSERT_TRUE(builder->run());
    const KvGeSurface& plane = *builder->m_surface;
    ASSERT_EQ(plane.kind(), kPlane);
    const KvGePoint2d at = plane.paramOf(c.centre);
    const KvGePoint2d lo = lowerCorner(plane), hi = upperCorner(plane);
    EXPECT_NEAR(lo.x, at.x - c.halfSize, 1e-9);
    EXPECT_NEAR(lo.y, at.y - c.halfSize, 1e-9);
    EXPECT_NEAR(hi.x, at.x + c.halfSize, 1e-9);
    EXPECT_NEAR(hi.y, at.y + c.halfSize, 1e-9);
    // The box holds every boundary curve of the face.
    for (const auto* curve : {builder->m_sectionCurves[0].get(), builder->m_sectionCurves[1].get(),
                              builder->m_railCurves[0].get(), builder->m_railCurves[1].get()})
      for (int i = 0; i < kSamples; ++i)
        EXPECT_TRUE(plane.isParamInEnvelope(plane.paramOf(sampleAt(*curve, i))));
  }
}

TEST(SweepFaceBuilders, SectionKindsFollowTheContourAndTheScale) {
  const auto tube = [] {
    return std::make_unique<KvGeCircArc3d>(KvGePoint3d(3, 0, 0), KvGeVector3d(0, 1, 0),
                                           KvGeVector3d(1, 0, 0), 1.0, 0.0, 2 * kPi);
  };
  const auto tubeEllipse = [] {
    return std::make_unique<KvGeEllipArc3d>(KvGePoint3d(3, 0, 0), KvGeVector3d(1, 0, 0),
                                            KvGeVector3d(0, 0, 1), 0.5, 0.25, 0.3, 2.0);
  };
  const struct {
    const char* name;
    Kind kind;
    CurveMaker contour;
    double endScale;
    int32_t sectionKind;
  } cases[] = {
      {"revolution of an ellipse", Kind::kRevolution, tubeEllipse, 1.0, kNurbCurve3d},
      {"revolution of a circle", Kind::kRevolution, tube, 1.0, kCircArc3d},
      {"NURBS sweep of a circle, scale 1", Kind::kNurbs, tube, 1.0, kCircArc3d},
      {"NURBS sweep of a circle, scale 1.5", Kind::kNurbs, tube, 1.5, kNurbCurve3d},
      {"NURBS sweep of an ellipse, scale 1", Kind::kNurbs, tubeEllipse, 1.0, kNurbCurve3d},
  };
  const auto path = zArc(3, 0, kPi / 2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto contour = c.contour();
    auto builder = makeBuilder(c.kind, path.get(), contour.get(), c.endScale);
    ASSERT_TRUE(builder->run());
    for (const auto& section : builder->m_sectionCurves) {
      EXPECT_EQ(section->kind(), c.sectionKind);
      // The sections keep the contour's parameters, so the face's edges map onto it.
      const KvGeParamInterval want = rangeOf(*contour), got = rangeOf(*section);
      EXPECT_NEAR(got.lowerBound, want.lowerBound, 1e-10);
      EXPECT_NEAR(got.upperBound, want.upperBound, 1e-10);
    }
    // The end section is the contour turned a quarter about the z axis and scaled about the
    // path's end (a NURBS form of an ellipse runs at its own speed: compared as point sets).
    auto expected = contour->copyCurve();
    expected->rotateAbout(kPi / 2, KvGeVector3d(0, 0, 1));
    expected->scaleAroundPoint(c.endScale, KvGePoint3d(0, 3, 0));
    EXPECT_LE(deviation(*builder->m_sectionCurves[1], *expected), 1e-4);
    EXPECT_LE(deviation(*expected, *builder->m_sectionCurves[1]), 1e-4);
    EXPECT_LE(deviation(*builder->m_sectionCurves[0], *contour), 1e-4);
    if (c.kind == Kind::kNurbs && c.sectionKind == kCircArc3d) {
      // An unscaled circle is carried by the sweep's own start-to-end frame map.
      const auto& nurbsBuilder = static_cast<const SweepNurbsFaceBuilder&>(*builder);
      auto mapped = contour->copyCurve();
      mapped->transformBy(nurbsBuilder.m_endFrameTransform);
      EXPECT_TRUE(builder->m_sectionCurves[1]->isEqualTo(*mapped, kTol));
      EXPECT_FALSE(nurbsBuilder.m_endFrameTransform.isEqualTo(KvGeMatrix3d(), 1e-6));
    }
  }
}

// A start scale alone also makes the sections the surface's isolines: the contour copy would
// not be the scaled start section.
TEST(SweepFaceBuilders, NurbsSectionsAreIsolinesWhenOnlyTheStartIsScaled) {
  const auto path = zArc(3, 0, kPi / 2);
  const KvGeCircArc3d tube(KvGePoint3d(3, 0, 0), KvGeVector3d(0, 1, 0), KvGeVector3d(1, 0, 0), 1.0,
                           0.0, 2 * kPi);
  SweepNurbsFaceBuilder builder(path.get(), &tube, 1.5, 1.0, 0.0, 0.0, &kTol,
                                KvMdSweepInterpolation());
  ASSERT_TRUE(builder.run());
  for (const auto& section : builder.m_sectionCurves)
    EXPECT_EQ(section->kind(), kNurbCurve3d);
  KvGeParamInterval interval;
  builder.m_sectionCurves[0]->getInterval(interval);
  for (int i = 0; i <= 8; ++i) {
    const KvGePoint3d p = builder.m_sectionCurves[0]->evalPoint(
        interval.lowerBound + (interval.upperBound - interval.lowerBound) * i / 8.0);
    EXPECT_NEAR(p.distanceTo(KvGePoint3d(3, 0, 0)), 1.5, 1e-4) << i;
  }
}

TEST(SweepFaceBuilders, RuledLineAlongAPlanarCurveIsLaidOntoTheSweptSections) {
  const struct {
    const char* name;
    CurveMaker path;
    CurveMaker contour;
    int32_t surfaceKind;
    KvGePoint3d endStart, endEnd;
  } cases[] = {
      // The line lies in the path's plane: the face is that plane; the line turns a quarter.
      {"radial line, quarter ellipse", [] { return xyEllipse(kPi / 2); },
       [] {
         return line({3, 0, 0}, {4, 0, 0});
       },
       kPlane, KvGePoint3d(0, 2, 0), KvGePoint3d(0, 3, 0)},
      // Half an ellipse turns the line round: it is mirrored onto the end section.
      {"radial line, half ellipse", [] { return xyEllipse(kPi); },
       [] {
         return line({3, 0, 0}, {4, 0, 0});
       },
       kPlane, KvGePoint3d(-3, 0, 0), KvGePoint3d(-4, 0, 0)},
      // Across the plane: the ruled surface between the rails.
      {"upright line, quarter ellipse", [] { return xyEllipse(kPi / 2); },
       [] {
         return line({3, 0, 0}, {3, 0, 1});
       },
       KvGeRuledImpl::kKind, KvGePoint3d(0, 2, 0), KvGePoint3d(0, 2, 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = c.path();
    const auto contour = c.contour();
    SweepRuledFaceBuilder builder(path.get(), contour.get(), &kTol);
    ASSERT_TRUE(builder.run());
    EXPECT_EQ(builder.m_surface->kind(), c.surfaceKind);
    ASSERT_EQ(builder.m_isoCurves.length(), 2);
    const KvGeCurve3d& end = *builder.m_sectionCurves[1];
    EXPECT_EQ(end.kind(), kLineSeg3d);
    EXPECT_LE(kvmdCurveEndPoint(end, false).distanceTo(c.endStart), kNear);
    EXPECT_LE(kvmdCurveEndPoint(end, true).distanceTo(c.endEnd), kNear);
    // The laid-on line keeps the contour line's parameters.
    EXPECT_NEAR(rangeOf(end).lowerBound, rangeOf(*contour).lowerBound, 1e-12);
    EXPECT_NEAR(rangeOf(end).upperBound, rangeOf(*contour).upperBound, 1e-12);
    for (int k = 0; k < 2; ++k) {
      SCOPED_TRACE(k);
      const KvGeCurve3d& rail = *builder.m_railCurves[k];
      EXPECT_EQ(rail.kind(), kNurbCurve3d);
      EXPECT_LE(deviation(rail, builder.m_isoCurves[1][k]), 1e-10);
      EXPECT_LE(offSurface(rail, *builder.m_surface), kNear);
      EXPECT_LE(offSurface(*builder.m_sectionCurves[k], *builder.m_surface), kNear);
    }
  }
}

TEST(SweepFaceBuilders, RevolvedSurfaceFlagChoosesTheExactRevolvedSurface) {
  const struct {
    bool revolved;
    int32_t surfaceKind;
  } cases[] = {{false, kNurbSurface}, {true, KvGeRevolvedSurfaceImpl::kKind}};
  const auto path = zArc(3, 0, kPi / 2);
  // The arch stands in the plane y = 0 beside the z axis.
  const auto contour = nurbsArch();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.revolved);
    SweepRevolutionFaceBuilder builder(path.get(), contour.get(), c.revolved, &kTol);
    ASSERT_TRUE(builder.run());
    EXPECT_EQ(builder.m_surface->kind(), c.surfaceKind);
    auto expected = contour->copyCurve();
    expected->rotateAbout(kPi / 2, KvGeVector3d(0, 0, 1));
    EXPECT_LE(deviation(*builder.m_sectionCurves[1], *expected), kNear);
    for (const auto* curve : {builder.m_sectionCurves[0].get(), builder.m_sectionCurves[1].get(),
                              builder.m_railCurves[0].get(), builder.m_railCurves[1].get()})
      EXPECT_LE(offSurface(*curve, *builder.m_surface), kNear);
  }
}

// The rails of a revolution are full circles when the path arc's angles cover a full turn within
// the tolerance, however far apart its large radius sets its two end points.
TEST(SweepFaceBuilders, RevolutionRailsAreFullCirclesWhenTheAnglesCoverATurn) {
  const struct {
    const char* name;
    double radius, gap;
    bool full;
  } cases[] = {
      {"a large arc 5e-11 short of a turn", 1000.0, 5e-11, true},
      {"a quarter", 3.0, 1.5 * kPi, false},
      {"a whole turn", 3.0, 0.0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = zArc(c.radius, 0.0, 2 * kPi - c.gap);
    const auto contour = line({c.radius, 0, 0}, {c.radius, 0, 1});
    SweepRevolutionFaceBuilder builder(path.get(), contour.get(), false, &kTol);
    builder.createRailCurves();
    for (const auto& rail : builder.m_railCurves) {
      ASSERT_TRUE(rail);
      ASSERT_EQ(rail->kind(), kCircArc3d);
      const auto& arc = static_cast<const KvGeCircArc3d&>(*rail);
      EXPECT_NEAR(arc.endAngle() - arc.startAngle(), c.full ? 2 * kPi : 2 * kPi - c.gap, 1e-13);
    }
  }
}

TEST(SweepFaceBuilders, GeneralizedSweepTranslatesAlongAnArcWithoutTurning) {
  const auto path = zArc(3, 0, kPi / 2);
  const auto contour = line({3, 0, 0}, {4, 0, 0});
  GeneralizedSweepFaceBuilder builder(path.get(), contour.get(), &kTol);
  ASSERT_TRUE(builder.run());
  EXPECT_EQ(builder.m_surface->kind(), kNurbSurface);
  EXPECT_TRUE(builder.m_sectionCurves[1]->isEqualTo(
      KvGeLineSeg3d(KvGePoint3d(0, 3, 0), KvGePoint3d(1, 3, 0)), kTol));
  // The middle of the path moves the contour without turning it.
  const KvGePoint3d mid = path->pointAtFraction(0.5);
  EXPECT_LE(offSurface(KvGeLineSeg3d(mid, mid + KvGeVector3d(1, 0, 0)), *builder.m_surface), kNear);
}

TEST(SweepFaceBuilders, BuildersRefuseWhatTheyCannotMake) {
  const auto arc = zArc(3, 0, kPi / 2);
  const auto straight = line({0, 0, 0}, {0, 0, 5});
  const auto contour = line({3, 0, 0}, {3, 0, 1});
  const struct {
    const char* name;
    std::function<void()> call;
    KvResult code;
    const char* text;
  } cases[] = {
      {"extrusion along an arc",
       [&] { SweepExtrusionFaceBuilder b(arc.get(), contour.get(), &kTol); }, eInvalidInput, ""},
      {"revolution along a line",
       [&] { SweepRevolutionFaceBuilder b(straight.get(), contour.get(), false, &kTol); },
       eInvalidInput, "can't static cast curve3d to CircArc in SweepRevolutionFaceBuilder"},
      {"ruled sections before the surface",
       [&] {
         const auto ellipsePath = xyEllipse(kPi / 2);
         SweepRuledFaceBuilder b(ellipsePath.get(), contour.get(), &kTol);
         b.createSectionCurves();
       },
       eInvalidIndex, ""},
      {"ruled rails before the surface",
       [&] {
         const auto ellipsePath = xyEllipse(kPi / 2);
         SweepRuledFaceBuilder b(ellipsePath.get(), contour.get(), &kTol);
         b.createRailCurves();
       },
       eInvalidIndex, ""},
      {"NURBS sections before the surface",
       [&] {
         SweepNurbsFaceBuilder b(arc.get(), contour.get(), 1, 1, 0, 0, &kTol,
                                 KvMdSweepInterpolation());
         b.createSectionCurves();
       },
       eInvalidInput, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.call();
      ADD_FAILURE() << "no error";
    } catch (const KvError& e) {
      EXPECT_EQ(codeOf(e), c.code);
      EXPECT_NE(textOf(e).find(c.text), std::string::npos) << textOf(e);
    }
  }
}

}  // namespace
}  // namespace kvmdsweepfacebuilderstest

namespace kvmdsweepfacebuilderstest {
namespace {

// A cubic that climbs and turns, so that the frame modes carry the contour differently.
std::unique_ptr<KvGeCurve3d> climbingCubic() {
  KvArray<KvGePoint3d> points{KvGePoint3d(0, 0, 0), KvGePoint3d(2, 0, 1), KvGePoint3d(2, 2, 2),
                              KvGePoint3d(0, 3, 4)};
  KvGeKnotSequence knots(KvArray<double>{0, 0, 0, 0, 1, 1, 1, 1}, 1e-9);
  return std::make_unique<KvGeNurbCurve3d>(3, knots, points, KvArray<double>(), false);
}

TEST(SweepFaceBuilders, NurbsBuilderHandsTheFrameModeToTheSweptSurface) {
  const auto path = climbingCubic();
  const auto contour = line({0, 0, 0}, {0.2, 0, 0});
  const KvGePlane reference(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 1, 0).unitCopy());
  const struct {
    const char* name;
    KvMdSweepInterpolation interpolation;
    int32_t frameMode;
  } cases[] = {
      {"rotation minimising", KvMdSweepInterpolation().setKind(kMdSweepRmf),
       kSweepFrameRotationMinimizing},
      {"reference vector",
       KvMdSweepInterpolation().setKind(kMdSweepRefVec).setRefVector(KvGeVector3d(0, 1, 0)),
       kSweepFrameRefVector},
      {"reference surface",
       KvMdSweepInterpolation().setKind(kMdSweepRefSurf).setRefSurface(&reference),
       kSweepFrameRefSurface},
  };
  KvArray<KvGeMatrix3d> seen;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SweepNurbsFaceBuilder builder(path.get(), contour.get(), 1.0, 1.0, 0.0, 0.0, &kTol,
                                  c.interpolation);
    ASSERT_TRUE(builder.run());
    // The geometry library's own sweep with the frame mode asked for ends in the same frame.
    KvGeSweptSurfaceSettings settings;
    settings.frameMode = c.frameMode;
    settings.referenceVector = c.interpolation.refVector;
    settings.referenceSurface = c.interpolation.refSurface;
    KvArray<const KvGeCurve3d*> contours;
    contours.append(contour.get());
    KvGeSweptSurfaceBuilder direct(contours, path.get(), settings);
    EXPECT_TRUE(builder.m_endFrameTransform.isEqualTo(direct.startToEndTransform(), 1e-9));
    for (int i = 0; i < seen.length(); ++i)
      EXPECT_FALSE(builder.m_endFrameTransform.isEqualTo(seen[i], 1e-6)) << i;
    seen.append(builder.m_endFrameTransform);
    EXPECT_LE(offSurface(*builder.m_sectionCurves[1], *builder.m_surface), kNear);
  }
}

}  // namespace
}  // namespace kvmdsweepfacebuilderstest
